#pragma once

namespace zizivedi
{

/** The two-stage K-weighting filter of one channel (high-shelf pre-filter, then high-pass),
    designed for any sample rate. State in plain doubles; filtering is inline. */
struct KWeighting
{
    /** One biquad in transposed direct form II, a0 normalised to 1. */
    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        inline double process (double x) noexcept { return run (x, b0, b1, b2, a1, a2, z1, z2); }

        /** The same step on any arithmetic type: a double, or a vector of doubles that runs
            several channels' stages side by side, one per lane. */
        template <typename T>
        static inline T run (T x, T b0, T b1, T b2, T a1, T a2, T& z1, T& z2) noexcept
        {
            const T y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    Stage shelf;    ///< stage 1, high shelf
    Stage highPass; ///< stage 2, high-pass

    /** Designs both stages for the sample rate in Hz and clears their state. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter state, keeping the design. */
    void reset() noexcept;

    /** One sample through both stages. [any thread] */
    inline double process (double x) noexcept { return highPass.process (shelf.process (x)); }
};

} // namespace zizivedi
