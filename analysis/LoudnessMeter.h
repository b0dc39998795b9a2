#pragma once

#include "analysis/GatingHistogram.h"
#include "analysis/KWeighting.h"
#include "analysis/LoudnessConstants.h"

namespace zizivedi
{

/** Stereo loudness meter: momentary (400 ms), short-term (3 s), gated integrated loudness, loudness
    range and the momentary and short-term maxima, from K-weighted 10 ms sub-blocks.

    Loudness is loudness::fromMeanSquare (LUFS) of the mean square, both channels weighted 1.0; a
    mean square of 0 or below reads -inf. Integrated loudness takes a 400 ms gating block every 100 ms (from the
    40th sub-block of a measurement), the loudness range a 3 s block every 100 ms (from the 300th).

    The constructor allocates the two histograms; prepare, reset and process allocate nothing.
    One thread at a time (the owner's audio, capture or analysis thread). Samples must be finite:
    one NaN or infinity spoils the filters until the next prepare. */
class LoudnessMeter
{
public:
    static constexpr int ringSize = 300;             ///< sub-blocks of the short-term window (3 s)
    static constexpr int momentarySubBlocks = 40;    ///< sub-blocks of the momentary window (400 ms)
    static constexpr int gatingInterval = 10;        ///< sub-blocks between gating blocks (100 ms)
    static constexpr int maxSubBlockCount = 1 << 30; ///< the sub-block counter saturates here
    static constexpr double integratedGateLu = loudness::relativeGateLu;
    static constexpr double rangeGateLu = loudness::rangeGateLu;
    static constexpr double rangeLow = loudness::rangeLowQuantile;
    static constexpr double rangeHigh = loudness::rangeHighQuantile;

    /** Neutral filters, 480-sample sub-blocks, empty histograms; prepare before use. */
    LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** Designs the filters for the sample rate in Hz and starts afresh: windows, histograms and
        every output cleared (loudness values -inf, range 0). `running` is left as it is. */
    void prepare (double sampleRate) noexcept;

    /** Starts a new measurement over the same sliding windows: the histograms, `integrated`,
        the maxima and `loudnessRange` are cleared; filters, windows, `momentary` and `shortTerm`
        go on over the audio already seen. A sub-block left part-filled does not count towards the
        40 and 300 sub-blocks that open gating. */
    void reset() noexcept;

    /** Filters and accumulates numSamples sample pairs (finite floats); a count of 0 or less does
        nothing. The outputs move at each finished 10 ms sub-block. Allocates nothing. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** Samples per sub-block: sample rate / 100, rounded, at least 1. */
    int getSubBlockSize() const noexcept { return subBlockSize; }

    /** Sub-blocks finished since prepare or reset (saturates at 2^30; -1 right after a reset made
        in the middle of a sub-block). */
    int getSubBlockCount() const noexcept { return subBlockCount; }

    /** While false, the maxima, `integrated` and `loudnessRange` stand still and no gating block
        is taken; `momentary` and `shortTerm` keep following the signal. Set by the owner. */
    bool running = true;

    double momentary;     ///< LUFS of the last 400 ms
    double shortTerm;     ///< LUFS of the last 3 s
    double integrated;    ///< gated integrated loudness of the measurement, LUFS
    double maxMomentary;  ///< highest momentary loudness of the measurement, LUFS
    double maxShortTerm;  ///< highest short-term loudness of the measurement, LUFS
    double loudnessRange; ///< loudness range of the measurement, LU (0 until measured)

private:
    friend class MeterBank; // runs the per-sample loops of all its meters in one pass

    void finishSubBlock() noexcept;

    KWeighting kLeft, kRight;
    int subBlockSize = 480;
    int subBlockFill = 0;
    double subBlockSum = 0.0;
    double ring[ringSize] {};
    int ringIndex = 0;
    int subBlockCount = 0;
    GatingHistogram integratedHistogram; // momentary (400 ms) gating blocks
    GatingHistogram rangeHistogram;      // short-term (3 s) blocks
};

} // namespace zizivedi
