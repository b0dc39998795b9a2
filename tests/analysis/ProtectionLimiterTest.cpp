/*
 * Drives the limiter with short stereo blocks and checks both the samples that come out and the
 * trip record. An armed limiter trips on a peak over the limit, stays silent, and ramps back up
 * from zero gain only after rearm(). Mode 1 delays the output so that a fade can finish before the
 * peak leaves; mode 0 has no delay and mutes at once. Delay contents, gain and trip state carry
 * over from one run() to the next, so many tests first feed a block just to set that state up.
 */
#include "analysis/ProtectionLimiter.h"

#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zizivedi
{
namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();

struct Stereo
{
    std::vector<float> left, right;
};

Stereo constant (float value, int length)
{
    return { std::vector<float> ((size_t) length, value), std::vector<float> ((size_t) length, value) };
}

// At this frequency and phase the samples are amplitude times 0.7071, 0.7071, -0.7071, -0.7071,
// repeating. start lets a second block continue the wave where the first one ended.
Stereo quarterRateSine (float amplitude, int length, int start = 0)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };

    for (int i = 0; i < length; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = amplitude * (float) std::sin (M_PI / 2.0 * (start + i) + M_PI / 4.0);

    return s;
}

// Runs a block through the limiter and returns the output.
Stereo run (ProtectionLimiter& limiter, Stereo s, bool mono = false, double seconds = -1.0)
{
    // process works in place on the by-value copy, so the caller's block stays as it was and can
    // be changed and run again. With seconds at -1 a trip records -1 as its position.
    limiter.process (s.left.data(), s.right.data(), (int) s.left.size(), mono, seconds);
    return s;
}

// The limit defaults to 0 dB, a linear 1.0, so plain sample values above 1 count as overs.
ProtectionLimiter makeLimiter (int mode, double ms = 1.0, double rate = 48000.0, float limitDb = 0.0f)
{
    ProtectionLimiter limiter;
    limiter.prepare (rate, mode, ms);
    limiter.setLimitDb (limitDb);
    return limiter;
}

struct LookaheadCase
{
    int mode;
    double ms, rate;
    int expected;
};

class LimiterLookahead : public ::testing::TestWithParam<LookaheadCase>
{
};

// The static calculation and a prepared limiter must agree, since callers can obtain the delay
// from either.
TEST_P (LimiterLookahead, SamplesForModeMillisecondsAndRate)
{
    const auto& c = GetParam();
    EXPECT_EQ (ProtectionLimiter::lookaheadSamples (c.mode, c.ms, c.rate), c.expected);

    ProtectionLimiter limiter;
    limiter.prepare (c.rate, c.mode, c.ms);
    EXPECT_EQ (limiter.getDelayLength(), c.expected);
}

// Milliseconds are held to 1 to 5 (0.1 gives 48 samples, 10 gives 240) and NaN counts as 1.
// Fractions round to the nearest sample in these rows: 2 ms at 44100 Hz is 88.2, so 88. At 8000 Hz
// 1 ms would be 8 samples, but 17 is expected, which leaves a fade of 17 - 16 = 1 sample. Modes
// other than 1 give no delay whatever the time.
INSTANTIATE_TEST_SUITE_P (Table, LimiterLookahead,
                          ::testing::Values (LookaheadCase { 1, 1.0, 48000.0, 48 }, LookaheadCase { 1, 0.1, 48000.0, 48 },
                                             LookaheadCase { 1, 10.0, 48000.0, 240 }, LookaheadCase { 1, 5.0, 48000.0, 240 },
                                             LookaheadCase { 1, 2.0, 44100.0, 88 }, LookaheadCase { 1, 1.0, 44100.0, 44 },
                                             LookaheadCase { 1, 1.0, 8000.0, 17 }, LookaheadCase { 1, 3.0, 192000.0, 576 },
                                             LookaheadCase { 1, std::nan (""), 48000.0, 48 }, LookaheadCase { 0, 1.0, 48000.0, 0 },
                                             LookaheadCase { 2, 5.0, 48000.0, 0 }, LookaheadCase { -1, 5.0, 48000.0, 0 }));

TEST (ProtectionLimiter, ConstructedArmedAtUnityWithLookaheadOff)
{
    ProtectionLimiter limiter;
    EXPECT_EQ (limiter.getSampleRate(), 48000.0);
    EXPECT_EQ (limiter.getMode(), 0);
    EXPECT_EQ (limiter.getLookaheadMs(), 2.0);
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::armed);
    EXPECT_EQ (limiter.getLimit(), 1.0f);
    EXPECT_EQ (limiter.getGain(), 1.0f);
    EXPECT_EQ (limiter.getTripPosition(), -1.0);
    // The 2 ms setting is stored but adds no delay while the mode is 0.
    EXPECT_EQ (limiter.getDelayLength(), 0);
}

TEST (ProtectionLimiter, LimitIsClampedToMinusSixToPlusTwentyFourDecibels)
{
    ProtectionLimiter limiter;
    limiter.setLimitDb (-12.0f);
    // The linear limit is 10^(dB / 20): -12 is held at -6, which gives 0.501187, and 30 is held at
    // 24, which gives 15.8489.
    EXPECT_NEAR (limiter.getLimit(), 0.501187f, 1e-6f);
    limiter.setLimitDb (30.0f);
    EXPECT_NEAR (limiter.getLimit(), 15.8489f, 1e-4f);
    limiter.setLimitDb (-1.0f);
    EXPECT_NEAR (limiter.getLimit(), 0.891251f, 1e-6f);
    limiter.setLimitDb (std::nanf (""));
    EXPECT_NEAR (limiter.getLimit(), 0.891251f, 1e-6f); // a NaN setting never disables the guard
}

// Steady full-scale sine at a quarter of the rate with 45 degrees phase: its samples stay at
// 0.7071, but the waveform between them reaches the amplitude.
TEST (ProtectionLimiter, LookaheadTripsOnTheInterSamplePeak)
{
    // The detector reads a steady full-scale sine as about 1.00035, so amplitude 0.999 reads about
    // 0.9994 and stays under the limit of 1.0, while 1.0 goes over it.
    for (const auto amplitude : { 0.999f, 1.0f })
    {
        auto limiter = makeLimiter (1);
        // Armed from the first sample, the limiter could trip on the overshoot of the abrupt start
        // and hide the steady reading tested here.
        limiter.setArmed (false);
        run (limiter, quarterRateSine (amplitude, 32)); // the detectors take in the sine
        limiter.setArmed (true);
        const auto out = run (limiter, quarterRateSine (amplitude, 480, 32));

        if (amplitude < 1.0f)
        {
            EXPECT_EQ (limiter.getState(), ProtectionLimiter::armed);
            // Output 479 is the input from 48 samples earlier, number 32 + 479 - 48 = 463 of the
            // sine.
            EXPECT_NEAR (out.left[479], amplitude * (float) std::sin (M_PI / 2.0 * (32 + 479 - 48) + M_PI / 4.0), 1e-6f);
        }
        else
        {
            EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped);
            EXPECT_NEAR (limiter.getTripPeak(), 1.00035f, 0.0002f);
            // The samples themselves stay well below the limit, so only the reconstructed waveform
            // can have caused the trip.
            EXPECT_LT (quarterRateSine (amplitude, 1).left[0], 0.7072f);
        }
    }
}

TEST (ProtectionLimiter, SineStartingFromSilenceOvershootsInTheDetector)
{
    auto limiter = makeLimiter (1);
    // A limit of about 15.8 leaves room for the overshoot, so this run stays armed.
    limiter.setLimitDb (24.0f);
    run (limiter, quarterRateSine (1.0f, 16));
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::armed);

    // An abrupt start reads about 1.3 % high: a limit just above full scale trips on it.
    auto tight = makeLimiter (1);
    tight.setLimitDb (0.1f); // 1.0116
    run (tight, quarterRateSine (1.0f, 16));
    EXPECT_EQ (tight.getState(), ProtectionLimiter::tripped);
    EXPECT_NEAR (tight.getTripPeak(), 1.013f, 0.003f);
}

// After a trip the output fades over delayLength - 16 samples with a half cosine, from the sample
// that leaves the delay as the over arrives; the over itself never comes out.
TEST (ProtectionLimiter, LookaheadFadesOutBeforeTheOverLeaves)
{
    auto limiter = makeLimiter (1); // 48 samples
    // Fills the 48-sample delay, so the next block's output starts at 0.5 rather than with zeros.
    run (limiter, constant (0.5f, 100));

    auto block = constant (0.5f, 200);
    block.left[10] = 2.0f;
    const auto out = run (limiter, block, false, 2.0);

    EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    EXPECT_FLOAT_EQ (limiter.getTripPeak(), 2.0f);
    // The position is the block's start time plus the offset of the over within the block.
    EXPECT_DOUBLE_EQ (limiter.getTripPosition(), 2.0 + 10.0 / 48000.0);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out.left[(size_t) i], 0.5f) << i;

    for (int k = 0; k < 32; ++k)
    {
        // The fade lasts 48 - 16 = 32 samples: the gain is 1 at k = 0, 0.5 at k = 16, and would
        // reach 0 at k = 32.
        const auto expected = 0.5f * (float) (0.5 + 0.5 * std::cos (M_PI * k / 32.0));
        EXPECT_NEAR (out.left[(size_t) (10 + k)], expected, 1e-6f) << k;
        EXPECT_NEAR (out.right[(size_t) (10 + k)], expected, 1e-6f) << k;
    }

    // Silence starts at output 42, 16 samples before the over at input 10 would leave the delay at
    // 58.
    for (int i = 42; i < 200; ++i)
        ASSERT_EQ (out.left[(size_t) i], 0.0f) << i;

    EXPECT_EQ (run (limiter, constant (0.1f, 1000)).right[999], 0.0f); // silent until rearmed
}

TEST (ProtectionLimiter, DirectPathMutesTheOverSampleAndEverythingAfter)
{
    // -6 dB is a limit of about 0.501, so 0.4 passes and 0.6 trips. The over is on the right only,
    // yet both channels must go silent from the same sample.
    auto limiter = makeLimiter (0, 1.0, 48000.0, -6.0f);
    auto block = constant (0.4f, 64);
    block.right[20] = 0.6f;
    const auto out = run (limiter, block, false, -1.0);

    EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    EXPECT_FLOAT_EQ (limiter.getTripPeak(), 0.6f);
    EXPECT_EQ (limiter.getTripPosition(), -1.0);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (out.left[(size_t) i], 0.4f);

    for (int i = 20; i < 64; ++i)
    {
        EXPECT_EQ (out.left[(size_t) i], 0.0f);
        EXPECT_EQ (out.right[(size_t) i], 0.0f);
    }

    // Input 20 on the right still holds 0.6, so the new peak comes from the larger sample at 30.
    block.left[30] = 0.9f;
    run (limiter, block);
    EXPECT_FLOAT_EQ (limiter.getTripPeak(), 0.9f); // raised while tripped
}

// After rearm() the gain is zero, and the ramp waits until 48 new samples have replaced the old
// delay contents. Output 48 is the first new sample but still has gain 0, output 49 has 1/2400,
// and output 2448 reaches 2400/2400. At 48000 Hz the ramp takes 50 ms.
TEST (ProtectionLimiter, RearmWithLookaheadRefillsThenRamps)
{
    auto limiter = makeLimiter (1); // 48 samples, ramp 1/2400 per sample
    auto over = constant (0.5f, 100);
    over.left[50] = 3.0f;
    run (limiter, over);
    ASSERT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    // Kept to show that rearm() clears the state and the gain but not the record of the trip.
    const auto peak = limiter.getTripPeak();

    limiter.rearm();
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::armed);
    EXPECT_EQ (limiter.getGain(), 0.0f);
    EXPECT_EQ (limiter.getTripPeak(), peak); // the record stays until the next trip

    const auto out = run (limiter, constant (0.5f, 3000));

    for (int i = 0; i < 49; ++i)
        ASSERT_EQ (out.left[(size_t) i], 0.0f) << i;

    for (int i = 49; i < 2449; ++i)
        ASSERT_NEAR (out.left[(size_t) i], 0.5f * (float) (i - 48) / 2400.0f, 2e-5f) << i;

    EXPECT_EQ (out.left[2999], 0.5f);
    EXPECT_EQ (limiter.getGain(), 1.0f);
}

// With no delay to refill, the ramp starts on the first sample: gain 0 at output 0, 1/2400 at
// output 1, half at 1200 and full from 2400.
TEST (ProtectionLimiter, RearmWithoutLookaheadRampsAtOnce)
{
    auto limiter = makeLimiter (0);
    auto over = constant (0.5f, 10);
    over.left[5] = 1.5f;
    run (limiter, over);
    limiter.rearm();

    const auto out = run (limiter, constant (0.5f, 2500));
    EXPECT_EQ (out.left[0], 0.0f);
    EXPECT_NEAR (out.left[1], 0.5f / 2400.0f, 1e-7f);
    EXPECT_NEAR (out.left[1200], 0.25f, 1e-4f);
    EXPECT_EQ (out.left[2450], 0.5f);
}

// Turning protection off during the ramp after a rearm passes the signal at unity gain, with
// lookahead off as with it on.
TEST (ProtectionLimiter, DisarmingDuringTheRampPassesAtUnityGain)
{
    for (const auto mode : { 0, 1 })
    {
        auto limiter = makeLimiter (mode);
        auto over = constant (0.5f, 100);
        over.right[60] = 1.5f;
        run (limiter, over);
        limiter.rearm();
        // The gain gets to about 300/2400 = 0.125 without lookahead and (300 - 48)/2400 = 0.105
        // with it, so both modes are still low on the ramp when protection goes off.
        run (limiter, constant (0.5f, 300)); // part of the way up
        ASSERT_LT (limiter.getGain(), 0.2f) << mode;

        limiter.setArmed (false);
        const auto out = run (limiter, constant (0.5f, 200));

        // With lookahead, the first 48 outputs are samples that were already in the delay, so the
        // check starts after them.
        for (int i = limiter.getDelayLength(); i < 200; ++i)
        {
            ASSERT_EQ (out.left[(size_t) i], 0.5f) << mode << " at " << i;
            ASSERT_EQ (out.right[(size_t) i], 0.5f) << mode << " at " << i;
        }

        // If the old ramp resumed here, output 99 would be far below 0.5.
        limiter.setArmed (true); // arming again starts at unity
        EXPECT_EQ (run (limiter, constant (0.5f, 100)).left[99], 0.5f) << mode;
    }
}

// A NaN has no usable size, so it trips as an infinite peak, and no NaN may reach the output while
// the limiter is armed.
TEST (ProtectionLimiter, NonFiniteSamples)
{
    for (const auto mode : { 0, 1 })
    {
        auto limiter = makeLimiter (mode);
        auto block = constant (0.1f, 100);
        block.left[7] = std::nanf ("");
        const auto out = run (limiter, block);
        EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped) << mode;
        EXPECT_EQ (limiter.getTripPeak(), inf) << mode;

        for (auto v : out.left)
            EXPECT_FALSE (std::isnan (v)) << mode;

        // Disarmed, a NaN passes unchanged (after the delay with lookahead).
        auto open = makeLimiter (mode);
        open.setArmed (false);
        auto nan = constant (0.1f, 100);
        nan.left[7] = std::nanf ("");
        const auto passed = run (open, nan);
        // The NaN at input 7 comes out at 7 in mode 0 and at 7 + 48 = 55 in mode 1.
        EXPECT_TRUE (std::isnan (passed.left[(size_t) (7 + open.getDelayLength())])) << mode;
        EXPECT_EQ (open.getState(), ProtectionLimiter::disarmed);
    }
}

TEST (ProtectionLimiter, ArmingWhileTrippedKeepsTheTrip)
{
    auto limiter = makeLimiter (0);
    auto over = constant (2.0f, 4);
    run (limiter, over);
    ASSERT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    // Only rearm() or prepare() is shown to leave the tripped state; turning protection on must
    // not act as a rearm.
    limiter.setArmed (true);
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    EXPECT_EQ (run (limiter, constant (0.1f, 4)).left[3], 0.0f);
}

TEST (ProtectionLimiter, PrepareClearsATripAndSetLookaheadDoesNot)
{
    auto limiter = makeLimiter (1);
    // Four samples trip the limiter but end long before the 32-sample fade would, so the lookahead
    // changes in the middle of a fade.
    run (limiter, constant (2.0f, 4));
    ASSERT_EQ (limiter.getState(), ProtectionLimiter::tripped);

    limiter.setLookahead (1, 3.0);
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    EXPECT_EQ (limiter.getDelayLength(), 144);
    EXPECT_EQ (run (limiter, constant (0.1f, 400)).left[399], 0.0f); // silent: no fade left

    // Unlike rearm(), prepare() goes straight back to unity gain with no ramp, so output 99, past
    // the 44-sample delay, is the exact input value.
    limiter.prepare (44100.0, 1, 1.0);
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::armed);
    EXPECT_EQ (limiter.getDelayLength(), 44);
    EXPECT_EQ (limiter.getGain(), 1.0f);
    EXPECT_EQ (run (limiter, constant (0.1f, 100)).left[99], 0.1f);
}

// The detectors only hold the last 16 inputs; samples still in the 48-sample delay line when the
// limit drops are caught as they leave.
TEST (ProtectionLimiter, OutputGuardCatchesDelayedSamplesOverALoweredLimit)
{
    // The 20 + 28 = 48 samples fill the delay exactly, and the last 16 inputs are all 0.3. When
    // the limit drops to about 0.501, the detectors therefore see nothing over it, but the first
    // sample to leave is 0.8. A fade would let part of that sample out, so the output has to be
    // cut at once.
    auto limiter = makeLimiter (1, 1.0, 48000.0, 0.0f);
    run (limiter, constant (0.8f, 20));
    run (limiter, constant (0.3f, 28)); // the delay holds 20 x 0.8, then 28 x 0.3
    limiter.setLimitDb (-6.0f);

    const auto out = run (limiter, constant (0.3f, 100));
    EXPECT_EQ (limiter.getState(), ProtectionLimiter::tripped);
    EXPECT_FLOAT_EQ (limiter.getTripPeak(), 0.8f);

    for (auto v : out.left)
        ASSERT_EQ (v, 0.0f); // the guard cuts the fade short
}

TEST (ProtectionLimiter, TripRecordsPositionAndWallClockTime)
{
    auto limiter = makeLimiter (0);
    const auto before = juce::Time::currentTimeMillis();
    auto block = constant (0.2f, 1000);
    block.left[480] = 1.5f;
    run (limiter, block, false, 10.0);
    const auto after = juce::Time::currentTimeMillis();

    // Sample 480 at 48000 Hz is 0.01 s into a block that starts at 10 s.
    EXPECT_NEAR (limiter.getTripPosition(), 10.01, 1e-12);
    // The bounds are inclusive because the millisecond clock may not advance during so short a
    // run.
    EXPECT_GE (limiter.getTripTime(), before);
    EXPECT_LE (limiter.getTripTime(), after);
}

TEST (ProtectionLimiter, MonoSumsBothChannels)
{
    for (const auto mode : { 0, 1 })
    {
        auto limiter = makeLimiter (mode);
        Stereo s { std::vector<float> (200, 0.6f), std::vector<float> (200, -0.2f) };
        const auto out = run (limiter, s, true);
        // Both outputs carry half the sum of the channels: (0.6 - 0.2) / 2 = 0.2. Index 199 lies
        // beyond the 48-sample delay of mode 1.
        EXPECT_FLOAT_EQ (out.left[199], 0.2f);
        EXPECT_FLOAT_EQ (out.right[199], 0.2f);
    }
}

// Everything that needs memory is built before the counter starts, and process is called directly
// because run() copies vectors and would be counted.
TEST (ProtectionLimiter, ProcessAllocatesNothing)
{
    auto withLookahead = makeLimiter (1, 5.0);
    auto direct = makeLimiter (0);
    auto block = quarterRateSine (0.9f, 4096);
    auto over = constant (0.5f, 512);
    over.left[100] = std::nanf ("");

    test::AllocationCounter counter;

    for (auto* limiter : { &withLookahead, &direct })
    {
        limiter->process (block.left.data(), block.right.data(), 4096, false, 1.0);
        limiter->setLimitDb (-3.0f);
        limiter->process (over.left.data(), over.right.data(), 512, true, -1.0);
        limiter->rearm();
        // Moves the lookahead from 5 ms to 2 ms in the first limiter and from 1 ms to 2 ms in the
        // second; neither change may request memory.
        limiter->setLookahead (limiter->getMode(), 2.0);
        limiter->setArmed (false);
        limiter->process (block.left.data(), block.right.data(), 4096, false, 2.0);
    }

    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace zizivedi
