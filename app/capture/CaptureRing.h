#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zizivedi::app
{

/** The single-producer, single-consumer ring between the capture thread (producer) and the
    capture session's worker (consumer): 2,097,152 stereo float frames, about 43.7 s at 48 kHz.

    Positions count frames ever written and read and never wrap; frame p lives at index
    p & mask. The producer never waits: a chunk that does not fit whole is dropped, and the
    position at which the audio resumes after a run of dropped chunks is recorded as a gap
    position (at most 64 pending; more discontinuities go unrecorded). The consumer reads chunks
    that never span a gap, so the first frame after a discontinuity always starts a chunk.

    Each position has a single writer that publishes it with release ordering after the data it
    covers; the other side reads it with acquire ordering. Nothing here allocates, locks or waits
    after construction. reset() must not run while either side is active. */
class CaptureRing
{
public:
    static constexpr int64_t capacity = int64_t { 1 } << 21;
    static constexpr int64_t mask = capacity - 1;
    static constexpr int maxPendingGaps = 64;

    /** Allocates both channels (8 MiB each, 32-byte aligned, zeroed) and starts empty. */
    CaptureRing();
    ~CaptureRing();

    CaptureRing (const CaptureRing&) = delete;
    CaptureRing& operator= (const CaptureRing&) = delete;

    /** Empties the ring: every position and gap index back to 0, no drop pending.
        [neither side running] */
    void reset() noexcept;

    //==============================================================================================
    /** Stores numFrames frames of each channel and returns true, or drops all of them and returns
        false when writePos + numFrames - readPos would exceed the capacity. A count of 0 or less
        stores nothing and returns true. [producer] */
    bool push (const float* left, const float* right, int numFrames) noexcept;

    /** Notes a discontinuity that happened before the ring (the source lost audio): the next
        chunk stored is recorded as a gap position, as after a dropped chunk. [producer] */
    void markDiscontinuity() noexcept { dropping = true; }

    /** The last chunk was dropped and its gap is not recorded yet. [producer] */
    bool isDropping() const noexcept { return dropping; }

    //==============================================================================================
    struct ReadResult
    {
        int numFrames = 0;      // frames copied out and released
        bool gapPassed = false; // at least one discontinuity lies at or before the first of them
    };

    /** Copies up to maxFrames frames from the read position into left and right and releases them.
        Gap positions at or before the read position are consumed first (gapPassed); the first
        gap after it ends the chunk, so a chunk never spans a discontinuity. [consumer] */
    ReadResult read (float* left, float* right, int maxFrames) noexcept;

    //==============================================================================================
    /** Frames ever written: exact on the producer, a lower bound elsewhere. [any thread] */
    int64_t getWritePosition() const noexcept { return writePos.load (std::memory_order_acquire); }

    /** Frames ever read: exact on the consumer, a lower bound elsewhere. [any thread] */
    int64_t getReadPosition() const noexcept { return readPos.load (std::memory_order_acquire); }

    /** Gap positions ever recorded. [any thread] */
    int64_t getNumGapsRecorded() const noexcept { return gapWriteIndex.load (std::memory_order_acquire); }

    /** Gap positions recorded and not yet consumed. [consumer] */
    int64_t getNumPendingGaps() const noexcept
    {
        return gapWriteIndex.load (std::memory_order_acquire) - gapReadIndex.load (std::memory_order_relaxed);
    }

private:
    struct alignas (32) Channel
    {
        float samples[capacity];
    };

    std::unique_ptr<Channel> left, right;
    int64_t gapPositions[maxPendingGaps] {}; // slot = gap index mod 64

    alignas (64) std::atomic<int64_t> writePos { 0 }; // producer
    std::atomic<int64_t> gapWriteIndex { 0 };         // producer
    bool dropping = false;                            // producer only
    alignas (64) std::atomic<int64_t> readPos { 0 };  // consumer
    std::atomic<int64_t> gapReadIndex { 0 };          // consumer
};

} // namespace zizivedi::app
