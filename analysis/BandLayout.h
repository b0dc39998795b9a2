#pragma once

#include <cstdint>
#include <vector>

namespace zizivedi
{

/** The fixed frequency grid of every spectrum and curve: 240 bands, 24 per octave from 20 Hz
    up to 20480 Hz. A curve on the grid is 240 floats in power dB, lowest band first; minus
    infinity marks a band without power. Stateless; any thread. */
struct BandLayout
{
    static constexpr int numBands = 240;
    static constexpr int bandsPerOctave = 24;
    static constexpr double lowestHz = 20.0;

    /** Channel groups of every spectral record: stereo (L power + R power), mid, side. */
    static constexpr int numGroups = 3;

    /** Values of one three-group record (stereo, mid, side, 240 bands each). */
    static constexpr int numValues = numGroups * numBands;

    /** Lower edge of band i in Hz, 20 * 2^(i / 24); i = 240 gives the top of the grid, 20480 Hz. */
    static double edgeHz (int band) noexcept;

    /** Centre of band i in Hz, 20 * 2^((i + 0.5) / 24): 20.2909 Hz for band 0, 20186.38 Hz for 239. */
    static double centreHz (int band) noexcept;
};

/** The table that spreads the bins of a one-sided power spectrum over the 240 bands: each bin
    gives each band it overlaps the fraction of its width that lies inside that band. Built once
    when its analyser is prepared, read-only afterwards. */
struct BandMap
{
    struct Entry
    {
        int32_t bin = 0;     ///< FFT bin, 1 .. fftSize / 2 - 1
        int32_t band = 0;    ///< receiving band, 0 .. 239
        float weight = 0.0f; ///< share of the bin's width inside the band, 0 < weight <= 1
    };

    /** Ordered by band, then by ascending bin. */
    std::vector<Entry> entries;

    /** Empties the map (keeping its capacity) and fills it for bins of width sampleRate / fftSize.
        The DC bin, bins from fftSize / 2 on and everything above 20480 Hz are left out.
        Allocates when the capacity is too small. */
    void build (double sampleRate, int fftSize);

    /** Writes the 240 band powers of a power spectrum of at least fftSize / 2 bins, summing in
        single precision. An empty map gives 240 zeros. Allocates nothing. */
    void apply (const float* binPower, float* bandPower) const noexcept;

    /** apply() on several spectra at once (one pass over the map; the same results). */
    template <int numSpectra>
    void applyEach (const float* const (&binPowers)[numSpectra], float* const (&bandPowers)[numSpectra]) const noexcept
    {
        for (int s = 0; s < numSpectra; ++s)
            for (int b = 0; b < BandLayout::numBands; ++b)
                bandPowers[s][b] = 0.0f;

        if (entries.empty())
            return;

        // Entries come band by band: each band is summed in a register, in entry order, which
        // gives exactly what adding into the output one entry at a time gives.
        auto band = entries.front().band;
        float sums[numSpectra] = {};

        for (const auto& e : entries)
        {
            if (e.band != band)
            {
                for (int s = 0; s < numSpectra; ++s)
                {
                    bandPowers[s][band] += sums[s];
                    sums[s] = 0.0f;
                }

                band = e.band;
            }

            for (int s = 0; s < numSpectra; ++s)
                sums[s] += e.weight * binPowers[s][e.bin];
        }

        for (int s = 0; s < numSpectra; ++s)
            bandPowers[s][band] += sums[s];
    }
};

/** Fractional-octave smoothing of a dB curve: each band becomes the power-domain mean over
    octaves * 12 bands on each side (rounded, halves away from zero), the two outermost bands of
    the window at half weight; the window narrows at the ends of the grid. A band whose window
    holds no power, or a NaN, keeps its input value. Widths below 1/24 octave return the curve
    unchanged. Reads and writes at most 240 values, nothing when count < 1; output may alias
    input. Allocates nothing; any thread. */
void smoothCurve (const float* input, float* output, double octaves, int count) noexcept;

} // namespace zizivedi
