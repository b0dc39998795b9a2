/*
 * Drives the A/B crossfader one sample or one block at a time and checks its fade length, weights,
 * B gain and real-time behaviour. A fader is prepared with a sample rate first and then given a
 * target; its position moves between 0 at A and 1 at B as samples are processed. The output
 * replaces A in its own buffers. Gain changes glide while B is heard and are taken at once at rest
 * on A, so the calls made before a fade decide the gain it starts with.
 */
#include "listen/ABCrossfader.h"

#include "support/AllocationCounter.h"
#include "support/MutexLockCounter.h"
#include "support/TestSignals.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zizivedi
{
namespace
{

constexpr double rate = 48000.0;
constexpr int fadeSamples = 720;     // 15 ms at 48 kHz
constexpr int gainTauSamples = 2400; // 50 ms at 48 kHz

/** One sample through the crossfader with A = a and B = b on both channels; the left output. */
float step (ABCrossfader& fader, float a, float b, float gainDb = 0.0f)
{
    float left = a, right = a;
    const float bLeft = b, bRight = b;
    // The output overwrites left and right, and each call advances a running fade by one sample.
    fader.process (&left, &right, &bLeft, &bRight, 1, gainDb);
    EXPECT_EQ (left, right);
    return left;
}

TEST (ABCrossfader, AToBTakes720SamplesAndASwitchBackReversesFromThePositionReached)
{
    ABCrossfader fader;
    fader.prepare (rate);
    fader.setTargetB (true);

    int samples = 0;

    // The cap of 10000 ends the loop should the position never reach 1.
    while (fader.getPosition() < 1.0f && samples < 10000)
    {
        step (fader, 0.0f, 0.0f);
        ++samples;
    }

    EXPECT_EQ (samples, fadeSamples);

    // Back to A, then to B again after 300 samples: the fade turns at once from where it is.
    fader.setTargetB (false);

    for (int i = 0; i < 300; ++i)
        step (fader, 0.0f, 0.0f);

    const float reached = fader.getPosition();
    // 300 of 720 steps back leave 420/720, about 0.583.
    EXPECT_NEAR (reached, 1.0 - 300.0 / fadeSamples, 1e-4);

    fader.setTargetB (true);
    step (fader, 0.0f, 0.0f);
    EXPECT_NEAR (fader.getPosition(), reached + 1.0 / fadeSamples, 1e-6);

    fader.setTargetB (false);
    samples = 0;

    while (fader.getPosition() > 0.0f && samples < 10000)
    {
        step (fader, 0.0f, 0.0f);
        ++samples;
    }

    // The one step towards B made it 421/720, so 421 steps remain, which is 720 - 299.
    EXPECT_NEAR (samples, fadeSamples - 299, 1) << "the way back runs from the position reached";
}

TEST (ABCrossfader, TheFadeLasts15MsAtEveryRate)
{
    struct Case
    {
        double rate;
        int samples; // 0.015 x rate, rounded up
    };

    // At 22050 Hz, 330.75 samples become 331; at 10 Hz a fade of 0.15 samples still takes one
    // step.
    for (const auto& c : { Case { 22050.0, 331 }, Case { 44100.0, 662 }, Case { 88200.0, 1323 }, Case { 96000.0, 1440 },
                           Case { 192000.0, 2880 }, Case { 10.0, 1 } })
    {
        ABCrossfader fader;
        fader.prepare (c.rate);
        fader.setTargetB (true);
        int samples = 0;

        while (fader.getPosition() < 1.0f && samples < 10000)
        {
            step (fader, 0.0f, 0.0f);
            ++samples;
        }

        EXPECT_NEAR (samples, c.samples, 1) << c.rate;
    }
}

TEST (ABCrossfader, WeightsAreEqualPowerAtEverySampleOfTheFade)
{
    ABCrossfader onlyA, onlyB; // the same fade, fed A = 1, B = 0 and A = 0, B = 1
    onlyA.prepare (rate);
    onlyB.prepare (rate);

    // An ASSERT inside a lambda leaves just the lambda, so the later calls still run after a
    // failure.
    auto check = [&] (bool towardsB, int samples)
    {
        onlyA.setTargetB (towardsB);
        onlyB.setTargetB (towardsB);

        for (int i = 0; i < samples; ++i)
        {
            const double wA = step (onlyA, 1.0f, 0.0f);
            const double wB = step (onlyB, 0.0f, 1.0f);
            ASSERT_NEAR (wA * wA + wB * wB, 1.0, 1e-6) << "sample " << i << " towards " << (towardsB ? "B" : "A");
            ASSERT_EQ (onlyA.getPosition(), onlyB.getPosition());
        }
    };

    // The position runs from 0 to 500/720, back to 300/720 and on to 1, which needs 420 steps; the
    // other 310 are spent at rest on B.
    check (true, 500); // part way, then back, then the whole way to B
    check (false, 200);
    check (true, fadeSamples + 10);
    EXPECT_EQ (onlyA.getPosition(), 1.0f);
}

TEST (ABCrossfader, RestingAtAIsBitIdenticalAndRestingAtBIsBTimesTheGain)
{
    const int n = 733;
    const auto a = test::randomNoise (n, 1, 1.0f), b = test::randomNoise (n, 2, 1.0f);
    auto left = a, right = test::randomNoise (n, 3, 1.0f);
    const auto rightIn = right;

    ABCrossfader fader;
    fader.prepare (rate);
    fader.process (left.data(), right.data(), b.data(), b.data(), n, 6.0f);
    // A comparison of bits rather than values, which also tells 0 from -0.
    EXPECT_EQ (std::memcmp (left.data(), a.data(), sizeof (float) * (size_t) n), 0);
    EXPECT_EQ (std::memcmp (right.data(), rightIn.data(), sizeof (float) * (size_t) n), 0);

    // To B and past the fade; the +6 dB taken at rest at A holds unchanged.
    fader.setTargetB (true);
    std::vector<float> scratchL ((size_t) fadeSamples), scratchR ((size_t) fadeSamples);
    // Reads 720 samples of b, so n must not be less than fadeSamples.
    fader.process (scratchL.data(), scratchR.data(), b.data(), b.data(), fadeSamples, 6.0f);
    ASSERT_EQ (fader.getPosition(), 1.0f);

    left = a;
    right = a;
    const auto bRight = test::randomNoise (n, 4, 1.0f);
    fader.process (left.data(), right.data(), b.data(), bRight.data(), n, 6.0f);
    const double g = std::pow (10.0, 6.0 / 20.0);

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        ASSERT_NEAR (left[i], b[i] * g, 1e-6) << i;
        ASSERT_NEAR (right[i], bRight[i] * g, 1e-6) << i;
    }
}

TEST (ABCrossfader, AGainStepGlidesWith50MsWhileBPlaysAndIsTakenAtOnceAtRestOnA)
{
    const double g = std::pow (10.0, 6.0 / 20.0);

    {
        ABCrossfader fader;
        fader.prepare (rate);
        fader.setTargetB (true);

        for (int i = 0; i < fadeSamples; ++i)
            step (fader, 0.0f, 1.0f);

        ASSERT_FLOAT_EQ (step (fader, 0.0f, 1.0f), 1.0f);

        int reachedAt = -1;

        // The glide is in linear gain, not in dB, from 1 to g = 1.995. One time constant covers 1
        // - 1/e = 0.632 of the way, an output of about 1.629; dividing by g - 1 gives that
        // fraction.
        for (int i = 1; i <= 3 * gainTauSamples && reachedAt < 0; ++i)
            if ((step (fader, 0.0f, 1.0f, 6.0f) - 1.0) / (g - 1.0) >= 1.0 - std::exp (-1.0) - 1e-4)
                reachedAt = i;

        EXPECT_NEAR (reachedAt, gainTauSamples, 1);
    }

    {
        ABCrossfader fader;
        fader.prepare (rate);
        step (fader, 1.0f, 1.0f, 0.0f);
        step (fader, 1.0f, 1.0f, 6.0f); // at rest on A: the new gain is taken now
        fader.setTargetB (true);

        for (int i = 1; i <= fadeSamples; ++i)
        {
            const auto out = step (fader, 0.0f, 1.0f, 6.0f);
            // Halfway, at position 0.5, B has weight 0.707 and the output must be 1.411; a gain
            // still gliding up from 1 would fall short.
            const double expected = std::sin (fader.getPosition() * juce::MathConstants<double>::halfPi) * g;
            ASSERT_NEAR (out, expected, 2e-6) << i;
        }
    }
}

TEST (ABCrossfader, ProcessAllocatesNothingAndTakesNoLock)
{
    const int n = 512;
    auto a = test::randomNoise (n, 5, 1.0f), b = test::randomNoise (n, 6, 1.0f);
    ABCrossfader fader;
    fader.prepare (rate);

    // Counting starts after the buffers and prepare, which may allocate.
    test::AllocationCounter counter;
    test::MutexLockCounter locks;

    for (int block = 0; block < 8; ++block)
    {
        // The targets run B, B, A and so on. A block of 512 is shorter than the 720-sample fade,
        // so the target also turns mid-fade, while the gain rises by 1 dB per block.
        fader.setTargetB (block % 3 != 2);
        fader.process (a.data(), a.data(), b.data(), b.data(), n, (float) block);
    }

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (locks.locks(), 0);
}

} // namespace
} // namespace zizivedi
