/*
 * Checks a CorrelationMeter's correlation, width and balance against values that follow from the
 * input by arithmetic. The meter keeps running means of the channel products that start at zero
 * after prepare() and decay with a 0.3 s time constant; process() updates them and readout() turns
 * them into ratios. Tones with fixed gains give exact targets, noise a statistical one, and a
 * switch from left to right tests the time constant itself.
 */
#include "analysis/CorrelationMeter.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zizivedi
{
namespace
{

// Width is side over mid amplitude, and balance is (R - L) / (R + L) in energy, from -1 at left to
// +1 at right. An inverted pair has no mid, so its width stops at the cap of 100 instead of
// dividing by zero.
struct StereoCase
{
    const char* name;
    double leftGain, rightGain; // of one 440 Hz sine
    float correlation, width, balance;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StereoCase; without it a failing case prints as raw bytes.
void PrintTo (const StereoCase& c, std::ostream* os)
{
    *os << c.name;
}

const StereoCase stereoCases[] = {
    { "Identical", 0.5, 0.5, 1.0f, 0.0f, 0.0f },
    { "Inverted", 0.5, -0.5, -1.0f, 100.0f, 0.0f },
    { "OnlyLeft", 0.5, 0.0, 0.0f, 1.0f, -1.0f },
    { "OnlyRight", 0.0, 0.5, 0.0f, 1.0f, 1.0f },
    { "Silence", 0.0, 0.0, 0.0f, 0.0f, 0.0f },
    { "RightHalfAsLoud", 0.5, 0.25, 1.0f, 1.0f / 3.0f, -0.6f }, // side/mid = 0.25/0.75, energy 1 : 4
};

class CorrelationOfTones : public ::testing::TestWithParam<StereoCase>
{
};

TEST_P (CorrelationOfTones, ReadsTheAnalyticValues)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    std::vector<float> left ((size_t) (2.0 * rate)), right (left.size());

    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto s = std::sin (2.0 * M_PI * 440.0 * (double) i / rate);
        left[i] = (float) (c.leftGain * s);
        right[i] = (float) (c.rightGain * s);
    }

    // Both channels are multiples of the same sine, so the products share one envelope and the
    // smoothing cancels out of the ratios.
    CorrelationMeter meter;
    meter.prepare (rate);
    meter.process (left.data(), right.data(), (int) left.size());
    const auto r = meter.readout();

    EXPECT_NEAR (r.correlation, c.correlation, 1e-4f);
    EXPECT_NEAR (r.width, c.width, 1e-4f);
    EXPECT_NEAR (r.balance, c.balance, 1e-3f);
}

// GoogleTest accepts only unique names of letters, digits and underscores here, which limits what
// the name column may contain.
INSTANTIATE_TEST_SUITE_P (Tones, CorrelationOfTones, ::testing::ValuesIn (stereoCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (CorrelationMeter, IndependentNoiseIsUncorrelated)
{
    test::NoiseSource a (1), b (2);
    std::vector<float> left (96000), right (96000);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) (0.3 * a.next());
        right[i] = (float) (0.3 * b.next());
    }

    CorrelationMeter meter;
    meter.prepare (48000.0);
    meter.process (left.data(), right.data(), (int) left.size());
    const auto r = meter.readout();

    // Unrelated channels of equal level share their energy evenly between mid and side, hence
    // width 1. The average weighs about 2 * 14400 = 28800 samples, so chance correlation is near 1
    // / sqrt (28800) = 0.006, well inside the tolerance.
    EXPECT_NEAR (r.correlation, 0.0f, 0.05f);
    EXPECT_NEAR (r.width, 1.0f, 0.1f);
    EXPECT_NEAR (r.balance, 0.0f, 0.05f);
}

TEST (CorrelationMeter, AveragesOverThreeHundredMilliseconds)
{
    constexpr double rate = 48000.0;
    std::vector<float> ones ((size_t) (0.3 * rate), 0.5f), zeros (ones.size(), 0.0f);
    CorrelationMeter meter;
    meter.prepare (rate);
    meter.process (ones.data(), zeros.data(), (int) ones.size()); // left only for one time constant
    meter.process (zeros.data(), ones.data(), (int) ones.size()); // then right only for another

    // meanLL has decayed by e^-1 from 0.25 (1 - e^-1), meanRR has risen to 0.25 (1 - e^-1).
    const auto ll = 0.25 * (1.0 - std::exp (-1.0)) * std::exp (-1.0);
    const auto rr = 0.25 * (1.0 - std::exp (-1.0));
    // The common factors cancel, leaving (1 - e^-1) / (1 + e^-1) = 0.462.
    EXPECT_NEAR (meter.readout().balance, (rr - ll) / (rr + ll), 1e-4);
}

TEST (CorrelationMeter, ClearsItselfAfterNonFiniteInput)
{
    const float bad[] = { std::numeric_limits<float>::infinity(), 0.0f };
    const float fine[] = { 0.5f, 0.5f };
    CorrelationMeter meter;
    meter.prepare (48000.0);
    // An infinity taken into a recursive mean never decays away. Skipping just the bad sample
    // would still leave energy from the right channel and a balance of 1, so a zero balance means
    // the whole state was dropped.
    meter.process (bad, fine, 2);
    const auto r = meter.readout();
    EXPECT_EQ (r.correlation, 0.0f);
    EXPECT_EQ (r.width, 0.0f);
    EXPECT_EQ (r.balance, 0.0f);

    meter.process (fine, fine, 2);
    EXPECT_NEAR (meter.readout().correlation, 1.0f, 1e-6f);
}

} // namespace
} // namespace zizivedi
