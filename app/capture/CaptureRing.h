#pragma once

#include "analysis/realtime/SampleRing.h"
#include "analysis/realtime/SlotQueue.h"

#include <cstdint>

namespace zizivedi::app
{

/** The single-producer, single-consumer ring between the capture thread (producer) and the
    capture session's worker (consumer): 2,097,152 stereo float frames, about 43.7 s at 48 kHz.

    The frames go through a SampleRing, whose positions count frames ever written and read and
    never wrap. The producer never waits: a chunk that does not fit whole is dropped, and the
    position at which the audio resumes after a run of dropped chunks is recorded as a gap
    position in a SlotQueue (at most 64 pending; more discontinuities go unrecorded). A gap is
    published before the frames that follow it, and the consumer reads the write position before
    the gaps, so it reads chunks that never span a gap: the first frame after a discontinuity
    always starts a chunk. Nothing here allocates, locks or waits after construction. reset()
    must not run while either side is active. */
class CaptureRing
{
public:
    static constexpr int64_t capacity = int64_t { 1 } << 21;
    static constexpr int maxPendingGaps = 64;

    /** Allocates both channels (8 MiB each, zeroed) and starts empty. */
    CaptureRing();
    ~CaptureRing();

    CaptureRing (const CaptureRing&) = delete;
    CaptureRing& operator= (const CaptureRing&) = delete;

    /** Empties the ring: every position and gap index back to 0, no drop pending.
        [neither side running] */
    void reset() noexcept;

    //==============================================================================================
    /** Stores numFrames frames of each channel and returns true, or drops all of them and returns
        false when they do not fit beside the frames not yet read. A count of 0 or less stores
        nothing and returns true. [producer] */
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
    int64_t getWritePosition() const noexcept { return ring.getWriteCount(); }

    /** Frames ever read: exact on the consumer, a lower bound elsewhere. [any thread] */
    int64_t getReadPosition() const noexcept { return ring.getReadCount(); }

    /** Gap positions ever recorded. [any thread] */
    int64_t getNumGapsRecorded() const noexcept { return gaps.getWriteIndex(); }

    /** Gap positions recorded and not yet consumed. [consumer] */
    int64_t getNumPendingGaps() const noexcept { return gaps.getNumReady(); }

private:
    SampleRing ring;
    SlotQueue<int64_t> gaps; // the positions at which audio resumes after a discontinuity
    bool dropping = false;   // producer only
};

} // namespace zizivedi::app
