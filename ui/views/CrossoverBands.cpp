/*
 * Sorts the fine grid bands into a few wide bands and compares a mix with a reference there. The
 * map from bandIndexMap feeds both bandLevels and referenceBandStats, so both must get the same
 * map and count for deviationLevel to compare like with like. Levels are added as power, never as
 * dB.
 */
#include "ui/views/CrossoverBands.h"

#include "analysis/BandLayout.h"

#include <cmath>

namespace zizivedi
{
namespace
{

constexpr float slightDeviationDb = 2.0f; ///< beyond the range by at most this: a slight deviation

float powerToDb (double sum) noexcept
{
    // The logarithm of 0 would be minus infinity; an empty band gets the floor instead.
    return sum > 0.0 ? (float) (10.0 * std::log10 (sum)) : CrossoverBands::floorDb;
}

} // namespace

juce::StringArray CrossoverBands::bandNames (int count)
{
    switch (count)
    {
        case 2:
            return { "Low", "High" };
        case 3:
            return { "Low", "Mid", "High" };
        case 4:
            return { "Low", "Low-mid", "High-mid", "High" };
        case 5:
            return { "Sub", "Low", "Low-mid", "High-mid", "High" };
        default:
            return { "Sub", "Low", "Low-mid", "Mid", "Presence", "Air" };
    }
}

std::vector<int> CrossoverBands::bandIndexMap (const std::vector<double>& crossovers)
{
    std::vector<int> map ((size_t) BandLayout::numBands);

    for (int i = 0; i < BandLayout::numBands; ++i)
    {
        const auto centre = BandLayout::centreHz (i);
        // Starts at the top band, which stands when no crossover lies above the centre. With
        // crossovers 100 and 1000, a centre of 100 goes to band 1 and one of 2000 to band 2.
        auto band = (int) crossovers.size();

        for (size_t j = 0; j < crossovers.size(); ++j)
        {
            if (crossovers[j] > centre)
            {
                band = (int) j;
                break;
            }
        }

        map[(size_t) i] = band;
    }

    return map;
}

std::vector<float> CrossoverBands::bandLevels (const float* values, const std::vector<int>& map, int count)
{
    if (count <= 0)
        return {};

    std::vector<double> sums ((size_t) count, 0.0);
    const auto bands = std::min ((int) map.size(), BandLayout::numBands);

    for (int i = 0; i < bands; ++i)
        if (const auto b = map[(size_t) i]; b >= 0 && b < count && ! std::isnan (values[i]))
            sums[(size_t) b] += std::pow (10.0, (double) values[i] / 10.0);

    std::vector<float> levels ((size_t) count);

    for (size_t b = 0; b < sums.size(); ++b)
        levels[b] = powerToDb (sums[b]);

    return levels;
}

std::vector<CrossoverBands::BandStats> CrossoverBands::referenceBandStats (const ReferenceCurve& curve, int channel,
                                                                           const std::vector<int>& map, int count)
{
    if (count <= 0)
        return {};

    std::vector<BandStats> stats ((size_t) count);

    // An unknown group yields count entries of NaN, which deviationLevel reports as 0.
    if (channel < 0 || channel >= ReferenceCurve::numGroups)
        return stats;

    const auto gated = curve.gatedWindows (curve.absoluteGate, curve.relativeGate);
    // Guards the indexing when the loudness list and the bins differ in length.
    const auto windows = std::min (gated.size(), curve.windowBins.size());
    const auto bands = std::min ((int) map.size(), BandLayout::numBands);

    std::vector<std::vector<float>> lists ((size_t) count);
    std::vector<double> sums ((size_t) count);

    for (size_t w = 0; w < windows; ++w)
    {
        if (! gated[w])
            continue;

        // The sums are reused from window to window and would otherwise pile up.
        std::fill (sums.begin(), sums.end(), 0.0);

        for (int i = 0; i < bands; ++i)
        {
            const auto v = curve.windowBin (w, channel, i);

            if (const auto b = map[(size_t) i]; b >= 0 && b < count && ! std::isnan (v))
                sums[(size_t) b] += std::pow (10.0, (double) v / 10.0);
        }

        for (size_t b = 0; b < sums.size(); ++b)
            lists[b].push_back (powerToDb (sums[b]));
    }

    for (size_t b = 0; b < lists.size(); ++b)
    {
        if (lists[b].empty())
            continue;

        stats[b].p10 = percentile (lists[b], 0.1);
        stats[b].p50 = percentile (lists[b], 0.5);
        stats[b].p90 = percentile (lists[b], 0.9);
    }

    return stats;
}

int CrossoverBands::deviationLevel (float value, const BandStats& stats) noexcept
{
    // Without this check NaN would fail both comparisons below and pass for a level inside the
    // range only by accident of order.
    if (std::isnan (value) || std::isnan (stats.p10) || std::isnan (stats.p90))
        return 0;

    auto distance = 0.0f;

    if (value > stats.p90)
        distance = value - stats.p90;
    else if (value < stats.p10)
        distance = stats.p10 - value;

    if (distance <= 0.0f)
        return 0;

    // With p90 at -20 dB, -18 gives 1 and -17.5 gives 2.
    return distance <= slightDeviationDb ? 1 : 2;
}

} // namespace zizivedi
