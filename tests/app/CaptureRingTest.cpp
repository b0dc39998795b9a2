#include "app/capture/CaptureRing.h"
#include "app/capture/CaptureClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace zizivedi::app;

namespace
{
constexpr int64_t capacity = CaptureRing::capacity;

/** Frame f of the stream carries f in its two channels (exact in float below 2^24 per channel). */
constexpr int64_t split = 1000003;

float leftOf (int64_t frame)
{
    return (float) (frame % split);
}
float rightOf (int64_t frame)
{
    return (float) (frame / split);
}
int64_t frameOf (float left, float right)
{
    return (int64_t) right * split + (int64_t) left;
}

/** Offers numbered frames to a ring and reads them back, as the capture thread and worker do. */
struct Stream
{
    std::unique_ptr<CaptureRing> ring = std::make_unique<CaptureRing>();
    std::vector<float> left, right;
    int64_t offered = 0;

    bool push (int n)
    {
        left.resize ((size_t) n);
        right.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = leftOf (offered + i);
            right[(size_t) i] = rightOf (offered + i);
        }

        offered += n;
        return ring->push (left.data(), right.data(), n);
    }

    /** Reads up to max frames; firstFrame is the stream frame of the first one (or -1). */
    CaptureRing::ReadResult read (int max, int64_t& firstFrame, bool& consecutive)
    {
        std::vector<float> l ((size_t) std::max (max, 1)), r ((size_t) std::max (max, 1));
        const auto result = ring->read (l.data(), r.data(), max);
        firstFrame = result.numFrames > 0 ? frameOf (l[0], r[0]) : -1;
        consecutive = true;

        for (int i = 1; i < result.numFrames; ++i)
            consecutive = consecutive && frameOf (l[(size_t) i], r[(size_t) i]) == firstFrame + i;

        return result;
    }
};
} // namespace

TEST (CaptureRing, StartsEmptyAndZeroed)
{
    Stream s;
    std::vector<float> l (16, 1.0f), r (16, 1.0f);
    const auto result = s.ring->read (l.data(), r.data(), 16);
    EXPECT_EQ (result.numFrames, 0);
    EXPECT_FALSE (result.gapPassed);
    EXPECT_EQ (s.ring->getWritePosition(), 0);
    EXPECT_EQ (s.ring->getReadPosition(), 0);
    EXPECT_TRUE (s.ring->push (l.data(), r.data(), 0));
}

// A chunk that exactly fills the ring is accepted; a ring that is exactly full accepts nothing.
TEST (CaptureRing, ExactFitAcceptedAndExactlyFullRefusesMore)
{
    Stream s;
    ASSERT_TRUE (s.push ((int) capacity - 100));
    EXPECT_FALSE (s.push (101));
    EXPECT_TRUE (s.ring->isDropping());
    ASSERT_TRUE (s.push (100));
    EXPECT_EQ (s.ring->getWritePosition() - s.ring->getReadPosition(), capacity);
    EXPECT_FALSE (s.push (1));
    EXPECT_EQ (s.ring->getWritePosition(), capacity);

    Stream whole;
    EXPECT_FALSE (whole.push ((int) capacity + 1));
    EXPECT_EQ (whole.ring->getWritePosition(), 0);
    EXPECT_TRUE (whole.push ((int) capacity));
}

// Positions keep growing across the end of the buffer and the frames come back in order.
TEST (CaptureRing, FramesSurviveTheWrapInOrder)
{
    Stream s;
    ASSERT_TRUE (s.push ((int) capacity - 10));
    int64_t first = 0;
    bool consecutive = false;
    ASSERT_EQ (s.read ((int) capacity - 20, first, consecutive).numFrames, (int) capacity - 20);

    ASSERT_TRUE (s.push (30)); // frames capacity-10 ... capacity+19 straddle index 0
    const auto result = s.read (1000, first, consecutive);
    EXPECT_EQ (result.numFrames, 40);
    EXPECT_EQ (first, capacity - 20);
    EXPECT_TRUE (consecutive);
    EXPECT_FALSE (result.gapPassed);
    EXPECT_EQ (s.ring->getReadPosition(), capacity + 20);
}

// A run of dropped chunks leaves one gap at the position where the audio resumed: the read
// before it ends there, the read after it starts there and reports it.
TEST (CaptureRing, RunOfDropsLeavesOneGapThatSplitsTheReads)
{
    Stream s;
    ASSERT_TRUE (s.push ((int) capacity));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (s.push (512));

    int64_t first = 0;
    bool consecutive = false;
    ASSERT_EQ (s.read (1000, first, consecutive).numFrames, 1000);
    ASSERT_TRUE (s.push (700));
    EXPECT_FALSE (s.ring->isDropping());
    EXPECT_EQ (s.ring->getNumGapsRecorded(), 1);
    ASSERT_TRUE (s.push (300)); // continues without a gap

    auto result = s.read ((int) capacity, first, consecutive);
    EXPECT_EQ (result.numFrames, (int) capacity - 1000);
    EXPECT_FALSE (result.gapPassed);
    EXPECT_EQ (s.ring->getReadPosition(), capacity);

    result = s.read ((int) capacity, first, consecutive);
    EXPECT_TRUE (result.gapPassed);
    EXPECT_EQ (result.numFrames, 1000);
    EXPECT_EQ (first, capacity + 5 * 512); // the dropped frames are missing
    EXPECT_TRUE (consecutive);
    EXPECT_EQ (s.ring->getNumPendingGaps(), 0);

    result = s.read (10, first, consecutive);
    EXPECT_EQ (result.numFrames, 0);
    EXPECT_FALSE (result.gapPassed);
}

// With 64 gap positions pending, the next discontinuity goes unrecorded, and dropping still ends.
TEST (CaptureRing, SixtyFourPendingGapsLeaveTheNextUnrecorded)
{
    Stream s;
    ASSERT_TRUE (s.push ((int) capacity));
    int64_t first = 0;
    bool consecutive = false;
    ASSERT_EQ (s.read (100, first, consecutive).numFrames, 100);

    std::vector<int64_t> resumedAt;
    for (int i = 0; i < 65; ++i)
    {
        ASSERT_FALSE (s.push (4096));
        resumedAt.push_back (s.offered);
        ASSERT_TRUE (s.push (1));
        EXPECT_FALSE (s.ring->isDropping());
    }

    EXPECT_EQ (s.ring->getNumPendingGaps(), CaptureRing::maxPendingGaps);
    EXPECT_EQ (s.ring->getNumGapsRecorded(), CaptureRing::maxPendingGaps);

    auto result = s.read ((int) capacity, first, consecutive);
    EXPECT_EQ (result.numFrames, (int) capacity - 100);
    EXPECT_FALSE (result.gapPassed);

    for (int i = 0; i < 63; ++i)
    {
        result = s.read (100, first, consecutive);
        EXPECT_TRUE (result.gapPassed);
        ASSERT_EQ (result.numFrames, 1) << i;
        EXPECT_EQ (first, resumedAt[(size_t) i]);
    }

    // The 64th gap's chunk runs on into the unrecorded 65th discontinuity.
    std::vector<float> l (100), r (100);
    result = s.ring->read (l.data(), r.data(), 100);
    EXPECT_TRUE (result.gapPassed);
    ASSERT_EQ (result.numFrames, 2);
    EXPECT_EQ (frameOf (l[0], r[0]), resumedAt[63]);
    EXPECT_EQ (frameOf (l[1], r[1]), resumedAt[64]);
    EXPECT_EQ (s.ring->getNumPendingGaps(), 0);

    // Slots are free again.
    ASSERT_FALSE (s.push ((int) capacity + 1));
    ASSERT_TRUE (s.push (1));
    EXPECT_EQ (s.ring->getNumGapsRecorded(), CaptureRing::maxPendingGaps + 1);
}

TEST (CaptureRing, ResetEmptiesEverything)
{
    Stream s;
    ASSERT_TRUE (s.push ((int) capacity));
    ASSERT_FALSE (s.push (1));
    s.ring->reset();
    EXPECT_EQ (s.ring->getWritePosition(), 0);
    EXPECT_EQ (s.ring->getReadPosition(), 0);
    EXPECT_FALSE (s.ring->isDropping());
    ASSERT_TRUE (s.push (10));
    EXPECT_EQ (s.ring->getNumGapsRecorded(), 0);
}

TEST (CaptureClock, ClearsAndCarriesBothValuesWhole)
{
    static_assert (sizeof (CaptureClockStamp) == 4 * sizeof (uint32_t), "four 32-bit words");

    CaptureClock clock;
    CaptureClockStamp stamp { 5, 5.0 };
    ASSERT_TRUE (clock.read (stamp));
    EXPECT_EQ (stamp.frames, 0);
    EXPECT_EQ (stamp.timeMs, 0.0);

    clock.write ((int64_t { 1 } << 40) + 3, 123456789.125);
    ASSERT_TRUE (clock.read (stamp));
    EXPECT_EQ (stamp.frames, (int64_t { 1 } << 40) + 3);
    EXPECT_EQ (stamp.timeMs, 123456789.125);

    clock.clear();
    ASSERT_TRUE (clock.read (stamp));
    EXPECT_EQ (stamp.frames, 0);
    EXPECT_EQ (stamp.timeMs, 0.0);
}

// The capture thread's side (random chunk sizes, a clock stamp after each) against a consumer
// that reads random amounts and now and then stalls until the ring overflows, and a third thread
// reading the clock. Frames never go back; every reported gap is a real jump; every jump without a
// report, at a chunk's start or inside it, is one the producer could not record; no torn stamp is
// accepted.
TEST (CaptureRingThreaded, RandomChunksAcrossDropsAndStamps)
{
    constexpr int64_t totalFrames = 12'000'000;
    Stream s;
    CaptureClock clock;
    std::atomic<int64_t> offered { 0 };
    std::atomic<int64_t> resumptions { 0 }, unrecorded { 0 };
    std::atomic<bool> producerDone { false };

    std::thread producer (
        [&]
        {
            std::mt19937 random (27);
            std::uniform_int_distribution<int> size (1, 4096);

            while (s.offered < totalFrames)
            {
                const auto wasDropping = s.ring->isDropping();
                const auto gapsBefore = s.ring->getNumGapsRecorded();
                const auto n = (int) std::min<int64_t> (size (random), totalFrames - s.offered);

                if (s.push (n) && wasDropping)
                {
                    ++resumptions;
                    unrecorded += s.ring->getNumGapsRecorded() == gapsBefore ? 1 : 0;
                }

                clock.write (s.offered, (double) s.offered * 0.25);
                offered.store (s.offered, std::memory_order_release);
                if (! s.ring->isDropping())
                    std::this_thread::yield();
            }

            producerDone = true;
        });

    std::atomic<bool> readingClock { true };
    std::atomic<int> tornStamps { 0 }, backwardStamps { 0 }, goodStamps { 0 };
    std::thread clockReader (
        [&]
        {
            int64_t last = 0;
            while (readingClock.load())
            {
                CaptureClockStamp stamp;
                if (! clock.read (stamp))
                    continue;

                ++goodStamps;
                tornStamps += stamp.timeMs == (double) stamp.frames * 0.25 ? 0 : 1;
                backwardStamps += stamp.frames < last ? 1 : 0;
                last = stamp.frames;
            }
        });

    std::mt19937 random (3);
    std::uniform_int_distribution<int> size (1, 8192);
    std::uniform_int_distribution<int> stall (0, 400);
    std::vector<float> l (8192), r (8192);
    int64_t expected = 0, jumpsReported = 0, jumpsUnreported = 0, falseReports = 0, brokenChunks = 0;
    int64_t received = 0;

    for (;;)
    {
        if (stall (random) == 0) // let the producer overrun the ring
        {
            const auto until = s.ring->getReadPosition() + capacity + 8192;
            while (offered.load (std::memory_order_acquire) < until && ! producerDone.load())
                std::this_thread::yield();
        }

        const auto done = producerDone.load();
        const auto result = s.ring->read (l.data(), r.data(), size (random));

        if (result.numFrames == 0)
        {
            if (done && s.ring->getReadPosition() == s.ring->getWritePosition())
                break;
            std::this_thread::yield();
            continue;
        }

        const auto first = frameOf (l[0], r[0]);

        // A discontinuity the producer could not record (64 pending) may fall inside a chunk.
        for (int i = 1; i < result.numFrames; ++i)
        {
            const auto previous = frameOf (l[(size_t) i - 1], r[(size_t) i - 1]), frame = frameOf (l[(size_t) i], r[(size_t) i]);

            if (frame != previous + 1)
                (frame > previous + 1 ? jumpsUnreported : brokenChunks) += 1;
        }

        if (first != expected)
            (result.gapPassed ? jumpsReported : jumpsUnreported) += first > expected ? 1 : 0;
        else
            falseReports += result.gapPassed ? 1 : 0;

        brokenChunks += first < expected ? 1 : 0;
        expected = frameOf (l[(size_t) result.numFrames - 1], r[(size_t) result.numFrames - 1]) + 1;
        received += result.numFrames;
    }

    producer.join();
    readingClock = false;
    clockReader.join();

    EXPECT_EQ (brokenChunks, 0);
    EXPECT_EQ (falseReports, 0);
    EXPECT_GT (resumptions.load(), 0) << "the consumer never let the ring overflow";
    EXPECT_EQ (jumpsReported, resumptions.load() - unrecorded.load());
    EXPECT_EQ (jumpsUnreported, unrecorded.load());
    EXPECT_EQ (received, s.ring->getWritePosition());
    EXPECT_EQ (tornStamps.load(), 0);
    EXPECT_EQ (backwardStamps.load(), 0);
    EXPECT_GT (goodStamps.load(), 0);
}
