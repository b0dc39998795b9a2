#pragma once

namespace zizivedi
{

/** Inter-sample (true) peak of one channel by polyphase oversampling: 8 times below 96 kHz,
    4 times from 96 kHz up, through a 48-tap-per-phase Kaiser-windowed sinc (beta 7) whose phases
    each have unit gain at DC. Reports the larger of the sample peak and the interpolated peak.

    prepare allocates; process allocates nothing. One thread at a time; not copyable.
    Called on the audio thread through MeterBank. */
class TruePeakMeter
{
public:
    static constexpr int tapsPerPhase = 48;
    static constexpr int maxFactor = 8; ///< lanes of a coefficient group
    static constexpr int historyLength = tapsPerPhase - 1;
    static constexpr int chunkSize = 512; ///< samples filtered per pass

    TruePeakMeter() = default;
    ~TruePeakMeter();

    TruePeakMeter (const TruePeakMeter&) = delete;
    TruePeakMeter& operator= (const TruePeakMeter&) = delete;

    /** Chooses the oversampling factor for the sample rate in Hz, designs the filter and clears
        the sample history. The filter runs in the widest SIMD registers of at most maxVectorBits
        (128, 256 or 512) that the processor has; every width gives the same results to the bit.
        Allocates the first time. */
    void prepare (double sampleRate, int maxVectorBits = 512);

    /** The highest true peak of the samples, linear (full scale = 1.0): at least the largest
        sample magnitude. +infinity when a sample is infinite or NaN (later calls are measured
        normally; interpolated values that a NaN in the history turns into NaN are ignored).
        0 for a count of 0 or less, and before prepare. Allocates nothing. */
    float process (const float* samples, int numSamples) noexcept;

    /** Whether prepare has run (before it, process reads 0 whatever the samples). */
    bool isPrepared() const noexcept { return history != nullptr; }

    /** The width of the registers the filter runs in: 128, 256 or 512 bits. */
    int getVectorBits() const noexcept { return vectorBits; }

    /** 8 below 96 kHz, 4 from 96 kHz up. */
    int getFactor() const noexcept { return factor; }

    /** Weight of the sample m places from the oldest of the 48 for output phase p (0 for lanes
        from the factor up). Only after prepare. */
    float getCoefficient (int m, int p) const noexcept { return coefficients[m * maxFactor + p]; }

    /** Interpolated peak of n samples, each interpolated from history[j ... j + 47]. */
    using Kernel = float (*) (const float* coefficients, const float* history, int n) noexcept;

private:
    int factor = maxFactor;
    int vectorBits = 128;
    float* coefficients = nullptr; // tapsPerPhase groups of maxFactor lanes, then each weight repeated; 64-byte aligned
    float* history = nullptr;      // historyLength samples, then room for one chunk
    Kernel kernel = nullptr;
};

} // namespace zizivedi
