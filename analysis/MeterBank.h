#pragma once

#include "analysis/BlockMeter.h"
#include "analysis/CorrelationMeter.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/MeterReadings.h"
#include "analysis/TruePeakMeter.h"
#include "analysis/VuMeter.h"

#include <cstdint>

namespace zizivedi
{

/** Every level meter of one stereo stream, run block by block and read out as one MeterReadings.

    With a known host transport the meters measure only while it plays, and every start of play
    begins a new measurement; without one they always run. Infinite and NaN samples reach only the
    true-peak meters (which then read +inf until the next reset); the other meters see +0 in their
    place.

    Construction allocates the loudness histograms, prepare the true-peak buffers; reset, process
    and readings allocate nothing, take no lock and make no system call. One thread calls all of
    them (the host's audio thread in the plug-in). Neither copied nor moved. */
class MeterBank
{
public:
    /** The host transport of one block: the 16-bit word (playing x 256) + known; only bits 0 and 8
        are read. 0 means no transport is known, so the meters always run. */
    struct Transport
    {
        std::uint16_t word = 0;

        constexpr Transport (int flags = 0) noexcept
            : word ((std::uint16_t) flags)
        {
        }

        static constexpr Transport of (bool known, bool playing) noexcept { return Transport ((playing ? 256 : 0) + (known ? 1 : 0)); }

        constexpr bool known() const noexcept { return (word & 1) != 0; }
        constexpr bool playing() const noexcept { return (word & 256) != 0; }
    };

    static constexpr int scratchSize = 256; ///< samples per chunk of a block with non-finite samples

    MeterBank();

    MeterBank (const MeterBank&) = delete;
    MeterBank& operator= (const MeterBank&) = delete;

    /** Prepares every meter for the sample rate in Hz and starts afresh, running, with the
        transport taken as not playing. The counters go on. Must come before the first block;
        again when the rate changes or a new stream starts. The true-peak filters run in SIMD
        registers of at most maxVectorBits (128, 256 or 512), with the same results in each.
        Allocates the first time. */
    void prepare (double sampleRate, int maxVectorBits = 512);

    /** Starts a new measurement: integrated loudness, range, maxima, holds and true-peak maxima
        are cleared and resetCount goes up by one. The sliding windows (momentary, short-term, peaks,
        RMS, VU needle), the stereo values and `running` go on. */
    void reset() noexcept;

    /** Meters numSamples sample pairs. With a count of 0 or less only the transport and the block
        counter move. [audio thread; allocates nothing] */
    void process (const float* left, const float* right, int numSamples, Transport transport) noexcept;

    /** Fills all 39 values from the current state; two calls without a block between them give
        identical records. [audio thread; allocates nothing] */
    void readings (MeterReadings& out) const noexcept;

    /** Whether the meters run (measurements accumulate) or hold. */
    bool isRunning() const noexcept { return running; }

    /** The larger of the two channels' true peaks of the last block, linear (+inf for a block with
        a non-finite sample), whether running or not. */
    float blockTruePeak = 0.0f;

private:
    void applyTransport (Transport transport) noexcept;
    void setRunning (bool shouldRun) noexcept;
    bool metersInStep() const noexcept;
    void meterFinite (const float* left, const float* right, int numSamples) noexcept;
    void meterInOnePass (const float* left, const float* right, int numSamples) noexcept;
    void meterWithNonFinite (const float* left, const float* right, int numSamples) noexcept;

    float scratchLeft[scratchSize];
    float scratchRight[scratchSize];
    LoudnessMeter loudness;
    TruePeakMeter truePeakLeft, truePeakRight;
    BlockMeter blockLeft, blockRight;
    VuMeter vuLeft, vuRight;
    CorrelationMeter stereo;
    float truePeakMaxLeft = 0.0f, truePeakMaxRight = 0.0f;
    bool wasPlaying = false;
    bool running = true;
    std::int32_t resetCount = 0;
    std::int32_t blockCount = 0;
};

} // namespace zizivedi
