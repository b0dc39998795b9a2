/*
 * Renders a ReferencePlayer block by block while seeks, loops, file changes and region changes
 * come in between, and counts what the render call itself allocates, frees and locks. Commands and
 * waiting happen outside the counted scope, so only the audio thread's share is measured.
 */
#include "listen/ReferencePlayer.h"
#include "support/AllocationCounter.h"
#include "support/MutexLockCounter.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace zizivedi::test
{
namespace
{

TEST (ReferencePlayerAudit, RenderNeitherAllocatesNorLocks)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder folder;
    const auto a = folder / "a.wav", b = folder / "b.wav";
    ASSERT_TRUE (makeRampFile (a, 20.0));
    // At 44100 Hz this file has to be resampled for the 48000 Hz output, so both ways of playing
    // are covered.
    ASSERT_TRUE (makeRampFile (b, 20.0, 44100, 1000000));

    ReferencePlayer player;
    player.load (a.getFullPathName(), {});
    ASSERT_TRUE (settle (player));

    constexpr int block = 256;
    // 1875 renders, so the 200-render cycle of commands runs more than nine times.
    constexpr int renders = 10 * 48000 / block; // 10 s
    std::vector<float> left (block), right (block);
    std::int64_t allocations = 0, locks = 0, silentRenders = 0;

    for (int i = 0; i < renders; ++i)
    {
        // Commands between renders, as the message thread would give them.
        switch (i % 200)
        {
            case 20:
                player.playFrom ({ 5.0 + i / 1000.0, 0.0, -1.0, false });
                break; // seek
            case 60:
                player.playFrom ({ 2.0, 2.0, 2.3, true });
                break; // loop
            case 110:
                player.load ((i % 400 < 200 ? b : a).getFullPathName(), { 1.0 });
                break; // new file
            case 150:
                player.setRegion ({ 0.0, 1.0, 1.4, true });
                break;
            default:
                break;
        }
        // After a command the worker gets time to prepare its result, so that the following render
        // has the switch to make.
        if (i % 200 == 20 || i % 200 == 60 || i % 200 == 110 || i % 200 == 150)
        {
            ASSERT_TRUE (settle (player));
        }

        PlayerDriver (player, block).waitForFrames (block);
        const bool wanted = i < renders - 400; // the last 1.7 s without B: suspension begins

        {
            // The counters live only around the calls an audio callback would make.
            AllocationCounter counter;
            MutexLockCounter lockCounter;
            player.render (left.data(), right.data(), block, true, wanted);
            (void) player.isAudioReady();
            // Freeing counts as well, since it can block the audio thread just as allocating can.
            allocations += counter.allocations() + counter.deallocations();
            locks += lockCounter.locks();
        }

        // Guards against an empty success: a player that rendered silence would hardly need memory
        // or locks.
        if (left[0] == 0.0f && left[block - 1] == 0.0f)
            ++silentRenders;
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_LT (silentRenders, renders / 10);
    // Where malloc can be counted, locks must be counted too, or the zero above would prove
    // nothing.
    EXPECT_TRUE (MutexLockCounter::isCounting() || ! AllocationCounter::countsMalloc());
}

} // namespace
} // namespace zizivedi::test
