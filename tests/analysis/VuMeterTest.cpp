/*
 * Feeds the meter constant levels, sines and silence and compares its readings, in decibels, with
 * values worked out by hand. prepare() comes first; each process() call then carries on from the
 * state the last one left, so block sizes and order matter to the timing checks. The hold readings
 * keep the highest value while running is true, and reset() clears them without touching the
 * needle. The last test requires the two-channel path to match separate meters bit for bit.
 */
#include "analysis/VuMeter.h"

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

constexpr float minusInf = -std::numeric_limits<float>::infinity();

TEST (VuMeter, ReadsMinusInfinityAfterPrepare)
{
    VuMeter meter;
    meter.prepare (48000.0);
    const auto& r = meter.readings;

    for (auto v : { r.vu, r.vuLongTerm, r.vuHold, r.ppm, r.ppmHold })
        EXPECT_EQ (v, minusInf);

    EXPECT_NEAR (meter.getNaturalFrequency(), 13.1255, 0.0001);
}

// A DC step through the needle: 99 % of the final value 300 ms after the step and 1.5 %
// overshoot, the analytic response of the damped system.
class VuMeterStep : public ::testing::TestWithParam<double>
{
};

TEST_P (VuMeterStep, RisesInThreeHundredMillisecondsWithOnePointFivePercentOvershoot)
{
    const auto rate = GetParam();
    VuMeter meter;
    meter.prepare (rate);

    constexpr float level = 0.5f;
    // The factor is pi / (2 sqrt 2), which turns the mean of a rectified sine into its RMS: 0.6366
    // becomes 0.7071. A constant 0.5 therefore settles at 0.5554, about -5.11 dB.
    const auto finalDb = 20.0 * std::log10 (1.1107207345395915 * level);
    const int block = (int) std::lround (rate / 100.0);
    const std::vector<float> dc ((size_t) block, level);

    double highest = -1000.0;

    for (int b = 1; b <= 150; ++b) // 1.5 s in 10 ms blocks
    {
        meter.process (dc.data(), block);

        // Thirty blocks of 10 ms end exactly 300 ms after the step.
        if (b == 30)
        {
            EXPECT_NEAR (std::pow (10.0, (meter.readings.vu - finalDb) / 20.0), 0.99, 0.002) << rate;
        }

        // The crest comes near 400 ms, at the end of block 40, where the curve is flat, so looking
        // only at block ends misses almost nothing.
        highest = std::max (highest, (double) meter.readings.vu);
    }

    EXPECT_NEAR (std::pow (10.0, (highest - finalDb) / 20.0), 1.015, 0.001) << rate;
    EXPECT_NEAR (meter.readings.vu, finalDb, 0.01) << rate;
    EXPECT_NEAR (meter.readings.vuHold, highest, 1e-4) << rate;
}

INSTANTIATE_TEST_SUITE_P (Rates, VuMeterStep, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST (VuMeter, SineReadsItsRmsAndQuasiPeakNearFullScale)
{
    constexpr double rate = 48000.0;
    VuMeter meter;
    meter.prepare (rate);
    std::vector<float> x ((size_t) (3.5 * rate));

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / rate);

    // The 3.5 s hold 3500 whole cycles, so feeding the same buffer again continues the sine
    // without a jump.
    meter.process (x.data(), (int) x.size());
    EXPECT_NEAR (meter.readings.vu, -3.01f, 0.05f);
    EXPECT_NEAR (meter.readings.ppm, 0.0f, 0.1f);
    EXPECT_NEAR (meter.readings.ppmHold, 0.0f, 0.1f);

    meter.process (x.data(), (int) x.size()); // three more seconds: the long-term mean settles
    EXPECT_NEAR (meter.readings.vuLongTerm, -3.01f, 0.05f);
}

TEST (VuMeter, QuasiPeakFallsTwentyDecibelsInOnePointSevenSeconds)
{
    constexpr double rate = 48000.0;
    VuMeter meter;
    meter.prepare (rate);
    const std::vector<float> loud (4800, 1.0f);
    const std::vector<float> silence ((size_t) (1.7 * rate), 0.0f);
    meter.process (loud.data(), (int) loud.size());
    EXPECT_NEAR (meter.readings.ppm, 0.0f, 0.01f);

    meter.process (silence.data(), (int) silence.size());
    EXPECT_NEAR (meter.readings.ppm, -20.0f, 0.05f);
    EXPECT_NEAR (meter.readings.ppmHold, 0.0f, 0.01f);
}

TEST (VuMeter, HoldsFollowRunningAndReset)
{
    VuMeter meter;
    meter.prepare (48000.0);
    const std::vector<float> quiet (48000, 0.1f), loud (48000, 0.5f);
    meter.process (quiet.data(), (int) quiet.size());
    const auto hold = meter.readings.vuHold;

    meter.running = false;
    meter.process (loud.data(), (int) loud.size());
    EXPECT_EQ (meter.readings.vuHold, hold);
    // From 0.1 to 0.5 is 14 dB, so the needle clears the old hold by more than 10 dB although the
    // hold itself stays put.
    EXPECT_GT (meter.readings.vu, hold + 10.0f);

    meter.reset();
    EXPECT_EQ (meter.readings.vuHold, minusInf);
    EXPECT_EQ (meter.readings.ppmHold, minusInf);
    EXPECT_GT (meter.readings.vu, hold + 10.0f);
}

TEST (VuMeter, ComesToRestInSilence)
{
    VuMeter meter;
    meter.prepare (44100.0);
    const std::vector<float> loud (4410, 0.8f), silence (441 * 2000, 0.0f);
    meter.process (loud.data(), (int) loud.size());
    meter.process (silence.data(), (int) silence.size());

    // At 20 dB per 1.7 s the quasi-peak would be only some 235 dB down after these 20 s, still a
    // finite number. Exact minus infinity needs the decay to end in a true zero.
    EXPECT_EQ (meter.readings.vu, minusInf);
    EXPECT_EQ (meter.readings.ppm, minusInf);
}

TEST (VuMeter, PairedProcessingEqualsOneChannelAfterTheOther)
{
    std::vector<float> x (30000), y (30000);

    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = (float) (0.7 * std::sin (0.031 * (double) i) * std::sin (0.0007 * (double) i));
        y[i] = (float) (0.4 * std::sin (0.17 * (double) i));
    }

    VuMeter a, b, pairA, pairB;

    for (auto* m : { &a, &b, &pairA, &pairB })
        m->prepare (44100.0);

    for (int i = 0, size = 1; i < (int) x.size(); i += size, size = size * 5 % 1013 + 1)
    {
        const auto n = std::min (size, (int) x.size() - i);
        a.process (x.data() + i, n);
        b.process (y.data() + i, n);
        VuMeter::processPair (pairA, x.data() + i, pairB, y.data() + i, n);

        // Comparing bytes after every block catches a difference in the last bit, and shows at
        // which sample the two paths part.
        ASSERT_EQ (std::memcmp (&a.readings, &pairA.readings, sizeof (a.readings)), 0) << i;
        ASSERT_EQ (std::memcmp (&b.readings, &pairB.readings, sizeof (b.readings)), 0) << i;
    }
}

} // namespace
} // namespace zizivedi
