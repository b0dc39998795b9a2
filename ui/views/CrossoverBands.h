#pragma once

#include "library/ReferenceCurve.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace zizivedi
{

/** The 240-band grid grouped into two to six crossover bands by one to five ascending crossover
    frequencies: names, the band each grid band falls into, band levels, the reference's typical
    range per band and how far a mix level lies outside it. Levels are power dB; -150 stands for a
    band without energy. Stateless; any thread. */
struct CrossoverBands
{
    /** The 10th, 50th and 90th percentile of a reference's level in one crossover band over its
        gated windows, dB; all NaN when no window passed the gates. */
    struct BandStats
    {
        float p10 = std::numeric_limits<float>::quiet_NaN();
        float p50 = std::numeric_limits<float>::quiet_NaN();
        float p90 = std::numeric_limits<float>::quiet_NaN();
    };

    static constexpr float floorDb = -150.0f;

    /** Names, lowest first, for 2 to 5 bands; any other count gets the six-band names. */
    static juce::StringArray bandNames (int count);

    /** For each of the 240 grid bands, the crossover band (0 .. crossovers.size()) its centre
        falls into; a centre equal to a crossover belongs to the band above. */
    static std::vector<int> bandIndexMap (const std::vector<double>& crossovers);

    /** The total power of each of count crossover bands of a 240-value dB curve, in dB (-150
        when a band has none). NaN values count as no power; map entries outside 0 .. count - 1
        are skipped. Allocates the result and one work vector. */
    static std::vector<float> bandLevels (const float* values, const std::vector<int>& map, int count);

    /** The percentiles of each crossover band's level over the reference's gated windows of one
        channel group (0 stereo, 1 mid, 2 side), gated with the curve's own gates; NaN bins count
        as no power, windows without bins are left out. */
    static std::vector<BandStats> referenceBandStats (const ReferenceCurve& curve, int channel, const std::vector<int>& map, int count);

    /** 0 within p10 .. p90 (ends included), 1 up to 2 dB outside, 2 beyond; 0 when the value or
        the statistics are NaN. */
    static int deviationLevel (float value, const BandStats& stats) noexcept;

    CrossoverBands() = delete;
};

} // namespace zizivedi
