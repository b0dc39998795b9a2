#pragma once

#include "analysis/realtime/SlotQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace zizivedi
{

/** One unit of decoded reference audio. */
struct PlayerBlock
{
    static constexpr int capacity = 256; ///< frames a block holds at most

    std::array<float, capacity> left {}, right {};
    std::int32_t frames = 0; ///< valid frames, 0..capacity
    double startTime = 0.0;  ///< file time in seconds of the first frame
    bool last = false;       ///< the stream ends after this block
    bool silent = false;     ///< made while decoding was suspended: time only, the samples are zero
};

/** A single-producer single-consumer queue of PlayerBlocks (a SlotQueue): the worker writes a
    block in place and then publishes it; the audio thread reads blocks frame by frame and then
    frees them. The consumer's state (busy, read offset, ended) lives here too, so the queue is one
    slot of the reference player.

    prepare() allocates and runs while neither side uses the queue. clear() is the producer's and
    only allowed while the consumer does not read the queue (it is not busy). */
class BlockFifo
{
public:
    /** Makes room for length blocks (a power of two) and empties the queue. */
    void prepare (int length)
    {
        queue.prepare (length);
        silentUntil.store (0);
        busy.store (false);
        seamless = false;
        readOffset = 0;
        ended = false;
    }

    int getLength() const noexcept { return queue.getLength(); }

    //==============================================================================================
    // Producer (worker thread)

    /** Empties the queue for a new stream. */
    void clear (bool continuesSuspendedPlayback) noexcept
    {
        queue.clear();
        silentUntil.store (0, std::memory_order_relaxed);
        seamless = continuesSuspendedPlayback;
    }

    /** True when one more block fits. */
    bool hasRoom() const noexcept { return queue.hasRoom(); }

    /** The block to fill next; valid while hasRoom(). */
    PlayerBlock& blockToWrite() noexcept { return queue.slotToWrite(); }

    /** Hands the filled block to the consumer. */
    void publish() noexcept
    {
        if (queue.slotToWrite().silent)
            silentUntil.store (queue.getWriteIndex() + 1, std::memory_order_relaxed);
        queue.publish();
    }

    /** Blocks written since the last clear. */
    std::int64_t getWriteIndex() const noexcept { return queue.getWriteIndex(); }

    //==============================================================================================
    // Consumer (audio thread)

    /** Starts reading the queue from its first block. */
    void beginReading() noexcept
    {
        readOffset = 0;
        ended = false;
    }

    bool isEmpty() const noexcept { return queue.isEmpty(); }

    /** Blocks waiting to be read, the partly read one included. */
    std::int64_t getNumQueued() const noexcept { return queue.getNumReady(); }

    /** Frames waiting to be read. */
    std::int64_t getQueuedFrames() const noexcept
    {
        const auto n = queue.getNumReady();
        const auto r = queue.getReadIndex();
        std::int64_t frames = -readOffset;
        for (auto i = r; i < r + n; ++i)
            frames += queue.slotAt (i).frames;
        return frames;
    }

    /** Copies up to n frames into left and right, stopping when the queue runs empty or its
        stream ends. position becomes the file time reached when any block was touched. Returns
        the frames written. */
    int read (float* left, float* right, int n, double& position, double outputRate) noexcept
    {
        int written = 0;

        while (written < n && ! ended && ! isEmpty())
        {
            const auto& block = queue.front();
            const auto count = std::min (block.frames - readOffset, n - written);
            std::copy_n (block.left.begin() + readOffset, count, left + written);
            std::copy_n (block.right.begin() + readOffset, count, right + written);
            readOffset += count;
            written += count;
            position = block.startTime + readOffset / outputRate;

            if (readOffset >= block.frames)
            {
                ended = block.last;
                readOffset = 0;
                queue.pop();
            }
        }

        return written;
    }

    /** Skips up to frames frames from the read position as read() would, but never into a block
        whose last flag is set. */
    void skip (std::int64_t frames) noexcept
    {
        while (frames > 0 && ! isEmpty())
        {
            const auto& block = queue.front();
            if (block.last)
                return;

            const auto count = (int) std::min<std::int64_t> (block.frames - readOffset, frames);
            readOffset += count;
            frames -= count;

            if (readOffset >= block.frames)
            {
                readOffset = 0;
                queue.pop();
            }
        }
    }

    /** The start time of the block at the read position; the queue is not empty. */
    double frontStartTime() const noexcept { return queue.front().startTime; }

    /** True when the newest block written is the last of its stream; the queue is not empty. */
    bool isStreamComplete() const noexcept { return queue.back().last; }

    /** True when no time-only block waits ahead of the read position. */
    bool isAudioAhead() const noexcept { return silentUntil.load (std::memory_order_relaxed) <= queue.getReadIndex(); }

    bool hasEnded() const noexcept { return ended; }
    bool isSeamless() const noexcept { return seamless; }

    /** The audio thread reads this queue, as the current or the fading slot. Set by the audio
        thread; the producer never clears a busy queue. */
    std::atomic<bool> busy { false };

private:
    SlotQueue<PlayerBlock> queue;
    std::atomic<std::int64_t> silentUntil { 0 }; // the write index after the newest time-only block
    bool seamless = false;                       // written by the producer on clear, read by the consumer after the switch
    int readOffset = 0;
    bool ended = false;
};

} // namespace zizivedi
