#pragma once

namespace zizivedi
{

/** The true-peak detector of the protection limiter for one channel: a 16-phase, 16-tap
    interpolator (Kaiser-windowed sinc, beta 6) over the last 16 samples, in single precision.
    Every phase has unit gain at DC; phase 0 is a pure delay, phase 8 lies halfway between two
    samples. The interpolated values lie 7 to 8 samples behind the newest one.

    Nothing allocates. Called on the audio thread. */
class TruePeakUpsampler
{
public:
    static constexpr int numTaps = 16;
    static constexpr int numPhases = 16;

    /** Designs the filter and clears the history. */
    void design() noexcept;

    /** Clears the history, keeping the design. */
    void clear() noexcept;

    /** Stores the sample and returns the largest magnitude among the 16 interpolated values
        (at least 0); +infinity when the sample is infinite or NaN (it is stored all the same). */
    float push (float x) noexcept;

    /** The same as numSamples calls of push, the results written to peaks: the block is filtered
        several samples at a time. */
    void pushBlock (const float* x, float* peaks, int numSamples) noexcept;

    static constexpr int maxBlock = 256; ///< samples filtered per pass of pushBlock

    /** Writes the interpolated peaks of n samples, sample i filtered from window[i ... i + 15]. */
    using Kernel = void (*) (const float (*taps)[numPhases], const float* window, float* peaks, int n) noexcept;

    /** Weight of the j-th oldest of the last 16 samples for output phase p. */
    float getTap (int j, int p) const noexcept { return taps[j][p]; }

private:
    alignas (32) float taps[numTaps][numPhases] {};
    float history[2 * numTaps] {}; // the last 16 samples written twice, so 16 are always contiguous
    int index = 0;
    float window[numTaps - 1 + maxBlock] {}; // the 15 samples before a block, then the block
    Kernel kernel = chooseKernel();          // the widest SIMD build the processor runs

    static Kernel chooseKernel() noexcept;
};

} // namespace zizivedi
