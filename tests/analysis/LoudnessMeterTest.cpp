/*
 * Drives LoudnessMeter with generated stereo signals and checks the readings it leaves in its
 * public fields. The tests share one path: prepare for a sample rate, process audio directly or
 * through feed, then read the fields. A table of tone sequences covers windows, gates and range at
 * three rates, and single tests pin down sub-block counting, reset, holding and independence from
 * block size. The last part gives the same samples to libebur128 and compares the results.
 */
#include "analysis/LoudnessMeter.h"

#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zizivedi
{
namespace
{

using test::makeToneSequence;
using test::silenceDbfs;
using test::StereoSignal;
using test::ToneSegment;

constexpr double inf = std::numeric_limits<double>::infinity();

// Feeds a signal in blocks of an awkward size, so that sub-block boundaries fall inside blocks.
void feed (LoudnessMeter& meter, const StereoSignal& s, int blockSize = 733)
{
    // At 48 kHz a sub-block is 480 samples, so the first 733 samples end 253 into the second one.
    // The last block is cut to what is left.
    for (int i = 0; i < s.size(); i += blockSize)
        meter.process (s.left.data() + i, s.right.data() + i, std::min (blockSize, s.size() - i));
}

//==================================================================================================
// Loudness test tables: 1 kHz stereo sines, levels in dBFS of the sine peak.

enum class Quantity
{
    // A failed table check prints the quantity as a number, counted from here: 0 for momentary up
    // to 5 for range.
    momentary,
    shortTerm,
    integrated,
    maxMomentary,
    maxShortTerm,
    range
};

struct Expectation
{
    Quantity quantity;
    double value;
    double tolerance;
};

struct ConformanceCase
{
    std::string name;
    std::vector<ToneSegment> segments;
    std::vector<Expectation> expected;
};

void PrintTo (const ConformanceCase& c, std::ostream* os)
{
    *os << c.name;
}

double read (const LoudnessMeter& m, Quantity q)
{
    switch (q)
    {
        case Quantity::momentary:
            return m.momentary;
        case Quantity::shortTerm:
            return m.shortTerm;
        case Quantity::integrated:
            return m.integrated;
        case Quantity::maxMomentary:
            return m.maxMomentary;
        case Quantity::maxShortTerm:
            return m.maxShortTerm;
        case Quantity::range:
            return m.loudnessRange;
    }

    // Reached only with a value outside the enumeration. NaN fails EXPECT_NEAR whatever is
    // expected, so such a case cannot pass unnoticed.
    return std::nan ("");
}

// Bursts of one window length at -23 dBFS between stretches of silence. Each starts 39 to 62 ms
// past a multiple of 100 ms and off the 10 ms grid, so only a meter that follows its window every
// 10 ms finds a full burst (updates every 100 ms would miss at least 39 ms of it).
std::vector<ToneSegment> burstsAt (double burstSeconds, std::vector<double> starts, double tail)
{
    std::vector<ToneSegment> segments;
    double time = 0.0;

    // Starts are absolute times but segments hold lengths, so the silence runs from the end of the
    // previous burst. With 3 s bursts at 0.5453 and 4.6537 the second gap is 4.6537 - 3.5453 =
    // 1.1084 s. Starts must ascend and lie at least one burst apart, or a length turns negative.
    for (auto start : starts)
    {
        segments.push_back ({ silenceDbfs, start - time });
        segments.push_back ({ -23.0, burstSeconds });
        time = start + burstSeconds;
    }

    segments.push_back ({ silenceDbfs, tail });
    return segments;
}

// In GateMinus36Minus23Minus36 the ungated mean is about -24.2, so the relative gate 10 below it
// drops the -36 parts; keeping them would miss the tolerance. At -26, -20, -26 nothing is gated
// and the energies average to -23. The alternating tone repeats every 1.34 + 1.66 = 3 s, so a full
// short-term window averages to -23 wherever it ends. In RangeFiveSteps the -50 parts fall under
// the range gate, leaving -35 to -20, which is 15.
const ConformanceCase conformanceCases[] = {
    { "SteadyMinus23",
      { { -23.0, 20.0 } },
      { { Quantity::momentary, -23.0, 0.1 }, { Quantity::shortTerm, -23.0, 0.1 }, { Quantity::integrated, -23.0, 0.1 } } },
    { "SteadyMinus33",
      { { -33.0, 20.0 } },
      { { Quantity::momentary, -33.0, 0.1 }, { Quantity::shortTerm, -33.0, 0.1 }, { Quantity::integrated, -33.0, 0.1 } } },
    { "GateMinus36Minus23Minus36", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, { { Quantity::integrated, -23.0, 0.1 } } },
    { "GateMinus72ToMinus23",
      { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } },
      { { Quantity::integrated, -23.0, 0.1 } } },
    { "GateMinus26Minus20Minus26", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, { { Quantity::integrated, -23.0, 0.1 } } },
    { "ShortTermOfAlternatingTone",
      { { -20.0, 1.34 },
        { -30.0, 1.66 },
        { -20.0, 1.34 },
        { -30.0, 1.66 },
        { -20.0, 1.34 },
        { -30.0, 1.66 },
        { -20.0, 1.34 },
        { -30.0, 1.66 },
        { -20.0, 1.34 },
        { -30.0, 1.66 } },
      { { Quantity::shortTerm, -23.0, 0.1 } } },
    { "ThreeSecondBursts", burstsAt (3.0, { 0.5453, 4.6537, 8.9611, 12.5389, 16.7495 }, 0.5), { { Quantity::maxShortTerm, -23.0, 0.1 } } },
    { "FourHundredMillisecondBursts",
      burstsAt (0.4, { 0.5453, 1.6537, 2.9611, 4.0389, 5.2495, 6.8462 }, 1.0),
      { { Quantity::maxMomentary, -23.0, 0.1 } } },
    { "RangeMinus20Minus30", { { -20.0, 20.0 }, { -30.0, 20.0 } }, { { Quantity::range, 10.0, 1.0 } } },
    { "RangeMinus20Minus15", { { -20.0, 20.0 }, { -15.0, 20.0 } }, { { Quantity::range, 5.0, 1.0 } } },
    { "RangeMinus40Minus20", { { -40.0, 20.0 }, { -20.0, 20.0 } }, { { Quantity::range, 20.0, 1.0 } } },
    { "RangeFiveSteps",
      { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } },
      { { Quantity::range, 15.0, 1.0 } } },
};

class LoudnessConformance : public ::testing::TestWithParam<std::tuple<ConformanceCase, double>>
{
};

TEST_P (LoudnessConformance, ReadsTheExpectedLoudness)
{
    const auto& [testCase, rate] = GetParam();
    const auto signal = makeToneSequence (testCase.segments, rate);

    LoudnessMeter meter;
    meter.prepare (rate);
    feed (meter, signal);

    for (const auto& e : testCase.expected)
        EXPECT_NEAR (read (meter, e.quantity), e.value, e.tolerance) << "quantity " << (int) e.quantity;
}

// Twelve cases at three rates give 36 tests, named like SteadyMinus23_48000. The rate becomes an
// integer because a test name cannot hold a decimal point.
INSTANTIATE_TEST_SUITE_P (Tables, LoudnessConformance,
                          ::testing::Combine (::testing::ValuesIn (conformanceCases), ::testing::Values (48000.0, 44100.0, 96000.0)),
                          [] (const auto& testInfo)
                          { return std::get<0> (testInfo.param).name + "_" + std::to_string ((int) std::get<1> (testInfo.param)); });

//==================================================================================================

TEST (LoudnessMeter, FullScaleSineReadsZeroAndMinusThreeWithOneChannel)
{
    for (const auto rightGain : { 1.0, 0.0 })
    {
        // Channel energies are added, so with the right channel silent half the energy is left: 10
        // log10 (1/2) = -3.01.
        const auto expected = rightGain > 0.0 ? 0.0 : -3.01;
        const auto signal = makeToneSequence ({ { 0.0, 1.5 } }, 48000.0, 1000.0, rightGain);

        LoudnessMeter meter;
        meter.prepare (48000.0);
        feed (meter, signal);

        EXPECT_NEAR (meter.momentary, expected, 0.01);
        EXPECT_NEAR (meter.integrated, expected, 0.01);
        EXPECT_NEAR (meter.maxMomentary, expected, 0.01);
    }
}

TEST (LoudnessMeter, SubBlockSizeFollowsTheSampleRate)
{
    // The size is a hundredth of the rate, rounded to the nearest sample: 22050 gives 220.5 and so
    // 221, while 149 gives 1.49 and so 1.
    const std::pair<double, int> cases[] = { { 48000.0, 480 },   { 44100.0, 441 }, { 22050.0, 221 },
                                             { 192000.0, 1920 }, { 149.0, 1 },     { 100.0, 1 } };

    for (const auto& [rate, size] : cases)
    {
        LoudnessMeter meter;
        meter.prepare (rate);
        EXPECT_EQ (meter.getSubBlockSize(), size) << rate;
    }
}

TEST (LoudnessMeter, GatingOpensAtTheFortiethSubBlock)
{
    const auto signal = makeToneSequence ({ { -20.0, 1.0 } }, 48000.0);
    LoudnessMeter meter;
    meter.prepare (48000.0);

    EXPECT_EQ (meter.momentary, -inf);
    EXPECT_EQ (meter.integrated, -inf);
    EXPECT_EQ (meter.loudnessRange, 0.0);

    const auto size = meter.getSubBlockSize();
    // 39 sub-blocks of 480 samples are 390 ms, one sub-block short of the 400 ms window that
    // gating works on.
    meter.process (signal.left.data(), signal.right.data(), 39 * size);
    EXPECT_EQ (meter.getSubBlockCount(), 39);
    EXPECT_TRUE (std::isfinite (meter.momentary)); // averaged with zeros for the first 400 ms
    EXPECT_EQ (meter.integrated, -inf);
    EXPECT_EQ (meter.maxMomentary, -inf);

    // The fortieth sub-block completes the first gated window. It is the sole one so far, so the
    // maximum must equal the live momentary value exactly.
    meter.process (signal.left.data() + 39 * size, signal.right.data() + 39 * size, size);
    EXPECT_NEAR (meter.integrated, -20.0, 0.05);
    EXPECT_EQ (meter.maxMomentary, meter.momentary);
    EXPECT_EQ (meter.maxShortTerm, -inf); // needs 300 sub-blocks
    EXPECT_EQ (meter.loudnessRange, 0.0);
}

TEST (LoudnessMeter, SilenceNeverEntersTheHistograms)
{
    // Five seconds are 500 sub-blocks, more than the 300 a short-term maximum needs, so minus
    // infinity comes from the silence and not from a lack of audio.
    const std::vector<float> silence (48000 * 5, 0.0f);
    LoudnessMeter meter;
    meter.prepare (48000.0);
    meter.process (silence.data(), silence.data(), (int) silence.size());

    EXPECT_EQ (meter.momentary, -inf);
    EXPECT_EQ (meter.shortTerm, -inf);
    EXPECT_EQ (meter.integrated, -inf);
    EXPECT_EQ (meter.maxShortTerm, -inf);
    EXPECT_EQ (meter.loudnessRange, 0.0);
}

TEST (LoudnessMeter, ResetInsideASubBlockDoesNotCountThatSubBlock)
{
    const auto signal = makeToneSequence ({ { -20.0, 6.0 } }, 48000.0);
    LoudnessMeter meter;
    meter.prepare (48000.0);
    const auto size = meter.getSubBlockSize();

    // Ten whole sub-blocks and 100 of the 480 samples of the eleventh. A reset there sets the
    // count to -1, and the 380 samples that finish the mixed sub-block bring it to 0 without
    // counting audio from before the reset.
    meter.process (signal.left.data(), signal.right.data(), 10 * size + 100);
    meter.reset();
    EXPECT_EQ (meter.getSubBlockCount(), -1);
    EXPECT_NE (meter.momentary, -inf); // the sliding windows go on
    EXPECT_EQ (meter.integrated, -inf);

    meter.process (signal.left.data() + 10 * size + 100, signal.right.data() + 10 * size + 100, size - 100);
    EXPECT_EQ (meter.getSubBlockCount(), 0);

    // On a boundary there is no partial sub-block to leave out, so the count starts at 0 directly.
    meter.reset();
    EXPECT_EQ (meter.getSubBlockCount(), 0);
}

TEST (LoudnessMeter, ResetStartsANewMeasurementOverTheSameWindows)
{
    const auto loud = makeToneSequence ({ { -10.0, 5.0 } }, 48000.0);
    const auto quiet = makeToneSequence ({ { -30.0, 5.0 } }, 48000.0);
    LoudnessMeter meter;
    meter.prepare (48000.0);
    // 5 s at 48 kHz are exactly 500 sub-blocks, so the reset below falls on a boundary. Loud audio
    // left in the measurement would stand 20 dB above the quiet tone.
    feed (meter, loud);
    const auto shortTermBefore = meter.shortTerm;

    meter.reset();
    EXPECT_EQ (meter.integrated, -inf);
    EXPECT_EQ (meter.maxMomentary, -inf);
    EXPECT_EQ (meter.maxShortTerm, -inf);
    EXPECT_EQ (meter.loudnessRange, 0.0);
    EXPECT_EQ (meter.shortTerm, shortTermBefore);

    feed (meter, quiet);
    EXPECT_NEAR (meter.integrated, -30.0, 0.1);   // the loud part before the reset is not gated in
    EXPECT_NEAR (meter.maxMomentary, -30.0, 0.1); // the first gated window holds only audio after the reset
}

TEST (LoudnessMeter, HoldingFreezesTheMeasurementButNotTheWindows)
{
    const auto first = makeToneSequence ({ { -20.0, 4.0 } }, 48000.0);
    const auto second = makeToneSequence ({ { -10.0, 4.0 } }, 48000.0);
    LoudnessMeter meter;
    meter.prepare (48000.0);
    feed (meter, first);

    const auto integrated = meter.integrated;
    const auto range = meter.loudnessRange;
    const auto maxMomentary = meter.maxMomentary;
    // Stops the measurement but not the metering. The second tone is 10 dB louder, so a leak would
    // raise the held values, and its 4 s outlast the 3 s window, so the short-term value shows
    // that tone alone.
    meter.running = false;
    feed (meter, second);

    EXPECT_EQ (meter.integrated, integrated);
    EXPECT_EQ (meter.loudnessRange, range);
    EXPECT_EQ (meter.maxMomentary, maxMomentary);
    EXPECT_NEAR (meter.momentary, -10.0, 0.05);
    EXPECT_NEAR (meter.shortTerm, -10.0, 0.05);
}

TEST (LoudnessMeter, BlockSizeDoesNotChangeTheResult)
{
    const auto signal = test::makeMusicLike (8.0, 44100.0, 11);
    LoudnessMeter a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    // Single samples against blocks that span more than nine sub-blocks of 441. The results must
    // be equal to the last bit, so no sum may depend on where a call ends.
    feed (a, signal, 1);
    feed (b, signal, 4096);

    EXPECT_EQ (a.momentary, b.momentary);
    EXPECT_EQ (a.integrated, b.integrated);
    EXPECT_EQ (a.loudnessRange, b.loudnessRange);
    EXPECT_EQ (a.maxShortTerm, b.maxShortTerm);
}

//==================================================================================================
// Against libebur128 on the same buffers.

struct Ebur128Deleter
{
    // ebur128_destroy takes the address of the handle and sets it to null, which here touches the
    // local copy alone.
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};

class LoudnessAgainstLibebur128 : public ::testing::TestWithParam<double>
{
};

TEST_P (LoudnessAgainstLibebur128, IntegratedAndRangeAgree)
{
    const auto rate = GetParam();
    const auto signal = test::makeMusicLike (200.0, rate, 5);

    // The mode bits must cover the values asked for at the end, since libebur128 refuses a query
    // whose mode was not set at init.
    std::unique_ptr<ebur128_state, Ebur128Deleter> reference (ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA));
    ASSERT_NE (reference, nullptr);

    LoudnessMeter meter;
    meter.prepare (rate);

    constexpr int blockSize = 1024;
    std::vector<float> interleaved (2 * blockSize);

    for (int i = 0; i < signal.size(); i += blockSize)
    {
        const auto n = std::min (blockSize, signal.size() - i);
        meter.process (signal.left.data() + i, signal.right.data() + i, n);

        for (int j = 0; j < n; ++j)
        {
            // libebur128 takes interleaved frames: sample j goes to 2j for the left and 2j + 1 for
            // the right. The count passed below is in frames, so it is n and not 2n, also for the
            // shorter last block.
            interleaved[(size_t) (2 * j)] = signal.left[(size_t) (i + j)];
            interleaved[(size_t) (2 * j + 1)] = signal.right[(size_t) (i + j)];
        }

        ASSERT_EQ (ebur128_add_frames_float (reference.get(), interleaved.data(), (size_t) n), EBUR128_SUCCESS);
    }

    double integrated = 0.0, range = 0.0;
    ASSERT_EQ (ebur128_loudness_global (reference.get(), &integrated), EBUR128_SUCCESS);
    ASSERT_EQ (ebur128_loudness_range (reference.get(), &range), EBUR128_SUCCESS);

    // The material must be varied enough to exercise both gates.
    EXPECT_GT (range, 5.0);
    EXPECT_LT (integrated, -15.0);
    EXPECT_GT (integrated, -40.0);

    EXPECT_NEAR (meter.integrated, integrated, 0.05);
    EXPECT_NEAR (meter.loudnessRange, range, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessAgainstLibebur128, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& testInfo) { return std::to_string ((int) testInfo.param); });

} // namespace
} // namespace zizivedi
