/*
 * Checks a GatingHistogram, which sorts loudness blocks into 0.005 LU bins from -70 to +10 LUFS
 * and answers gated loudness and range from prefix sums. Blocks enter as mean squares, while gates
 * and results are in LUFS, so meanSquareOf() and lufsOf() convert between them. Small cases pin
 * down the gates, bin borders and empty results. DirectGating then repeats the work on a plain
 * list of blocks, and random input must give nearly the same answers both ways.
 */
#include "analysis/GatingHistogram.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zizivedi
{
namespace
{

constexpr double inf = std::numeric_limits<double>::infinity();

double meanSquareOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

double lufsOf (double meanSquare)
{
    return 10.0 * std::log10 (meanSquare) - 0.691;
}

// Gating done the plain way, on the list of blocks.
struct DirectGating
{
    std::vector<double> blocks; // mean squares above the absolute gate

    void add (double ms)
    {
        // The tests run in this order so that zero and negative values never reach the logarithm;
        // NaN fails the first comparison and infinity the second.
        if (ms > 0.0 && std::isfinite (ms) && lufsOf (ms) > -70.0)
            blocks.push_back (ms);
    }

    // The gate is relative to the mean power of the stored blocks, not to the mean of their
    // levels. With a negative gate the result cannot be empty, as at least one block is as loud as
    // the mean; integrated() and range() rely on that.
    std::vector<double> gated (double gate) const
    {
        double sum = 0.0;

        for (auto b : blocks)
            sum += b;

        const auto threshold = gate + lufsOf (sum / (double) blocks.size());
        std::vector<double> kept;

        for (auto b : blocks)
            if (lufsOf (b) >= threshold)
                kept.push_back (b);

        return kept;
    }

    double integrated() const
    {
        const auto kept = gated (-10.0);
        double sum = 0.0;

        for (auto b : kept)
            sum += b;

        return lufsOf (sum / (double) kept.size());
    }

    double range() const
    {
        auto kept = gated (-20.0);
        std::vector<double> levels;

        for (auto b : kept)
            levels.push_back (lufsOf (b));

        std::sort (levels.begin(), levels.end());
        const auto r = (double) (levels.size() - 1);
        // Ranks are cut to whole numbers, not interpolated: with 5 levels r is 4, so 0.95 * 4 =
        // 3.8 picks index 3 and 0.10 * 4 = 0.4 picks index 0.
        return levels[(size_t) (0.95 * r)] - levels[(size_t) (0.10 * r)];
    }
};

TEST (GatingHistogram, EmptyReadsMinusInfinityAndZeroRange)
{
    GatingHistogram h;
    EXPECT_EQ (h.count(), 0u);
    EXPECT_EQ (h.integratedLoudness (-10.0), -inf);
    EXPECT_EQ (h.loudnessRange (-20.0, 0.1, 0.95), 0.0);
    EXPECT_EQ (h.relativeThreshold (-10.0), -inf);
}

TEST (GatingHistogram, IgnoresBlocksAtOrBelowTheAbsoluteGateAndInvalidValues)
{
    GatingHistogram h;
    h.add (0.0);
    h.add (-1.0);
    h.add (std::nan (""));
    h.add (inf);
    // The absolute gate is strict, so a block at exactly -70 LUFS is left out.
    h.add (meanSquareOf (-70.0));
    h.add (meanSquareOf (-80.0));
    EXPECT_EQ (h.count(), 0u);
    EXPECT_EQ (h.integratedLoudness (-10.0), -inf);

    h.add (meanSquareOf (-69.99));
    EXPECT_EQ (h.count(), 1u);
    // The tolerance is far finer than a bin because loudness comes from summed powers, not from
    // bin positions.
    EXPECT_NEAR (h.integratedLoudness (-10.0), -69.99, 1e-9);
}

TEST (GatingHistogram, MeanLoudnessOfBlocksAboveTheRelativeGateIsExact)
{
    GatingHistogram h;

    for (int i = 0; i < 100; ++i)
        h.add (meanSquareOf (-23.0));

    for (int i = 0; i < 100; ++i)
        h.add (meanSquareOf (-45.0)); // far below the relative gate: dropped

    // The ungated mean is about -25.98 LUFS, which puts the gate near -35.98: -23 passes and -45
    // does not.
    EXPECT_NEAR (h.integratedLoudness (-10.0), -23.0, 1e-9);
    EXPECT_NEAR (h.relativeThreshold (-10.0), -10.0 + lufsOf ((meanSquareOf (-23.0) + meanSquareOf (-45.0)) / 2.0), 1e-9);
}

TEST (GatingHistogram, GateAtOrAboveZeroCanLeaveNoBlock)
{
    GatingHistogram h;
    h.add (meanSquareOf (-30.0));
    h.add (meanSquareOf (-20.0));
    // The mean is about -22.6 LUFS, so the gate lands at -2.6, above both blocks.
    EXPECT_EQ (h.integratedLoudness (+20.0), -inf);
    EXPECT_EQ (h.loudnessRange (+20.0, 0.1, 0.95), 0.0);
}

TEST (GatingHistogram, SingleBlockHasZeroRange)
{
    GatingHistogram h;
    h.add (meanSquareOf (-18.0));
    EXPECT_EQ (h.loudnessRange (-20.0, 0.1, 0.95), 0.0);
}

// Blocks above +10 LUFS (far over full scale) share the top bin; they are still gated in, and
// the power sums keep their loudness exact.
TEST (GatingHistogram, BlocksAboveTheTopBinStillCount)
{
    GatingHistogram h;

    for (int i = 0; i < 10; ++i)
        h.add (meanSquareOf (+30.0));

    EXPECT_EQ (h.count(), 10u);
    // The gate falls at 30 - 10 = 20 LUFS, beyond the last bin. It must be limited to that bin, or
    // these blocks would be gated out.
    EXPECT_EQ (h.findBin (0), GatingHistogram::numBins - 1);
    EXPECT_NEAR (h.integratedLoudness (-10.0), 30.0, 1e-9);
    EXPECT_EQ (h.loudnessRange (-20.0, 0.1, 0.95), 0.0);
}

TEST (GatingHistogram, PrefixSumsAndRankSearch)
{
    GatingHistogram h;
    const double levels[] = { -60.0, -40.0, -40.0, -20.0, -5.0 };

    for (auto l : levels)
        h.add (meanSquareOf (l));

    // For example, -60 gives 10 / 0.005 = bin 2000 and -40 gives bin 6000. The 1e-9 keeps a
    // quotient just under a whole number from being cut to the bin below.
    const auto binOf = [] (double lufs) { return (int) ((lufs + 70.0) / 0.005 + 1e-9); };

    EXPECT_EQ (h.prefixCount (0), 0u);
    EXPECT_EQ (h.prefixCount (-3), 0u);
    // prefixCount (k) counts the blocks in bins below k, without bin k itself; positions outside
    // the histogram are limited to its ends.
    EXPECT_EQ (h.prefixCount (binOf (-60.0)), 0u);
    EXPECT_EQ (h.prefixCount (binOf (-60.0) + 1), 1u);
    EXPECT_EQ (h.prefixCount (binOf (-40.0) + 1), 3u);
    EXPECT_EQ (h.prefixCount (GatingHistogram::numBins), 5u);
    EXPECT_EQ (h.prefixCount (GatingHistogram::numBins + 100), 5u);
    EXPECT_NEAR (h.prefixPower (binOf (-40.0) + 1), meanSquareOf (-60.0) + 2 * meanSquareOf (-40.0), 1e-18);

    // Ranks start at 0, so ranks 1 and 2 both find the bin that holds the two -40 LUFS blocks.
    EXPECT_EQ (h.findBin (0), binOf (-60.0));
    EXPECT_EQ (h.findBin (1), binOf (-40.0));
    EXPECT_EQ (h.findBin (2), binOf (-40.0));
    EXPECT_EQ (h.findBin (3), binOf (-20.0));
    EXPECT_EQ (h.findBin (4), binOf (-5.0));

    EXPECT_EQ (GatingHistogram::thresholdPosition (-inf), 0);
    EXPECT_EQ (GatingHistogram::thresholdPosition (-100.0), 0);
    EXPECT_EQ (GatingHistogram::thresholdPosition (-70.0), 0);
    EXPECT_EQ (GatingHistogram::thresholdPosition (-70.0 + 0.002), 0); // below the centre of bin 0
    // Bin 0 has its centre at -69.9975. A threshold above that, such as -69.997, leaves the bin
    // out and starts at bin 1.
    EXPECT_EQ (GatingHistogram::thresholdPosition (-70.0 + 0.003), 1);
    // This lies above the last bin's centre of 9.9975 and would give numBins, but the position is
    // limited to the last bin.
    EXPECT_EQ (GatingHistogram::thresholdPosition (+9.999), GatingHistogram::numBins - 1);
    EXPECT_EQ (GatingHistogram::thresholdPosition (500.0), GatingHistogram::numBins - 1);
}

TEST (GatingHistogram, ClearEmptiesEverything)
{
    GatingHistogram h;

    for (int i = 0; i < 50; ++i)
        h.add (meanSquareOf (-30.0 + i * 0.1));

    h.clear();
    EXPECT_EQ (h.count(), 0u);
    // Exactly zero, so the power sums must be set back rather than have the old blocks subtracted,
    // which could leave rounding residue.
    EXPECT_EQ (h.total(), 0.0);
    EXPECT_EQ (h.prefixCount (GatingHistogram::numBins), 0u);
    EXPECT_EQ (h.integratedLoudness (-10.0), -inf);
}

// Random blocks spread over 60 dB: gated loudness and range agree with the plain computation
// to the histogram's resolution.
TEST (GatingHistogram, AgreesWithDirectGatingOnRandomBlocks)
{
    test::NoiseSource noise (3);

    for (int trial = 0; trial < 4; ++trial)
    {
        GatingHistogram h;
        DirectGating direct;

        for (int i = 0; i < 5000; ++i)
        {
            const auto centre = trial * -8.0 - 15.0;
            // Every 97th block is 50 dB lower. Before noise that means -65 LUFS in the first trial
            // and -89 in the last, so outliers meet the relative gates in one and the absolute
            // gate in the other.
            const auto lufs = centre + 18.0 * noise.next() + (i % 97 == 0 ? -50.0 : 0.0);
            h.add (meanSquareOf (lufs));
            direct.add (meanSquareOf (lufs));
        }

        EXPECT_EQ (h.count(), direct.blocks.size());
        EXPECT_NEAR (h.integratedLoudness (-10.0), direct.integrated(), 0.01) << trial;
        // The range is the difference of two binned levels, so the tolerance is a little over two
        // bins of 0.005.
        EXPECT_NEAR (h.loudnessRange (-20.0, 0.10, 0.95), direct.range(), 0.011) << trial;
    }
}

} // namespace
} // namespace zizivedi
