/*
 * Drives a queue of stereo sample blocks from both ends. Blocks go in through hasRoom,
 * blockToWrite and publish, and frames come out through read, which may start and stop inside a
 * block. Samples carry the number of their frame or block, so a lost, repeated or misplaced frame
 * shows as a wrong value. Four tests work both ends on one thread; the last gives the producer its
 * own.
 */
#include "listen/BlockFifo.h"

#include <gtest/gtest.h>

#include <thread>

namespace zizivedi
{
namespace
{

constexpr double rate = 1000.0; // one frame a millisecond keeps the times readable

/** Appends a block whose samples name their frame (left) and its negative (right). */
void append (BlockFifo& fifo, int firstFrame, int frames, bool last = false, bool silent = false)
{
    ASSERT_TRUE (fifo.hasRoom());
    auto& b = fifo.blockToWrite();
    for (int i = 0; i < frames; ++i)
    {
        b.left[(size_t) i] = silent ? 0.0f : (float) (firstFrame + i);
        b.right[(size_t) i] = -b.left[(size_t) i];
    }
    b.frames = frames;
    b.startTime = firstFrame / rate;
    b.last = last;
    b.silent = silent;
    // Publishing comes last, so the reader meets the block only once its samples, length, time and
    // flags are set.
    fifo.publish();
}

TEST (BlockFifo, ReadsFramesAcrossBlocksAndTracksTheTime)
{
    BlockFifo fifo;
    fifo.prepare (16);
    fifo.beginReading();
    EXPECT_TRUE (fifo.isEmpty());

    append (fifo, 0, 256);
    append (fifo, 256, 100);
    append (fifo, 356, 256);
    EXPECT_EQ (fifo.getNumQueued(), 3);
    EXPECT_EQ (fifo.getQueuedFrames(), 612);

    float left[700] {}, right[700] {};
    double position = -1.0;
    // Takes all 256 frames of the first block and 44 of the second, leaving 56 + 256 = 312. The
    // position is the time after the last frame read, 300 / 1000 = 0.3 s.
    EXPECT_EQ (fifo.read (left, right, 300, position, rate), 300);
    EXPECT_DOUBLE_EQ (position, 0.3);
    EXPECT_EQ (fifo.getQueuedFrames(), 312);
    EXPECT_EQ (fifo.read (left + 300, right + 300, 400, position, rate), 312);
    EXPECT_DOUBLE_EQ (position, 0.612);
    EXPECT_TRUE (fifo.isEmpty());
    // Empty is not ended: no block so far was marked last.
    EXPECT_FALSE (fifo.hasEnded());

    for (int i = 0; i < 612; ++i)
    {
        ASSERT_EQ (left[i], (float) i);
        ASSERT_EQ (right[i], -(float) i);
    }
}

TEST (BlockFifo, TheLastBlockEndsTheStreamAndSkippingStopsBeforeIt)
{
    BlockFifo fifo;
    fifo.prepare (16);
    fifo.beginReading();
    append (fifo, 1000, 256);
    append (fifo, 1256, 256);
    append (fifo, 1512, 40, true);

    // Asks for far more than the 552 queued frames, yet the 40 of the last block must survive so
    // that a read can still reach the end.
    fifo.skip (10000);
    EXPECT_EQ (fifo.getQueuedFrames(), 40);
    EXPECT_DOUBLE_EQ (fifo.frontStartTime(), 1.512);
    EXPECT_TRUE (fifo.isStreamComplete());

    float left[100] {}, right[100] {};
    double position = 0.0;
    EXPECT_EQ (fifo.read (left, right, 100, position, rate), 40);
    EXPECT_EQ (left[0], 1512.0f);
    EXPECT_TRUE (fifo.hasEnded());
    EXPECT_EQ (fifo.read (left, right, 100, position, rate), 0);
}

TEST (BlockFifo, AStartBeyondTheEndIsOneEmptyLastBlock)
{
    BlockFifo fifo;
    fifo.prepare (16);
    fifo.beginReading();
    // With no frames to read, the block's start time, 3000 / 1000 = 3 s, is what the position has
    // to show.
    append (fifo, 3000, 0, true);

    float left[8] {}, right[8] {};
    double position = -1.0;
    EXPECT_EQ (fifo.read (left, right, 8, position, rate), 0);
    EXPECT_TRUE (fifo.hasEnded());
    EXPECT_DOUBLE_EQ (position, 3.0);
}

TEST (BlockFifo, HoldsItsLengthAndTellsTimeOnlyBlocksApart)
{
    BlockFifo fifo;
    fifo.prepare (16);
    fifo.beginReading();
    for (int i = 0; i < 16; ++i)
        append (fifo, i * 256, 256, false, i == 2);
    EXPECT_FALSE (fifo.hasRoom());
    EXPECT_FALSE (fifo.isAudioAhead());

    float left[256] {}, right[256] {};
    double position = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        // The third block is the silent one, so the answer stays false until three blocks are
        // read.
        EXPECT_FALSE (fifo.isAudioAhead()) << i;
        fifo.read (left, right, 256, position, rate);
    }
    EXPECT_TRUE (fifo.isAudioAhead());
    EXPECT_TRUE (fifo.hasRoom());

    fifo.clear (true);
    EXPECT_TRUE (fifo.isEmpty());
    EXPECT_TRUE (fifo.isSeamless());
    EXPECT_EQ (fifo.getWriteIndex(), 0);
    EXPECT_TRUE (fifo.isAudioAhead());
}

TEST (BlockFifoThreaded, HandsEveryBlockOverInOrder)
{
    BlockFifo fifo;
    fifo.prepare (16);
    fifo.beginReading();
    constexpr int blocks = 20000;

    std::thread producer (
        [&]
        {
            for (int i = 0; i < blocks; ++i)
            {
                while (! fifo.hasRoom())
                    std::this_thread::yield();
                auto& b = fifo.blockToWrite();
                // Lengths run from 7 to 256 and then start over, so reads of 100 frames keep
                // cutting blocks at different places.
                b.frames = 7 + i % 250;
                for (int j = 0; j < b.frames; ++j)
                    b.left[(size_t) j] = b.right[(size_t) j] = (float) i;
                b.startTime = i;
                b.last = i == blocks - 1;
                b.silent = false;
                fifo.publish();
            }
        });

    std::vector<float> left (100), right (100);
    double position = 0.0;
    float expected = 0.0f;
    int frameOfBlock = 0;
    std::int64_t total = 0;
    while (! fifo.hasEnded())
    {
        const auto n = fifo.read (left.data(), right.data(), 100, position, 1.0);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (left[(size_t) i], expected);
            ASSERT_EQ (right[(size_t) i], expected);
            // Recomputes the producer's length for this block; block 249, for example, ends after
            // 7 + 249 = 256 frames.
            if (++frameOfBlock == 7 + (int) expected % 250)
            {
                frameOfBlock = 0;
                expected += 1.0f;
            }
        }
        total += n;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ (expected, (float) blocks);
    EXPECT_GT (total, 0);
}

} // namespace
} // namespace zizivedi
