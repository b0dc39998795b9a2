#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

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

/** A single-producer single-consumer queue of PlayerBlocks with absolute 64-bit indexes: the
    worker writes a block in place and then publishes it; the audio thread reads blocks frame by
    frame and then frees them. The consumer's state (busy, read offset, ended) lives here too, so
    the queue is one slot of the reference player.

    prepare() allocates and runs while neither side uses the queue. clear() is the producer's and
    only allowed while the consumer does not read the queue (it is not busy). */
class BlockFifo
{
public:
    /** Makes room for length blocks (a power of two) and empties the queue. */
    void prepare (int length)
    {
        blocks.assign ((size_t) length, PlayerBlock {});
        mask = length - 1;
        writeIndex.store (0);
        readIndex.store (0);
        silentUntil.store (0);
        busy.store (false);
        seamless = false;
        readOffset = 0;
        ended = false;
    }

    int getLength() const noexcept { return (int) blocks.size(); }

    //==============================================================================================
    // Producer (worker thread)

    /** Empties the queue for a new stream. */
    void clear (bool continuesSuspendedPlayback) noexcept
    {
        writeIndex.store (0, std::memory_order_relaxed);
        readIndex.store (0, std::memory_order_relaxed);
        silentUntil.store (0, std::memory_order_relaxed);
        seamless = continuesSuspendedPlayback;
    }

    /** True when one more block fits. */
    bool hasRoom() const noexcept
    {
        return writeIndex.load (std::memory_order_relaxed) - readIndex.load (std::memory_order_acquire) <= mask;
    }

    /** The block to fill next; valid while hasRoom(). */
    PlayerBlock& blockToWrite() noexcept { return blocks[(size_t) (writeIndex.load (std::memory_order_relaxed) & mask)]; }

    /** Hands the filled block to the consumer. */
    void publish() noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        if (blocks[(size_t) (w & mask)].silent)
            silentUntil.store (w + 1, std::memory_order_relaxed);
        writeIndex.store (w + 1, std::memory_order_release);
    }

    /** Blocks written since the last clear. */
    std::int64_t getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_relaxed); }

    //==============================================================================================
    // Consumer (audio thread)

    /** Starts reading the queue from its first block. */
    void beginReading() noexcept
    {
        readOffset = 0;
        ended = false;
    }

    bool isEmpty() const noexcept { return writeIndex.load (std::memory_order_acquire) == readIndex.load (std::memory_order_relaxed); }

    /** Blocks waiting to be read, the partly read one included. */
    std::int64_t getNumQueued() const noexcept
    {
        return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_relaxed);
    }

    /** Frames waiting to be read. */
    std::int64_t getQueuedFrames() const noexcept
    {
        const auto w = writeIndex.load (std::memory_order_acquire);
        std::int64_t frames = -readOffset;
        for (auto r = readIndex.load (std::memory_order_relaxed); r < w; ++r)
            frames += blocks[(size_t) (r & mask)].frames;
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
            const auto r = readIndex.load (std::memory_order_relaxed);
            const auto& block = blocks[(size_t) (r & mask)];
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
                readIndex.store (r + 1, std::memory_order_release);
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
            const auto r = readIndex.load (std::memory_order_relaxed);
            const auto& block = blocks[(size_t) (r & mask)];
            if (block.last)
                return;

            const auto count = (int) std::min<std::int64_t> (block.frames - readOffset, frames);
            readOffset += count;
            frames -= count;

            if (readOffset >= block.frames)
            {
                readOffset = 0;
                readIndex.store (r + 1, std::memory_order_release);
            }
        }
    }

    /** The start time of the block at the read position; the queue is not empty. */
    double frontStartTime() const noexcept { return blocks[(size_t) (readIndex.load (std::memory_order_relaxed) & mask)].startTime; }

    /** True when the newest block written is the last of its stream; the queue is not empty. */
    bool isStreamComplete() const noexcept { return blocks[(size_t) ((writeIndex.load (std::memory_order_acquire) - 1) & mask)].last; }

    /** True when no time-only block waits ahead of the read position. */
    bool isAudioAhead() const noexcept
    {
        return silentUntil.load (std::memory_order_relaxed) <= readIndex.load (std::memory_order_relaxed);
    }

    bool hasEnded() const noexcept { return ended; }
    bool isSeamless() const noexcept { return seamless; }

    /** The audio thread reads this queue, as the current or the fading slot. Set by the audio
        thread; the producer never clears a busy queue. */
    std::atomic<bool> busy { false };

private:
    std::vector<PlayerBlock> blocks;
    std::int64_t mask = 0;
    std::atomic<std::int64_t> writeIndex { 0 }, readIndex { 0 }, silentUntil { 0 };
    bool seamless = false; // written by the producer on clear, read by the consumer after the switch
    int readOffset = 0;
    bool ended = false;
};

} // namespace zizivedi
