/*
 * Drives the ring with frames whose value encodes their position and channel, so a lost, repeated,
 * reordered or swapped frame shows up as a plain mismatch. block() builds the samples, and
 * sources() and destinations() turn them into the pointer arrays that write() and read() take. The
 * tests keep their own running totals and compare them with the ring's counts, which keep growing
 * across wraps until reset(). Capacity, mixed block sizes, edge cases and allocations are checked
 * on one thread, then a producer and a consumer share a ring on two.
 */
#include "analysis/realtime/SampleRing.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zizivedi;

namespace
{
/** The value of frame i in channel c: exact in float, different in every channel. */
float valueOf (int64_t i, int c)
{
    // The largest result is 1000002 * 4 + c, about four million and well below 2^24, up to which a
    // float holds every integer exactly. Tests can therefore compare with == and need no
    // tolerance.
    return (float) ((i % 1000003) * 4 + c);
}

/** Blocks of frames from position start, one vector per channel. */
std::vector<std::vector<float>> block (int channels, int64_t start, int n)
{
    std::vector<std::vector<float>> b ((size_t) channels, std::vector<float> ((size_t) n));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b[(size_t) c][(size_t) i] = valueOf (start + i, c);

    return b;
}

// The pointers refer to the vectors inside b, so b must outlive them and must not be resized while
// they are in use.
std::vector<const float*> sources (const std::vector<std::vector<float>>& b)
{
    std::vector<const float*> p;
    for (auto& v : b)
        p.push_back (v.data());
    return p;
}

std::vector<float*> destinations (std::vector<std::vector<float>>& b)
{
    std::vector<float*> p;
    for (auto& v : b)
        p.push_back (v.data());
    return p;
}
} // namespace

//==================================================================================================
struct CapacityCase
{
    int64_t requested, capacity;
};

class SampleRingCapacity : public ::testing::TestWithParam<CapacityCase>
{
};

// The capacity is the next power of two, and all of it holds frames.
TEST_P (SampleRingCapacity, RoundsUpAndFillsCompletely)
{
    const auto c = GetParam();
    SampleRing ring (2, c.requested);
    EXPECT_EQ (ring.getCapacity(), c.capacity);
    EXPECT_EQ (ring.getFreeSpace(), c.capacity);

    // One write of the whole capacity must succeed, which proves that no slot is held back to tell
    // a full ring from an empty one.
    const auto full = block (2, 0, (int) c.capacity);
    EXPECT_TRUE (ring.write (sources (full).data(), (int) c.capacity));
    EXPECT_EQ (ring.getFreeSpace(), 0);
    EXPECT_EQ (ring.getNumReady(), c.capacity);

    const auto one = block (2, c.capacity, 1);
    // A refused write leaves the write count alone, so the caller can offer the same frames again.
    EXPECT_FALSE (ring.write (sources (one).data(), 1));
    EXPECT_EQ (ring.getWriteCount(), c.capacity);
}

// The cases sit on both sides of a power of two: 131072 stays as it is, while 131073 doubles to
// 262144. A request for 0 still gives room for one frame.
INSTANTIATE_TEST_SUITE_P (Sizes, SampleRingCapacity,
                          ::testing::Values (CapacityCase { 0, 1 }, CapacityCase { 1, 1 }, CapacityCase { 3, 4 },
                                             CapacityCase { 1000, 1024 }, CapacityCase { 131072, 131072 },
                                             CapacityCase { 131073, 262144 }));

//==================================================================================================
struct TrafficCase
{
    int channels;
    int64_t capacity;
    int writeBlock, readBlock;
};

class SampleRingTraffic : public ::testing::TestWithParam<TrafficCase>
{
};

// Odd block sizes on both sides wrap the ring at every possible offset; every frame comes out
// once, in order, in its own channel.
TEST_P (SampleRingTraffic, FramesComeOutInOrder)
{
    const auto c = GetParam();
    SampleRing ring (c.channels, c.capacity);
    int64_t written = 0, read = 0;
    std::vector<std::vector<float>> out ((size_t) c.channels, std::vector<float> ((size_t) c.readBlock));
    auto dest = destinations (out);

    while (read < 20 * c.capacity)
    {
        const auto in = block (c.channels, written, c.writeBlock);

        // A write takes the whole block or nothing. After a refusal written stays put, so the next
        // pass builds and offers the same block again.
        if (ring.write (sources (in).data(), c.writeBlock))
            written += c.writeBlock;
        else
            EXPECT_LT (ring.getFreeSpace(), c.writeBlock);

        // A read may return fewer frames than asked for, so the checks below stop at n; the rest
        // of out still holds older samples.
        const auto n = ring.read (dest.data(), c.readBlock);
        ASSERT_LE (n, c.readBlock);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) ch][(size_t) i], valueOf (read + i, ch)) << "frame " << read + i << " channel " << ch;

        read += n;
        ASSERT_EQ (ring.getReadCount(), read);
        ASSERT_EQ (ring.getWriteCount(), written);
        ASSERT_EQ (ring.getNumReady(), written - read);
    }
}

// The block sizes make either side the faster one. With 7 in and 3 out the ring fills and writes
// get refused; with 3 in and 5 out it runs dry and reads come back short. A block of 32 in a ring
// of 32 fits only once the ring is empty, after 32 reads of one frame.
INSTANTIATE_TEST_SUITE_P (Blocks, SampleRingTraffic,
                          ::testing::Values (TrafficCase { 1, 16, 3, 5 }, TrafficCase { 2, 64, 7, 3 }, TrafficCase { 2, 1024, 513, 1000 },
                                             TrafficCase { 3, 32, 32, 1 }, TrafficCase { 8, 256, 1, 17 }));

TEST (SampleRing, ReadsWhatIsThereAndDiscards)
{
    SampleRing ring (2, 100);
    std::vector<std::vector<float>> out (2, std::vector<float> (200));
    auto dest = destinations (out);
    EXPECT_EQ (ring.read (dest.data(), 10), 0);

    const auto in = block (2, 0, 30);
    ASSERT_TRUE (ring.write (sources (in).data(), 30));
    EXPECT_TRUE (ring.write (sources (in).data(), 0)); // nothing to write is no failure
    EXPECT_EQ (ring.read (dest.data(), 200), 30);
    EXPECT_EQ (ring.read (dest.data(), -5), 0);

    ASSERT_TRUE (ring.write (sources (in).data(), 30));
    // Discarding moves the read count up to the write count, 30 + 30 = 60, and does not restart
    // it; only reset() below brings both back to 0. The free space is 128 because the requested
    // 100 was rounded up.
    ring.discardAll();
    EXPECT_EQ (ring.getNumReady(), 0);
    EXPECT_EQ (ring.getReadCount(), 60);
    EXPECT_EQ (ring.getFreeSpace(), 128);

    ring.reset();
    EXPECT_EQ (ring.getWriteCount(), 0);
    EXPECT_EQ (ring.getReadCount(), 0);
}

TEST (SampleRing, WriteAndReadAllocateNothing)
{
    SampleRing ring (2, 4096);
    const auto in = block (2, 0, 3000);
    // The pointer lists are made before the counter, because sources() and destinations() allocate
    // vectors themselves.
    const auto src = sources (in);
    std::vector<std::vector<float>> out (2, std::vector<float> (3000));
    auto dest = destinations (out);

    test::AllocationCounter counter;

    for (int i = 0; i < 10; ++i)
    {
        ring.write (src.data(), 3000);
        // The first write leaves 4096 - 3000 = 1096 frames free, so this one takes the refusal
        // path, which must not allocate either. The read then empties the ring for the next round.
        ring.write (src.data(), 3000); // does not fit
        ring.read (dest.data(), 3000);
    }

    ring.discardAll();
    EXPECT_EQ (counter.allocations(), 0);
}

//==================================================================================================
// A producer thread writes blocks of changing size into a small ring, waiting while it is full;
// this thread reads in other sizes. Every frame arrives once, in order, whole.
TEST (SampleRingThreaded, ProducerAndConsumerOnTwoThreads)
{
    constexpr int channels = 2;
    constexpr int64_t total = 400000;
    SampleRing ring (channels, 1024);
    std::atomic<bool> stop { false };

    std::thread producer (
        [&]
        {
            int64_t written = 0;
            int size = 1;

            while (written < total && ! stop.load())
            {
                // The last block is cut short so that written ends exactly on total.
                const auto n = (int) std::min<int64_t> (size, total - written);
                const auto in = block (channels, written, n);

                if (ring.write (sources (in).data(), n))
                {
                    written += n;
                    // Sizes after the first lie between 37 and 699 + 37 = 736, below the capacity
                    // of 1024, so a waiting block fits once the reader has caught up.
                    size = size % 700 + 37;
                }
                else
                {
                    std::this_thread::yield();
                }
            }
        });

    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> (333));
    auto dest = destinations (out);
    int64_t read = 0;
    // The deadline turns a stalled ring into a failed count at the end instead of a test that
    // hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (read < total && std::chrono::steady_clock::now() < deadline)
    {
        // The request runs from 1 to 333 frames, never more than out can hold.
        const auto n = ring.read (dest.data(), (int) (read % 333) + 1);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (out[(size_t) c][(size_t) i] != valueOf (read + i, c))
                {
                    // FAIL() returns from the test, and destroying a thread that is still joinable
                    // ends the program. The producer must be stopped first, since it may be
                    // waiting on a full ring that is no longer read.
                    stop = true;
                    producer.join();
                    FAIL() << "frame " << read + i << " channel " << c;
                }

        read += n;

        if (n == 0)
            std::this_thread::yield();
    }

    stop = true;
    producer.join();
    EXPECT_EQ (read, total);
    EXPECT_EQ (ring.getWriteCount(), total);
    EXPECT_EQ (ring.getReadCount(), total);
}
