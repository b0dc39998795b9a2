#include "app/capture/CaptureSession.h"
#include "app/capture/PlayerWatcher.h"
#include "app/captureview/PlayerEventHandling.h"
#include "support/FakeMprisPlayer.h"
#include "support/LibraryServiceFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/PulseAudioRig.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

#ifdef ZIZIVEDI_TEST_PLAYER

namespace zizivedi::app
{
namespace
{

constexpr double rate = 48000.0;
constexpr int leadFrames = 24000;     // 0.5 s of silence
constexpr int songFrames = 4 * 48000; // the song that ends
constexpr int nextFrames = 3 * 48000; // the next one, without a gap

/** Two songs in one file: a tone, then at the song end another tone straight after it. */
void writeTwoSongs (const juce::File& file)
{
    juce::AudioBuffer<float> samples (2, leadFrames + songFrames + nextFrames);
    samples.clear();

    for (int i = 0; i < songFrames + nextFrames; ++i)
    {
        const auto f = i < songFrames ? 997.0 : 1511.0;
        const auto t = (double) (i + 1) / rate;
        samples.setSample (0, leadFrames + i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * t)));
        samples.setSample (1, leadFrames + i, (float) (0.25 * std::cos (2.0 * juce::MathConstants<double>::pi * f * t)));
    }

    ASSERT_TRUE (test::writeWav (file, samples, rate, 32));
}

/** Whose media player says what plays: Spotify, found by its bus name, or a browser whose bus
    name does not hold its program's name, found by the process that owns it (the helper player
    is then its child, as a browser's audio process is). */
struct SongEndCase
{
    const char* name;
    const char* busName;
    const char* processName; ///< the fake player's process; empty: python3
    const char* appId;
    bool playerIsChild;
};

class CaptureSongEndRig : public ::testing::TestWithParam<SongEndCase>
{
};

/** The helper player plays a file whose song ends at a known frame while the fake player says
    what plays, with the right position, and announces the next song 0.4 s late: the capture ends
    where the song ended in the captured audio. */
TEST_P (CaptureSongEndRig, TheCaptureEndsAtTheSongsEnd)
{
    const auto& param = GetParam();
    test::PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning()) << bus.error();
    ASSERT_TRUE (test::FakePlayer::canRun());

    const auto file = rig.folder().getChildFile ("two songs.wav");
    writeTwoSongs (file);

    test::PlayerState song;
    song.status = "Paused";
    song.title = juce::String ("First");
    song.artist = juce::StringArray ({ "Band" });
    song.lengthUs = (juce::int64) songFrames * 1000000 / (juce::int64) rate;
    song.positionUs = 0;
    if (param.playerIsChild)
        song.play = { ZIZIVEDI_TEST_PLAYER, file.getFullPathName() };

    const auto interpreter = *param.processName != 0 ? test::FakePlayer::interpreterNamed (rig.folder(), param.processName)
                                                     : juce::File ("/usr/bin/python3");
    test::FakePlayer media (rig.folder(), param.busName, song, interpreter);
    ASSERT_TRUE (media.waitUntilReady());

    test::SpawnedProcess player;

    if (! param.playerIsChild)
    {
        ASSERT_TRUE (player.start ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() }));
    }

    AudioAppInfo app;
    app.name = param.name;
    app.appId = param.appId;
    app.pid = param.playerIsChild ? media.processId() : (int) player.pid();
    app.pids = { app.pid };
    app.sessionPids = { app.pid };

    CaptureSession session;
    CaptureOptions options;
    options.stopWhenTrackEnds = true;
    juce::String error;
    ASSERT_TRUE (session.start (app, false, options, rig.folder().getChildFile ("capture.wav"), error)) << error;
    ASSERT_EQ (session.sampleRate(), rate);

    SongEndDetector detector;
    detector.reset (session.sampleRate());
    juce::String name;
    std::unique_ptr<PlayerWatcher> watcher;
    watcher = PlayerWatcher::create (PlayerTarget { app.appId, app.name, app.pid, app.sessionPids },
                                     [&] (const PlayerEvent& e) { handlePlayerEvent (e, session, detector, watcher.get(), true, name); });
    ASSERT_NE (watcher, nullptr);
    handlePlayerEvent (watcher->current(), session, detector, watcher.get(), true, name);

    // When the song began in the captured audio, on the capture clock.
    ASSERT_TRUE (test::runLoopUntil ([&] { return session.firstSoundFrame >= 0; }, 15000));
    CaptureClockStamp stamp;
    ASSERT_TRUE (session.getBackend().getClock().read (stamp));
    const auto songStartMs = stamp.timeMs - (double) (stamp.frames - session.firstSoundFrame) * 1000.0 / rate;
    const auto songEndFrame = session.firstSoundFrame + songFrames;

    song.status = "Playing";
    song.positionAtMs = songStartMs;
    media.set (song);
    ASSERT_TRUE (test::runLoopUntil ([&] { return name == "Band - First"; }, 10000));

    // The next song is announced a little after it began.
    test::runLoopUntil ([] { return false; }, (int) std::max (0.0, songStartMs + 4400.0 - juce::Time::getMillisecondCounterHiRes()));
    auto next = song;
    next.title = juce::String ("Second");
    next.lengthUs = (juce::int64) nextFrames * 1000000 / (juce::int64) rate;
    next.positionAtMs = songStartMs + 4000.0;
    media.set (next);

    ASSERT_TRUE (test::runLoopUntil ([&] { return session.state == CaptureSession::stopped; }, 15000));
    watcher.reset();
    session.stop();

    EXPECT_EQ (session.stopReason, (int) CaptureStopReason::songEnded);
    EXPECT_EQ (name, "Band - First");
    const auto errorFrames = session.keptEnd - songEndFrame;
    std::cout << "song end found " << errorFrames << " frames from the mark (" << (double) errorFrames / rate * 1000.0 << " ms)"
              << std::endl;
    EXPECT_LE (std::llabs (errorFrames), (long long) (2 * rate)) << detector.getLog();
    EXPECT_EQ (session.trimStart, session.firstSoundFrame);
}

std::string caseName (const ::testing::TestParamInfo<SongEndCase>& info)
{
    return info.param.appId;
}

INSTANTIATE_TEST_SUITE_P (Players, CaptureSongEndRig,
                          ::testing::Values (SongEndCase { "Spotify", "spotify", "", "spotify", false },
                                             SongEndCase { "Google Chrome", "chromium.instance4242", "chrome", "chrome", true }),
                          caseName);

} // namespace
} // namespace zizivedi::app

#endif
