/*
 * Tests the resampler both as a filter table and as a stream converter to 48000 Hz. prepare picks
 * the table or a plain copy, and process then takes blocks of input and returns how many outputs
 * it wrote, keeping the recent input between calls. Since an output needs input from after its own
 * position, the first blocks can yield nothing and the end of a stream stays inside the filter.
 * The tone tests compare the result with the ideal sine, or with silence for tones that would
 * alias.
 */
#include "analysis/Resampler.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zizivedi;

namespace
{
using test::twoPi;

struct Converted
{
    std::vector<float> left, right;
};

/** Runs the whole input through in blocks of the given sizes (cycled). */
Converted convert (Resampler& r, const std::vector<float>& left, const std::vector<float>& right, std::vector<int> blockSizes = { 2048 })
{
    Converted out;
    std::vector<float> l, rr;
    size_t pos = 0, which = 0;

    while (pos < left.size())
    {
        // The last block is cut to what is left of the input.
        const auto n = (int) std::min<size_t> ((size_t) blockSizes[which++ % blockSizes.size()], left.size() - pos);
        // The buffers are sized by maxOutput for each block, so a process that wrote more than it
        // promised would overrun them.
        l.assign ((size_t) r.maxOutput (n), 0.0f);
        rr.assign (l.size(), 0.0f);
        const auto written = r.process (left.data() + pos, right.data() + pos, n, l.data(), rr.data());
        EXPECT_LE (written, r.maxOutput (n));
        out.left.insert (out.left.end(), l.begin(), l.begin() + written);
        out.right.insert (out.right.end(), rr.begin(), rr.begin() + written);
        pos += (size_t) n;
    }

    return out;
}

// For amplitude ratios: -100 dB is a factor of 0.00001.
double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace

//==================================================================================================
struct DesignCase
{
    double inputRate;
    bool rational;
    int phases;
    int taps;
    int64_t inRate, outRate;
};

class ResamplerDesign : public ::testing::TestWithParam<DesignCase>
{
};

// Each row is the filter for one fractional position and must sum to 1, or a constant input would
// come out at a level that changes from output to output.
TEST_P (ResamplerDesign, TableAndRowSums)
{
    const auto c = GetParam();
    Resampler r;
    r.prepare (c.inputRate, 48000.0);

    EXPECT_FALSE (r.isBypassed());
    EXPECT_EQ (r.isRational(), c.rational);
    EXPECT_EQ (r.getPhases(), c.phases);
    EXPECT_EQ (r.getTaps(), c.taps);
    EXPECT_EQ (r.getHalfTaps(), c.taps / 2);
    // A multiple of 8 lets the dot product fill its eight lanes with no taps left over.
    EXPECT_EQ (r.getTaps() % 8, 0);
    EXPECT_EQ (r.getInRate(), c.inRate);
    EXPECT_EQ (r.getOutRate(), c.outRate);

    // There is one more row than phases, because interpolation from the last phase also reads the
    // row after it.
    for (int p = 0; p <= r.getPhases(); ++p)
    {
        double sum = 0.0;
        const auto* row = r.getRow (p);

        for (int k = 0; k < r.getTaps(); ++k)
            sum += row[k];

        ASSERT_NEAR (sum, 1.0, 2e-6) << "row " << p;
    }

    // The last row (fraction 1) is the first one moved by one tap.
    const auto* first = r.getRow (0);
    const auto* last = r.getRow (r.getPhases());
    // Starts at 1 because the first tap of the moved row has no counterpart in row 0.
    for (int k = 1; k < r.getTaps(); ++k)
        EXPECT_NEAR (last[k], first[k - 1], 1e-6f) << k;
}

// A rational ratio needs outRate / gcd phases: 44100 and 48000 share 300, giving 160, and 96000 is
// a whole multiple of 48000, giving 1. 44056 shares only 8 with 48000 and would need 6000, so it
// is expected to interpolate between 2048 phases. The non-rational rows hold their rates in
// thousandths of a hertz, which keeps 47999.5 an integer.
INSTANTIATE_TEST_SUITE_P (
    Rates, ResamplerDesign,
    ::testing::Values (DesignCase { 44100.0, true, 160, 104, 44100, 48000 }, DesignCase { 88200.0, true, 80, 96, 88200, 48000 },
                       DesignCase { 96000.0, true, 1, 104, 96000, 48000 }, DesignCase { 192000.0, true, 1, 200, 192000, 48000 },
                       DesignCase { 22050.0, true, 320, 104, 22050, 48000 }, DesignCase { 44056.0, false, 2048, 104, 44056000, 48000000 },
                       DesignCase { 47999.5, false, 2048, 56, 47999500, 48000000 }));

//==================================================================================================
TEST (Resampler, EqualRatesCopy)
{
    Resampler r;
    EXPECT_TRUE (r.isBypassed()); // a new one is bypassed
    r.prepare (48000.0, 48000.0);
    EXPECT_TRUE (r.isBypassed());
    EXPECT_EQ (r.getTaps(), 0);
    EXPECT_EQ (r.maxOutput (1234), 1234);

    const auto l = test::sineWave (1000.0, 48000.0, 1000, 0.5), rr = test::sineWave (300.0, 48000.0, 1000, 0.25);
    std::vector<float> ol (1000), orr (1000);
    EXPECT_EQ (r.process (l.data(), rr.data(), 1000, ol.data(), orr.data()), 1000);
    // Bypassed output must be the exact input, with no filtering or delay.
    EXPECT_EQ (ol, l);
    EXPECT_EQ (orr, rr);
    EXPECT_EQ (r.process (l.data(), rr.data(), 0, ol.data(), orr.data()), 0);
}

TEST (Resampler, UnusableRateBypasses)
{
    // A zero or NaN rate gives no usable ratio, so the resampler must fall back to copying.
    Resampler r;
    r.prepare (0.0, 48000.0);
    EXPECT_TRUE (r.isBypassed());
    r.prepare (std::nan (""), 48000.0);
    EXPECT_TRUE (r.isBypassed());
}

TEST (Resampler, MaxOutputAndFirstOutput)
{
    Resampler r;
    r.prepare (44100.0, 48000.0);
    // 2048 * 48000 / 44100 is about 2229.1; the bound lies a little higher because the count per
    // block varies with the position between input samples.
    EXPECT_EQ (r.maxOutput (2048), 2232);
    EXPECT_EQ (r.getHalfTaps(), 52);

    std::vector<float> one (1, 0.5f), outL (4), outR (4);

    // Output 0 needs inputs 0 to 52, which makes 53 samples, so the first 52 calls return nothing.
    for (int i = 0; i < 52; ++i)
        ASSERT_EQ (r.process (one.data(), one.data(), 1, outL.data(), outR.data()), 0) << i;

    // Outputs 0 and 1 (at input positions 0 and 0.919) both need input samples up to 52.
    EXPECT_EQ (r.process (one.data(), one.data(), 1, outL.data(), outR.data()), 2);
    EXPECT_EQ (r.getProduced(), 2);
    // Output 2 lies at 1.8375 and needs input 1 + 52 = 53, the one just given; output 3, at 2.756,
    // must wait for input 54.
    EXPECT_EQ (r.process (one.data(), one.data(), 1, outL.data(), outR.data()), 1);
}

TEST (Resampler, BlockSizesAndResetDoNotChangeTheOutput)
{
    Resampler r;
    r.prepare (44100.0, 48000.0);

    std::vector<float> l (20000), rr (20000);
    // A fixed seed makes the noise the same on each run. The unsigned product wraps modulo 2^32,
    // and dividing by 2^32 gives values from -0.5 up to just under 0.5.
    uint32_t seed = 12345;
    for (size_t i = 0; i < l.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        l[i] = (float) ((double) seed / 4294967296.0 - 0.5);
        // The right channel differs from the left, so swapped or mixed channels would show.
        rr[i] = (float) std::sin (0.01 * (double) i);
    }

    const auto whole = convert (r, l, rr, { 20000 });
    // Both reset() and the second prepare() must drop the input history, or the start of the next
    // conversion would differ.
    r.reset();
    const auto pieces = convert (r, l, rr, { 1, 7, 333, 4999, 2048, 12 });
    r.prepare (44100.0, 48000.0);
    const auto again = convert (r, l, rr, { 2048 });

    // 20000 inputs give about 21700 outputs; without this check, empty results would also compare
    // equal.
    ASSERT_GT (whole.left.size(), 21000u);
    EXPECT_EQ (whole.left, pieces.left);
    EXPECT_EQ (whole.right, pieces.right);
    EXPECT_EQ (whole.left, again.left);
    EXPECT_EQ (whole.right, again.right);
}

//==================================================================================================
struct ToneCase
{
    double inputRate;
    double frequency;
};

class ResamplerPassBand : public ::testing::TestWithParam<ToneCase>
{
};

// The output matches the exact sine at the output instants n / 48000 s: no time shift, no
// images, pass-band ripple and rounding together at least 100 dB down.
TEST_P (ResamplerPassBand, MatchesTheExactSine)
{
    const auto c = GetParam();
    constexpr double amplitude = 0.5, phase = 0.3;
    const auto length = (size_t) (c.inputRate * 0.25);

    Resampler r;
    r.prepare (c.inputRate, 48000.0);
    const auto in = test::sineWave (c.frequency, c.inputRate, length, amplitude, phase);
    // The right channel is the left one inverted, which is why its error further down is out.right
    // + exact.
    const auto inR = test::sineWave (c.frequency, c.inputRate, length, -amplitude, phase);
    const auto out = convert (r, in, inR, { 1000, 2048, 77 });

    // Skip the start, where the filter still reaches into the zeros before the stream.
    const auto skip = (size_t) (r.getTaps() * 48000.0 / std::min (c.inputRate, 48000.0)) + 8;
    ASSERT_GT (out.left.size(), skip + 5000);

    double errorSquares = 0.0, signalSquares = 0.0, worst = 0.0;

    for (size_t n = skip; n < out.left.size(); ++n)
    {
        const auto exact = amplitude * std::sin (twoPi * c.frequency * (double) n / 48000.0 + phase);
        const auto e = (double) out.left[n] - exact;
        errorSquares += e * e;
        signalSquares += exact * exact;
        // The worst single error of either channel is kept as well, since one bad output would
        // hardly move the RMS figure.
        worst = std::max ({ worst, std::abs (e), std::abs ((double) out.right[n] + exact) });
    }

    const auto errorDb = toDb (std::sqrt (errorSquares / signalSquares));
    EXPECT_LT (errorDb, -100.0) << c.inputRate << " Hz, tone " << c.frequency;
    EXPECT_LT (toDb (worst / amplitude), -100.0) << c.inputRate << " Hz, tone " << c.frequency;
}

INSTANTIATE_TEST_SUITE_P (Tones, ResamplerPassBand,
                          ::testing::Values (ToneCase { 44100.0, 100.0 }, ToneCase { 44100.0, 1000.0 }, ToneCase { 44100.0, 9876.5 },
                                             ToneCase { 44100.0, 17000.0 }, ToneCase { 44100.0, 20000.0 }, ToneCase { 88200.0, 1000.0 },
                                             ToneCase { 88200.0, 15000.0 }, ToneCase { 88200.0, 20000.0 }, ToneCase { 96000.0, 60.0 },
                                             ToneCase { 96000.0, 1000.0 }, ToneCase { 96000.0, 20000.0 }, ToneCase { 44056.0, 5000.0 },
                                             ToneCase { 44056.0, 19000.0 }, ToneCase { 22050.0, 1000.0 }, ToneCase { 22050.0, 9000.0 },
                                             ToneCase { 192000.0, 12000.0 }));

class ResamplerStopBand : public ::testing::TestWithParam<ToneCase>
{
};

// Tones above the transition band, which would alias into the analysed range, are removed.
TEST_P (ResamplerStopBand, AttenuatesAtLeast100Db)
{
    const auto c = GetParam();
    constexpr double amplitude = 0.5;
    const auto length = (size_t) (c.inputRate * 0.25);

    Resampler r;
    r.prepare (c.inputRate, 48000.0);
    const auto in = test::sineWave (c.frequency, c.inputRate, length, amplitude);
    const auto out = convert (r, in, in);

    // Leaves out the start, where the tone's sudden onset spreads over all frequencies and part of
    // it passes the filter.
    const auto skip = (size_t) r.getTaps() + 8;
    ASSERT_GT (out.left.size(), skip + 5000);

    double squares = 0.0;
    for (size_t n = skip; n < out.left.size(); ++n)
        squares += (double) out.left[n] * out.left[n];

    const auto rms = std::sqrt (squares / (double) (out.left.size() - skip));
    // Relative to the RMS of the input sine, amplitude / sqrt(2), so whatever comes out counts, at
    // any frequency.
    EXPECT_LT (toDb (rms / (amplitude / std::sqrt (2.0))), -100.0) << c.inputRate << " Hz, tone " << c.frequency;
}

INSTANTIATE_TEST_SUITE_P (Tones, ResamplerStopBand,
                          ::testing::Values (ToneCase { 88200.0, 28000.0 }, ToneCase { 88200.0, 33333.0 }, ToneCase { 88200.0, 43000.0 },
                                             ToneCase { 96000.0, 28000.0 }, ToneCase { 96000.0, 36000.0 }, ToneCase { 96000.0, 47000.0 },
                                             ToneCase { 192000.0, 28000.0 }, ToneCase { 192000.0, 90000.0 }));
