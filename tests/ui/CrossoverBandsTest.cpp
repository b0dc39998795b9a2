/*
 * Checks the maths that gathers 240 narrow grid bands into a few wide bands split at crossover
 * frequencies. bandIndexMap gives each grid band the index of its crossover band, and that map is
 * then passed to bandLevels, which sums the power of one curve, and to referenceBandStats, which
 * takes percentiles over many windows. deviationLevel grades a value against those percentiles.
 * Many expected levels follow from one rule: n equal grid bands together lie 10 * log10(n) dB
 * above one of them.
 */
#include "ui/views/CrossoverBands.h"
#include "analysis/BandLayout.h"
#include "library/HalfFloat.h"
#include "support/FakeEditorModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

const std::vector<double> defaultCrossovers { 120.0, 500.0, 4000.0 };

// Counts the grid bands in each crossover band. The indices in the map must be below count, which
// is one more than the number of crossovers.
std::vector<int> countsOf (const std::vector<int>& map, int count)
{
    std::vector<int> counts ((size_t) count);

    for (const auto b : map)
        ++counts[(size_t) b];

    return counts;
}

TEST (CrossoverBands, Names)
{
    const juce::StringArray six { "Sub", "Low", "Low-mid", "Mid", "Presence", "Air" };
    struct Case
    {
        int count;
        juce::StringArray names;
    };
    // Lists exist for two to six bands, and another count falls back to the six names. The result
    // can thus be shorter than the count asked for: 7 gives six names.
    const Case cases[] = {
        { 2, { "Low", "High" } },
        { 3, { "Low", "Mid", "High" } },
        { 4, { "Low", "Low-mid", "High-mid", "High" } },
        { 5, { "Sub", "Low", "Low-mid", "High-mid", "High" } },
        { 6, six },
        { 0, six },
        { 1, six },
        { 7, six },
        { -3, six },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CrossoverBands::bandNames (c.count), c.names) << c.count;
}

TEST (CrossoverBands, IndexMap)
{
    struct Case
    {
        std::vector<double> crossovers;
        std::vector<int> counts;
    };
    // Each row of counts adds up to 240. With the default crossovers the bands are grid bands
    // 0-61, 62-110, 111-182 and 183-239. A crossover above the last centre leaves an empty top
    // band, which still has its place in the counts.
    const Case cases[] = {
        { defaultCrossovers, { 62, 49, 72, 57 } },
        { { 25.0 }, { 8, 232 } },
        { {}, { 240 } },
        { { 20000.0 }, { 239, 1 } },
        { { 30000.0 }, { 240, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto map = CrossoverBands::bandIndexMap (c.crossovers);
        ASSERT_EQ (map.size(), 240u);
        EXPECT_EQ (countsOf (map, (int) c.crossovers.size() + 1), c.counts);
        // Sorted indices mean that each crossover band is one unbroken run of grid bands.
        EXPECT_TRUE (std::is_sorted (map.begin(), map.end()));
    }

    const auto map = CrossoverBands::bandIndexMap (defaultCrossovers);
    EXPECT_NEAR (BandLayout::centreHz (61), 118.1, 0.05);
    EXPECT_EQ (map[61], 0);
    EXPECT_EQ (map[62], 1);
    EXPECT_NEAR (BandLayout::centreHz (182), 3891.0, 0.5);
    EXPECT_EQ (map[182], 2);
    EXPECT_EQ (map[183], 3);

    // A centre on a crossover belongs to the band above it.
    const auto onCentre = CrossoverBands::bandIndexMap ({ BandLayout::centreHz (100) });
    EXPECT_EQ (onCentre[99], 0);
    EXPECT_EQ (onCentre[100], 1);
}

TEST (CrossoverBands, Levels)
{
    const auto map = CrossoverBands::bandIndexMap (defaultCrossovers);
    std::array<float, 240> curve;

    // Minus infinity dB is no power at all. The result is exactly -150, not -150 + 17.92, so the
    // floor is applied to the sum and not to each grid band before it.
    curve.fill (-std::numeric_limits<float>::infinity());
    EXPECT_EQ (CrossoverBands::bandLevels (curve.data(), map, 4), (std::vector<float> (4, -150.0f)));

    curve.fill (0.0f);
    const auto levels = CrossoverBands::bandLevels (curve.data(), map, 4);
    ASSERT_EQ (levels.size(), 4u);
    EXPECT_NEAR (levels[0], 10.0 * std::log10 (62.0), 1e-4);
    EXPECT_NEAR (levels[0], 17.92, 0.01);
    EXPECT_NEAR (levels[3], 10.0 * std::log10 (57.0), 1e-4) << "a total, not a mean";

    // One loud grid band dominates its crossover band only.
    curve.fill (-150.0f);
    curve[100] = -6.0f;
    const auto one = CrossoverBands::bandLevels (curve.data(), map, 4);
    // Grid band 100 lies in crossover band 1 (62-110). The other 48 there, at -150 dB, add far too
    // little to move -6. Band 0 holds 62 such floors, which sum to about -132.1.
    EXPECT_NEAR (one[1], -6.0f, 1e-4);
    EXPECT_NEAR (one[0], -150.0f + 10.0f * std::log10 (62.0f), 1e-3);

    EXPECT_TRUE (CrossoverBands::bandLevels (curve.data(), map, 0).empty());

    // A band without a value (a damaged curve) adds no power; it does not spoil the sum.
    auto withNaN = curve;
    // Grid band 101 shares crossover band 1 with the loud one, so a NaN let into the sum would
    // turn this very level into NaN.
    withNaN[101] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NEAR (CrossoverBands::bandLevels (withNaN.data(), map, 4)[1], -6.0f, 1e-4);

    // A map from a longer crossover list than the count: the extra bands are skipped.
    const auto fewer = CrossoverBands::bandLevels (curve.data(), map, 2);
    // The map still holds the indices 2 and 3, which would lie outside a result of two levels.
    ASSERT_EQ (fewer.size(), 2u);
    EXPECT_NEAR (fewer[1], -6.0f, 1e-4);
}

TEST (CrossoverBands, DeviationLevel)
{
    const CrossoverBands::BandStats stats { -20.0f, -15.0f, -10.0f };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        int level;
    };
    // With these statistics, -20 to -10 is level 0, both ends included; up to 2 dB outside is
    // level 1 and anything further is level 2. So -8 gives 1 and -7.9 gives 2. A NaN value gives
    // 0.
    const Case cases[] = {
        { -10.0f, 0 }, { -20.0f, 0 }, { -15.0f, 0 }, { -8.0f, 1 }, { -7.9f, 2 },
        { -22.0f, 1 }, { -22.5f, 2 }, { -9.99f, 1 }, { 40.0f, 2 }, { nan, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CrossoverBands::deviationLevel (c.value, stats), c.level) << c.value;

    EXPECT_EQ (CrossoverBands::deviationLevel (5.0f, {}), 0) << "NaN statistics";
    // One NaN among the statistics is enough for level 0, though 5 lies 15 dB above the upper
    // percentile.
    EXPECT_EQ (CrossoverBands::deviationLevel (5.0f, { nan, -15.0f, -10.0f }), 0);
}

/** Seven windows of flat bins: five pass both gates, one is under the absolute gate, one under
    the relative gate. */
ReferenceCurve gatedFixture()
{
    ReferenceCurve curve;
    curve.integrated = -12.0;
    const float loudness[] = { -12.0f, -80.0f, -12.0f, -25.0f, -12.0f, -12.0f, -12.0f };
    // The two windows that must be gated out have 0 dB here, some 40 dB above the rest, so letting
    // one in would shift the percentiles plainly. The other five are out of order, so the
    // percentiles cannot come from window order.
    const float stereo[] = { -42.0f, 0.0f, -40.0f, 0.0f, -44.0f, -41.0f, -43.0f };

    for (size_t w = 0; w < std::size (loudness); ++w)
    {
        curve.windowLoudness.push_back (loudness[w]);
        ReferenceCurve::WindowBins bins;

        for (int band = 0; band < 240; ++band)
        {
            // A window's bins are three runs of 240, one for each channel: channel 0 from 0,
            // channel 1 from 240 and side from 480. Channel 1 is 3 dB lower, so reading the wrong
            // run shows.
            bins[(size_t) band] = floatToHalf (stereo[w]);
            bins[(size_t) (240 + band)] = floatToHalf (stereo[w] - 3.0f);
            bins[(size_t) (480 + band)] = floatToHalf (-150.0f);
        }

        curve.windowBins.push_back (bins);
    }

    return curve;
}

TEST (CrossoverBands, ReferenceStatsArePercentilesOfGatedWindows)
{
    const auto curve = gatedFixture();
    const auto map = CrossoverBands::bandIndexMap (defaultCrossovers);
    const auto counts = countsOf (map, 4);

    for (int channel : { 0, 1 })
    {
        const auto stats = CrossoverBands::referenceBandStats (curve, channel, map, 4);
        ASSERT_EQ (stats.size(), 4u);
        const auto shift = channel == 1 ? -3.0 : 0.0;

        for (size_t b = 0; b < 4; ++b)
        {
            // Levels -44 .. -40 plus the band's width; rank 0.4, 2 and 3.6 of the five.
            const auto width = 10.0 * std::log10 ((double) counts[b]) + shift;
            // Ranks between two windows are interpolated. Sorted, the levels are -44, -43, -42,
            // -41, -40; rank 0.4 gives -44 + 0.4 = -43.6 and rank 3.6 gives -41 + 0.6 = -40.4.
            EXPECT_NEAR (stats[b].p10, -43.6 + width, 1e-3) << channel << " " << b;
            EXPECT_NEAR (stats[b].p50, -42.0 + width, 1e-3);
            EXPECT_NEAR (stats[b].p90, -40.4 + width, 1e-3);
        }
    }

    // Side bins are all at the floor: a band sum of 240 floors is still far below anything.
    const auto side = CrossoverBands::referenceBandStats (curve, 2, map, 4);
    EXPECT_LT (side[0].p50, -125.0f);
}

TEST (CrossoverBands, NoGatedWindowMeansNaNStatistics)
{
    const auto map = CrossoverBands::bandIndexMap (defaultCrossovers);

    auto silent = gatedFixture();
    for (auto& l : silent.windowLoudness)
        l = -std::numeric_limits<float>::infinity();

    auto summaryOnly = gatedFixture();
    summaryOnly.windowBins.clear();

    auto shortBins = gatedFixture();
    // The window left is the first, which passes the gates with level -42, so the median below is
    // that level plus the band's width.
    shortBins.windowBins.resize (1); // a damaged file: fewer bins than windows

    for (const auto* curve : { &silent, &summaryOnly })
    {
        const auto stats = CrossoverBands::referenceBandStats (*curve, 0, map, 4);
        // Without usable windows there is still one entry for each band, filled with NaN, so
        // callers can index by band as usual.
        ASSERT_EQ (stats.size(), 4u);

        for (const auto& s : stats)
        {
            EXPECT_TRUE (std::isnan (s.p10) && std::isnan (s.p50) && std::isnan (s.p90));
            EXPECT_EQ (CrossoverBands::deviationLevel (-20.0f, s), 0);
        }
    }

    const auto one = CrossoverBands::referenceBandStats (shortBins, 0, map, 4);
    EXPECT_NEAR (one[0].p50, -42.0 + 10.0 * std::log10 (62.0), 1e-3) << "only the window that has bins";

    EXPECT_TRUE (CrossoverBands::referenceBandStats (silent, 0, map, 0).empty());
    // Channels run from 0 to 2. Another number gives NaN entries, just as a curve without usable
    // windows does.
    const auto badChannel = CrossoverBands::referenceBandStats (gatedFixture(), 3, map, 4);
    ASSERT_EQ (badChannel.size(), 4u);
    EXPECT_TRUE (std::isnan (badChannel[0].p50));
}

// Pink noise has the same power in every band of constant relative width: a crossover band's
// level is its grid-band count in dB above any other's, whatever its width.
TEST (CrossoverBands, PinkNoiseMediansFollowTheGridBandCounts)
{
    const auto reference = test::analyseReference (test::pinkNoise (11, 30.0), 48000.0, "pink", "Pink");
    ASSERT_NE (reference, nullptr);
    ASSERT_GT (reference->windowBins.size(), 20u);

    const std::vector<double> crossovers { 100.0, 125.0, 1000.0, 1100.0, 10000.0 };
    const auto map = CrossoverBands::bandIndexMap (crossovers);
    const auto counts = countsOf (map, 6);
    // Makes sure the map has both a very narrow and a very wide band. With 4 and 70 grid bands,
    // their levels would differ by 12.4 dB.
    EXPECT_LE (counts[3], 4);
    EXPECT_GE (counts[4], 70);

    for (int channel = 0; channel < 3; ++channel)
    {
        const auto stats = CrossoverBands::referenceBandStats (*reference, channel, map, 6);

        for (size_t b = 2; b < 6; ++b) // band 0 lies below 100 Hz
        {
            // Measured against band 1, so the loudness of the noise itself drops out and the ratio
            // of the counts is left: twice as many grid bands give 3 dB more.
            const auto expected = 10.0 * std::log10 ((double) counts[b] / counts[1]);
            EXPECT_NEAR (stats[b].p50 - stats[1].p50, expected, 0.5) << "channel " << channel << ", band " << b;
            EXPECT_LE (stats[b].p10, stats[b].p50);
            EXPECT_LE (stats[b].p50, stats[b].p90);
        }
    }
}

} // namespace
} // namespace zizivedi
