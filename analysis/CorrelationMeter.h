#pragma once

namespace zizivedi
{

/** Phase correlation, stereo width and balance of a stereo stream from exponentially averaged
    L², R² and L·R with a 300 ms time constant.

    Nothing allocates. One thread at a time (the owner's audio, capture or analysis thread). */
class CorrelationMeter
{
public:
    static constexpr double timeConstantSeconds = 0.3;

    struct Readout
    {
        float correlation; ///< -1 ... +1; 0 for silence
        float width;       ///< side-to-mid amplitude ratio; 100 with side but no mid; 0 for silence
        float balance;     ///< energy balance, -1 all left ... +1 all right; 0 for silence
    };

    /** Sets the averaging for the sample rate in Hz and clears the means. */
    void prepare (double sampleRate) noexcept;

    /** Updates the means over the sample pairs; a call that leaves them non-finite clears them.
        Allocates nothing. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    Readout readout() const noexcept;

private:
    friend class MeterBank; // runs the per-sample loops of all its meters in one pass

    void clearIfNotFinite() noexcept;

    double coefficient = 0.0;
    double meanLL = 0.0, meanRR = 0.0, meanLR = 0.0;
};

} // namespace zizivedi
