/*
 * Drives a ReferencePlayer by hand and checks what it plays sample by sample. Tests give commands,
 * let the worker settle, and render through a PlayerDriver, which appends to left and right, so
 * output frame numbers run on through a whole test. The files are ramps whose samples name their
 * frames, which shows what part of which file sounds where. Most edge cases are entries of a
 * scenario table run by one parameterised test; cases that need the switch hook, the worker's pass
 * count or broken files have tests of their own.
 */
#include "listen/ReferencePlayer.h"
#include "support/PlayerTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace zizivedi::test
{
namespace
{

constexpr int rate = 48000;
constexpr int slotFadeFrames = 576; // 12 ms
constexpr int loopFadeFrames = 288; // 6 ms
// Larger than any frame of the other ramps (13 s are 624000 frames), so a sample also tells which
// file it came from.
constexpr int otherOffset = 1000000;

struct Files
{
    // Must stay the first member: the paths below are built from it during construction.
    TempFolder folder;
    juce::File shortRamp = folder / "short.wav"; // 3 s
    juce::File longRamp = folder / "long.wav";   // 13 s
    juce::File otherRamp = folder / "other.wav"; // 3 s, naming frames from otherOffset
};

// Global because the scenario functions capture nothing and are no members of the fixture. It is
// null outside a suite's set-up and tear-down.
Files* files = nullptr;

/** Output samples from..from+count that are not the ramp from firstFrame (right = −left). */
int rampMismatches (const PlayerDriver& d, std::int64_t from, std::int64_t count, std::int64_t firstFrame)
{
    int mismatches = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const auto at = (size_t) (from + i);
        // A frame beyond what was rendered counts as a mismatch, so a render that came out short
        // cannot pass.
        if (at >= d.left.size() || d.left[at] != rampSample (firstFrame + i) || d.right[at] != -d.left[at])
        {
            // Only the first mismatch is reported in words, with -1 for a frame that was not
            // rendered; the rest are just counted.
            if (mismatches == 0)
                ADD_FAILURE() << "output frame " << from + i << " names " << (at < d.left.size() ? rampFrame (d.left[at]) : -1) << ", not "
                              << firstFrame + i;
            ++mismatches;
        }
    }
    return mismatches;
}

int nonZero (const PlayerDriver& d, std::int64_t from, std::int64_t to)
{
    // Counts frames in [from, to) where either channel sounds. to must not exceed the rendered
    // size, as the index is not checked here.
    int count = 0;
    for (auto i = from; i < to; ++i)
        if (d.left[(size_t) i] != 0.0f || d.right[(size_t) i] != 0.0f)
            ++count;
    return count;
}

/** Output samples after the crossfade that begins at output frame switched, for count frames
    from there, that are not the ramp from firstFrame continuing after it. */
int rampMismatchesAfterCrossfade (const PlayerDriver& d, std::int64_t switched, std::int64_t count, std::int64_t firstFrame)
{
    // The new ramp advances during the crossfade as well. With switched = 2048, count = 4800 and
    // firstFrame = 96000, the check covers 4224 frames from output frame 2624 on, and the first
    // must name 96576.
    return rampMismatches (d, switched + slotFadeFrames, count - slotFadeFrames, firstFrame + slotFadeFrames);
}

/** The ramp from firstFrame played up to output frame end, its last 6 ms fading out linearly,
    then silence. */
void expectFadeOut (const PlayerDriver& d, std::int64_t end, std::int64_t firstFrame)
{
    // firstFrame belongs to output frame 0, so this fits only a driver that has rendered nothing
    // before the ramp.
    EXPECT_EQ (rampMismatches (d, 0, end - loopFadeFrames, firstFrame), 0);
    for (int j = 0; j < loopFadeFrames; ++j)
    {
        const auto frame = end - loopFadeFrames + j;
        // The gain runs from 288/289 down to 1/289, so it is neither 1 nor 0 anywhere inside the
        // fade.
        ASSERT_NEAR (d.left[(size_t) frame], rampSample (firstFrame + frame) * (loopFadeFrames - j) / (loopFadeFrames + 1.0), 1e-7)
            << "output frame " << frame;
    }
    EXPECT_EQ (nonZero (d, end, d.size()), 0);
}

/** The first output frame at or after from that differs from the ramp continuing there. */
std::int64_t firstBreak (const PlayerDriver& d, std::int64_t from)
{
    // The sample at from defines the ramp, so comparing starts one frame later. Without a break
    // the result is the rendered size.
    for (auto i = from + 1; i < d.size(); ++i)
        if (d.left[(size_t) i] != rampSample ((std::int64_t) std::llround (rampFrame (d.left[(size_t) from])) + (i - from)))
            return i;
    return d.size();
}

PlayRequest at (double position, double regionStart = 0.0, double regionEnd = -1.0, bool loop = false)
{
    // The default region, 0 to -1, leaves the end open: playback then runs to the end of the file.
    return { position, regionStart, regionEnd, loop };
}

class ReferencePlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once for each suite built on this fixture, so the scenarios and the plain tests get
        // their own set of files.
        files = new Files();
        ASSERT_TRUE (makeRampFile (files->shortRamp, 3.0));
        ASSERT_TRUE (makeRampFile (files->longRamp, 13.0));
        ASSERT_TRUE (makeRampFile (files->otherRamp, 3.0, rate, otherOffset));
    }

    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }

    void SetUp() override { ASSERT_TRUE (haveProgram ("ffmpeg")); }

    /** Loads a file, waits for its first blocks and renders frames of it. */
    void startPlaying (const juce::File& file, const PlayRequest& request, int frames = 2048)
    {
        // The ASSERTs here leave only this helper, not the test that called it.
        player.load (file.getFullPathName(), request);
        ASSERT_TRUE (settle (player));
        ASSERT_EQ (player.getState(), PlayerControl::ready);
        driver.render (frames);
    }

    // Declared before the driver, which is built from it and is therefore destroyed first.
    ReferencePlayer player;
    PlayerDriver driver { player };
};

TEST (ReferencePlayerSlots, HoldAtLeastHalfASecond)
{
    struct Case
    {
        double rate;
        int blocks;
    };
    // Half a second in blocks of 256 frames, rounded up to a power of two: 44100 Hz needs 22050
    // frames, or 86.1 blocks, and gets 128; 8000 Hz needs 15.6 and gets 16.
    for (const auto& c : { Case { 8000, 16 }, Case { 22050, 64 }, Case { 44100, 128 }, Case { 48000, 128 }, Case { 88200, 256 },
                           Case { 96000, 256 }, Case { 176400, 512 }, Case { 192000, 512 } })
        EXPECT_EQ (ReferencePlayer::slotLengthFor (c.rate), c.blocks) << c.rate;
}

//==================================================================================================
// The edge cases, one scenario each.

struct Scenario
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<void (ReferencePlayer&, PlayerDriver&)> run;
};

class ReferencePlayerEdgeCase : public ReferencePlayerTest, public ::testing::WithParamInterface<Scenario>
{
};

void load (ReferencePlayer& player, const juce::File& file, const PlayRequest& request)
{
    // Unlike startPlaying this renders nothing and leaves the state unchecked, so a scenario's own
    // output starts at frame 0.
    player.load (file.getFullPathName(), request);
    ASSERT_TRUE (settle (player));
}

// The table is built before the files exist. That works because files is read only when a function
// runs, after the suite's set-up.
const Scenario scenarios[] = {
    { "StartsExactlyWhereAsked",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (1.0));
          d.render (4800);
          EXPECT_EQ (rampMismatches (d, 0, 4800, 48000), 0);
          // The start at 1.0 s plus 4800 / 48000 s.
          EXPECT_NEAR (player.getPlayPosition(), 1.1, 1e-9);
          EXPECT_TRUE (player.isAudioReady());
      } },
    { "NegativePositionStartsAtZero",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (-2.0));
          d.render (1000);
          EXPECT_EQ (rampMismatches (d, 0, 1000, 0), 0);
      } },
    { "StartBeyondTheEndPlaysNothing",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (100.0));
          d.render (2048);
          EXPECT_EQ (nonZero (d, 0, d.size()), 0);
          EXPECT_TRUE (player.hasEnded());
          // The position is held at the file's length of 3 s instead of the 100 s asked for.
          EXPECT_NEAR (player.getPlayPosition(), 3.0, 1e-9);
      } },
    { "LoopShorterThan50MsPlaysOnceAndEnds",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          // 40 ms are 1920 frames, below the 2400 of the 50 ms limit, so the loop flag has no
          // effect and the region ends like one without it.
          load (player, files->shortRamp, at (1.0, 1.0, 1.04, true));
          d.render (4800);
          const int length = 1920;
          expectFadeOut (d, length, 48000);
          EXPECT_TRUE (player.hasEnded());
      } },
    { "LoopCrossesIntoItsStartOver288Frames",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          // Starts 0.1 s before the loop's end, so the first 4800 frames are frames 571200 to
          // 575999. The 13 s file is needed because the crossfade reads on beyond 12 s.
          load (player, files->longRamp, at (11.9, 10.0, 12.0, true));
          d.render (9600);
          const int beforeEnd = 4800;
          EXPECT_EQ (rampMismatches (d, 0, beforeEnd, 571200), 0);
          for (int j = 0; j < loopFadeFrames; ++j)
          {
              // Equal-power gains, sine for the region's start and cosine for the old end. The
              // angle stays strictly between 0 and 90 degrees, from 1/289 to 288/289 of the
              // quarter turn.
              const auto angle = (j + 1.0) / (loopFadeFrames + 1.0) * juce::MathConstants<double>::halfPi;
              const auto expected = rampSample (480000 + j) * std::sin (angle) + rampSample (576000 + j) * std::cos (angle);
              ASSERT_NEAR (d.left[(size_t) (beforeEnd + j)], expected, 1e-6) << j;
          }
          // The first 288 frames of the region were played inside the crossfade, so plain playback
          // goes on at 480288 and not at 480000.
          EXPECT_EQ (rampMismatches (d, beforeEnd + loopFadeFrames, 9600 - beforeEnd - loopFadeFrames, 480000 + loopFadeFrames), 0);
          EXPECT_FALSE (player.hasEnded());
      } },
    { "RegionEndingInsideTheFileFadesOut",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (1.0, 1.0, 1.5));
          d.render (30000);
          const int length = 24000;
          // 1.0 to 1.5 s are 24000 frames; the remaining 6000 of the render must be silent.
          expectFadeOut (d, length, 48000);
          EXPECT_TRUE (player.hasEnded());
      } },
    { "RegionEndingAtTheFileEndDoesNotFade",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (2.0, 2.0, 3.0));
          d.render (50000);
          // Full level up to the very last frame: a region that ends with the file has no cut to
          // hide.
          EXPECT_EQ (rampMismatches (d, 0, 48000, 96000), 0);
          EXPECT_EQ (nonZero (d, 48000, d.size()), 0);
          EXPECT_TRUE (player.hasEnded());
      } },
    { "PlayFromRightAfterLoadStartsTheLoadThere",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          // No settle between the two commands, so the new position has to reach a load the worker
          // may not have taken yet.
          player.load (files->shortRamp.getFullPathName(), at (0.0));
          player.playFrom (at (2.0));
          ASSERT_TRUE (settle (player));
          d.render (1000);
          EXPECT_EQ (rampMismatches (d, 0, 1000, 96000), 0);
      } },
    { "SetRegionRightAfterPlayFromKeepsItsPosition",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (0.0));
          d.render (1024);
          player.playFrom (at (1.0));
          // The 0.0 here is not a seek: setRegion changes the region only, and playback still
          // starts at the 1.0 s of playFrom.
          player.setRegion (at (0.0, 1.0, 1.1));
          ASSERT_TRUE (settle (player));
          // Longer than the latest end allowed below (37568 frames), so the end is sure to lie
          // inside this render.
          d.render (48000);
          EXPECT_TRUE (player.hasEnded());

          // Taken in one pass, the region ends the start at 1.1 s with a fade. When the worker took
          // the start alone first, what it had queued by then plays out before the end.
          std::int64_t last = d.size() - 1;
          // Ramp samples near 48000 are not zero, so the last non-zero sample is the last one
          // played.
          while (last > 0 && d.left[(size_t) last] == 0.0f)
              --last;
          const auto played = last + 1 - 1024;
          // 4800 frames for the region plus a slot's 128 blocks of 256 frames, the most that can
          // have been queued beforehand.
          EXPECT_LE (played, 4800 + 128 * 256);
          // Only an end at just 4800 frames has the fade, so its last 288 frames are left out of
          // the plain ramp check.
          const auto faded = played == 4800 ? loopFadeFrames : 0;
          EXPECT_EQ (rampMismatchesAfterCrossfade (d, 1024, played - faded, 48000), 0);
          if (faded > 0)
          {
              // Frame 4799 is the last of the fade and has its smallest gain, 1/289.
              EXPECT_NEAR (d.left[(size_t) last], rampSample (48000 + 4799) / (loopFadeFrames + 1.0), 1e-7);
          }
      } },
    { "StopThenLoadLoads",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          // The later command wins: a stop given just before must not cancel the load.
          player.stop();
          player.load (files->shortRamp.getFullPathName(), at (0.5));
          ASSERT_TRUE (settle (player));
          EXPECT_EQ (player.getState(), PlayerControl::ready);
          d.render (1000);
          EXPECT_EQ (rampMismatches (d, 0, 1000, 24000), 0);
      } },
    { "LoadThenStopStops",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          player.load (files->shortRamp.getFullPathName(), at (0.5));
          player.stop();
          // Checked before settle, because the state has to change with the call and not when the
          // worker gets to it.
          EXPECT_EQ (player.getState(), PlayerControl::stopped);
          ASSERT_TRUE (settle (player));
          d.render (1000, true, true, false);
          EXPECT_EQ (nonZero (d, 0, d.size()), 0);
          EXPECT_EQ (player.getState(), PlayerControl::stopped);
          EXPECT_EQ (player.getPlayPosition(), -1.0);
      } },
    { "TwoQuickSeeksPlayTheSecond",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (0.0));
          d.render (2048);
          player.playFrom (at (1.0));
          player.playFrom (at (2.0));
          ASSERT_TRUE (settle (player));
          d.render (4800);
          EXPECT_EQ (rampMismatches (d, 0, 2048, 0), 0);
          EXPECT_EQ (rampMismatchesAfterCrossfade (d, 2048, 4800, 96000), 0);
          for (auto i = 0; i < d.size(); ++i)
          {
              if (i >= 2048 && i < 2048 + slotFadeFrames)
                  continue; // the crossfade mixes two ramps
              const auto frame = rampFrame (d.left[(size_t) i]);
              // Frames from 48000 on would come from the first seek. Those from 96000 on belong to
              // the second and are allowed.
              ASSERT_FALSE (frame >= 48000 && frame < 94000) << "the first seek played at output frame " << i;
          }
      } },
    { "ResumesAlignedAfterMoreThan5sOnA",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->longRamp, at (0.0));
          d.render (rate / 2);
          d.render (6 * rate, true, false);
          // The last 0.2 s of the 6 s without B are silent, so what had been queued has run out
          // and nothing was added.
          EXPECT_EQ (nonZero (d, d.size() - rate / 5, d.size()), 0) << "decoding went on";
          EXPECT_FALSE (player.isAudioReady());

          // Back on B at about five times real time, so the silent slot runs on while the worker decodes.
          const auto back = d.size();
          int silentBlocks = 0;
          // Gives up after one second of output, so a player that never gets ready fails the test
          // instead of hanging it.
          while (! player.isAudioReady() && d.size() < back + rate)
          {
              d.render (256);
              ++silentBlocks;
              std::this_thread::sleep_for (std::chrono::milliseconds (2));
          }
          EXPECT_GE (silentBlocks, 1);
          ASSERT_TRUE (player.isAudioReady());

          // The loop ended right after the block that made the player ready, so the crossfade
          // began at that block's start.
          const auto switched = d.size() - 256;
          d.render (4800);
          EXPECT_EQ (nonZero (d, back, switched), 0) << "the crossfade to B began before decoded audio played";
          const auto from = switched + slotFadeFrames;
          // The start was at 0 and the position ran on while B was silent, so output frame n has
          // to name file frame n again.
          EXPECT_EQ (rampMismatches (d, from, d.size() - from, from), 0) << "B did not resume in step";
          EXPECT_EQ (player.getUnderrunFrames(), 0);
      } },
    { "RateChangeResumesAtThePosition",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (0.0));
          d.render (rate / 2);
          player.prepare (96000.0);
          EXPECT_EQ (player.getOutputRate(), 96000.0);
          ASSERT_TRUE (settle (player));
          const auto resumed = d.size();
          d.render (9600);
          // At 96000 Hz one output frame is half a file frame. The odd step of 97 meets both kinds
          // of position: k = 200 is file frame 24100, k = 297 falls between two frames at 24148.5.
          for (int k = 200; k < 9600; k += 97)
              ASSERT_NEAR (rampFrame (d.left[(size_t) (resumed + k)]), 24000 + k / 2.0, 0.05) << k;
      } },
    { "AnotherFileCrossfadesInOnceItsBlocksAreQueued",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (0.0));
          d.render (2048);
          player.load (files->otherRamp.getFullPathName(), at (0.0));
          ASSERT_TRUE (settle (player));
          d.render (4800);
          // The old file played undisturbed up to the switch, and settle had the new blocks ready,
          // so the crossfade begins at frame 2048.
          EXPECT_EQ (rampMismatches (d, 0, 2048, 0), 0);
          EXPECT_EQ (rampMismatchesAfterCrossfade (d, 2048, 4800, otherOffset), 0);
      } },
    { "StopSilencesAtTheNextRenderWithoutAFade",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (0.0));
          d.render (2048);
          player.stop();
          ASSERT_TRUE (settle (player));
          d.render (512, true, true, false);
          // Checked from the very first frame after the stop, so even a short fade would fail.
          EXPECT_EQ (nonZero (d, 2048, d.size()), 0);
          EXPECT_EQ (player.getPlayPosition(), -1.0);
          EXPECT_FALSE (player.hasEnded());
      } },
    { "PausedHostKeepsThePosition",
      [] (ReferencePlayer& player, PlayerDriver& d)
      {
          load (player, files->shortRamp, at (0.0));
          d.render (1024);
          d.render (4096, false);
          d.render (1024);
          EXPECT_EQ (nonZero (d, 1024, 1024 + 4096), 0);
          // The 4096 paused frames do not move the position: the file goes on at frame 1024, at
          // full level from the first sample.
          EXPECT_EQ (rampMismatches (d, 1024 + 4096, 1024, 1024), 0);
      } },
};

TEST_P (ReferencePlayerEdgeCase, Plays)
{
    GetParam().run (player, driver);
    // Holds for all scenarios: silence in them has to come from an end, a stop or a pause, not
    // from a worker that was late.
    EXPECT_EQ (player.getUnderrunFrames(), 0);
}

INSTANTIATE_TEST_SUITE_P (ReferencePlayer, ReferencePlayerEdgeCase, ::testing::ValuesIn (scenarios),
                          [] (const auto& test) { return std::string (test.param.name); });

//==================================================================================================

TEST_F (ReferencePlayerTest, AStartDuringASwitchNeverResetsTheSlotBeingTaken)
{
    startPlaying (files->shortRamp, at (0.0));
    player.playFrom (at (1.0));
    ASSERT_TRUE (settle (player));

    // The worker takes another start while the audio thread is between marking the requested slot
    // and taking it over.
    bool ran = false;
    player.setSwitchHook (
        [&]
        {
            // The second start leads to a switch of its own, which calls the hook again; without
            // this flag it would give yet another start.
            if (ran)
                return;
            ran = true;
            player.playFrom (at (2.0));
            EXPECT_TRUE (settle (player, 3));
        });
    driver.render (256, true, true, false);
    ASSERT_TRUE (ran);
    driver.render (9600);
    // The hook refers to the local ran, while the player belongs to the fixture and outlives the
    // test body.
    player.setSwitchHook ({});

    // The first slot plays on, then the second start crossfades in; the first start never plays.
    const auto switched = firstBreak (driver, 0);
    // Where the second start comes in depends on the worker, so the switch is looked up in the
    // output instead of being assumed.
    EXPECT_EQ (rampMismatches (driver, 0, switched, 0), 0);
    // Frame 96000 is the second start at 2.0 s. Any sound of the first one would name frames from
    // 48000 and count as a mismatch.
    EXPECT_EQ (rampMismatchesAfterCrossfade (driver, switched, driver.size() - switched, 96000), 0);
    EXPECT_EQ (player.getUnderrunFrames(), 0);
}

TEST_F (ReferencePlayerTest, AStoppedPlayerReportsNoPositionAfterARenderInFlight)
{
    startPlaying (files->shortRamp, at (0.0));
    player.playFrom (at (1.0));
    ASSERT_TRUE (settle (player));

    // The stop is taken while a render is under way; that render then stores its position.
    player.setSwitchHook (
        [&]
        {
            // Called from inside the render, so the worker has finished with the stop before the
            // render has finished with its block.
            player.stop();
            EXPECT_TRUE (settle (player, 3));
        });
    driver.render (256, true, true, false);
    player.setSwitchHook ({});

    // The position stored by the interrupted render is outdated; after one more render it must be
    // gone.
    driver.render (256, true, true, false);
    EXPECT_EQ (player.getPlayPosition(), -1.0);
    EXPECT_EQ (player.getState(), PlayerControl::stopped);
    EXPECT_EQ (nonZero (driver, driver.size() - 256, driver.size()), 0);
}

// Nothing to play: the worker sleeps until a command, which it then takes at once.
TEST_F (ReferencePlayerTest, AWorkerWithNothingToPlaySleepsUntilACommand)
{
    ASSERT_TRUE (settle (player));
    // Read after settle, so passes made while the worker started up are not counted.
    const auto passes = player.getWorkerPasses();
    std::this_thread::sleep_for (std::chrono::milliseconds (120)); // 15 polls of a worker that polled every 8 ms
    EXPECT_EQ (player.getWorkerPasses(), passes);

    // A load must wake the sleeping worker, or nothing would be ready to render.
    startPlaying (files->shortRamp, at (0.0));
    EXPECT_EQ (rampMismatches (driver, 0, driver.size(), 0), 0);

    player.stop();
    // No render takes place while waiting, so the position can only be cleared by the worker.
    sleepUntil ([&] { return player.getPlayPosition() < 0.0; }, 5000, 1);
    EXPECT_EQ (player.getPlayPosition(), -1.0) << "the stop woke the worker";

    ASSERT_TRUE (settle (player));
    // After the stop the worker has to go back to sleep instead of polling for a file it no longer
    // plays.
    const auto stoppedPasses = player.getWorkerPasses();
    std::this_thread::sleep_for (std::chrono::milliseconds (120));
    EXPECT_EQ (player.getWorkerPasses(), stoppedPasses);
}

//==================================================================================================

/** A WAV file's bytes: a canonical header for frames of 16-bit samples, then the samples (zero). */
juce::MemoryBlock wavBytes (std::uint32_t sampleRate, int channels, std::uint32_t frames)
{
    juce::MemoryOutputStream out;
    // Two bytes a sample: 48000 stereo frames make 192000 bytes. The product must fit in 32 bits.
    const auto dataBytes = frames * (std::uint32_t) channels * 2;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: the 44-byte header less 8 is 36, plus the samples.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    // Bytes per second, then bytes per frame; for 48000 Hz stereo these are 192000 and 4.
    out.writeInt ((int) (sampleRate * (std::uint32_t) channels * 2));
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.writeRepeatedByte (0, dataBytes);
    return out.getMemoryBlock();
}

TEST_F (ReferencePlayerTest, BadFilesEndInMissingOrUnreadableAndPlayNothing)
{
    struct Case
    {
        const char* name;
        std::function<juce::String (const TempFolder&)> make;
        int state;
    };

    // Paths that lead to no file must end in missing, files that exist but cannot be played in
    // unreadable.
    const Case cases[] = {
        { "missing path", [] (const TempFolder& f) { return (f / "nothing here.wav").getFullPathName(); }, PlayerControl::missing },
        { "relative path", [] (const TempFolder&) { return juce::String ("short.wav"); }, PlayerControl::missing },
        { "empty path", [] (const TempFolder&) { return juce::String(); }, PlayerControl::missing },
        { "a folder", [] (const TempFolder& f) { return f.get().getFullPathName(); }, PlayerControl::missing },
        { "text named .wav",
          [] (const TempFolder& f)
          {
              const auto file = f / "notes.wav";
              file.replaceWithText ("Not audio at all, only words.\n");
              return file.getFullPathName();
          },
          PlayerControl::unreadable },
        { "truncated WAV",
          [] (const TempFolder& f)
          {
              const auto bytes = wavBytes (48000, 2, 48000);
              const auto file = f / "truncated.wav";
              // 30 bytes end inside the format chunk, before the header's 44 bytes are complete.
              file.replaceWithData (bytes.getData(), 30);
              return file.getFullPathName();
          },
          PlayerControl::unreadable },
        { "empty WAV",
          [] (const TempFolder& f)
          {
              const auto bytes = wavBytes (48000, 2, 0);
              const auto file = f / "empty.wav";
              // A complete header with no frames after it: well formed, but with nothing to play.
              file.replaceWithData (bytes.getData(), bytes.getSize());
              return file.getFullPathName();
          },
          PlayerControl::unreadable },
        { "rate of 10 MHz",
          [] (const TempFolder& f)
          {
              // The file itself is sound, but 10000000 / 48000 is about 208 file frames per output
              // frame, above the limit of 127.
              const auto bytes = wavBytes (10000000, 1, 48000);
              const auto file = f / "fast.wav";
              file.replaceWithData (bytes.getData(), bytes.getSize());
              return file.getFullPathName();
          },
          PlayerControl::unreadable },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a playing file, so the failed load also has to silence what was
        // heard before. From the second case on it shows too that a good load works after a failed
        // one.
        startPlaying (files->shortRamp, at (0.0), 1024);
        const auto from = driver.size();
        player.load (c.make (folder), at (0.0));
        ASSERT_TRUE (settle (player));
        EXPECT_EQ (player.getState(), c.state);
        driver.render (2048, true, true, false);
        EXPECT_EQ (nonZero (driver, from, driver.size()), 0);
        EXPECT_EQ (player.getPlayPosition(), -1.0);
        EXPECT_FALSE (player.hasEnded());
    }
}

TEST_F (ReferencePlayerTest, AFileTooFastForTheNewRateBecomesUnreadable)
{
    startPlaying (files->shortRamp, at (0.0));
    // The rate changes under a file that is already open, so the limit has to be checked here
    // again and not just at a load.
    player.prepare (300.0); // 160 file frames per output frame
    ASSERT_TRUE (settle (player));
    EXPECT_EQ (player.getState(), PlayerControl::unreadable);
    const auto from = driver.size();
    driver.render (1024, true, true, false);
    EXPECT_EQ (nonZero (driver, from, driver.size()), 0);

    player.prepare (48000.0);
    ASSERT_TRUE (settle (player));
    // Going back to a rate that would suit the file does not revive it.
    EXPECT_EQ (player.getState(), PlayerControl::unreadable);
    driver.render (1024, true, true, false);
    // from was taken before both renders, so this covers the output at either rate.
    EXPECT_EQ (nonZero (driver, from, driver.size()), 0);
}

TEST_F (ReferencePlayerTest, WorkerThreadIsNamed)
{
    // The worker names itself; its name is visible in /proc as the system cuts it (15 bytes).
    ASSERT_TRUE (settle (player));
    bool found = false;
    // Linux has one folder here for each thread of the process. The comm file ends in a line
    // break, which trim removes before the comparison.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == juce::String ("Zizivedi refere"))
            found = true;
    EXPECT_TRUE (found);
}

} // namespace
} // namespace zizivedi::test
