/*
 * Checks a crossover network and a band solo filter against analytic responses and reference runs.
 * The first half feeds an impulse through the network and compares the spectrum of each band, and
 * of their sum, with the analog prototype taken through the bilinear transform. The second half
 * runs noise and sines through the filter, which keeps its state from call to call: prepare comes
 * first, setParameters chooses band, count and frequencies, and process then carries out the
 * change. A changed band or count fades, while a moved crossover with the same band and count
 * glides.
 */
#include "listen/BandSoloFilter.h"
#include "listen/CrossoverNetwork.h"

#include "support/AllocationCounter.h"
#include "support/MutexLockCounter.h"
#include "support/TestSignals.h"

#include <juce_core/juce_core.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace zizivedi
{
namespace
{

using Complex = std::complex<double>;
using Frequencies = BandSoloFilter::Frequencies;

constexpr double pi = 3.14159265358979323846;
const double sqrt2 = std::sqrt (2.0);
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

//==================================================================================================
// The analog crossover: second-order Butterworth sections 1 / (s² + √2 s + 1), taken through the
// bilinear transform prewarped at each section's own frequency, i.e. evaluated at
// s = j tan(π f / fs) / tan(π fc / fs).

Complex normalisedS (double f, double fc, double fs)
{
    // At f = fc the two tangents cancel and s is exactly j whatever the sample rate, so the
    // section has its corner at fc. f has to stay below fs / 2, where the tangent runs off to
    // infinity.
    return { 0.0, std::tan (pi * f / fs) / std::tan (pi * fc / fs) };
}

Complex denominator (Complex s)
{
    return s * s + sqrt2 * s + 1.0;
}
Complex lowPass2 (Complex s)
{
    // At s = j the denominator is j √2, so one section gives 0.707, and the square used below
    // gives 0.5, or -6.02 dB, at the crossover.
    return 1.0 / denominator (s);
}
Complex highPass2 (Complex s)
{
    return s * s / denominator (s);
}
// The sum of the squared low-pass and the squared high-pass of one crossover: (1 + s⁴) / d², with
// d the denominator, reduces to this quotient. On the imaginary axis its magnitude is 1 and only
// the phase turns; at s = j it is -1.
Complex allPass2 (Complex s)
{
    return (s * s - sqrt2 * s + 1.0) / denominator (s);
}

/** Band m of the analog network with the first `count` crossovers, at f. */
Complex analyticBand (int m, const std::vector<double>& crossovers, double f, double fs)
{
    // The split is a chain in which the part above one crossover goes on to the next. Band 0 of
    // three crossovers is low-pass 0 with all-passes 1 and 2; band 3 is the three high-passes in a
    // row.
    const int count = (int) crossovers.size();
    Complex h = 1.0;

    for (int i = 0; i < std::min (m, count); ++i)
    {
        const auto hp = highPass2 (normalisedS (f, crossovers[(size_t) i], fs));
        h *= hp * hp; // the higher side of an LR4 split
    }

    if (m < count)
    {
        const auto lp = lowPass2 (normalisedS (f, crossovers[(size_t) m], fs));
        h *= lp * lp;

        // A band that left the chain early misses the phase turn of the later splits. These
        // all-passes supply it, so that adding the bands gives a flat magnitude instead of notches
        // near the crossovers.
        for (int j = m + 1; j < count; ++j)
            h *= allPass2 (normalisedS (f, crossovers[(size_t) j], fs));
    }

    return h;
}

double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

/** Magnitudes (bins 0..n/2) of a real signal's DFT, by FFTW in double precision. */
std::vector<double> magnitudeSpectrum (const std::vector<double>& signal)
{
    const int n = (int) signal.size();
    auto input = signal;
    auto* output = fftw_alloc_complex ((size_t) (n / 2 + 1));
    // FFTW_ESTIMATE plans without touching the arrays, which lets the input be filled beforehand;
    // a measuring plan would overwrite it. The transform is unscaled, so the spectrum of an
    // impulse response is the frequency response itself.
    auto* plan = fftw_plan_dft_r2c_1d (n, input.data(), output, FFTW_ESTIMATE);
    fftw_execute (plan);

    std::vector<double> magnitudes ((size_t) (n / 2 + 1));

    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::hypot (output[k][0], output[k][1]);

    fftw_destroy_plan (plan);
    fftw_free (output);
    return magnitudes;
}

/** The impulse responses of every band of a network, left channel; the right is fed silence. */
std::vector<std::vector<double>> bandImpulseResponses (const std::vector<double>& crossovers, double fs, int length)
{
    CrossoverNetwork network;
    network.setSampleRate (fs);
    Frequencies f {};

    for (size_t i = 0; i < crossovers.size(); ++i)
        f[i] = (float) crossovers[i];

    network.design (f, (int) crossovers.size());
    // Clearing comes before the first sample, so that the impulse meets empty filter state.
    network.clear();

    std::vector<std::vector<double>> responses (crossovers.size() + 1, std::vector<double> ((size_t) length));
    float left[CrossoverNetwork::maxBands], right[CrossoverNetwork::maxBands];

    for (int i = 0; i < length; ++i)
    {
        network.split (i == 0 ? 1.0f : 0.0f, 0.0f, left, right);

        for (size_t b = 0; b < responses.size(); ++b)
        {
            responses[b][(size_t) i] = left[b];
            EXPECT_EQ (right[b], 0.0f);
        }
    }

    return responses;
}

struct NetworkCase
{
    double sampleRate;
    std::vector<double> crossovers;
};

// Lets GoogleTest print the case in its messages, such as "48000 Hz: 1000", instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const NetworkCase& c)
{
    os << c.sampleRate << " Hz:";

    for (auto f : c.crossovers)
        os << " " << f;

    return os;
}

class CrossoverNetworkResponse : public ::testing::TestWithParam<NetworkCase>
{
};

constexpr int impulseLength = 1 << 16;
constexpr double highestCheckedHz = 20000.0;

TEST_P (CrossoverNetworkResponse, EachBandMatchesTheBilinearTransformOfTheAnalogNetwork)
{
    const auto& param = GetParam();
    const auto responses = bandImpulseResponses (param.crossovers, param.sampleRate, impulseLength);

    for (size_t band = 0; band < responses.size(); ++band)
    {
        const auto measured = magnitudeSpectrum (responses[band]);
        int checked = 0;

        // Starts at bin 1, since at 0 Hz the bands above a high-pass have zero gain and no finite
        // level in dB.
        for (size_t k = 1; k < measured.size(); ++k)
        {
            const double f = (double) k * param.sampleRate / impulseLength;

            if (f > highestCheckedHz)
                break;

            const auto expectedDb = toDb (std::abs (analyticBand ((int) band, param.crossovers, f, param.sampleRate)));

            // Far down the slope a tiny absolute error is large in dB, so such bins are left out.
            if (expectedDb < -60.0)
                continue;

            ++checked;
            ASSERT_NEAR (toDb (measured[k]), expectedDb, 0.01) << "band " << band << " at " << f << " Hz";
        }

        // Guards against a pass with almost nothing compared. The tightest case is the band below
        // 60 Hz at 96 kHz: it falls to -60 dB near 337 Hz, which leaves about 230 bins.
        EXPECT_GT (checked, 100) << "band " << band;
    }
}

TEST_P (CrossoverNetworkResponse, TheBandsSumToAFlatMagnitude)
{
    const auto& param = GetParam();
    const auto responses = bandImpulseResponses (param.crossovers, param.sampleRate, impulseLength);
    std::vector<double> sum ((size_t) impulseLength, 0.0);

    for (const auto& response : responses)
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += response[i];

    // The sum is a chain of all-passes, which smears the impulse but keeps the magnitude at 1, so
    // the check is made on the spectrum and not on the samples.
    const auto measured = magnitudeSpectrum (sum);

    for (size_t k = 1; k < measured.size(); ++k)
        ASSERT_NEAR (toDb (measured[k]), 0.0, 0.01) << "at " << (double) k * param.sampleRate / impulseLength << " Hz";
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndCrossovers, CrossoverNetworkResponse,
    ::testing::Values (NetworkCase { 44100.0, { 120.0, 500.0, 4000.0 } }, NetworkCase { 48000.0, { 120.0, 500.0, 4000.0 } },
                       NetworkCase { 96000.0, { 120.0, 500.0, 4000.0 } }, NetworkCase { 44100.0, { 60.0, 250.0, 1000.0, 4000.0, 12000.0 } },
                       NetworkCase { 48000.0, { 60.0, 250.0, 1000.0, 4000.0, 12000.0 } },
                       NetworkCase { 96000.0, { 60.0, 250.0, 1000.0, 4000.0, 12000.0 } }, NetworkCase { 48000.0, { 1000.0 } }));

//==================================================================================================
constexpr double rate = 48000.0;
constexpr int fadeSamples = 960; // 20 ms at 48 kHz
// With a count of 3 just the first three are in use; the values at 8 and 12 kHz then have to be
// without effect, which the 8 kHz test below relies on.
const Frequencies threeCrossovers { 120.0f, 500.0f, 4000.0f, 8000.0f, 12000.0f };

std::vector<float> sine (double hz, float amplitude, int length, double fs = rate)
{
    std::vector<float> v ((size_t) length);

    for (int i = 0; i < length; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / fs);

    return v;
}

/** Runs a signal through the filter (both channels the same) in blocks; returns the left output. */
std::vector<float> run (BandSoloFilter& filter, const std::vector<float>& input, int blockSize = 64)
{
    auto left = input, right = input;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        filter.process (left.data() + start, right.data() + start, n);
    }

    EXPECT_EQ (std::memcmp (left.data(), right.data(), sizeof (float) * left.size()), 0);
    return left;
}

double rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];

    return std::sqrt (sum / (double) (v.size() - from));
}

TEST (BandSoloFilter, WithoutASoloTheOutputIsBitIdenticalAtEveryBlockSize)
{
    const auto input = test::randomNoise (5000, 1, 0.5f);

    for (int blockSize : { 1, 7, 64, 512, 5000 })
    {
        BandSoloFilter filter;
        filter.prepare (rate);
        filter.setParameters (-1, 3, threeCrossovers);
        const auto output = run (filter, input, blockSize);
        EXPECT_EQ (std::memcmp (output.data(), input.data(), sizeof (float) * input.size()), 0) << blockSize;
    }

    // After a solo that has faded out again, the audio is left alone once more.
    BandSoloFilter filter;
    filter.prepare (rate);
    filter.setParameters (1, 3, threeCrossovers);
    run (filter, test::randomNoise (2000, 2, 0.5f));
    filter.setParameters (-1, 3, threeCrossovers);
    run (filter, test::randomNoise (fadeSamples, 3, 0.5f));
    EXPECT_TRUE (filter.isIdle());
    const auto output = run (filter, input, 333);
    EXPECT_EQ (std::memcmp (output.data(), input.data(), sizeof (float) * input.size()), 0);
}

TEST (BandSoloFilter, TheTopBandOfThreeCrossoversPasses8kHzAndABandAboveItIsRefused)
{
    const int length = 9600;
    auto level = [&] (double hz)
    {
        BandSoloFilter filter;
        filter.prepare (rate);
        filter.setParameters (3, 3, threeCrossovers);
        EXPECT_EQ (filter.getSoloBand(), 3);
        const auto out = run (filter, sine (hz, 0.5f, length));
        // The second half, 4800 samples, holds whole periods of both tones and lies beyond the
        // 960-sample fade. The divisor is the RMS of the input, 0.5 / √2, so 0 dB means unchanged.
        return toDb (rms (out, length / 2) / (0.5 / std::sqrt (2.0)));
    };

    // About -0.39 dB. Were the unused 8 kHz value taken as a crossover, band 3 would end there and
    // lose another 6 dB.
    const auto expected8k = toDb (std::abs (analyticBand (3, { 120.0, 500.0, 4000.0 }, 8000.0, rate)));
    EXPECT_NEAR (level (8000.0), expected8k, 0.02);
    EXPECT_GT (expected8k, -0.5);
    EXPECT_LT (level (1000.0), -40.0);

    BandSoloFilter filter;
    filter.prepare (rate);
    filter.setParameters (4, 3, threeCrossovers);
    EXPECT_EQ (filter.getSoloBand(), -1);
    EXPECT_TRUE (filter.isIdle());
    const auto input = test::randomNoise (1000, 4, 0.5f);
    const auto output = run (filter, input);
    EXPECT_EQ (std::memcmp (output.data(), input.data(), sizeof (float) * input.size()), 0);
}

/** A network tuned as the filter's, run beside it sample by sample. */
struct ReferenceNetwork
{
    ReferenceNetwork (const Frequencies& f, int count)
    {
        network.setSampleRate (rate);
        network.design (f, count);
        network.clear();
    }

    // Every call advances the network by one sample, so it has to be called once per sample and in
    // order; skipping one would put it out of step with the filter.
    float band (float x, int b)
    {
        float left[CrossoverNetwork::maxBands] {}, right[CrossoverNetwork::maxBands] {};
        network.split (x, x, left, right);
        return left[b];
    }

    CrossoverNetwork network;
};

TEST (BandSoloFilter, ASoloFadesLinearlyOver960SamplesAndACountChangeFadesThroughTheWholeSignal)
{
    BandSoloFilter filter;
    filter.prepare (rate);
    ASSERT_EQ (filter.getFadeLength(), fadeSamples);
    filter.setParameters (1, 3, threeCrossovers);

    const auto input = test::randomNoise (4 * fadeSamples, 5, 0.5f);
    const auto output = run (filter, std::vector<float> (input.begin(), input.begin() + 2 * fadeSamples), 100);
    ReferenceNetwork three (threeCrossovers, 3);

    for (int i = 0; i < 2 * fadeSamples; ++i)
    {
        const float x = input[(size_t) i];
        const float b = three.band (x, 1);
        // With i + 1 the very first sample moves already: t is 1/960 at i = 0, 0.5 at i = 479 and
        // 1 at i = 959.
        const float t = std::min (1.0f, (float) (i + 1) / (float) fadeSamples);
        ASSERT_NEAR (output[(size_t) i], x + (b - x) * t, 1e-6) << i;
    }

    EXPECT_EQ (filter.getActiveBand(), 1);

    // Three to two crossovers: out to the whole signal on the old split, in to band 1 of the new.
    const Frequencies two { 120.0f, 1000.0f, nan, nan, nan };
    // The band number stays 1, but the count changes and the band now spans 120 to 1000 Hz instead
    // of 120 to 500 Hz, so this is a fade and no glide. The NaN values lie beyond the count.
    filter.setParameters (1, 2, two);
    const auto second = run (filter, std::vector<float> (input.begin() + 2 * fadeSamples, input.end()), 77);
    ReferenceNetwork twoNetwork (two, 2);

    for (int i = 0; i < 2 * fadeSamples; ++i)
    {
        const float x = input[(size_t) (2 * fadeSamples + i)];
        const float oldBand = three.band (x, 1);

        if (i < fadeSamples)
        {
            const float t = (float) (i + 1) / (float) fadeSamples;
            ASSERT_NEAR (second[(size_t) i], oldBand + (x - oldBand) * t, 1e-6) << i;
        }
        else
        {
            // twoNetwork gets its first sample at i = 960, so the new split has to start from
            // empty state just when the old band has faded out entirely.
            const float b = twoNetwork.band (x, 1);
            const float t = (float) (i - fadeSamples + 1) / (float) fadeSamples;
            ASSERT_NEAR (second[(size_t) i], x + (b - x) * t, 1e-6) << i;
        }
    }

    EXPECT_EQ (filter.getActiveBand(), 1);
}

TEST (BandSoloFilter, AMovedCrossoverGlidesWithA30MsTimeConstantWithoutRestartingTheFilter)
{
    BandSoloFilter filter;
    filter.prepare (rate);
    filter.setParameters (1, 3, threeCrossovers);

    const double hz = 300.0;
    const float amplitude = 0.5f;
    const int settle = 4800, glideLength = 24000;
    const auto input = sine (hz, amplitude, settle + glideLength);
    auto left = input, right = input;
    filter.process (left.data(), right.data(), settle);

    auto moved = threeCrossovers;
    moved[1] = 1000.0f;
    filter.setParameters (1, 3, moved);

    const double logFrom = std::log (500.0), logTo = std::log (1000.0);
    const double tauSamples = 0.03 * rate;
    int reachedAt = -1;

    for (int i = 0; i < glideLength; ++i)
    {
        filter.process (left.data() + settle + i, right.data() + settle + i, 1);
        // The share of the way in log frequency. At 1 - 1/e = 0.632 the edge is at 500 x 2^0.632,
        // about 775 Hz, and this is due after 0.03 x 48000 = 1440 samples.
        const double fraction = (std::log ((double) filter.getCurrentFrequency (1)) - logFrom) / (logTo - logFrom);

        if (reachedAt < 0 && fraction >= 1.0 - std::exp (-1.0))
            reachedAt = i + 1;
    }

    EXPECT_NEAR (reachedAt, tauSamples, 16.0) << "updated every 16 samples";
    EXPECT_EQ (filter.getCurrentFrequency (1), 1000.0f);
    EXPECT_EQ (filter.getCurrentFrequency (0), 120.0f);
    EXPECT_EQ (filter.getCurrentFrequency (2), 4000.0f);

    float largestInputStep = 0.0f, largestOutputStep = 0.0f;

    for (int i = settle; i < settle + glideLength; ++i)
    {
        largestInputStep = std::max (largestInputStep, std::abs (input[(size_t) i] - input[(size_t) i - 1]));
        largestOutputStep = std::max (largestOutputStep, std::abs (left[(size_t) i] - left[(size_t) i - 1]));
    }

    EXPECT_LE (largestOutputStep, 2.0f * largestInputStep);
    // The steepest step of the 300 Hz tone is about 0.0196, so the limit above is 0.039, well
    // below 0.1.
    EXPECT_LT (2.0f * largestInputStep, 0.2f * amplitude) << "a restart's jump would be seen";
}

TEST (BandSoloFilter, TheGlidingEdgeMeasuredInTheOutputFollowsA30MsTimeConstant)
{
    // A 1 kHz tone in band 1 while its upper edge glides from 500 Hz to 1000 Hz: the tone's level
    // in the output tells where the edge is (through the analytic response), period by period.
    BandSoloFilter filter;
    filter.prepare (rate);
    filter.setParameters (1, 3, threeCrossovers);

    const double hz = 1000.0;
    const int period = 48, settle = 9600, glideLength = 9600;
    const auto input = sine (hz, 0.5f, settle + glideLength);
    auto left = input, right = input;
    filter.process (left.data(), right.data(), settle);

    auto moved = threeCrossovers;
    moved[1] = 1000.0f;
    filter.setParameters (1, 3, moved);
    filter.process (left.data() + settle, right.data() + settle, glideLength);

    auto edgeFor = [hz] (double amplitude)
    {
        double low = std::log (300.0), high = std::log (1500.0);

        // Bisection: raising the edge raises the response at 1 kHz, so a response below the
        // measured level means that the edge lies higher. An edge of 500 Hz gives about 0.059 and
        // one of 1000 Hz about 0.5. A level that fits no edge between 300 and 1500 Hz ends at the
        // nearer border.
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (low + high);
            const auto response = std::abs (analyticBand (1, { 120.0, std::exp (mid), 4000.0 }, hz, rate));
            (response < amplitude ? low : high) = mid;
        }

        return std::exp (0.5 * (low + high));
    };

    // The level over one whole period ending at sample n, by quadrature.
    auto levelAt = [&] (int n)
    {
        double i = 0.0, q = 0.0;

        // Multiplying by sine and cosine over a full period gives the amplitude whatever the
        // phase, which changes as the edge moves. One period of 1 kHz is 48 samples at 48 kHz, so
        // n must be at least 47.
        for (int k = n - period + 1; k <= n; ++k)
        {
            i += left[(size_t) k] * std::sin (2.0 * pi * hz * k / rate);
            q += left[(size_t) k] * std::cos (2.0 * pi * hz * k / rate);
        }

        return 2.0 / period * std::hypot (i, q) / 0.5;
    };

    EXPECT_NEAR (edgeFor (levelAt (settle - 1)), 500.0, 2.0) << "before the move";
    EXPECT_NEAR (edgeFor (levelAt (settle + glideLength - 1)), 1000.0, 5.0) << "after the glide";

    const double target = 1.0 - std::exp (-1.0);
    int reachedAt = -1;

    for (int n = settle; n < settle + glideLength && reachedAt < 0; ++n)
        if ((std::log (edgeFor (levelAt (n))) - std::log (500.0)) / std::log (2.0) >= target)
            reachedAt = n - settle + 1 - period / 2; // the window lags by half a period

    EXPECT_NEAR (reachedAt, 0.03 * rate, 0.05 * 0.03 * rate) << "within 5 %";
}

struct ParameterCase
{
    const char* name;
    int band, count;
    Frequencies given;
    int expectedBand, expectedCount;
    Frequencies equivalent; ///< the frequencies the filter must behave as
};

TEST (BandSoloFilter, TheBandFadeLasts20MsAtEveryRate)
{
    struct Case
    {
        double rate;
        int samples;
    };

    // 20 ms at 44100 Hz are 882 samples. Rates of 0 and below give the 960 samples of 48 kHz, and
    // the fade lasts at least one sample, as at 10 Hz, where 20 ms are 0.2 samples.
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 96000.0, 1920 }, Case { 192000.0, 3840 }, Case { 0.0, 960 },
                           Case { -5.0, 960 }, Case { 10.0, 1 } })
    {
        BandSoloFilter filter;
        filter.prepare (c.rate);
        EXPECT_EQ (filter.getFadeLength(), c.samples) << c.rate;
    }
}

TEST (BandSoloFilter, NonFiniteFrequenciesBecome1kHzAndCountsAreClamped)
{
    // Each row pairs unusual input with the plain values it has to act like. The count is brought
    // into 1 to 5 before the band is checked: a count of 0 becomes 1, which makes band 1 valid and
    // band 2 invalid. Values beyond the count may stay NaN and must not reach the output.
    const ParameterCase cases[] = {
        { "NaN in use", 1, 3, { 120.0f, nan, 4000.0f, 0.0f, 0.0f }, 1, 3, { 120.0f, 1000.0f, 4000.0f, 0.0f, 0.0f } },
        { "infinities in use", 2, 3, { -inf, 500.0f, inf, 0.0f, 0.0f }, 2, 3, { 1000.0f, 500.0f, 1000.0f, 0.0f, 0.0f } },
        { "first always", 1, 0, { nan, nan, nan, nan, nan }, 1, 1, { 1000.0f, nan, nan, nan, nan } },
        { "negative count", 0, -4, { 300.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0, 1, { 300.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "count above 5", 5, 9, { 100.0f, 300.0f, 1000.0f, 3000.0f, nan }, 5, 5, { 100.0f, 300.0f, 1000.0f, 3000.0f, 1000.0f } },
        { "band above count", 2, 0, { 300.0f, 0.0f, 0.0f, 0.0f, 0.0f }, -1, 1, { 300.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "band below -1", -2, 3, threeCrossovers, -1, 3, threeCrossovers },
    };

    const auto input = test::randomNoise (3000, 6, 0.5f);

    for (const auto& c : cases)
    {
        BandSoloFilter given, equivalent;
        given.prepare (rate);
        equivalent.prepare (rate);
        given.setParameters (c.band, c.count, c.given);
        equivalent.setParameters (c.expectedBand, c.expectedCount, c.equivalent);

        EXPECT_EQ (given.getSoloBand(), c.expectedBand) << c.name;
        EXPECT_EQ (given.getCount(), c.expectedCount) << c.name;

        const auto a = run (given, input), b = run (equivalent, input);
        EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * a.size()), 0) << c.name;

        for (auto x : a)
            ASSERT_TRUE (std::isfinite (x)) << c.name;
    }
}

TEST (BandSoloFilter, ProcessAllocatesNothingAndTakesNoLockWhileFadingAndGliding)
{
    BandSoloFilter filter;
    filter.prepare (rate);
    auto left = test::randomNoise (512, 7, 0.5f), right = test::randomNoise (512, 8, 0.5f);

    // Created after prepare and the noise buffers, so that the counts cover just setParameters and
    // process.
    test::AllocationCounter counter;
    test::MutexLockCounter locks;
    Frequencies f { 80.0f, 300.0f, 1200.0f, 5000.0f, 12000.0f };

    for (int block = 0; block < 40; ++block)
    {
        f[block % 5] *= 1.1f;
        // The band changes with every block, and 512 samples are shorter than a fade, so changes
        // arrive mid-fade. From block 20 the count of 4 makes band 5 invalid, as at block 23, and
        // every seventh block asks for no solo.
        filter.setParameters (block % 7 == 6 ? -1 : block % 6, block < 20 ? 5 : 4, f);
        filter.process (left.data(), right.data(), 512);
    }

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (locks.locks(), 0);
}

} // namespace
} // namespace zizivedi
