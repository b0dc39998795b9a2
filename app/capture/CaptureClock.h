#pragma once

#include "analysis/realtime/SeqLock.h"

#include <cstdint>

namespace zizivedi::app
{

/** One reading of the capture clock: the frames of every packet received since the capture
    started, and juce::Time::getMillisecondCounterHiRes read just after that packet reached the
    ring. Two 64-bit values, published as four 32-bit words (low and high halves of each). */
struct CaptureClockStamp
{
    int64_t frames = 0;
    double timeMs = 0.0;
};

/** The capture clock: written by the capture thread after each packet, read by the song-end
    detection to turn event times into frames. A sequence-counted record with one writer: the
    writer never waits; a reader retries while a write overlaps it, at most 64 times. */
class CaptureClock
{
public:
    CaptureClock() = default;

    CaptureClock (const CaptureClock&) = delete;
    CaptureClock& operator= (const CaptureClock&) = delete;

    /** Back to 0 frames at 0 ms. [the writer, or nobody running] */
    void clear() noexcept { stamp.write ({}); }

    /** Publishes a new reading. [capture thread; never waits] */
    void write (int64_t frames, double timeMs) noexcept { stamp.write ({ frames, timeMs }); }

    /** Copies the newest whole reading into out and returns true, or returns false and leaves out
        alone when 64 attempts all overlapped a write. [any thread but the writer] */
    bool read (CaptureClockStamp& out) const noexcept { return stamp.read (out); }

private:
    SeqLock<CaptureClockStamp> stamp;
};

} // namespace zizivedi::app
