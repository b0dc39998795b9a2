#pragma once

namespace zizivedi
{

/** One second-order state-variable filter in trapezoidal (TPT) form with Butterworth damping
    (Q = 1/sqrt 2), two channels. It is the bilinear transform, prewarped at its frequency, of the
    analog section 1 / (s² + sqrt(2) s + 1).

    design() is cheap and keeps the states, so a section can be retuned while it runs.
    Called on the audio thread; allocates nothing. */
class SvfSection
{
public:
    /** The four responses of one sample. */
    struct Outputs
    {
        float lowPass;
        float bandPass;
        float highPass;
        float allPass;
    };

    /** Tunes the section to frequencyHz at sampleRate (Hz); a frequency above 0.49 × the rate
        becomes 0.49 × the rate, anything else below 10 Hz (NaN too) becomes 10 Hz. */
    void design (double frequencyHz, double sampleRate) noexcept;

    /** Clears both channels' states. */
    void reset() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    }

    /** Filters one sample x of channel 0 or 1. */
    Outputs process (int channel, float x) noexcept
    {
        auto& z1 = s1[channel];
        auto& z2 = s2[channel];
        const float d = x - z2;
        const float bp = a1 * z1 + a2 * d;
        const float lp = z2 + a2 * z1 + a3 * d;
        z1 = 2.0f * bp - z1;
        z2 = 2.0f * lp - z2;
        return { lp, bp, x - k * bp - lp, x - 2.0f * k * bp };
    }

    /** The tuned prewarped frequency, tan(pi f / fs). */
    float getG() const noexcept { return g; }

private:
    float g = 0.0f;
    float k = 1.41421356237309504880f; // sqrt 2: Butterworth
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float s1[2] {};
    float s2[2] {};
};

} // namespace zizivedi
