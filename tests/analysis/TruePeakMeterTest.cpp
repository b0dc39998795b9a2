#include "analysis/TruePeakMeter.h"

#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zizivedi
{
namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();

// A sine, optionally faded in over fadeSamples (a raised cosine), so that it starts without the
// step that a band-limited reconstruction would overshoot.
std::vector<float> sine (double cyclesPerSample, double phaseDegrees, double amplitude, int length, int fadeSamples = 0)
{
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const auto fade = i < fadeSamples ? 0.5 - 0.5 * std::cos (M_PI * i / fadeSamples) : 1.0;
        x[(size_t) i] = (float) (fade * amplitude * std::sin (2.0 * M_PI * cyclesPerSample * i + phaseDegrees * M_PI / 180.0));
    }

    return x;
}

double toDb (float linear)
{
    return 20.0 * std::log10 ((double) linear);
}

//==================================================================================================
// The true-peak test tones: sines at fractions of the sample rate whose phase puts the samples
// below the waveform's peaks, faded in over 20 ms and measured from the first sample on.

struct TruePeakCase
{
    const char* name;
    double cyclesPerSample;
    double phaseDegrees;
    double amplitude;
    double expectedDb;
};

const TruePeakCase truePeakCases[] = {
    { "QuarterRate0", 0.25, 0.0, 0.5, -6.0 },       { "QuarterRate45", 0.25, 45.0, 0.5, -6.0 },
    { "SixthRate60", 1.0 / 6.0, 60.0, 0.5, -6.0 },  { "EighthRate67", 0.125, 67.5, 0.5, -6.0 },
    { "QuarterRate45Over", 0.25, 45.0, 1.41, 3.0 },
};

void PrintTo (const TruePeakCase& c, std::ostream* os)
{
    *os << c.name;
}

class TruePeakTones : public ::testing::TestWithParam<std::tuple<TruePeakCase, double>>
{
};

TEST_P (TruePeakTones, ReadWithinTolerance)
{
    const auto& [c, rate] = GetParam();
    const auto x = sine (c.cyclesPerSample, c.phaseDegrees, c.amplitude, (int) (rate / 10), (int) (rate / 50));

    TruePeakMeter meter;
    meter.prepare (rate);
    const auto peakDb = toDb (meter.process (x.data(), (int) x.size()));

    EXPECT_LE (peakDb, c.expectedDb + 0.2);
    EXPECT_GE (peakDb, c.expectedDb - 0.4);
}

INSTANTIATE_TEST_SUITE_P (Tones, TruePeakTones,
                          ::testing::Combine (::testing::ValuesIn (truePeakCases), ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0)),
                          [] (const auto& testInfo) {
                              return std::string (std::get<0> (testInfo.param).name) + "_"
                                     + std::to_string ((int) std::get<1> (testInfo.param));
                          });

//==================================================================================================

TEST (TruePeakMeter, OversamplingFactorFollowsTheRate)
{
    const std::pair<double, int> cases[] = { { 44100.0, 8 }, { 48000.0, 8 }, { 88200.0, 8 }, { 96000.0, 4 }, { 192000.0, 4 } };

    for (const auto& [rate, factor] : cases)
    {
        TruePeakMeter meter;
        meter.prepare (rate);
        EXPECT_EQ (meter.getFactor(), factor) << rate;
    }
}

TEST (TruePeakMeter, EveryPhaseHasUnitGainAtDc)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        TruePeakMeter meter;
        meter.prepare (rate);

        for (int p = 0; p < TruePeakMeter::maxFactor; ++p)
        {
            double sum = 0.0;

            for (int m = 0; m < TruePeakMeter::tapsPerPhase; ++m)
                sum += meter.getCoefficient (m, p);

            EXPECT_NEAR (sum, p < meter.getFactor() ? 1.0 : 0.0, 1e-5) << rate << " phase " << p;
        }

        const std::vector<float> dc (200, 0.25f);
        meter.process (dc.data(), 100);
        EXPECT_NEAR (meter.process (dc.data(), 100), 0.25f, 1e-6f);
    }
}

TEST (TruePeakMeter, FullScaleQuarterRateSineAt45DegreesReadsFullScale)
{
    const auto x = sine (0.25, 45.0, 1.0, 3000);
    TruePeakMeter meter;
    meter.prepare (48000.0);
    meter.process (x.data(), 1000); // fills the history

    const auto peak = meter.process (x.data() + 1000, 2000);
    EXPECT_NEAR (x[1000], 0.70710678f, 1e-6f);
    EXPECT_NEAR (toDb (peak), 0.0, 0.001);
}

TEST (TruePeakMeter, ReportsAtLeastTheSamplePeak)
{
    std::vector<float> x (777, 0.0f);
    x[400] = -0.8f; // a lone impulse: the interpolated values are all smaller
    TruePeakMeter meter;
    meter.prepare (44100.0);
    EXPECT_FLOAT_EQ (meter.process (x.data(), (int) x.size()), 0.8f);
}

TEST (TruePeakMeter, NonFiniteSampleReadsInfinityThenTheMeterRecovers)
{
    const auto x = sine (0.01, 0.0, 0.5, 2000);

    for (const auto bad : { std::nanf (""), inf, -inf })
    {
        TruePeakMeter meter;
        meter.prepare (48000.0);
        auto block = x;
        block[590] = bad;
        EXPECT_EQ (meter.process (block.data(), 600), inf);

        // The next calls still filter the bad sample from their history: a NaN yields NaN phases,
        // which are ignored; an infinite sample yields infinite ones, which are not.
        const auto next = meter.process (x.data() + 600, 20);

        if (std::isnan (bad))
            EXPECT_NEAR (next, std::abs (x[619]), 0.005f); // the largest of the 20 samples
        else
            EXPECT_EQ (next, inf);

        meter.process (x.data() + 620, 100); // past the end of the history
        EXPECT_NEAR (meter.process (x.data() + 720, 1280), 0.5f, 0.002f);
    }
}

TEST (TruePeakMeter, EmptyBlockAndUnpreparedMeterReadZero)
{
    TruePeakMeter unprepared;
    const float one = 1.0f;
    EXPECT_EQ (unprepared.process (&one, 1), 0.0f);

    TruePeakMeter meter;
    meter.prepare (48000.0);
    EXPECT_EQ (meter.process (&one, 0), 0.0f);
    EXPECT_EQ (meter.process (&one, -5), 0.0f);
}

// Blocks of every size, so that samples fall at every position of the SIMD kernels' groups and
// tails: each block's peak equals that of plain single-precision loops over the same weights, in
// every register width the processor runs (128 bits always).
TEST (TruePeakMeter, EveryBlockMatchesPlainLoops)
{
    for (const auto& [rate, vectorBits] : { std::pair { 48000.0, 128 }, std::pair { 48000.0, 256 }, std::pair { 48000.0, 512 },
                                            std::pair { 96000.0, 128 }, std::pair { 96000.0, 256 }, std::pair { 96000.0, 512 } })
    {
        const auto signal = test::makeMusicLike (0.5, rate, 21);
        const auto& x = signal.left;
        TruePeakMeter meter;
        meter.prepare (rate, vectorBits);

        if (meter.getVectorBits() != vectorBits)
        {
            ASSERT_LT (meter.getVectorBits(), vectorBits);
            continue; // the processor lacks these registers
        }

        const auto plainPeak = [&] (int start, int n)
        {
            float peak = 0.0f;

            for (int j = start; j < start + n; ++j)
            {
                for (int p = 0; p < TruePeakMeter::maxFactor; ++p)
                {
                    float y = 0.0f;

                    for (int m = 0; m < TruePeakMeter::tapsPerPhase; ++m)
                    {
                        const auto index = j - 47 + m;
                        y += meter.getCoefficient (m, p) * (index >= 0 ? x[(size_t) index] : 0.0f);
                    }

                    peak = std::max (peak, std::abs (y));
                }

                peak = std::max (peak, std::abs (x[(size_t) j]));
            }

            return peak;
        };

        for (int i = 0, size = 1; i < signal.size(); i += size, size = size * 3 % 1031 + 1)
        {
            const auto n = std::min (size, signal.size() - i);
            ASSERT_EQ (meter.process (x.data() + i, n), plainPeak (i, n)) << rate << " in " << vectorBits << "-bit registers at " << i;
        }
    }
}

// libebur128 oversamples 4 times (2 times from 96 kHz up) with a shorter filter, so its reading
// may fall a little below ours on the same material; the two never drift far apart.
class TruePeakAgainstLibebur128 : public ::testing::TestWithParam<double>
{
};

TEST_P (TruePeakAgainstLibebur128, AgreesOnMusicLikeMaterial)
{
    const auto rate = GetParam();
    auto signal = test::makeMusicLike (20.0, rate, 9);

    // Normalise to a sample peak of -1 dBFS so the interpolated overs are near full scale.
    float samplePeak = 0.0f;

    for (auto v : signal.left)
        samplePeak = std::max (samplePeak, std::abs (v));

    for (auto& v : signal.left)
        v *= 0.891f / samplePeak;

    struct Deleter
    {
        void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
    };

    std::unique_ptr<ebur128_state, Deleter> reference (ebur128_init (1, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK));
    ASSERT_EQ (ebur128_add_frames_float (reference.get(), signal.left.data(), (size_t) signal.size()), EBUR128_SUCCESS);
    double referencePeak = 0.0;
    ASSERT_EQ (ebur128_true_peak (reference.get(), 0, &referencePeak), EBUR128_SUCCESS);

    TruePeakMeter meter;
    meter.prepare (rate);
    const auto ours = meter.process (signal.left.data(), signal.size());

    EXPECT_GE (ours, 0.891f);
    EXPECT_NEAR (toDb (ours), 20.0 * std::log10 (referencePeak), 0.25);
}

INSTANTIATE_TEST_SUITE_P (Rates, TruePeakAgainstLibebur128, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& testInfo) { return std::to_string ((int) testInfo.param); });

} // namespace
} // namespace zizivedi
