/*
 * Checks the loudness reference model: its defaults and copies, the percentile helper, the gates
 * that choose analysis windows, the curves rebuilt from those windows, and the extraction of a
 * time range. The parts build on each other: gatedWindows() picks windows, rebuildCurves() takes
 * three percentiles per group and band from them, and forTimeRange() selects windows and blocks
 * before it derives new curves and statistics. Expected values are worked out independently in the
 * tests, mostly from bins that hold a window's index, so a wrong selection shows up in the number
 * itself. The range tests share one synthetic track whose odd values sit just inside and just
 * outside the range.
 */
#include "library/ReferenceCurve.h"
#include "library/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using zizivedi::ReferenceCurve;

constexpr auto minusInf = -std::numeric_limits<double>::infinity();

// Fills the bins of all three groups with one level. The whole numbers used here fit a half float
// exactly, so reading them back can be compared with EXPECT_EQ.
ReferenceCurve::WindowBins binsOf (float value)
{
    ReferenceCurve::WindowBins bins;
    bins.fill (zizivedi::floatToHalf (value));
    return bins;
}

TEST (ReferenceCurve, DefaultsAreThoseOfAnEmptyReference)
{
    const ReferenceCurve c;

    EXPECT_EQ (c.sourceType, "file");
    EXPECT_EQ (c.absoluteGate, -70.0);
    EXPECT_EQ (c.relativeGate, -10.0);

    for (auto v : { c.integrated, c.maxShortTerm, c.maxMomentary, c.truePeakMax, c.samplePeakMax })
        EXPECT_EQ (v, minusInf);

    EXPECT_EQ (c.lra, 0.0);
    EXPECT_EQ (c.plr, 0.0);
    ASSERT_TRUE (c.markers.isArray());
    EXPECT_EQ (c.markers.size(), 0);
    // 3 groups x 3 statistics x 240 bands = 2160 values.
    EXPECT_EQ (c.curves.size(), 2160u);

    for (auto v : c.curves)
        ASSERT_EQ (v, 0.0f);

    EXPECT_EQ (c.analysisVersion, 0);
    EXPECT_EQ (c.channels, 0);
    EXPECT_FALSE (c.blocks.hasData());
}

// A juce::var that holds an array shares it when copied, so a memberwise copy would let an append
// to b.markers show up in a. Construction and assignment are tested apart because each needs its
// own clone of the markers.
TEST (ReferenceCurve, CopiesAreDeep)
{
    ReferenceCurve a;
    a.markers.append (juce::var ("intro"));
    a.windowLoudness = { -20.0f };
    a.windowBins = { binsOf (-3.0f) };

    ReferenceCurve b (a);
    b.markers.append (juce::var ("outro"));
    // A half float of 0 reads as 0.0, so a shared bin array would turn a's -3 into 0.
    b.windowBins[0][0] = 0;

    EXPECT_EQ (a.markers.size(), 1);
    EXPECT_EQ (b.markers.size(), 2);
    EXPECT_EQ (a.windowBin (0, 0, 0), -3.0f);

    ReferenceCurve c;
    c = a;
    c.markers.getArray()->set (0, "changed");
    EXPECT_EQ (a.markers[0].toString(), "intro");

    const auto moved = std::move (c);
    EXPECT_EQ (moved.markers[0].toString(), "changed");
}

//==================================================================================================
struct PercentileCase
{
    std::vector<float> values;
    double q;
    float expected; // NaN: expect NaN
};

class Percentile : public ::testing::TestWithParam<PercentileCase>
{
};

TEST_P (Percentile, InterpolatesLinearlyBetweenSortedValues)
{
    // A copy, because percentile() sorts the vector it is given, while the test parameter is
    // const.
    auto values = GetParam().values;
    const auto result = zizivedi::percentile (values, GetParam().q);

    // NaN compares unequal to itself, so this case can't go through EXPECT_FLOAT_EQ.
    if (std::isnan (GetParam().expected))
        EXPECT_TRUE (std::isnan (result));
    else
        EXPECT_FLOAT_EQ (result, GetParam().expected);

    EXPECT_TRUE (std::is_sorted (values.begin(), values.end()));
}

// The position is q x (n - 1) in the sorted values. For { 4, 3, 2, 1 } and 0.1 that is 0.3, so the
// result lies 0.3 of the way from 1 to 2, which is 1.3; for 0.9 it is 2.7, giving 3.7. A q outside
// 0 to 1 acts as the nearer end, and an empty list gives NaN.
INSTANTIATE_TEST_SUITE_P (Table, Percentile,
                          ::testing::Values (PercentileCase { { 1, 2, 3, 4 }, 0.5, 2.5f }, PercentileCase { { 4, 3, 2, 1 }, 0.1, 1.3f },
                                             PercentileCase { { 1, 2, 3, 4 }, 0.9, 3.7f }, PercentileCase { { 5 }, 0.0, 5.0f },
                                             PercentileCase { { 5 }, 0.73, 5.0f }, PercentileCase { { 5 }, 1.0, 5.0f },
                                             PercentileCase { {}, 0.5, NAN }, PercentileCase { { 3, 1, 2 }, -1.0, 1.0f },
                                             PercentileCase { { 3, 1, 2 }, 2.0, 3.0f }, PercentileCase { { 0, 10 }, 0.1, 1.0f },
                                             PercentileCase { { 0, 10 }, 1.0, 10.0f }));

// Plain < isn't a valid sort order once NaN is among the values, and std::sort with such an order
// is undefined behaviour. The comparison therefore has to place NaN after the numbers.
TEST (Percentile, DamagedValuesSortLastInsteadOfBreakingTheSort)
{
    std::vector<float> values (1000, 1.0f);

    // Makes 334 of the 1000 values NaN, which leaves 666 numbers in front. The median position
    // 499.5 falls among the numbers, and the last position 999 on a NaN.
    for (size_t i = 0; i < values.size(); i += 3)
        values[i] = NAN;

    values[1] = -5.0f;
    EXPECT_EQ (zizivedi::percentile (values, 0.0), -5.0f);
    EXPECT_EQ (zizivedi::percentile (values, 0.5), 1.0f);
    EXPECT_TRUE (std::isnan (zizivedi::percentile (values, 1.0)));
}

//==================================================================================================
TEST (ReferenceCurve, GatesAreStrictAndNanNeverPasses)
{
    ReferenceCurve c;
    c.integrated = -20.0;
    c.windowLoudness = { -70.0f, -69.9f, -30.0f, -29.9f, NAN, -INFINITY, -10.0f };

    // The relative gate lies at -20 - 10 = -30 LUFS, so -30.0 fails and -29.9 passes. -69.9 clears
    // the absolute gate but not the relative one.
    const auto flags = c.gatedWindows (-70.0, -10.0);
    EXPECT_EQ (flags, (std::vector<bool> { false, false, false, true, false, false, true }));

    c.integrated = minusInf; // only the absolute gate counts
    EXPECT_EQ (c.gatedWindows (-70.0, -10.0), (std::vector<bool> { false, true, true, true, false, false, true }));
}

// The new gates are stored even though there is nothing to apply them to, and the curves become
// NaN, which tells "no data" from the zeros of a fresh object.
TEST (ReferenceCurve, RebuildWithoutWindowsGivesNan)
{
    ReferenceCurve c;
    EXPECT_EQ (c.rebuildCurves (-60.0, -12.0), 0);
    EXPECT_EQ (c.absoluteGate, -60.0);
    EXPECT_EQ (c.relativeGate, -12.0);

    for (auto v : c.curves)
        ASSERT_TRUE (std::isnan (v));
}

TEST (ReferenceCurve, RebuildTakesPercentilesOfTheGatedWindows)
{
    ReferenceCurve c;
    c.integrated = -20.0;

    // Windows 0..9 at -20 LUFS with bins 0, 1, ..., 9 dB (in shuffled order), plus two quiet
    // windows with bins of +50 dB that the gates must leave out.
    const std::vector<int> order { 7, 2, 9, 0, 5, 3, 8, 1, 6, 4 };

    for (auto v : order)
    {
        c.windowLoudness.push_back (-20.0f);
        c.windowBins.push_back (binsOf ((float) v));
    }

    // Put in the middle, so the kept windows aren't contiguous. If loudness and bins were ever
    // indexed differently, a +50 dB value would slip into the results.
    c.windowLoudness.insert (c.windowLoudness.begin() + 4, -35.0f); // under the relative gate
    c.windowBins.insert (c.windowBins.begin() + 4, binsOf (50.0f));
    c.windowLoudness.push_back (-75.0f); // under the absolute gate
    c.windowBins.push_back (binsOf (50.0f));

    // One band differs in the mid group, to see the layout group·720 + statistic·240 + band.
    for (auto& w : c.windowBins)
        w[240 + 17] = zizivedi::floatToHalf (-150.0f);

    // Ten windows pass. With the values 0 to 9 a percentile equals its position: 0.1 x 9 = 0.9,
    // 0.5 x 9 = 4.5 and 0.9 x 9 = 8.1.
    EXPECT_EQ (c.rebuildCurves (-70.0, -10.0), 10);

    for (int g = 0; g < 3; ++g)
    {
        for (int b = 0; b < 240; ++b)
        {
            // In a window's bins the mid group starts at 240, since they have no statistics; in
            // the curves it starts at 720. The odd band must come out in the right place under
            // both layouts.
            const bool special = g == 1 && b == 17;
            EXPECT_FLOAT_EQ (c.curves[(size_t) ReferenceCurve::curveIndex (g, 0, b)], special ? -150.0f : 0.9f);
            EXPECT_FLOAT_EQ (c.curves[(size_t) ReferenceCurve::curveIndex (g, 1, b)], special ? -150.0f : 4.5f);
            EXPECT_FLOAT_EQ (c.curves[(size_t) ReferenceCurve::curveIndex (g, 2, b)], special ? -150.0f : 8.1f);
        }
    }

    EXPECT_EQ (ReferenceCurve::curveIndex (1, 2, 17), 720 + 480 + 17);
}

TEST (ReferenceCurve, RebuildMatchesAFullSortOnRandomWindows)
{
    // Selection gives the same three values as sorting every list, for any count of windows.
    std::mt19937 random (7);
    std::normal_distribution<float> level (-30.0f, 12.0f);

    // The small counts cover the edges: with 1 window there is no upper neighbour, and with 11 the
    // positions 1, 5 and 9 are whole numbers that need no interpolation.
    for (const int windows : { 1, 2, 3, 4, 5, 10, 11, 57, 240 })
    {
        ReferenceCurve c;

        for (int i = 0; i < windows; ++i)
        {
            ReferenceCurve::WindowBins bins;

            for (auto& h : bins)
                h = zizivedi::floatToHalf (std::round (level (random) * 4.0f) / 4.0f); // ties happen

            c.windowBins.push_back (bins);
            // The integrated loudness stays at minus infinity, so only the absolute gate applies
            // and all windows pass.
            c.windowLoudness.push_back (-14.0f);
        }

        ASSERT_EQ (c.rebuildCurves (-70.0, -10.0), windows);

        for (int g = 0; g < 3; ++g)
        {
            for (int b = 0; b < 240; ++b)
            {
                std::vector<double> sorted;

                for (int i = 0; i < windows; ++i)
                    sorted.push_back (c.windowBin ((size_t) i, g, b));

                std::sort (sorted.begin(), sorted.end());

                for (int s = 0; s < 3; ++s)
                {
                    const double q[] = { 0.1, 0.5, 0.9 };
                    const auto p = (windows - 1) * q[s];
                    const auto i = (size_t) std::floor (p);
                    // Keeps the upper neighbour inside the list when the position is the last
                    // element, as it is for a single window.
                    const auto j = std::min (i + 1, sorted.size() - 1);
                    const auto expected = (float) (sorted[j] * (p - (double) i) + sorted[i] * (1.0 - (p - (double) i)));
                    // Compared exactly, not within a tolerance: the rebuild has to interpolate in
                    // double and round to float once, as above. Reordering that arithmetic can
                    // change the last bit and fail here.
                    ASSERT_EQ (c.curves[(size_t) ReferenceCurve::curveIndex (g, s, b)], expected)
                        << windows << " windows, group " << g << " band " << b << " statistic " << s;
                }
            }
        }
    }
}

} // namespace

//==================================================================================================
namespace
{
// The constant of the BS.1770 loudness formula, LUFS = -0.691 + 10 log10 (mean square).
constexpr double loudnessOffset = -0.691;

// Inverts that formula, so levels can be averaged as power; -20 LUFS becomes about 0.0117.
double meanSquare (double lufs)
{
    return std::pow (10.0, (lufs - loudnessOffset) / 10.0);
}

/** A 60 s track: 600 blocks and windows 0..57 whose bins all hold the window's index in dB.
    Blocks hold markers that show which of them a range counts. */
ReferenceCurve sixtySecondTrack()
{
    ReferenceCurve c;
    c.name = "Track";
    c.id = "id-1";
    c.durationSeconds = 60.0;
    c.sampleRate = 44100.0;
    c.integrated = -20.0;
    c.samplePeakMax = -0.1;
    c.rms = { 1.0f, 2.0f, 3.0f };
    c.markers.append ("m");
    c.regions = { { "1", "Chorus", 10.0, 20.0, true } };
    c.extraChunks.push_back ({ "XTRA", {} });

    auto& b = c.blocks;

    // A block is 100 ms, so block k starts at k / 10 s. The cross term is positive only in blocks
    // 100 to 199, so any block from outside that range would pull the correlation below its
    // expected value.
    for (int k = 0; k < 600; ++k)
    {
        b.momentary.push_back (-20.0f);
        b.shortTerm.push_back (-20.0f);
        b.truePeak.push_back (-3.0f);
        b.samplePeak.push_back (-3.0f);
        b.leftMeanSquare.push_back (0.01f);
        b.rightMeanSquare.push_back (0.04f);
        b.leftRightMean.push_back (k >= 100 && k < 200 ? 0.01f : -0.02f);
    }

    // A momentary value covers the 400 ms that end with its block: block 102 spans 9.9 to 10.3 s
    // and block 103 spans 10.0 to 10.4 s. Short-term values cover 3 s in the same way, which makes
    // 129 the first one that starts at 10 s.
    b.momentary[102] = 0.0f;  // its 400 ms start before 10 s
    b.momentary[103] = -5.0f; // the first counted
    b.momentary[200] = 3.0f;  // after 20 s
    b.shortTerm[128] = 0.0f;
    b.shortTerm[129] = -7.0f;
    b.truePeak[99] = 1.0f;
    b.truePeak[100] = -0.5f;
    b.truePeak[200] = 2.0f;
    b.samplePeak[199] = -0.25f;
    b.samplePeak[200] = 0.0f;

    c.timeSeries.momentary = b.momentary;

    // Windows are 3 s long and start one second apart, so the last, number 57, ends at 60 s.
    for (int i = 0; i < 58; ++i)
    {
        c.windowLoudness.push_back (-20.0f);
        c.windowBins.push_back (binsOf ((float) i));
    }

    c.rebuildCurves (-70.0, -10.0);
    return c;
}
} // namespace

TEST (ReferenceCurveRange, TenToTwentySecondsOfASixtySecondTrack)
{
    const auto track = sixtySecondTrack();
    const auto r = track.forTimeRange (10.0, 20.0);

    // Metadata, markers and regions copied; per-block data left out.
    EXPECT_EQ (r.name, "Track");
    EXPECT_EQ (r.id, "id-1");
    // The duration remains that of the whole track, not the 10 s of the range.
    EXPECT_EQ (r.durationSeconds, 60.0);
    EXPECT_EQ (r.markers.size(), 1);
    ASSERT_EQ (r.regions.size(), 1u);
    EXPECT_FALSE (r.blocks.hasData());
    EXPECT_TRUE (r.timeSeries.momentary.empty());
    EXPECT_TRUE (r.extraChunks.empty());

    // Windows 10 to 17 (17 ends at 20 s).
    ASSERT_EQ (r.windowLoudness.size(), 8u);
    EXPECT_EQ (r.windowBin (0, 0, 0), 10.0f);
    EXPECT_EQ (r.windowBin (7, 2, 239), 17.0f);
    // Eight windows hold 10 to 17. The median position 3.5 gives 13.5, and the tenth percentile at
    // 0.7 gives 10.7.
    EXPECT_FLOAT_EQ (r.curves[(size_t) ReferenceCurve::curveIndex (1, 1, 100)], 13.5f);
    EXPECT_FLOAT_EQ (r.curves[(size_t) ReferenceCurve::curveIndex (0, 0, 0)], 10.7f);

    // Blocks 100 to 199; momentary from 103, short-term from 129.
    EXPECT_EQ (r.maxMomentary, -5.0);
    EXPECT_EQ (r.maxShortTerm, -7.0);
    EXPECT_EQ (r.truePeakMax, -0.5);
    EXPECT_EQ (r.samplePeakMax, -0.25);

    // Blocks 103 to 199 are 97 values: 96 at -20 and one at -5. Averaged as power they give about
    // -18.8 LUFS, so the relative gate near -28.8 drops none of them.
    const auto expectedIntegrated = 10.0 * std::log10 ((96 * meanSquare (-20.0) + meanSquare (-5.0)) / 97.0) + loudnessOffset;
    EXPECT_NEAR (r.integrated, expectedIntegrated, 1e-9);
    // True peak maximum minus integrated loudness, both taken from the range.
    EXPECT_NEAR (r.plr, -0.5 - expectedIntegrated, 1e-9);
    EXPECT_NEAR (r.lra, 0.0, 1e-9); // 70 blocks at -20 and one at -7: both percentiles at -20

    // Stereo statistics of windows 10..17 from their blocks (left 0.01, right 0.04, cross 0.01).
    EXPECT_FLOAT_EQ (r.correlation.p10, 0.5f);
    EXPECT_FLOAT_EQ (r.correlation.p90, 0.5f);
    EXPECT_FLOAT_EQ (r.balance.p50, 0.6f);
    EXPECT_FLOAT_EQ (r.width.p50, (float) std::sqrt (0.03 / 0.07));
    EXPECT_FLOAT_EQ (r.rms.p50, (float) (10.0 * std::log10 (0.025)));

    EXPECT_EQ (r.absoluteGate, -70.0);
    EXPECT_EQ (r.relativeGate, -10.0);
}

TEST (ReferenceCurveRange, ShortRangeFallsBackToTheWindowOverlappingMost)
{
    const auto track = sixtySecondTrack();

    const auto first = track.forTimeRange (0.0, 2.0);
    ASSERT_EQ (first.windowLoudness.size(), 1u);
    EXPECT_EQ (first.windowBin (0, 0, 0), 0.0f);
    // No 3 s short-term block fits into 2 s, so there is no loudness range to report, and NaN says
    // so.
    EXPECT_TRUE (std::isnan (first.lra));

    // 30.5 to 32.9 s: window 30 overlaps 2.4 s, window 31 1.9 s... window 30 it is.
    const auto later = track.forTimeRange (30.5, 32.9);
    ASSERT_EQ (later.windowLoudness.size(), 1u);
    EXPECT_EQ (later.windowBin (0, 0, 0), 30.0f);

    // Equal overlaps: the first one.
    const auto tie = track.forTimeRange (31.0, 33.5);
    ASSERT_EQ (tie.windowLoudness.size(), 1u);
    EXPECT_EQ (tie.windowBin (0, 0, 0), 31.0f);

    // Beyond the end of the track the range is clamped to it.
    const auto tail = track.forTimeRange (50.0, 500.0);
    EXPECT_EQ (tail.windowLoudness.size(), 8u); // windows 50 .. 57
    EXPECT_FALSE (std::isnan (tail.lra));
}

TEST (ReferenceCurveRange, WithNoGatedWindowTheCurvesUseAllAboveTheAbsoluteGate)
{
    // The blocks still say -20 LUFS, so the range's integrated loudness stays high while its
    // windows are quiet. That leaves no window above the relative gate.
    auto track = sixtySecondTrack();

    for (int i = 10; i < 18; ++i)
        track.windowLoudness[(size_t) i] = -60.0f; // far under the range's -20 LUFS

    track.windowLoudness[12] = -75.0f; // under the absolute gate

    const auto r = track.forTimeRange (10.0, 20.0);
    // Gating doesn't remove windows from the result; all eight stay, also the one at -75.
    ASSERT_EQ (r.windowLoudness.size(), 8u);
    EXPECT_FLOAT_EQ (r.curves[(size_t) ReferenceCurve::curveIndex (0, 1, 0)], 14.0f); // median of 10, 11, 13..17
    // Dropping the relative gate is a step of the calculation only; the stored gates keep their
    // values.
    EXPECT_EQ (r.relativeGate, -10.0);
    EXPECT_EQ (r.absoluteGate, -70.0);

    // Every selected window then takes part in the stereo statistics.
    EXPECT_FLOAT_EQ (r.correlation.p50, 0.5f);
}

TEST (ReferenceCurveRange, WithoutBlockDataTheSourceStatisticsStay)
{
    auto track = sixtySecondTrack();
    // Both series have to be copied before the blocks are cleared in the line after them.
    track.timeSeries.shortTerm = track.blocks.shortTerm;
    track.timeSeries.truePeak = track.blocks.truePeak;
    track.blocks = {};

    const auto r = track.forTimeRange (10.0, 20.0);
    // Sample peak and RMS have no time series here, so the whole track's values remain. True peak
    // and momentary loudness are still limited to the range, through the series.
    EXPECT_EQ (r.samplePeakMax, -0.1);
    EXPECT_EQ (r.rms.p50, 2.0f);
    EXPECT_EQ (r.truePeakMax, -0.5);
    EXPECT_EQ (r.maxMomentary, -5.0);
    EXPECT_EQ (r.windowLoudness.size(), 8u);
}

TEST (ReferenceCurveRange, WithoutSeriesTheLoudnessComesFromTheWindows)
{
    ReferenceCurve c;
    c.durationSeconds = 10.0;
    c.windowLoudness = { -20.0f, -30.0f, -INFINITY };
    c.windowBins = { binsOf (1.0f), binsOf (2.0f), binsOf (3.0f) };

    const auto r = c.forTimeRange (0.0, 10.0);
    ASSERT_EQ (r.windowLoudness.size(), 3u);
    // The silent window adds no power but still counts in the divisor, hence 3 and not 2; the
    // result is about -24.4 LUFS.
    EXPECT_NEAR (r.integrated, 10.0 * std::log10 ((meanSquare (-20.0) + meanSquare (-30.0)) / 3.0) + loudnessOffset, 1e-9);
    EXPECT_TRUE (std::isnan (r.lra)); // no short-term block
    EXPECT_EQ (r.truePeakMax, -INFINITY);
    // Without a true peak the difference would be minus infinity, so it is reported as 0.
    EXPECT_EQ (r.plr, 0.0);
}
