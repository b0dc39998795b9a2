/*
 * Drives one ReferencePlayer from two threads for three seconds and then checks the recorded sound
 * sample by sample. One thread issues load, stop, region and play commands at random moments,
 * while the test's own thread renders blocks of random size into two growing vectors. The source
 * files are ramps, so a sample value tells which frame of which file it came from. The analysis
 * starts only after the command thread has been joined, and sorts the output into steady playback,
 * silence and breaks whose length must fit a fade.
 */
#include "listen/ReferencePlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace zizivedi::test
{
namespace
{

constexpr int slotFadeFrames = 576;
constexpr int loopFadeFrames = 288;
constexpr int shortestLegalBreak = 200;                                    // a crossfade or a fade is never shorter
// 3 * 576 + 288 + 4 = 2020 frames, the longest run that may stay off the ramp.
constexpr int longestLegalBreak = 3 * slotFadeFrames + loopFadeFrames + 4; // crossfades back to back

TEST (ReferencePlayerThreaded, RandomCommandsWhileTheAudioThreadRenders)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder folder;
    const auto a = folder / "a.wav", b = folder / "b.wav";
    ASSERT_TRUE (makeRampFile (a, 3.0));
    // The second ramp starts at frame 1000000, so its 3 s at 48 kHz cover frames 1000000 to
    // 1143999 and cannot be confused with the first file's 0 to 143999.
    ASSERT_TRUE (makeRampFile (b, 3.0, 48000, 1000000));

    ReferencePlayer player;
    std::atomic<bool> running { true };

    // The message thread: commands at random moments.
    std::thread messages (
        [&]
        {
            // Each thread owns its generator, because std::mt19937 may not be shared without a
            // lock. The fixed seeds repeat the drawn values, but not how the two threads
            // interleave.
            std::mt19937 random (16);
            std::uniform_real_distribution<double> position (-0.5, 3.5), pause (20.0, 45.0);
            std::uniform_int_distribution<int> kind (0, 9);
            while (running)
            {
                const auto start = position (random);
                // start may lie before the file or past its 3 s end, and only the region's bounds
                // are held at zero or above. A start of -0.3 with a pause of 22.5 gives a region
                // from 0 to 0.5 s that begins after the start position.
                const PlayRequest region { start, std::max (0.0, start), std::max (0.0, start) + pause (random) / 45.0, kind (random) < 5 };
                switch (kind (random))
                {
                    case 0:
                        player.load ((kind (random) < 5 ? a : b).getFullPathName(), { start, 0.0, -1.0, false });
                        break;
                    case 1:
                        player.stop();
                        break;
                    case 2:
                    case 3:
                        player.setRegion (region);
                        break;
                    case 4:
                        player.playFrom (region);
                        break;
                    default:
                        player.playFrom ({ start, 0.0, -1.0, false });
                        break;
                }
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (pause (random) * 1000)));
            }
        });

    // The audio thread: renders blocks a little faster than real time.
    std::vector<float> left, right;
    std::mt19937 random (61);
    std::uniform_int_distribution<int> size (1, 512), coin (0, 19);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < until)
    {
        const auto n = size (random);
        const auto at = left.size();
        left.resize (at + (size_t) n);
        right.resize (at + (size_t) n);
        // The pointers are taken after both resizes, since growing a vector may move its storage.
        player.render (left.data() + at, right.data() + at, n, coin (random) != 0, true);
        (void) player.isAudioReady();
        (void) player.getPlayPosition();
        std::this_thread::sleep_for (std::chrono::microseconds (n * 10));
    }
    // The flag must be cleared before the join, or the command loop would not end. The ASSERTs
    // below may leave the function early, which is allowed only once the thread is joined.
    running = false;
    messages.join();

    // Every sample names a frame of one of the files, the same in both channels; the ramp runs on
    // one frame a sample, broken only by crossfades and fades, or where silence begins or ends.
    int breaks = 0;
    size_t runStart = 0, runLength = 0;
    const auto continues = [&] (size_t i)
    {
        // Both samples exact ramp values: a crossfade may hit one now and then, hardly two in a row.
        if (i == 0)
            return false;
        // Decodes the previous sample to its nearest frame and encodes that again: a blend of two
        // places usually fails to give the same value back.
        const auto before = (std::int64_t) std::llround (rampFrame (left[i - 1]));
        return left[i - 1] == rampSample (before) && left[i] == rampSample (before + 1);
    };
    // Goes one step past the last sample, so that a break still open at the end is closed and
    // measured too.
    for (size_t i = 0; i <= left.size(); ++i)
    {
        const bool end = i == left.size();
        const bool silent = ! end && left[i] == 0.0f;
        if (! end)
        {
            ASSERT_EQ (right[i], -left[i]) << i;
        }

        if (! end && ! silent && continues (i))
        {
            const auto frame = rampFrame (left[i]);
            ASSERT_TRUE ((frame >= 0 && frame < 144000) || (frame >= 1000000 && frame < 1144000))
                << i << ": " << frame << " after " << rampFrame (left[i - 1]) << ", " << rampFrame (left[i - 2]);
        }

        if (! end && ! silent && ! continues (i))
        {
            if (runLength == 0)
                runStart = i;
            ++runLength;
            continue;
        }

        // A steady sample, silence or the end closes the run. A bare jump from frame 500 to 9000,
        // 9001 leaves a run of 1, far below 200.
        if (runLength > 0)
        {
            ++breaks;
            const bool touchesSilence = runStart == 0 || left[runStart - 1] == 0.0f || end || silent;
            EXPECT_LE (runLength, (size_t) longestLegalBreak) << "at output frame " << runStart;
            if (! touchesSilence)
            {
                EXPECT_GE (runLength, (size_t) shortestLegalBreak)
                    << "a jump without a crossfade at output frame " << runStart << ", " << runLength << " frames, from "
                    << rampFrame (left[runStart - 1]) << " to " << rampFrame (left[runStart]) << " .. " << rampFrame (left[i - 1])
                    << " then " << (end ? -1.0 : rampFrame (left[i]));
            }
            runLength = 0;
        }
    }

    EXPECT_GT (breaks, 10) << "the commands did not reach the output";
    EXPECT_GT (left.size(), (size_t) 48000);
}

} // namespace
} // namespace zizivedi::test
