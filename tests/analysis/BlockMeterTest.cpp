/*
 * Feeds known signals to a BlockMeter and compares its dB readings with values worked out by hand.
 * Samples arrive in pieces that need not match the meter's own 10 ms block, so a partly filled
 * block has to carry over from one call to the next. prepare() comes first because it fixes the
 * block length from the sample rate. The tests separate windowed readings, which forget old
 * blocks, from holds, which stay until reset().
 */
#include "analysis/BlockMeter.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zizivedi
{
namespace
{

constexpr float minusInf = -std::numeric_limits<float>::infinity();

std::vector<float> sine (double frequency, double amplitude, double seconds, double rate)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate));

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (double) i / rate));

    return x;
}

// The last piece may be shorter than blockSize. The default of 1000 is a multiple of neither 441
// nor 480, so block ends fall inside a call.
void feed (BlockMeter& meter, const std::vector<float>& x, int blockSize = 1000)
{
    for (int i = 0; i < (int) x.size(); i += blockSize)
        meter.process (x.data() + i, std::min (blockSize, (int) x.size() - i));
}

TEST (BlockMeter, ReadsMinusInfinityAfterPrepare)
{
    BlockMeter meter;
    meter.prepare (44100.0);
    EXPECT_EQ (meter.getBlockSize(), 441);
    EXPECT_EQ (meter.getRingIndex(), 1);

    const auto& r = meter.readings;

    for (auto v : { r.peak, r.peakRecent, r.peakHold, r.rms, r.rmsRecentMax, r.rmsHold })
        EXPECT_EQ (v, minusInf);

    // Subtracting one -inf level from another would give NaN, so crest needs a defined value
    // before there is signal.
    EXPECT_EQ (r.crest, 0.0f);
}

// A full-scale sine: peak 0 dB, plain RMS -3.01 dB, crest 3.01 dB once the 3 s ring is full.
class BlockMeterSine : public ::testing::TestWithParam<double>
{
};

TEST_P (BlockMeterSine, ReadsPeakRmsAndCrest)
{
    const auto rate = GetParam();
    BlockMeter meter;
    meter.prepare (rate);

    feed (meter, sine (997.0, 1.0, 1.0, rate));
    // One second of sine in a three second ring cuts the mean square to a third: -3.01 - 4.77 =
    // -7.78 dB, so crest is about 7.78.
    EXPECT_GT (meter.readings.crest, 7.0f); // the ring still averages in two seconds of silence

    // The first sine ended after 997 whole cycles, so this one joins on without a jump.
    feed (meter, sine (997.0, 1.0, 3.05, rate));
    const auto& r = meter.readings;
    EXPECT_NEAR (r.peak, 0.0f, 0.01f);
    EXPECT_NEAR (r.peakRecent, 0.0f, 0.01f);
    EXPECT_NEAR (r.peakHold, 0.0f, 0.01f);
    EXPECT_NEAR (r.rms, -3.0103f, 0.01f);
    EXPECT_NEAR (r.rmsRecentMax, -3.0103f, 0.01f);
    EXPECT_NEAR (r.rmsHold, -3.0103f, 0.01f);
    EXPECT_NEAR (r.crest, 3.0103f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Rates, BlockMeterSine, ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0));

TEST (BlockMeter, WindowsOfFiftyMillisecondsAndTwoSeconds)
{
    BlockMeter meter;
    meter.prepare (48000.0);

    std::vector<float> quiet (4800, 0.01f); // 100 ms of -40 dBFS DC
    std::vector<float> spike (480, 0.0f);
    spike[100] = 0.5f;

    feed (meter, quiet);
    feed (meter, spike);
    EXPECT_NEAR (meter.readings.peak, -6.02f, 0.01f);

    feed (meter, std::vector<float> (5 * 480, 0.01f)); // 50 ms later the spike leaves the peak window
    EXPECT_NEAR (meter.readings.peak, -40.0f, 0.01f);
    EXPECT_NEAR (meter.readings.peakRecent, -6.02f, 0.01f);

    // 5 + 194 = 199 blocks after the spike it is still inside the 200-block window; the single
    // block fed next pushes it out.
    feed (meter, std::vector<float> (194 * 480, 0.01f)); // 1.99 s after the spike's block
    EXPECT_NEAR (meter.readings.peakRecent, -6.02f, 0.01f);
    feed (meter, std::vector<float> (480, 0.01f));
    EXPECT_NEAR (meter.readings.peakRecent, -40.0f, 0.01f);
    EXPECT_NEAR (meter.readings.peakHold, -6.02f, 0.01f);
}

TEST (BlockMeter, HoldsFollowRunningAndReset)
{
    BlockMeter meter;
    meter.prepare (48000.0);
    feed (meter, std::vector<float> (48000, 0.1f));
    EXPECT_NEAR (meter.readings.peakHold, -20.0f, 0.01f);
    EXPECT_NEAR (meter.readings.rmsHold, -20.0f, 0.01f);

    // Clearing running freezes the holds while the windowed readings go on following the input.
    meter.running = false;
    feed (meter, std::vector<float> (48000, 0.5f));
    EXPECT_NEAR (meter.readings.peak, -6.02f, 0.01f);
    EXPECT_NEAR (meter.readings.peakHold, -20.0f, 0.01f);
    EXPECT_NEAR (meter.readings.rmsHold, -20.0f, 0.01f);

    meter.reset();
    EXPECT_EQ (meter.readings.peakHold, minusInf);
    EXPECT_EQ (meter.readings.rmsHold, minusInf);
    EXPECT_NEAR (meter.readings.rms, -6.02f, 0.01f); // the rings stay

    meter.running = true;
    // Blocks of 0.5 are still inside the 50 ms peak window here, yet the hold must read 20 log10
    // (0.25) = -12.04 dB. It therefore follows the new block's own peak, not the windowed one.
    feed (meter, std::vector<float> (480, 0.25f));
    EXPECT_NEAR (meter.readings.peakHold, -12.04f, 0.01f);
}

TEST (BlockMeter, CallSizeDoesNotChangeTheReadings)
{
    const auto signal = test::makeMusicLike (4.0, 44100.0, 3);
    BlockMeter a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    // 4099 is 9 * 441 + 130, so calls end in the middle of a block. Equality is exact because both
    // meters must sum the same samples in the same order.
    feed (a, signal.left, 1);
    feed (b, signal.left, 4099);

    EXPECT_EQ (a.readings.peak, b.readings.peak);
    EXPECT_EQ (a.readings.rms, b.readings.rms);
    EXPECT_EQ (a.readings.crest, b.readings.crest);
    EXPECT_EQ (a.readings.rmsHold, b.readings.rmsHold);
}

} // namespace
} // namespace zizivedi
