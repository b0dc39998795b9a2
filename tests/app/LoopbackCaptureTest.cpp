/*
 * Captures the sound of real processes from a PulseAudio server started by a rig, and checks the
 * samples, the clock, the failure flag and the diagnostic note. After start, a capture thread
 * fills the ring and stamps the clock, while collect drains the ring on the test's thread until a
 * condition holds or time runs out. Silence arrives as exact zeros, so the first non-zero sample
 * marks where a tone begins. Tests that need the helper player are built only when
 * ZIZIVEDI_TEST_PLAYER is defined; the last two run without a server.
 */
#include "app/capture/LoopbackCapture.h"
#include "app/capture/CaptureFeed.h"
#include "app/capture/CapturePlatform.h"

#include "support/PulseAudioRig.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSignals.h"
#include "support/UserFoldersSandbox.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace zizivedi;
using namespace zizivedi::app;
using zizivedi::test::PulseAudioRig;
using zizivedi::test::SpawnedProcess;

namespace
{
// The tone files use this rate and the default rig captures at it, so samples can pass without
// resampling. The bit-exact comparison depends on that.
constexpr double rate = 48000.0;

// The one process is root, member and audio session at once. The name only has to match the texts
// a test checks; the appId stays the same whatever name is given.
AudioAppInfo appFor (const SpawnedProcess& process, const juce::String& name = "ZizivediPlayer")
{
    AudioAppInfo app;
    app.name = name;
    app.appId = "ZizivediPlayer";
    app.pid = (int) process.pid();
    app.pids = { app.pid };
    app.sessionPids = { app.pid };
    return app;
}

/** Reads the ring as the session's worker does, until done() or timeoutMs. */
struct Collected
{
    // Both channels grow together in collect, so one index is valid for both.
    std::vector<float> left, right;
    int gaps = 0;
};

// Appends to out, so a second call carries on where the first stopped. A timeout is not reported:
// callers must check their condition again afterwards. As done() is asked only between reads, up
// to 4096 frames more than needed may arrive.
void collect (LoopbackCapture& capture, Collected& out, const std::function<bool()>& done, int timeoutMs)
{
    std::vector<float> l (4096), r (4096);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto result = capture.ring.read (l.data(), r.data(), 4096);
        // Counted before the empty check, so a gap reported with no frames is not lost.
        out.gaps += result.gapPassed ? 1 : 0;

        if (result.numFrames == 0)
        {
            // The ring is empty for now; a short sleep avoids a busy loop while the capture thread
            // catches up.
            juce::Thread::sleep (5);
            continue;
        }

        out.left.insert (out.left.end(), l.begin(), l.begin() + result.numFrames);
        out.right.insert (out.right.end(), r.begin(), r.begin() + result.numFrames);
    }
}

// Returns the first frame where either channel is not exactly zero, or -1 when there is none,
// including for empty input. Both vectors must have the same length.
int firstNonZero (const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0.0f || right[i] != 0.0f)
            return (int) i;
    return -1;
}

// Any non-zero sample counts, however small. The search starts again from the first frame on each
// call.
bool anyLoud (const Collected& c)
{
    return firstNonZero (c.left, c.right) >= 0;
}
} // namespace

// The server is named by what it calls itself: pipewire-pulse says it is PulseAudio on PipeWire.
TEST (LoopbackCapture, ServerIsNamedByWhatItCallsItself)
{
    // The version in brackets must not matter, and a server that gives no name counts as
    // PulseAudio.
    const std::pair<const char*, const char*> cases[] = {
        { "pulseaudio", "PulseAudio" },
        { "PulseAudio (on PipeWire 0.3.65)", "PipeWire" },
        { "PulseAudio (on PipeWire 1.2.7)", "PipeWire" },
        { "", "PulseAudio" },
    };

    for (const auto& [said, shown] : cases)
        EXPECT_EQ (platform::soundServerName (said), shown) << said;
}

// The capture rate follows the default output; start succeeds while nothing plays, and zeros
// run on in real time.
TEST (LoopbackCaptureRig, RateFollowsTheDefaultOutputAndNothingPlayingIsNoFailure)
{
    // Differs from the usual 48000, so a capture that ignored the output's rate would be caught.
    PulseAudioRig rig (44100);
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    // A process that plays no sound but stays alive, so there is a target without a stream.
    SpawnedProcess idle ({ "sleep", "30" });
    LoopbackCapture capture;
    juce::String error;
    ASSERT_TRUE (capture.start (appFor (idle, "sleep"), false, error)) << error.toStdString();
    EXPECT_EQ (capture.sampleRate, 44100.0);
    EXPECT_TRUE (capture.description.contains (", 44100 Hz float stereo"));

    // 4410 frames are a tenth of a second at 44100 Hz, far inside the ten second limit.
    Collected got;
    collect (
        capture, got, [&] { return got.left.size() >= 4410; }, 10000);
    EXPECT_GE (got.left.size(), 4410u);
    EXPECT_FALSE (anyLoud (got));
    CaptureClockStamp stamp;
    // Read after collecting, so the clock must already cover every frame taken from the ring.
    ASSERT_TRUE (capture.clock.read (stamp));
    EXPECT_GE (stamp.frames, (int64_t) got.left.size());
    EXPECT_FALSE (capture.allTargetsExited());
    // Ending the process is what turns allTargetsExited true; the capture is still running.
    idle.stop();
    EXPECT_TRUE (capture.allTargetsExited());
}

// The capture thread against a reader of the ring and the clock on this thread, over several
// starts and stops of one object, with a real stream (paplay) attached.
TEST (LoopbackCaptureRigThreaded, StartsAndStopsWhileTheRingAndClockAreRead)
{
    PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto file = rig.folder().getChildFile ("tone.wav");
    ASSERT_TRUE (test::makeAudioFile (file, "sine=frequency=1000", 30.0, 48000, 2, { "-c:a", "pcm_f32le" }));
    // One player serves all three rounds, so the 30 second tone has to outlast them.
    SpawnedProcess player ({ "paplay", "--latency-msec=150", file.getFullPathName() });
    LoopbackCapture capture;

    for (int round = 0; round < 3; ++round)
    {
        juce::String error;
        ASSERT_TRUE (capture.start (appFor (player, "paplay"), false, error)) << error.toStdString();
        // New for each round, so sound heard in an earlier round cannot satisfy this one.
        Collected got;
        CaptureClockStamp stamp;
        int stampsRead = 0;
        collect (
            capture, got,
            [&]
            {
                // Reading the clock inside the condition mixes clock and ring reads in one loop,
                // both against the running capture thread.
                stampsRead += capture.clock.read (stamp) ? 1 : 0;
                return anyLoud (got);
            },
            10000);
        EXPECT_TRUE (anyLoud (got)) << round;
        EXPECT_GT (stampsRead, 0);
        EXPECT_GE (stamp.frames, 0);
        // The clock may be ahead of the ring's write position by one chunk at most. The stamp is
        // older than the position read here.
        EXPECT_LE (stamp.frames, capture.ring.getWritePosition() + CaptureFeed::chunkFrames);
        EXPECT_FALSE (capture.failed.load());
        // Ends the round so that the next start begins from a stopped capture.
        capture.stop();
    }
}

// The diagnostic log is written once, after the first packet, in the private logs folder.
TEST (LoopbackCaptureRig, DiagnosticLogIsWrittenOnceAfterTheFirstPacket)
{
    PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    // Must exist before the log path is taken from it and before anything is written.
    test::UserFoldersSandbox folders;
    const auto log = folders.stateHome().getChildFile ("Vantrell/Zizivedi/Logs/capture-diagnostic.txt");

    SpawnedProcess idle ({ "sleep", "30" });
    LoopbackCapture capture;
    capture.writeDiagnosticLog(); // no packet yet: nothing
    EXPECT_FALSE (log.exists());

    juce::String error;
    auto app = appFor (idle, "Test App");
    ASSERT_TRUE (capture.start (app, false, error)) << error.toStdString();
    Collected got;
    // A single frame is enough to show that the first packet has arrived.
    collect (
        capture, got, [&] { return ! got.left.empty(); }, 10000);
    capture.writeDiagnosticLog();
    ASSERT_TRUE (log.existsAsFile());

    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // The final line break is trimmed first, or splitting would add an empty fourth line.
    const auto lines = juce::StringArray::fromLines (text.trimEnd());
    ASSERT_EQ (lines.size(), 3);
    // Text that cannot be parsed gives time zero, so a positive value shows that the first line is
    // a valid date.
    EXPECT_GT (juce::Time::fromISO8601 (lines[0]).toMilliseconds(), 0);
    EXPECT_EQ (lines[1], "Source: Test App");
    EXPECT_TRUE (lines[2].startsWith ("PulseAudio capture of pid " + juce::String ((int) idle.pid())
                                      + " and its children, 48000 Hz float stereo; first packet "));
    EXPECT_TRUE (lines[2].endsWith (" frames, flags 2")) << lines[2]; // zeros: nothing played
    EXPECT_EQ (lines[2], capture.firstPacketNote());

    // With the file gone, a second write would be visible as a new file.
    log.deleteFile();
    capture.writeDiagnosticLog();
    EXPECT_FALSE (log.exists());
}

#ifdef ZIZIVEDI_TEST_PLAYER

namespace
{
/** A stereo 32-bit float WAV file: lead seconds of silence, then two tones (different in each
    channel), then tail seconds of silence. Returns its samples. */
juce::AudioBuffer<float> writeToneFile (const juce::File& file, double lead, double tone, double tail, double f1, double f2)
{
    // 0.3 seconds of lead give 14400 frames. The bit-exact test computes the start of the tone
    // with the same product, so the two must stay alike.
    const auto leadFrames = (int) (lead * rate), toneFrames = (int) (tone * rate), tailFrames = (int) (tail * rate);
    juce::AudioBuffer<float> samples (2, leadFrames + toneFrames + tailFrames);
    // A new AudioBuffer holds undefined samples; clearing it is what makes the lead and tail
    // silent.
    samples.clear();

    for (int i = 0; i < toneFrames; ++i)
    {
        // Time starts one sample in. At t = 0 the sine is zero, so the tone's first frame would
        // look like silence and firstNonZero would land one frame late.
        const auto t = (double) (i + 1) / rate;
        // The channels differ in level as well as in pitch, so swapped or mixed channels cannot
        // compare equal.
        samples.setSample (0, leadFrames + i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f1 * t)));
        samples.setSample (1, leadFrames + i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * f2 * t)));
    }

    if (! test::writeWav (file, samples, rate, 32))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();

    return samples;
}

} // namespace

// The helper player: one argument, the file; plays it once and exits 0 when drained; a bad
// call or file exits 1 with a message.
TEST (LoopbackCaptureRig, HelperPlayerPlaysOnceAndRefusesBadCalls)
{
    PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto file = rig.folder().getChildFile ("short.wav");
    writeToneFile (file, 0.0, 0.5, 0.0, 1000.0, 2000.0);

    // Exit code 0 within the time limit shows that the player ends by itself after one pass.
    const auto played = test::runCommand ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() }, 20000);
    EXPECT_EQ (played.exitCode, 0) << played.output;

    // What the library reads, it plays: an AAC file too.
    const auto aac = rig.folder().getChildFile ("short.m4a");
    // Converts the same tone with ffmpeg, which picks the format from the m4a extension.
    ASSERT_EQ (test::runCommand ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", file.getFullPathName(), aac.getFullPathName() })
                   .exitCode,
               0);
    const auto playedAac = test::runCommand ({ ZIZIVEDI_TEST_PLAYER, aac.getFullPathName() }, 20000);
    EXPECT_EQ (playedAac.exitCode, 0) << playedAac.output;

    const auto none = test::runCommand ({ ZIZIVEDI_TEST_PLAYER }, 20000);
    EXPECT_EQ (none.exitCode, 1);
    EXPECT_TRUE (none.output.contains ("usage: ZizivediPlayer FILE"));

    const auto missing = test::runCommand ({ ZIZIVEDI_TEST_PLAYER, rig.folder().getChildFile ("nope.wav").getFullPathName() }, 20000);
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.contains ("cannot read"));
}

// A 48 kHz float file comes back bit for bit from its first loud frame, while a second
// application plays other tones that must not leak in.
TEST (LoopbackCaptureRig, FloatFileComesBackBitExactWithoutTheOtherApp)
{
    PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto file = rig.folder().getChildFile ("tones.wav");
    const auto other = rig.folder().getChildFile ("other.wav");
    // The silent lead gives the capture time to attach. If it joined after the tone had begun, its
    // first loud frame would not be the tone's first frame and the comparison would fail.
    const auto expected = writeToneFile (file, 0.3, 1.0, 0.3, 997.0, 1511.0);
    // At 2.5 seconds this outlasts the 1.6 second file under test, and its pitches differ from
    // both of that file's tones.
    writeToneFile (other, 0.0, 2.5, 0.0, 440.0, 3000.0);

    SpawnedProcess intruder ({ ZIZIVEDI_TEST_PLAYER, other.getFullPathName() });
    SpawnedProcess player ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });
    LoopbackCapture capture;
    juce::String error;
    ASSERT_TRUE (capture.start (appFor (player), false, error)) << error.toStdString();
    EXPECT_EQ (capture.sampleRate, 48000.0);
    EXPECT_EQ (capture.description,
               "PulseAudio capture of pid " + juce::String ((int) player.pid()) + " and its children, 48000 Hz float stereo");

    // Reads until the player exits by itself, then for another 300 ms to take what was still on
    // its way.
    Collected got;
    collect (
        capture, got, [&] { return ! player.isRunning(); }, 15000);
    collect (
        capture, got, [] { return false; }, 300);
    EXPECT_FALSE (capture.failed.load());
    capture.stop();
    EXPECT_FALSE (capture.running.load());

    // The number of zeros before the tone depends on when the capture began, so the two signals
    // are aligned at the first loud frame.
    const auto start = firstNonZero (got.left, got.right);
    const auto expectedStart = (int) (0.3 * rate);
    const auto toneFrames = (int) rate;
    ASSERT_GE (start, 0) << "nothing loud arrived";
    ASSERT_GE ((int) got.left.size(), start + toneFrames);

    int mismatches = 0;
    for (int i = 0; i < toneFrames + 1000; ++i)
    {
        const auto l = expected.getSample (0, expectedStart + i), r = expected.getSample (1, expectedStart + i);
        // Compares bit patterns rather than values, so even a change in the last bit of a sample
        // counts.
        mismatches += std::memcmp (&l, &got.left[(size_t) (start + i)], sizeof (float)) != 0
                      || std::memcmp (&r, &got.right[(size_t) (start + i)], sizeof (float)) != 0;
    }

    EXPECT_EQ (mismatches, 0) << start << " " << got.left.size();
    // Missing frames would shift everything after them.
    EXPECT_EQ (got.gaps, 0);
}

/** Starts capturing the player and collects until its tone is heard. */
::testing::AssertionResult captureUntilLoud (LoopbackCapture& capture, const SpawnedProcess& player, Collected& got)
{
    juce::String error;

    if (! capture.start (appFor (player), false, error))
        return ::testing::AssertionFailure() << error.toStdString();

    collect (
        capture, got, [&] { return anyLoud (got); }, 10000);

    if (! anyLoud (got))
        return ::testing::AssertionFailure() << "nothing loud captured";

    return ::testing::AssertionSuccess();
}

// A stream moved to another output ends the capture as failed; the player's exit does not, and
// then every target has exited.
TEST (LoopbackCaptureRig, MovedStreamFailsAndExitDoesNot)
{
    PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto file = rig.folder().getChildFile ("long.wav");
    // Twenty seconds, so the player does not finish by itself while a part of the test is under
    // way.
    writeToneFile (file, 0.0, 20.0, 0.0, 500.0, 700.0);
    ASSERT_EQ (rig.pactl ({ "load-module", "module-null-sink", "sink_name=second" }).exitCode, 0);

    {
        SpawnedProcess player ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });
        LoopbackCapture capture;
        Collected got;
        ASSERT_TRUE (captureUntilLoud (capture, player, got));

        const auto inputs = rig.sinkInputsOf (player.pid());
        // Exactly one stream, so index 0 below is sure to be the player's.
        ASSERT_EQ (inputs.size(), 1);
        ASSERT_EQ (rig.pactl ({ "move-sink-input", juce::String (inputs[0]), "second" }).exitCode, 0);
        collect (
            capture, got, [&] { return capture.failed.load(); }, 10000);
        EXPECT_TRUE (capture.failed.load());
    }

    // An output removed under the capture: the server ends its streams first, then reports it.
    ASSERT_EQ (rig.pactl ({ "load-module", "module-null-sink", "sink_name=third" }).exitCode, 0);
    // The player started next goes to the default output, which puts its stream on the one about
    // to be removed.
    ASSERT_EQ (rig.pactl ({ "set-default-sink", "third" }).exitCode, 0);

    {
        SpawnedProcess player ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });
        LoopbackCapture capture;
        Collected got;
        ASSERT_TRUE (captureUntilLoud (capture, player, got));
        juce::String third;
        // The columns are separated by tabs, with the module's number first: from a line starting
        // "27", a tab and the module name, "27" is kept. Unloading needs that number.
        for (const auto& line : juce::StringArray::fromLines (rig.pactl ({ "list", "short", "modules" }).output))
            if (line.contains ("sink_name=third"))
                third = line.upToFirstOccurrenceOf ("\t", false, false).trim();
        ASSERT_TRUE (third.isNotEmpty());
        ASSERT_EQ (rig.pactl ({ "unload-module", third }).exitCode, 0);
        collect (
            capture, got, [&] { return capture.failed.load(); }, 5000);
        EXPECT_TRUE (capture.failed.load());
    }

    SpawnedProcess player ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });
    LoopbackCapture capture;
    Collected got;
    ASSERT_TRUE (captureUntilLoud (capture, player, got));
    EXPECT_FALSE (capture.allTargetsExited());
    player.stop();
    // The condition is never met, so this reads for the full 500 ms and gives a wrong failure time
    // to show.
    collect (
        capture, got, [] { return false; }, 500);
    EXPECT_FALSE (capture.failed.load());
    EXPECT_TRUE (capture.allTargetsExited());

    // Zeros go on after the stream is gone.
    const auto before = got.left.size();
    // 480 frames are 10 ms at 48 kHz, counted from what had been collected before.
    collect (
        capture, got, [&] { return got.left.size() > before + 480; }, 5000);
    EXPECT_GT (got.left.size(), before + 480);
}

#endif

// An entry without a root process fails at once, before any server is asked.
TEST (LoopbackCapture, PidZeroHasNoAudioToCapture)
{
    test::ScopedEnvironment environment;
    // No server can be reached here, so a start that tried to connect would give the activation
    // error instead of the text expected below.
    environment.set ("PULSE_SERVER", juce::String ("unix:/nonexistent/zizivedi-no-server"));
    LoopbackCapture capture;
    AudioAppInfo app;
    app.name = "Nothing";
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (capture.start (app, false, error));
    EXPECT_EQ (error, "Nothing has no audio to capture.");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    // The refused start leaves the rate at zero, the thread not running and the note empty.
    EXPECT_EQ (capture.sampleRate, 0.0);
    EXPECT_FALSE (capture.running.load());
    EXPECT_TRUE (capture.firstPacketNote().isEmpty());
}

// Without a sound server the start fails with the activation text.
TEST (LoopbackCapture, NoServerGivesTheActivationFailure)
{
    test::ScopedEnvironment environment;
    environment.set ("PULSE_SERVER", juce::String ("unix:/nonexistent/zizivedi-no-server"));
    LoopbackCapture capture;
    AudioAppInfo app;
    app.name = "Player";
    // Any non-zero pid will do: it gets past the check for a missing process, so the connection is
    // what fails.
    app.pid = 1;
    juce::String error;
    EXPECT_FALSE (capture.start (app, false, error));
    // The code's last digits are left open, so only its beginning is fixed.
    EXPECT_TRUE (error.startsWith ("Couldn't start capturing Player (0x805000")) << error;
    EXPECT_TRUE (error.endsWith ("). Capturing an app needs a running PulseAudio or PipeWire sound server.")) << error;
    EXPECT_FALSE (capture.running.load());
    // Stopping after a failed start, and stopping twice, must both do no harm.
    capture.stop();
    capture.stop();
}
