#include "analysis/Resampler.h"

#include <juce_core/juce_core.h>

#include "analysis/Bessel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#endif

namespace zizivedi
{

namespace
{

constexpr double bypassTolerance = 1e-9;
constexpr int64_t maxRationalPhases = 4096;
constexpr int interpolatedPhases = 2048;
constexpr double milliHz = 1000.0; // rate scale of the interpolated form

constexpr double cutoffFraction = 0.465; // pass band edge, of the lower rate
constexpr double maxCutoffHz = 20500.0;

// Kaiser's length estimate and window shape for 110 dB of stop-band attenuation.
constexpr double attenuationDb = 110.0;
constexpr double kaiserLengthFactor = 14.357078426905355;     // 2.285 * 2 pi
constexpr double kaiserBeta = 0.1102 * (attenuationDb - 8.7); // 11.16326

constexpr int historySpare = 4104; // room for new input beyond one filter length

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
inline float horizontalSum (__m128 x) noexcept
{
    float lanes[4];
    _mm_storeu_ps (lanes, x);
    return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
}

/** Two dot products over the same coefficients, eight taps at a time. */
inline void dotStereo (const float* c, const float* a, const float* b, int n, float& outA, float& outB) noexcept
{
    auto a0 = _mm_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;

    for (int k = 0; k < n; k += 8)
    {
        const auto c0 = _mm_loadu_ps (c + k), c1 = _mm_loadu_ps (c + k + 4);
        a0 = _mm_add_ps (a0, _mm_mul_ps (c0, _mm_loadu_ps (a + k)));
        a1 = _mm_add_ps (a1, _mm_mul_ps (c1, _mm_loadu_ps (a + k + 4)));
        b0 = _mm_add_ps (b0, _mm_mul_ps (c0, _mm_loadu_ps (b + k)));
        b1 = _mm_add_ps (b1, _mm_mul_ps (c1, _mm_loadu_ps (b + k + 4)));
    }

    outA = horizontalSum (_mm_add_ps (a0, a1));
    outB = horizontalSum (_mm_add_ps (b0, b1));
}

/** The same with coefficients interpolated between two rows: c0 + (c1 - c0) * f. */
inline void dotStereoInterpolated (const float* p0, const float* p1, float f, const float* a, const float* b, int n, float& outA,
                                   float& outB) noexcept
{
    const auto frac = _mm_set1_ps (f);
    auto a0 = _mm_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;

    for (int k = 0; k < n; k += 8)
    {
        const auto q0 = _mm_loadu_ps (p0 + k), q1 = _mm_loadu_ps (p0 + k + 4);
        const auto c0 = _mm_add_ps (q0, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (p1 + k), q0), frac));
        const auto c1 = _mm_add_ps (q1, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (p1 + k + 4), q1), frac));
        a0 = _mm_add_ps (a0, _mm_mul_ps (c0, _mm_loadu_ps (a + k)));
        a1 = _mm_add_ps (a1, _mm_mul_ps (c1, _mm_loadu_ps (a + k + 4)));
        b0 = _mm_add_ps (b0, _mm_mul_ps (c0, _mm_loadu_ps (b + k)));
        b1 = _mm_add_ps (b1, _mm_mul_ps (c1, _mm_loadu_ps (b + k + 4)));
    }

    outA = horizontalSum (_mm_add_ps (a0, a1));
    outB = horizontalSum (_mm_add_ps (b0, b1));
}
#else
/** Two dot products over the same coefficients, eight lanes at a time. */
inline void dotStereo (const float* c, const float* a, const float* b, int n, float& outA, float& outB) noexcept
{
    float accA[8] = {}, accB[8] = {};

    for (int k = 0; k < n; k += 8)
        for (int u = 0; u < 8; ++u)
        {
            accA[u] += c[k + u] * a[k + u];
            accB[u] += c[k + u] * b[k + u];
        }

    outA = ((accA[0] + accA[4]) + (accA[2] + accA[6])) + ((accA[1] + accA[5]) + (accA[3] + accA[7]));
    outB = ((accB[0] + accB[4]) + (accB[2] + accB[6])) + ((accB[1] + accB[5]) + (accB[3] + accB[7]));
}

/** The same with coefficients interpolated between two rows: c0 + (c1 - c0) * f. */
inline void dotStereoInterpolated (const float* p0, const float* p1, float f, const float* a, const float* b, int n, float& outA,
                                   float& outB) noexcept
{
    float accA[8] = {}, accB[8] = {};

    for (int k = 0; k < n; k += 8)
        for (int u = 0; u < 8; ++u)
        {
            const auto c = p0[k + u] + (p1[k + u] - p0[k + u]) * f;
            accA[u] += c * a[k + u];
            accB[u] += c * b[k + u];
        }

    outA = ((accA[0] + accA[4]) + (accA[2] + accA[6])) + ((accA[1] + accA[5]) + (accA[3] + accA[7]));
    outB = ((accB[0] + accB[4]) + (accB[2] + accB[6])) + ((accB[1] + accB[5]) + (accB[3] + accB[7]));
}
#endif
} // namespace

//==================================================================================================
void Resampler::prepare (double inputRate, double outputRate)
{
    // A rate that is not a positive number cannot be converted from: pass the audio through.
    const auto usable = std::isfinite (inputRate) && std::isfinite (outputRate) && inputRate > 0.0 && outputRate > 0.0;

    bypass = ! usable || std::abs (inputRate - outputRate) < bypassTolerance;
    inRate = usable ? std::llround (inputRate) : 48000;
    outRate = usable ? std::llround (outputRate) : 48000;

    if (bypass)
    {
        rational = false;
        phases = taps = halfTaps = 0;
        table.clear();
        historyL.clear();
        historyR.clear();
        fill = capacity = 0;
        base = produced = 0;
        return;
    }

    const auto g = std::gcd (inRate, outRate); // gcd (0, x) = |x|
    const auto wholeRates = inputRate == std::floor (inputRate) && outputRate == std::floor (outputRate);

    if (wholeRates && g > 0 && outRate / g <= maxRationalPhases)
    {
        rational = true;
        phases = (int32_t) (outRate / g);
    }
    else
    {
        rational = false;
        inRate = std::llround (inputRate * milliHz);
        outRate = std::llround (outputRate * milliHz);
        phases = interpolatedPhases;
    }

    // The cutoff only sets the length; the sinc itself is cut at half the lower rate.
    const auto minRate = std::min (inputRate, outputRate);
    const auto cutoff = std::min (cutoffFraction * minRate, maxCutoffHz);
    const auto transition = (minRate - 2.0 * cutoff) / inputRate; // cycles per input sample

    const auto estimate = (int64_t) std::ceil ((attenuationDb - 8.0) / (kaiserLengthFactor * transition));
    const auto half = (estimate + 2) / 2;
    halfTaps = (int32_t) (((half + 3) / 4) * 4);
    taps = 2 * halfTaps;

    const auto scale = minRate / inputRate;
    const auto i0Beta = besselI0 (kaiserBeta);

    table.assign ((size_t) (phases + 1) * (size_t) taps, 0.0f);
    std::vector<double> row ((size_t) taps);

    for (int p = 0; p <= phases; ++p)
    {
        const auto frac = (double) p / phases;
        double sum = 0.0;

        for (int k = 0; k < taps; ++k)
        {
            const auto m = (double) (k + 1 - halfTaps) - frac;
            const auto x = juce::MathConstants<double>::pi * scale * m;
            const auto sinc = std::abs (scale * m) < 1e-12 ? 1.0 : std::sin (x) / x;
            const auto r = m / halfTaps;
            const auto window = std::abs (r) >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta;

            row[(size_t) k] = scale * sinc * window;
            sum += row[(size_t) k];
        }

        auto* out = table.data() + (size_t) p * (size_t) taps;

        for (int k = 0; k < taps; ++k)
            out[k] = (float) (row[(size_t) k] / sum); // unity gain at 0 Hz
    }

    capacity = taps + historySpare;
    historyL.assign ((size_t) capacity, 0.0f);
    historyR.assign ((size_t) capacity, 0.0f);
    reset();
}

void Resampler::reset() noexcept
{
    if (bypass)
        return;

    std::fill (historyL.begin(), historyL.end(), 0.0f);
    std::fill (historyR.begin(), historyR.end(), 0.0f);
    fill = halfTaps;
    base = -halfTaps;
    produced = 0;
}

int Resampler::maxOutput (int numInput) const noexcept
{
    numInput = std::max (0, numInput);

    if (bypass)
        return numInput;

    return (int) (((int64_t) numInput * outRate + inRate - 1) / inRate + 2);
}

void Resampler::produceOne (int64_t start, int64_t rem, float& left, float& right) const noexcept
{
    const auto* a = historyL.data() + start + 1;
    const auto* b = historyR.data() + start + 1;

    if (rational)
    {
        dotStereo (getRow ((int) (rem * phases / outRate)), a, b, taps, left, right);
    }
    else
    {
        const auto x = (double) phases * (double) rem / (double) outRate;
        const auto p = std::min (phases - 1, (int) x);
        dotStereoInterpolated (getRow (p), getRow (p + 1), (float) (x - p), a, b, taps, left, right);
    }
}

int Resampler::process (const float* inLeft, const float* inRight, int numInput, float* outLeft, float* outRight) noexcept
{
    if (numInput <= 0)
        return 0;

    if (bypass)
    {
        std::memmove (outLeft, inLeft, sizeof (float) * (size_t) numInput);
        std::memmove (outRight, inRight, sizeof (float) * (size_t) numInput);
        return numInput;
    }

    int consumed = 0, written = 0;

    while (consumed < numInput)
    {
        const auto chunk = std::min (capacity - fill, numInput - consumed);
        std::memcpy (historyL.data() + fill, inLeft + consumed, sizeof (float) * (size_t) chunk);
        std::memcpy (historyR.data() + fill, inRight + consumed, sizeof (float) * (size_t) chunk);
        fill += chunk;

        for (;;)
        {
            const auto pos = produced * inRate;
            const auto idx = pos / outRate;
            const auto rem = pos % outRate;
            const auto start = idx - halfTaps - base;

            if (idx + halfTaps >= base + fill)
            {
                // Drop what no later output needs; fewer than taps samples remain.
                const auto d = (int32_t) std::clamp<int64_t> (start + 1, 0, fill);

                if (d > 0)
                {
                    std::memmove (historyL.data(), historyL.data() + d, sizeof (float) * (size_t) (fill - d));
                    std::memmove (historyR.data(), historyR.data() + d, sizeof (float) * (size_t) (fill - d));
                    fill -= d;
                    base += d;
                }

                break;
            }

            produceOne (start, rem, outLeft[written], outRight[written]);
            ++written;
            ++produced;
        }

        consumed += chunk;
    }

    return written;
}

} // namespace zizivedi
