#pragma once

#include <juce_dsp/juce_dsp.h>

namespace zizivedi
{

/** One second-order state-variable filter in trapezoidal (TPT) form with Butterworth damping
    (Q = 1/sqrt 2), for a stereo pair of samples at once. It is the bilinear transform, prewarped at
    its frequency, of the analog section 1 / (s² + sqrt(2) s + 1).

    Both channels run in the lanes of one SIMD register (lane 0 left, lane 1 right; the others are
    carried along), each lane computing exactly what a scalar section would.

    design() is cheap and keeps the states, so a section can be retuned while it runs.
    Called on the audio thread; allocates nothing. */
class SvfSection
{
public:
    using Lanes = juce::dsp::SIMDRegister<float>;

    /** The four responses of one stereo sample. */
    struct Outputs
    {
        Lanes lowPass;
        Lanes bandPass;
        Lanes highPass;
        Lanes allPass;
    };

    /** The coefficients of a section tuned to frequencyHz at sampleRate (Hz); a frequency above
        0.49 × the rate becomes 0.49 × the rate, anything else below 10 Hz (NaN too) becomes 10 Hz. */
    struct Coefficients
    {
        float g, a1, a2, a3;

        static Coefficients forFrequency (double frequencyHz, double sampleRate) noexcept;
    };

    /** Tunes the section; the states are kept. */
    void design (const Coefficients& c) noexcept
    {
        g = c.g;
        a1 = Lanes::expand (c.a1);
        a2 = Lanes::expand (c.a2);
        a3 = Lanes::expand (c.a3);
    }

    void design (double frequencyHz, double sampleRate) noexcept { design (Coefficients::forFrequency (frequencyHz, sampleRate)); }

    /** Clears both channels' states. */
    void reset() noexcept
    {
        s1 = Lanes::expand (0.0f);
        s2 = Lanes::expand (0.0f);
    }

    /** Filters one stereo sample. */
    Outputs process (Lanes x) noexcept
    {
        const Lanes d = x - s2;
        const Lanes bp = a1 * s1 + a2 * d;
        const Lanes lp = s2 + a2 * s1 + a3 * d;
        s1 = two * bp - s1;
        s2 = two * lp - s2;
        return { lp, bp, x - k * bp - lp, x - twoK * bp };
    }

private:
    static constexpr float damping = 1.41421356237309504880f; // sqrt 2: Butterworth

private:
    float g = 0.0f;
    Lanes k = Lanes::expand (damping);
    Lanes twoK = Lanes::expand (2.0f * damping);
    Lanes two = Lanes::expand (2.0f);
    Lanes a1 = Lanes::expand (1.0f);
    Lanes a2 = Lanes::expand (0.0f);
    Lanes a3 = Lanes::expand (0.0f);
    Lanes s1 = Lanes::expand (0.0f);
    Lanes s2 = Lanes::expand (0.0f);
};

} // namespace zizivedi
