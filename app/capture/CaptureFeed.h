#pragma once

#include "app/capture/CaptureClock.h"
#include "app/capture/CapturePlatform.h"
#include "app/capture/CaptureRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zizivedi::app
{

/** The capture thread's packet path: sums the recorded streams of the captured application on
    one timeline, each from the frame at which it attached, and moves the result in chunks of at
    most 4096 frames into the ring, stamping the capture clock after each. While no stream is
    attached, or when the attached ones have delivered nothing for 500 ms (an output suspended
    while the player pauses), it makes zero frames paced by the monotonic clock, so the frame
    count, the clock and the silence rule run on in real time. A tick that comes late (the
    capture thread was held up) makes none, once: the streams' audio of that time may still be
    waiting to be read.

    A stream that falls more than 100 ms behind the others stops holding them up: the frames it
    missed are taken as zeros and it goes on from where the others are. Every call comes on the
    capture thread; after start() nothing allocates or locks. */
class CaptureFeed final : public platform::CaptureSink
{
public:
    static constexpr int maxStreams = 8;
    static constexpr int streamCapacity = 1 << 16; ///< frames a stream may run ahead
    static constexpr int chunkFrames = 4096;
    static constexpr uint32_t silentFlag = 2;   ///< the packet's frames were made, not recorded
    static constexpr double stallMs = 500.0;    ///< attached streams silent this long: zeros go on
    static constexpr double lateTickMs = 150.0; ///< longer than the capture loop ever waits

    CaptureFeed (CaptureRing& ring, CaptureClock& clock);

    /** Empties everything for a new capture at this rate: ring, clock, counters, first packet.
        [before the capture thread starts] */
    void start (double sampleRate);

    int streamAttached() override;
    void streamData (int slot, const float* interleaved, int numFrames) noexcept override;
    void streamOverflow (int slot) noexcept override;
    void streamDetached (int slot) override;
    void tick (double monotonicMs) noexcept override;

    /** Frames of every packet since start. [capture thread] */
    int64_t getTotalFrames() const noexcept { return totalFrames; }

    int numAttached() const noexcept;

    /** The first packet: CLOCK_MONOTONIC in ms when it came (0 = none yet), its frames and flags.
        The frames and flags are stored before the tick. [any thread] */
    std::atomic<uint64_t> firstPacketTick { 0 };
    std::atomic<uint32_t> firstPacketFrames { 0 }, firstPacketFlags { 0 };

private:
    struct Stream
    {
        bool attached = false;
        bool holes = false; ///< all its pending frames were holes
        int64_t next = 0;   ///< timeline frame of its oldest pending frame
        int count = 0, readIndex = 0;
        std::vector<float> frames; ///< interleaved, streamCapacity frames
    };

    void emitReady() noexcept;
    void emit (int64_t end, bool silent) noexcept;
    void packet (int numFrames, uint32_t flags) noexcept;

    CaptureRing& ring;
    CaptureClock& clock;
    double rate = 48000.0;
    int64_t lagLimit = 4800;
    int64_t totalFrames = 0;
    double paceStartMs = -1.0; ///< real time of paceStartFrame; -1: anchored at the next tick
    double lastTickMs = -1.0;
    bool lookedAgain = false;
    int64_t paceStartFrame = 0;
    int64_t receivedFrames = 0, receivedAtAnchor = 0;
    std::array<Stream, maxStreams> streams;
    std::vector<float> left, right;
};

} // namespace zizivedi::app
