// Capturing the media players people run: one that opens its stream only when it starts playing,
// found by the process that owns its bus name.

#include "app/capture/CaptureSession.h"
#include "app/capture/LoopbackCapture.h"
#include "app/captureview/AudioAppListing.h"
#include "support/BackgroundProcess.h"
#include "support/FakeMprisPlayer.h"
#include "support/LibraryServiceFixture.h"
#include "support/PipeWireRig.h"
#include "support/PrivateSessionBus.h"
#include "support/PulseAudioRig.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <iostream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#ifdef ZIZIVEDI_TEST_PLAYER

namespace zizivedi::app
{
namespace
{

constexpr double rate = 48000.0;
constexpr int leadFrames = 24000; // 0.5 s of silence before the tone

void writeTone (const juce::File& file, double seconds, int silentFrames = leadFrames)
{
    const auto frames = (int) (seconds * rate);
    juce::AudioBuffer<float> samples (2, frames);
    samples.clear();

    for (int i = silentFrames; i < frames; ++i)
    {
        const auto v = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double) i / rate));
        samples.setSample (0, i, v);
        samples.setSample (1, i, -v);
    }

    ASSERT_TRUE (test::writeWav (file, samples, rate, 32));
}

const AudioAppInfo* findByPid (const std::vector<AudioAppInfo>& apps, int pid)
{
    for (const auto& app : apps)
        if (app.pid == pid)
            return &app;

    return nullptr;
}

/** A player that has no stream yet is listed as not playing and can be armed; the stream it opens
    later is captured, on a clock that began at the record press. */
TEST (CapturePlayersRig, APlayerListedBeforeItPlaysIsCapturedFromTheRecordPress)
{
    test::PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning()) << bus.error();
    ASSERT_TRUE (test::FakePlayer::canRun());

    const auto file = rig.folder().getChildFile ("tone.wav");
    writeTone (file, 3.0);

    test::PlayerState state;
    state.status = "Stopped";
    test::FakePlayer media (rig.folder(), "chromium.instance77", state, test::FakePlayer::interpreterNamed (rig.folder(), "chrome"));
    ASSERT_TRUE (media.waitUntilReady());

    const auto apps = listAudioApps (true);
    const auto* listed = findByPid (apps, media.processId());
    ASSERT_NE (listed, nullptr) << apps.size();
    EXPECT_FALSE (listed->playing);
    EXPECT_EQ (listed->appId, "chrome");
    EXPECT_EQ (findByPid (listAudioApps (false), media.processId()), nullptr);

    CaptureSession session;
    CaptureOptions options;
    options.trimSilence = false;
    juce::String error;
    const auto pressedMs = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (session.start (*listed, false, options, rig.folder().getChildFile ("capture.wav"), error)) << error;
    ASSERT_EQ (session.sampleRate(), rate);

    // A second later the player starts the track, which opens its stream.
    test::runLoopFor (1000);
    const auto playMs = juce::Time::getMillisecondCounterHiRes();
    state.status = "Playing";
    state.play = { ZIZIVEDI_TEST_PLAYER, file.getFullPathName() };
    media.set (state);

    ASSERT_TRUE (test::runLoopUntil ([&] { return session.firstSoundFrame.load() >= 0; }, 15000));
    ASSERT_TRUE (
        test::runLoopUntil ([&] { return session.framesWritten.load() > session.firstSoundFrame.load() + (int64_t) rate; }, 15000));
    session.stop();

    // The sound sits where it came after the press: the wait and the file's lead of silence.
    const auto expected = ((playMs - pressedMs) / 1000.0) * rate + leadFrames;
    EXPECT_GT ((double) session.firstSoundFrame.load(), expected - 0.1 * rate);
    EXPECT_LT ((double) session.firstSoundFrame.load(), expected + 1.0 * rate);
}

/** PulseAudio, or PipeWire with its pulse server: a private one either way, 48 kHz. */
struct AnyServer
{
    explicit AnyServer (bool pipeWire)
    {
        if (pipeWire)
            pw = std::make_unique<test::PipeWireRig>();
        else
            pa = std::make_unique<test::PulseAudioRig>();
    }

    bool isRunning() const { return pw != nullptr ? pw->isRunning() : pa->isRunning(); }
    juce::String error() const { return pw != nullptr ? pw->error() : pa->error(); }
    juce::File folder() const { return pw != nullptr ? pw->folder() : pa->folder(); }
    test::CommandResult pactl (const juce::StringArray& args) const { return pw != nullptr ? pw->pactl (args) : pa->pactl (args); }

    /** The sink of each sink input, from pactl. */
    std::map<int, juce::String> sinksOfInputs() const
    {
        std::map<int, juce::String> names, result;

        for (const auto& line : juce::StringArray::fromLines (pactl ({ "list", "short", "sinks" }).output))
            if (const auto fields = juce::StringArray::fromTokens (line, "\t", ""); fields.size() > 1)
                names[fields[0].getIntValue()] = fields[1];

        for (const auto& line : juce::StringArray::fromLines (pactl ({ "list", "short", "sink-inputs" }).output))
            if (const auto fields = juce::StringArray::fromTokens (line, "\t", ""); fields.size() > 1)
                result[fields[0].getIntValue()] = names[fields[1].getIntValue()];

        return result;
    }

    bool hasSinkLike (const juce::String& prefix) const { return pactl ({ "list", "short", "sinks" }).output.contains (prefix); }

    std::unique_ptr<test::PulseAudioRig> pa;
    std::unique_ptr<test::PipeWireRig> pw;
};

class CaptureClaimsRig : public ::testing::TestWithParam<bool>
{
};

/** paplay in a pid namespace of its own says it is process 1. Its stream is listed under its
    program without a process, never as init or as a child of anything; a capture of the process
    it names does not take it; a capture of its stream does, and stops when the stream ends. */
TEST_P (CaptureClaimsRig, AStreamWhosePidDoesNotHoldIsCapturedByItself)
{
    AnyServer rig (GetParam());
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    ASSERT_TRUE (test::haveProgram ("unshare") && test::haveProgram ("paplay"));

    const auto file = rig.folder().getChildFile ("tone.wav");
    writeTone (file, 6.0);
    test::SpawnedProcess lying ({ "unshare", "--pid", "--fork", "--mount-proc", "paplay", "--latency-msec=200", file.getFullPathName() });

    std::vector<AudioAppInfo> apps;
    const AudioAppInfo* listed = nullptr;
    ASSERT_TRUE (test::runLoopUntil (
        [&]
        {
            apps = listAudioApps (true);
            listed = nullptr;

            for (const auto& app : apps)
                if (app.streamBinary == "pacat")
                    listed = &app;

            return listed != nullptr;
        },
        10000));

    EXPECT_EQ (listed->pid, 0);
    EXPECT_EQ (listed->appId, "pacat");
    EXPECT_EQ (listed->name, "paplay");
    EXPECT_EQ (listed->streams.size(), 1u);
    EXPECT_TRUE (listed->sessionPids.empty());
    EXPECT_EQ (findByPid (apps, 1), nullptr);

    CaptureOptions options;
    options.trimSilence = false;
    juce::String error;

    {
        AudioAppInfo init;
        init.name = "init";
        init.pid = 1;
        init.sessionPids = { 1 };
        CaptureSession session;
        ASSERT_TRUE (session.start (init, false, options, rig.folder().getChildFile ("init.wav"), error)) << error;
        test::runLoopFor (1500);
        EXPECT_EQ (session.firstSoundFrame.load(), -1) << "the stream was taken for init's";
        session.stop();
    }

    CaptureSession session;
    ASSERT_TRUE (session.start (*listed, false, options, rig.folder().getChildFile ("capture.wav"), error)) << error;
    ASSERT_TRUE (test::runLoopUntil ([&] { return session.state.load() == CaptureSession::stopped; }, 20000));
    session.stop();
    EXPECT_GE (session.firstSoundFrame.load(), 0);
    EXPECT_EQ (session.stopReason.load(), (int) CaptureStopReason::appQuit);
    EXPECT_GE (lying.waitForExit (5000), 0);
}

/** A native PipeWire player (pw-play, as mpv and GStreamer players are) names its process only on
    its client. It is listed under its process, so it is one row with that process's media player,
    and a capture of the process takes its audio. */
TEST (CaptureNativePipeWireRig, AStreamNamedByItsClientIsListedAndCapturedAsItsProcess)
{
    test::PipeWireRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    ASSERT_TRUE (test::haveProgram ("pw-play"));

    const auto file = rig.folder().getChildFile ("tone.wav");
    writeTone (file, 8.0);
    test::SpawnedProcess player ({ "pw-play", file.getFullPathName() });

    std::vector<AudioAppInfo> apps;
    ASSERT_TRUE (test::runLoopUntil (
        [&]
        {
            apps = listAudioApps (true);
            const auto* found = findByPid (apps, (int) player.pid());
            return found != nullptr && found->playing;
        },
        10000))
        << apps.size() << " apps, none of them pw-play's process playing";

    const auto* listed = findByPid (apps, (int) player.pid());
    EXPECT_EQ (std::count_if (apps.begin(), apps.end(), [] (const AudioAppInfo& app) { return app.pid == 0; }), 0);

    CaptureOptions options;
    options.trimSilence = false;
    juce::String error;
    CaptureSession session;
    ASSERT_TRUE (session.start (*listed, false, options, rig.folder().getChildFile ("capture.wav"), error)) << error;
    EXPECT_TRUE (test::runLoopUntil ([&] { return session.firstSoundFrame.load() >= 0; }, 10000)) << "nothing was heard";
    session.stop();
}

class CaptureServerRig : public ::testing::TestWithParam<bool>
{
};

/** The capture's description, which the diagnostic log keeps, names the server it runs on: PipeWire
    through its pulse server is not PulseAudio. */
TEST_P (CaptureServerRig, TheDescriptionNamesTheServerTheCaptureRunsOn)
{
    AnyServer rig (GetParam());
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto server = juce::String (GetParam() ? "PipeWire" : "PulseAudio");

    test::SpawnedProcess idle ({ "sleep", "30" });
    AudioAppInfo app;
    app.name = app.appId = "sleep";
    app.pid = (int) idle.pid();
    app.sessionPids = { app.pid };
    juce::String error;

    {
        LoopbackCapture capture;
        ASSERT_TRUE (capture.start (app, false, error)) << error;
        EXPECT_EQ (capture.description, server + " capture of pid " + juce::String (app.pid) + " and its children, 48000 Hz float stereo");
    }

    AudioAppInfo byStream;
    byStream.name = "paplay";
    byStream.appId = byStream.streamBinary = "pacat";
    byStream.streamApplication = "paplay";
    byStream.streams = { 4242u };
    LoopbackCapture capture;
    ASSERT_TRUE (capture.start (byStream, true, error)) << error;
    EXPECT_EQ (capture.description,
               server + " capture of the streams of pacat (no process to check), 48000 Hz float stereo, muted on the speakers");
}

class CaptureMuteRig : public ::testing::TestWithParam<bool>
{
};

/** A child of the test process, so running this program's executable: it exits at once (and stays
    a zombie until waited for), or lives on for 30 s. */
pid_t forkOfThisProgram (bool livesOn)
{
    const auto child = ::fork();

    if (child == 0)
    {
        if (livesOn)
            ::sleep (30);

        ::_exit (0);
    }

    return child;
}

/** Leaves a stream as a capture that never stopped would: on a null sink of the given name. PipeWire
    takes a move to a sink its session manager does not know yet and then leaves the stream where
    it was, so the move is asked again until the stream reports the sink. */
::testing::AssertionResult holdOnNullSink (const AnyServer& rig, int input, const juce::String& sinkName)
{
    if (rig.pactl ({ "load-module", "module-null-sink", "sink_name=" + sinkName, "rate=48000", "channels=2" }).exitCode != 0)
        return ::testing::AssertionFailure() << "no null sink " << sinkName;

    const auto moved = test::runLoopUntil (
        [&]
        {
            rig.pactl ({ "move-sink-input", juce::String (input), sinkName });
            return test::runLoopUntil ([&] { return rig.sinksOfInputs()[input] == sinkName; }, 1000);
        },
        10000);

    if (! moved)
        return ::testing::AssertionFailure() << "the stream stayed on " << rig.sinksOfInputs()[input];

    return ::testing::AssertionSuccess();
}

/** A muted capture takes the player's audio sample for sample while the speakers (the rig's sink)
    get silence, and the stream plays on the speakers again once the capture ends. A mute left
    behind by an app that ended without its stop is put back. */
TEST_P (CaptureMuteRig, TheSpeakersGetSilenceWhileTheCaptureMatchesTheFile)
{
    AnyServer rig (GetParam());
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    ASSERT_TRUE (canMuteCapturedApp());

    // Sound only once the capture has surely moved the stream (its start takes a while on a busy
    // machine): what plays before a capture starts is heard, as it should be.
    const auto file = rig.folder().getChildFile ("tone.wav");
    writeTone (file, 7.5, 2 * (int) rate);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> expected (2, (int) reader->lengthInSamples);
    reader->read (&expected, 0, expected.getNumSamples(), 0, true, true);

    const auto speakers = rig.folder().getChildFile ("speakers.wav");
    test::SpawnedProcess monitor ({ "parecord", "-d", "rig.monitor", "--file-format=wav", "--format=float32le", "--rate=48000",
                                    "--channels=2", speakers.getFullPathName() });
    test::runLoopFor (300);
    test::SpawnedProcess player ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });

    AudioAppInfo app;
    app.name = app.appId = "ZizivediPlayer";
    app.pid = (int) player.pid();
    app.sessionPids = { app.pid };
    LoopbackCapture capture;
    juce::String error;
    ASSERT_TRUE (capture.start (app, true, error)) << error;
    EXPECT_TRUE (capture.description.contains ("muted on the speakers"));

    std::vector<float> left, right, l (4096), r (4096);
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (player.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto got = capture.ring.read (l.data(), r.data(), 4096);
        left.insert (left.end(), l.begin(), l.begin() + got.numFrames);
        right.insert (right.end(), r.begin(), r.begin() + got.numFrames);

        if (got.numFrames == 0)
            juce::Thread::sleep (5);
    }

    ASSERT_FALSE (player.isRunning());
    EXPECT_TRUE (rig.hasSinkLike (platform::muteSinkPrefix)); // until the capture ends
    capture.stop();
    monitor.stop();
    EXPECT_FALSE (rig.hasSinkLike (platform::muteSinkPrefix));

    // The capture holds the file from its first sound on, sample for sample.
    const auto firstCaptured = std::find_if (left.begin(), left.end(), [] (float v) { return v != 0.0f; }) - left.begin();
    ASSERT_LT (firstCaptured, (long) left.size());
    int firstInFile = 0;

    while (expected.getSample (0, firstInFile) == 0.0f)
        ++firstInFile;

    const auto compared = std::min ((int) left.size() - (int) firstCaptured, expected.getNumSamples() - firstInFile);
    EXPECT_GT (compared, (int) (5.0 * rate));
    // Where they part, and how many zeros follow (zeros put in where audio was late, say).
    int differing = 0, firstDiffering = -1, zerosAfter = 0;

    for (int i = 0; i < compared; ++i)
    {
        const auto c = (size_t) firstCaptured + (size_t) i;
        const auto differs = left[c] != expected.getSample (0, firstInFile + i) || right[c] != expected.getSample (1, firstInFile + i);

        if (differs && firstDiffering < 0)
            firstDiffering = i;

        zerosAfter += firstDiffering >= 0 && left[c] == 0.0f && right[c] == 0.0f;
        differing += differs;
    }

    EXPECT_EQ (differing, 0) << "from frame " << firstDiffering << " of the file's sound on, with " << zerosAfter << " zero frames";
    std::cout << "muted capture: " << compared << " frames compared, " << differing << " differ; " << left.size() - (size_t) firstCaptured
              << " frames captured from the first sound" << std::endl;

    // Meanwhile the speakers got nothing.
    std::unique_ptr<juce::AudioFormatReader> heard (formats.createReaderFor (speakers));
    ASSERT_NE (heard, nullptr);
    EXPECT_GT (heard->lengthInSamples, (juce::int64) (4.0 * rate));
    juce::AudioBuffer<float> onSpeakers (2, (int) heard->lengthInSamples);
    heard->read (&onSpeakers, 0, onSpeakers.getNumSamples(), 0, true, true);
    EXPECT_EQ (onSpeakers.getMagnitude (0, onSpeakers.getNumSamples()), 0.0f);
}

/** A stream left on a mute sink of an app that is gone plays on the speakers again; the stream of
    a muted capture goes back where it played when the capture stops. */
TEST_P (CaptureMuteRig, MovedStreamsGoBackOnStopAndAfterACrash)
{
    AnyServer rig (GetParam());
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto file = rig.folder().getChildFile ("tone.wav");
    writeTone (file, 20.0);
    test::SpawnedProcess player ({ "paplay", "--latency-msec=200", file.getFullPathName() });
    ASSERT_TRUE (test::runLoopUntil ([&] { return rig.sinksOfInputs().size() == 1; }, 10000));
    const auto input = rig.sinksOfInputs().begin()->first;

    AudioAppInfo app;
    app.name = app.appId = "pacat";
    app.pid = (int) player.pid();
    app.sessionPids = { app.pid };

    {
        LoopbackCapture capture;
        juce::String error;
        ASSERT_TRUE (capture.start (app, true, error)) << error;
        ASSERT_TRUE (test::runLoopUntil ([&] { return rig.sinksOfInputs()[input].startsWith (platform::muteSinkPrefix); }, 10000));
        capture.stop();
        EXPECT_EQ (rig.sinksOfInputs()[input], "rig");
        EXPECT_FALSE (rig.hasSinkLike (platform::muteSinkPrefix));
    }

    // What a capture of a process that is gone left behind.
    // Whether the next start puts back a sink left for process pid: the stream is on the speakers
    // again and no mute sink is left.
    const auto putBack = [&] (int pid)
    {
        if (! holdOnNullSink (rig, input, juce::String (platform::muteSinkPrefix) + juce::String (pid)))
            return false;

        releaseLeftoverMutes();
        return ! rig.hasSinkLike (platform::muteSinkPrefix)
               && test::runLoopUntil ([&] { return rig.sinksOfInputs()[input] == "rig"; }, 5000);
    };

    test::SpawnedProcess gone ({ "true" });
    const auto deadPid = (int) gone.pid();
    ASSERT_EQ (gone.waitForExit (5000), 0);
    EXPECT_TRUE (putBack (deadPid)) << "an app that is gone";

    // An app that crashed a moment ago, not yet reaped by its parent, has ended all the same.
    const auto crashed = forkOfThisProgram (false);
    ASSERT_GE (crashed, 0);
    EXPECT_TRUE (putBack ((int) crashed)) << "a zombie";
    int status = 0;
    ::waitpid (crashed, &status, 0);

    // A process that took the id of the app that ended runs another program.
    test::SpawnedProcess other ({ "sleep", "30" });
    EXPECT_TRUE (putBack ((int) other.pid())) << "another program";

    // Another instance of this program still capturing keeps its own.
    const auto instance = forkOfThisProgram (true);
    ASSERT_GE (instance, 0);
    const auto kept = ! putBack ((int) instance) && rig.hasSinkLike (platform::muteSinkPrefix);
    ::kill (instance, SIGKILL);
    ::waitpid (instance, &status, 0);
    EXPECT_TRUE (kept);
    releaseLeftoverMutes();
    EXPECT_FALSE (rig.hasSinkLike (platform::muteSinkPrefix));
}

#ifdef ZIZIVEDI_TEST_APP
/** A muted capture that ended with a crash of the app leaves its player silent on the speakers; the
    app's next start plays it there again, before anyone opens the Capture view. */
TEST_P (CaptureMuteRig, TheAppsNextStartPutsBackWhatACrashLeftMuted)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    AnyServer rig (GetParam());
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto file = rig.folder().getChildFile ("tone.wav");
    writeTone (file, 20.0);
    test::SpawnedProcess player ({ "paplay", "--latency-msec=200", file.getFullPathName() });
    ASSERT_TRUE (test::runLoopUntil ([&] { return rig.sinksOfInputs().size() == 1; }, 10000));
    const auto input = rig.sinksOfInputs().begin()->first;

    // What the crashed app left: its mute sink, holding the player's stream.
    test::SpawnedProcess gone ({ "true" });
    const auto deadPid = (int) gone.pid();
    ASSERT_EQ (gone.waitForExit (5000), 0);
    ASSERT_TRUE (holdOnNullSink (rig, input, juce::String (platform::muteSinkPrefix) + juce::String (deadPid)));

    // The app on its library, as it starts, with folders of the test's own.
    test::ScopedEnvironment folders;

    for (const auto* name : { "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME" })
        folders.set (name, rig.folder().getChildFile (name).getFullPathName());

    test::BackgroundProcess app ({ ZIZIVEDI_TEST_APP });
    ASSERT_TRUE (app.started());
    const auto back = test::runLoopUntil ([&] { return rig.sinksOfInputs()[input] == "rig"; }, 10000);
    const auto stillRunning = app.isRunning();
    app.signal (SIGINT);
    app.waitForExit (10000);
    EXPECT_TRUE (stillRunning) << app.output();
    EXPECT_TRUE (back) << "the stream stayed on " << rig.sinksOfInputs()[input];
    EXPECT_FALSE (rig.hasSinkLike (platform::muteSinkPrefix));
}
#endif

std::string serverName (const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "PipeWire" : "PulseAudio";
}

INSTANTIATE_TEST_SUITE_P (Servers, CaptureClaimsRig, ::testing::Values (false, true), serverName);
INSTANTIATE_TEST_SUITE_P (Servers, CaptureServerRig, ::testing::Values (false, true), serverName);
INSTANTIATE_TEST_SUITE_P (Servers, CaptureMuteRig, ::testing::Values (false, true), serverName);

} // namespace
} // namespace zizivedi::app

#endif
