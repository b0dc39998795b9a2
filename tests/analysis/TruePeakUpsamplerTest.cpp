/*
 * Checks the upsampler from two sides: the weights that design() computes, read tap by tap through
 * getTap, and the peaks that push and pushBlock return for known signals. Each test calls design()
 * before it reads a weight or pushes a sample. The pushed samples stay in a history of 16, so a
 * result depends on the samples before it, and a non-finite one marks the outputs until it leaves
 * that window or clear() empties it.
 */
#include "analysis/TruePeakUpsampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zizivedi
{
namespace
{

TEST (TruePeakUpsampler, PhasesHaveUnitDcGainPhaseZeroIsADelayAndPhaseEightIsSymmetric)
{
    TruePeakUpsampler u;
    u.design();

    for (int p = 0; p < TruePeakUpsampler::numPhases; ++p)
    {
        double sum = 0.0;

        for (int j = 0; j < TruePeakUpsampler::numTaps; ++j)
            sum += u.getTap (j, p);

        EXPECT_NEAR (sum, 1.0, 1e-6) << "phase " << p;
    }

    // Phase 0 falls on a sample, so the comparison is exact: row 8 carries the whole weight and
    // passes its sample unchanged.
    for (int j = 0; j < TruePeakUpsampler::numTaps; ++j)
        EXPECT_EQ (u.getTap (j, 0), j == 8 ? 1.0f : 0.0f) << "row " << j;

    // Halfway between rows 7 and 8: the weights mirror around that point.
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (u.getTap (j, 8), u.getTap (15 - j, 8), 1e-7f) << j;
}

// The Kaiser window of the design, checked against an independent Bessel sum: the phase-4 weight
// of row 8 (x = +4, a quarter sample after the centre) before normalisation.
TEST (TruePeakUpsampler, WeightsFollowTheWindowedSinc)
{
    TruePeakUpsampler u;
    u.design();

    const auto i0 = [] (double x)
    {
        double sum = 0.0, term = 1.0;

        // Each term is the one before times (x/2)^2 / (k+1)^2. For x = 6 the sum starts 1 + 9 +
        // 20.25, and 60 terms are far more than it needs.
        for (int k = 0; k < 60; ++k)
        {
            sum += term;
            term *= (x / 2.0) * (x / 2.0) / ((k + 1.0) * (k + 1.0));
        }

        return sum;
    };

    EXPECT_NEAR (i0 (6.0), 67.23440697647796, 1e-10);

    double sum = 0.0, raw8 = 0.0;

    for (int j = 0; j < 16; ++j)
    {
        // Positions count sixteenths of a sample, from -124 to 116. Row 8 gives x = 4 and u4 =
        // 0.25; x is never 0, so the sinc needs no special case for its centre.
        const double x = -128 + 4 + 16 * j;
        const double u4 = x / 16.0;
        const double r = x / 128.0;
        const double w = std::sin (M_PI * u4) / (M_PI * u4) * i0 (6.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (6.0);
        sum += w;

        if (j == 8)
            raw8 = w;
    }

    EXPECT_NEAR (u.getTap (8, 4), raw8 / sum, 1e-6);
}

TEST (TruePeakUpsampler, FullScaleQuarterRateSineAt45DegreesPeaksAtFullScale)
{
    TruePeakUpsampler u;
    u.design();
    float peak = 0.0f;

    for (int i = 0; i < 200; ++i)
    {
        const auto x = (float) std::sin (M_PI / 2.0 * i + M_PI / 4.0);
        const auto y = u.push (x);

        // The first 16 outputs still see the zeros before the onset, a step that could overshoot.
        if (i >= 16)
            peak = std::max (peak, y);
    }

    EXPECT_NEAR (peak, 1.00035f, 0.0002f);
}

TEST (TruePeakUpsampler, NonFiniteSampleReadsInfinityAndClearForgetsIt)
{
    TruePeakUpsampler u;
    u.design();
    u.push (0.5f);
    EXPECT_EQ (u.push (std::nanf ("")), std::numeric_limits<float>::infinity());
    EXPECT_EQ (u.push (-std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());

    u.clear();
    EXPECT_EQ (u.push (0.0f), 0.0f);
    float y = 0.0f;

    for (int i = 0; i < 16; ++i)
        y = u.push (0.25f);

    EXPECT_NEAR (y, 0.25f, 1e-6f); // DC once the history is full of it
}

TEST (TruePeakUpsampler, BlocksGiveTheSamePeaksAsSingleSamples)
{
    std::vector<float> x (1500);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.8 * std::sin (0.9 * (double) i) * std::cos (0.013 * (double) i));

    x[300] = std::nanf ("");
    x[700] = std::numeric_limits<float>::infinity();

    TruePeakUpsampler single, blocks;
    single.design();
    blocks.design();
    std::vector<float> expected (x.size()), actual (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        expected[i] = single.push (x[i]);

    // Sizes run 1, 4, 13, 40, 121, 364, 492 and on, so both bad samples fall inside a block and
    // their effect must outlast the calls.
    for (int i = 0, size = 1; i < (int) x.size(); i += size, size = size * 3 % 601 + 1)
        blocks.pushBlock (x.data() + i, actual.data() + i, std::min (size, (int) x.size() - i));

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (std::memcmp (&expected[i], &actual[i], sizeof (float)), 0) << i << ": " << expected[i] << " vs " << actual[i];

    EXPECT_EQ (expected[300], std::numeric_limits<float>::infinity());
    EXPECT_EQ (expected[705], std::numeric_limits<float>::infinity()); // the infinite sample is still in the window
    EXPECT_TRUE (std::isfinite (expected[720]));
}

} // namespace
} // namespace zizivedi
