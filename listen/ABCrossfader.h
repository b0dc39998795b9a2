#pragma once

namespace zizivedi
{

/** Switches the output between the mix (A) and the reference (B) with a 15 ms equal-power
    crossfade, and applies the level-match gain to B, smoothed with a 50 ms time constant.

    While it rests at A the mix passes untouched and a new gain is taken at once (B is silent, so
    it always enters at the current match gain); while B is heard the gain glides.

    Called on the audio thread; allocates nothing and takes no lock. */
class ABCrossfader
{
public:
    /** Sets the fade and the gain smoothing for the rate (Hz). Keeps the position. */
    void prepare (double sampleRate) noexcept;

    /** Moves towards B (true) or A (false) from the next processed sample on. */
    void setTargetB (bool shouldPlayB) noexcept { targetB = shouldPlayB; }

    /** 0 while only A is heard, 1 while only B is heard, in between during a fade. */
    float getPosition() const noexcept { return position; }

    /** Crossfades n samples in place: aLeft and aRight hold the mix and receive the output;
        bLeft and bRight hold the reference. gainDb is the level-match gain for B (dB); a value
        that is not finite counts as 0 dB. */
    void process (float* aLeft, float* aRight, const float* bLeft, const float* bRight, int n, float gainDb) noexcept;

private:
    static constexpr double fadeSeconds = 0.015; // A to B in 15 ms
    static constexpr double gainTimeConstantSeconds = 0.05;

    bool targetB = false;
    float position = 0.0f; ///< 0 = A only, 1 = B only
    float step = 1.0f;     ///< position change per sample
    float gain = 1.0f;     ///< smoothed linear gain of B
    float gainCoefficient = 0.0f;
    bool gainInitialised = false;
};

} // namespace zizivedi
