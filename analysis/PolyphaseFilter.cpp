#include "analysis/PolyphaseFilter.h"

#include <juce_core/juce_core.h>

#include "analysis/Bessel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#if defined(__GNUC__)
#define ZIZIVEDI_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define ZIZIVEDI_ALWAYS_INLINE inline
#endif

// An 8-lane build of the dot products, chosen at run time on processors with AVX2.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZIZIVEDI_POLYPHASE_AVX2 1
#else
#define ZIZIVEDI_POLYPHASE_AVX2 0
#endif

namespace zizivedi
{

namespace
{

constexpr double bypassTolerance = 1e-9;
constexpr std::int64_t maxRationalPhases = 4096;
constexpr int interpolatedPhases = 2048;
constexpr double milliHz = 1000.0; // rate scale of the interpolated form

constexpr double cutoffFraction = 0.465; // pass band edge, of the lower rate
constexpr double maxCutoffHz = 20500.0;

// Kaiser's length estimate and window shape for 110 dB of stop-band attenuation.
constexpr double attenuationDb = 110.0;
constexpr double kaiserLengthFactor = 14.357078426905355;     // 2.285 * 2 pi
constexpr double kaiserBeta = 0.1102 * (attenuationDb - 8.7); // 11.16326

constexpr int batchSize = 4; // outputs whose dot products run together

/** Up to batchSize outputs: their coefficient rows (and, interpolated, the next rows and the
    fraction between them) and the first input sample of each channel. */
struct Batch
{
    const float* row[batchSize];
    const float* next[batchSize];
    float fraction[batchSize];
    const float* left[batchSize];
    const float* right[batchSize];
};

using Kernel = void (*) (const Batch& batch, int count, int taps, float* outLeft, float* outRight);

// Each output is the sum, in each of 8 lanes, of the products of taps k with k mod 8 equal to the
// lane, in order of k; then the lanes are added as ((0 + 4) + (2 + 6)) + ((1 + 5) + (3 + 7)).
// Interpolated coefficients are row + (next - row) * fraction. There is no fused multiply-add, so
// every build computes the same bits.
#if defined(__GNUC__)
typedef float Float8 __attribute__ ((vector_size (32)));
typedef float Float8Unaligned __attribute__ ((vector_size (32), aligned (4), may_alias));

// By reference: an 8-lane value in a signature would depend on the build's ABI.
ZIZIVEDI_ALWAYS_INLINE const Float8Unaligned& load8 (const float* source) noexcept
{
    return *reinterpret_cast<const Float8Unaligned*> (source);
}

ZIZIVEDI_ALWAYS_INLINE float sumLanes (const Float8& a) noexcept
{
    return ((a[0] + a[4]) + (a[2] + a[6])) + ((a[1] + a[5]) + (a[3] + a[7]));
}

template <int count, bool interpolated>
ZIZIVEDI_ALWAYS_INLINE void dotProducts (const Batch& b, int offset, int taps, float* outLeft, float* outRight) noexcept
{
    Float8 accLeft[count], accRight[count];

    for (int j = 0; j < count; ++j)
        accLeft[j] = accRight[j] = Float8 {};

    for (int k = 0; k < taps; k += 8)
        for (int j = 0; j < count; ++j)
        {
            Float8 c = load8 (b.row[offset + j] + k);

            if constexpr (interpolated)
                c = c + (load8 (b.next[offset + j] + k) - c) * b.fraction[offset + j];

            accLeft[j] += c * load8 (b.left[offset + j] + k);
            accRight[j] += c * load8 (b.right[offset + j] + k);
        }

    for (int j = 0; j < count; ++j)
    {
        outLeft[j] = sumLanes (accLeft[j]);
        outRight[j] = sumLanes (accRight[j]);
    }
}
#else
template <int count, bool interpolated>
void dotProducts (const Batch& b, int offset, int taps, float* outLeft, float* outRight) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        float accLeft[8] = {}, accRight[8] = {};

        for (int k = 0; k < taps; k += 8)
            for (int u = 0; u < 8; ++u)
            {
                auto c = b.row[offset + j][k + u];

                if constexpr (interpolated)
                    c = c + (b.next[offset + j][k + u] - c) * b.fraction[offset + j];

                accLeft[u] += c * b.left[offset + j][k + u];
                accRight[u] += c * b.right[offset + j][k + u];
            }

        const auto sumLanes = [] (const float* a) { return ((a[0] + a[4]) + (a[2] + a[6])) + ((a[1] + a[5]) + (a[3] + a[7])); };
        outLeft[j] = sumLanes (accLeft);
        outRight[j] = sumLanes (accRight);
    }
}
#endif

template <bool interpolated>
ZIZIVEDI_ALWAYS_INLINE void runBatch (const Batch& b, int count, int taps, float* outLeft, float* outRight) noexcept
{
    if (count == batchSize)
    {
        dotProducts<batchSize, interpolated> (b, 0, taps, outLeft, outRight);
        return;
    }

    for (int j = 0; j < count; ++j)
        dotProducts<1, interpolated> (b, j, taps, outLeft + j, outRight + j);
}

void rationalKernel (const Batch& b, int count, int taps, float* outLeft, float* outRight) noexcept
{
    runBatch<false> (b, count, taps, outLeft, outRight);
}

void interpolatedKernel (const Batch& b, int count, int taps, float* outLeft, float* outRight) noexcept
{
    runBatch<true> (b, count, taps, outLeft, outRight);
}

#if ZIZIVEDI_POLYPHASE_AVX2
__attribute__ ((target ("avx2"))) void rationalKernelAvx2 (const Batch& b, int count, int taps, float* outLeft, float* outRight) noexcept
{
    runBatch<false> (b, count, taps, outLeft, outRight);
}

__attribute__ ((target ("avx2"))) void interpolatedKernelAvx2 (const Batch& b, int count, int taps, float* outLeft,
                                                               float* outRight) noexcept
{
    runBatch<true> (b, count, taps, outLeft, outRight);
}
#endif

struct Kernels
{
    Kernel rational = rationalKernel;
    Kernel interpolated = interpolatedKernel;
};

const Kernels& kernels() noexcept
{
    static const Kernels chosen = []
    {
        Kernels k;
#if ZIZIVEDI_POLYPHASE_AVX2
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx2"))
        {
            k.rational = rationalKernelAvx2;
            k.interpolated = interpolatedKernelAvx2;
        }
#endif
        return k;
    }();

    return chosen;
}
} // namespace

//==================================================================================================
void PolyphaseFilter::design (double inputRate, double outputRate)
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
        rowStep = 1;
        table.clear();
        return;
    }

    const auto g = std::gcd (inRate, outRate); // gcd (0, x) = |x|
    const auto wholeRates = inputRate == std::floor (inputRate) && outputRate == std::floor (outputRate);

    if (wholeRates && g > 0 && outRate / g <= maxRationalPhases)
    {
        rational = true;
        phases = (std::int32_t) (outRate / g);
        rowStep = g; // every remainder is a multiple of g: row = remainder * phases / outRate
    }
    else
    {
        rational = false;
        inRate = std::llround (inputRate * milliHz);
        outRate = std::llround (outputRate * milliHz);
        phases = interpolatedPhases;
        rowStep = 1;
    }

    // The cutoff only sets the length; the sinc itself is cut at half the lower rate.
    const auto minRate = std::min (inputRate, outputRate);
    const auto cutoff = std::min (cutoffFraction * minRate, maxCutoffHz);
    const auto transition = (minRate - 2.0 * cutoff) / inputRate; // cycles per input sample

    const auto estimate = (std::int64_t) std::ceil ((attenuationDb - 8.0) / (kaiserLengthFactor * transition));
    const auto half = (estimate + 2) / 2;
    halfTaps = (std::int32_t) (((half + 3) / 4) * 4);
    taps = 2 * halfTaps;

    const auto scale = minRate / inputRate;
    const auto i0Beta = besselI0 (kaiserBeta);

    table.assign ((std::size_t) (phases + 1) * (std::size_t) taps, 0.0f);
    std::vector<double> row ((std::size_t) taps);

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

            row[(std::size_t) k] = scale * sinc * window;
            sum += row[(std::size_t) k];
        }

        auto* out = table.data() + (std::size_t) p * (std::size_t) taps;

        for (int k = 0; k < taps; ++k)
            out[k] = (float) (row[(std::size_t) k] / sum); // unity gain at 0 Hz
    }
}

PolyphaseFilter::Position PolyphaseFilter::positionOf (std::int64_t output) const noexcept
{
    // In 128 bits: the product overflows 64 bits within hours at milli-Hz rates.
    const auto product = (__int128) output * inRate;
    return { (std::int64_t) (product / outRate), (std::int64_t) (product % outRate) };
}

int PolyphaseFilter::render (const float* left, const float* right, std::int64_t origin, std::int64_t end, Position& position, int maxCount,
                             float* outLeft, float* outRight) const noexcept
{
    jassert (! bypass);
    const auto kernel = rational ? kernels().rational : kernels().interpolated;
    const auto stepIndex = inRate / outRate, stepRemainder = inRate % outRate;
    int made = 0;

    while (made < maxCount)
    {
        Batch b;
        int count = 0;

        for (; count < batchSize && made + count < maxCount && position.index + halfTaps < end; ++count)
        {
            const auto first = position.index - halfTaps + 1 - origin;
            b.left[count] = left + first;
            b.right[count] = right + first;

            if (rational)
            {
                b.row[count] = getRow ((int) (position.remainder / rowStep));
            }
            else
            {
                const auto x = (double) phases * (double) position.remainder / (double) outRate;
                const auto p = std::min (phases - 1, (int) x);
                b.row[count] = getRow (p);
                b.next[count] = getRow (p + 1);
                b.fraction[count] = (float) (x - p);
            }

            position.index += stepIndex;
            position.remainder += stepRemainder;

            if (position.remainder >= outRate)
            {
                position.remainder -= outRate;
                ++position.index;
            }
        }

        if (count == 0)
            break;

        kernel (b, count, taps, outLeft + made, outRight + made);
        made += count;
    }

    return made;
}

} // namespace zizivedi
