#pragma once

#include "listen/SvfSection.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zizivedi
{

/** Splits a stereo signal into count + 1 bands at up to five crossovers with 4th-order
    Linkwitz-Riley filters (two Butterworth sections each side). Band i below crossover i also
    passes the second-order all-pass of every crossover above it, so every band has the phase of
    the whole network and the bands sum to an all-pass.

    Band 0 lies below the first crossover, band i between crossovers i - 1 and i, band count above
    the last. Called on the audio thread; allocates nothing. */
class CrossoverNetwork
{
public:
    static constexpr int maxCrossovers = 5;
    static constexpr int maxBands = maxCrossovers + 1;

    /** The rate (Hz) the next design() uses. */
    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        designed.fill (false);
    }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Tunes the network to the first c of the frequencies (Hz, ascending; c clamped to 0..5).
        The filter states are kept, so a design during playback retunes without a restart. */
    void design (const std::array<float, maxCrossovers>& frequencies, int c) noexcept;

    /** Clears the states of every section. */
    void clear() noexcept;

    /** Filters one stereo sample into count + 1 bands per channel (bandLeft[0..count],
        bandRight[0..count]). */
    void split (float xLeft, float xRight, float* bandLeft, float* bandRight) noexcept
    {
        switch (count)
        {
            case 0:
                splitWith<0> (xLeft, xRight, bandLeft, bandRight);
                break;
            case 1:
                splitWith<1> (xLeft, xRight, bandLeft, bandRight);
                break;
            case 2:
                splitWith<2> (xLeft, xRight, bandLeft, bandRight);
                break;
            case 3:
                splitWith<3> (xLeft, xRight, bandLeft, bandRight);
                break;
            case 4:
                splitWith<4> (xLeft, xRight, bandLeft, bandRight);
                break;
            default:
                splitWith<5> (xLeft, xRight, bandLeft, bandRight);
                break;
        }
    }

    /** Crossovers in use, 0..5. */
    int getCount() const noexcept { return count; }

private:
    static constexpr int firstAllPass = 3 * maxCrossovers;

    /** The all-pass of crossover j applied to band m < j. */
    static constexpr int allPassIndex (int m, int j) noexcept { return firstAllPass + maxCrossovers * m + j; }

    // Both channels in the lanes of one register; the count as a constant, so the loops unroll.
    template <int numCrossovers>
    void splitWith (float xLeft, float xRight, float* bandLeft, float* bandRight) noexcept
    {
        using Lanes = SvfSection::Lanes;
        alignas (16) float pair[Lanes::SIMDNumElements] {};
        pair[0] = xLeft;
        pair[1] = xRight;
        Lanes rest = Lanes::fromRawArray (pair);
        Lanes bands[numCrossovers + 1];

        for (int i = 0; i < numCrossovers; ++i)
        {
            const auto first = sections[(std::size_t) (3 * i)].process (rest);
            Lanes b = sections[(std::size_t) (3 * i + 1)].process (first.lowPass).lowPass;
            rest = sections[(std::size_t) (3 * i + 2)].process (first.highPass).highPass;

            for (int j = i + 1; j < numCrossovers; ++j)
                b = sections[(std::size_t) allPassIndex (i, j)].process (b).allPass;

            bands[i] = b;
        }

        bands[numCrossovers] = rest;

        for (int i = 0; i <= numCrossovers; ++i)
        {
            bands[i].copyToRawArray (pair);
            bandLeft[i] = pair[0];
            bandRight[i] = pair[1];
        }
    }

    std::int32_t count = 0;
    std::array<float, maxCrossovers> frequencies {};
    std::array<SvfSection, 40> sections; ///< 3 per crossover (first stage, low-pass, high-pass), then the all-passes
    double sampleRate = 48000.0;
    std::array<bool, maxCrossovers> designed {}; ///< crossover i's sections are tuned to frequencies[i] at sampleRate
};

} // namespace zizivedi
