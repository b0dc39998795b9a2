#include "analysis/TruePeakMeter.h"

#include <juce_core/juce_core.h>

#include "analysis/Bessel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#if defined(__GNUC__)
#define ZIZIVEDI_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define ZIZIVEDI_ALWAYS_INLINE inline
#endif

// 8- and 16-lane builds of the filter kernel, chosen at run time on processors with AVX2 or
// AVX-512.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZIZIVEDI_TRUE_PEAK_WIDE 1
#else
#define ZIZIVEDI_TRUE_PEAK_WIDE 0
#endif

namespace zizivedi
{

namespace
{
constexpr std::align_val_t bufferAlignment { 64 };
constexpr int coefficientCount = TruePeakMeter::tapsPerPhase * TruePeakMeter::maxFactor;
constexpr int spreadWidth = 16;                // lanes of each repeated weight
constexpr int spreadOffset = coefficientCount; // the rows, then each weight repeated over spreadWidth lanes
constexpr int coefficientStorage = coefficientCount * (1 + spreadWidth);
constexpr int historyCapacity = TruePeakMeter::historyLength + TruePeakMeter::chunkSize; // 559
constexpr double kaiserBeta = 7.0;

float* allocateFloats (int count)
{
    auto* block = static_cast<float*> (::operator new[] (sizeof (float) * (size_t) count, bufferAlignment));
    std::memset (block, 0, sizeof (float) * (size_t) count);
    return block;
}

void freeFloats (float* block) noexcept
{
    if (block != nullptr)
        ::operator delete[] (block, bufferAlignment);
}

// The polyphase filter: each output y_p(j) is the sum over m = 0 ... 47 of c[m][p] x
// history[j + m], accumulated in that order in single precision, whatever the build. NaN outputs
// are ignored by the comparisons, infinite ones are kept.
#if defined(__GNUC__)
// GCC's generic vectors: SSE in the plain build, AVX2 or AVX-512 in the builds chosen at run time.
typedef float Float4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));
typedef float Float4Unaligned __attribute__ ((vector_size (16), aligned (4)));
typedef float Float8Unaligned __attribute__ ((vector_size (32), aligned (4)));
typedef float Float16Unaligned __attribute__ ((vector_size (64), aligned (4)));

template <typename Vec>
struct UnalignedOf;
template <>
struct UnalignedOf<Float4>
{
    using Type = Float4Unaligned;
};
template <>
struct UnalignedOf<Float8>
{
    using Type = Float8Unaligned;
};
template <>
struct UnalignedOf<Float16>
{
    using Type = Float16Unaligned;
};

// Vectors pass by reference: an 8-lane value in a signature would depend on the build's ABI.
template <typename Vec>
ZIZIVEDI_ALWAYS_INLINE const typename UnalignedOf<Vec>::Type& loadVector (const float* source) noexcept
{
    return *reinterpret_cast<const typename UnalignedOf<Vec>::Type*> (source);
}

template <typename Vec>
ZIZIVEDI_ALWAYS_INLINE void raisePeak (Vec& peak, const Vec& y) noexcept
{
    const Vec magnitude = y < 0.0f ? -y : y;
    peak = magnitude > peak ? magnitude : peak; // a NaN lane keeps its peak
}

// The row kernel, all phases of a sample at once: rowVectors vectors of width lanes hold the
// phases 0 ... rowVectors * width - 1, and `block` samples are filtered together so that their
// accumulators hide the latency of the adds. It takes the samples after the last whole group of
// the time-lane kernels below.
template <typename Vec, int rowVectors, int block>
ZIZIVEDI_ALWAYS_INLINE float interpolatedPeak (const float* __restrict coefficients, const float* __restrict history, int n) noexcept
{
    constexpr int width = (int) (sizeof (Vec) / sizeof (float));
    Vec peaks[rowVectors] = {};
    int j = 0;

    for (; j + block <= n; j += block)
    {
        Vec acc[block][rowVectors] = {};

        for (int m = 0; m < TruePeakMeter::tapsPerPhase; ++m)
        {
            Vec row[rowVectors];

            for (int r = 0; r < rowVectors; ++r)
                row[r] = loadVector<Vec> (coefficients + m * TruePeakMeter::maxFactor + r * width);

            for (int s = 0; s < block; ++s)
            {
                const float x = history[j + s + m];

                for (int r = 0; r < rowVectors; ++r)
                    acc[s][r] += row[r] * x;
            }
        }

        for (int s = 0; s < block; ++s)
            for (int r = 0; r < rowVectors; ++r)
                raisePeak (peaks[r], acc[s][r]);
    }

    for (; j < n; ++j)
    {
        Vec acc[rowVectors] = {};

        for (int m = 0; m < TruePeakMeter::tapsPerPhase; ++m)
            for (int r = 0; r < rowVectors; ++r)
                acc[r] += loadVector<Vec> (coefficients + m * TruePeakMeter::maxFactor + r * width) * history[j + m];

        for (int r = 0; r < rowVectors; ++r)
            raisePeak (peaks[r], acc[r]);
    }

    float peak = 0.0f;

    for (int r = 0; r < rowVectors; ++r)
        for (int l = 0; l < width; ++l)
            peak = peaks[r][l] > peak ? peaks[r][l] : peak;

    return peak;
}

template <typename Vec>
struct NarrowerOf
{
    using Type = void; // the row kernel takes what is left
};
template <>
struct NarrowerOf<Float8>
{
    using Type = Float4;
};
template <>
struct NarrowerOf<Float16>
{
    using Type = Float8;
};

// The same sums with the lanes across time: lane l of acc[p][s] holds phase p of sample
// j + s * width + l, so one unaligned load of the history feeds every phase and the weights come
// from a table with each weight repeated across a vector (no shuffles in the loop). Every output
// still adds its 48 products in order from m = 0. What is left after the whole groups goes to
// the next narrower vectors, then to the row kernel.
template <typename Vec, int phases, int sampleVectors>
ZIZIVEDI_ALWAYS_INLINE float timeLanePeak (const float* __restrict coefficients, const float* __restrict spread,
                                           const float* __restrict history, int n) noexcept
{
    constexpr int width = (int) (sizeof (Vec) / sizeof (float));
    constexpr int block = width * sampleVectors;
    Vec peaks = {};
    int j = 0;

    for (; j + block <= n; j += block)
    {
        Vec acc[phases][sampleVectors] = {};

        for (int m = 0; m < TruePeakMeter::tapsPerPhase; ++m)
        {
            Vec x[sampleVectors];

            for (int s = 0; s < sampleVectors; ++s)
                x[s] = loadVector<Vec> (history + j + m + s * width);

            for (int p = 0; p < phases; ++p)
            {
                const Vec c = *reinterpret_cast<const Vec*> (spread + (m * TruePeakMeter::maxFactor + p) * spreadWidth);

                for (int s = 0; s < sampleVectors; ++s)
                    acc[p][s] += c * x[s];
            }
        }

        for (int p = 0; p < phases; ++p)
            for (int s = 0; s < sampleVectors; ++s)
                raisePeak (peaks, acc[p][s]);
    }

    float peak = 0.0f;
    using Narrower = typename NarrowerOf<Vec>::Type;

    if (j < n)
    {
        if constexpr (std::is_void_v<Narrower>)
            peak = interpolatedPeak<Float4, (phases + 3) / 4, 1> (coefficients, history + j, n - j);
        else
            peak = timeLanePeak<Narrower, phases, 1> (coefficients, spread, history + j, n - j);
    }

    for (int l = 0; l < width; ++l)
        peak = peaks[l] > peak ? peaks[l] : peak;

    return peak;
}

// Eight accumulators in each build: enough independent adds to keep the adders busy.
float kernel8 (const float* c, const float* h, int n) noexcept
{
    return timeLanePeak<Float4, 8, 1> (c, c + spreadOffset, h, n);
}
float kernel4 (const float* c, const float* h, int n) noexcept
{
    return timeLanePeak<Float4, 4, 2> (c, c + spreadOffset, h, n);
}

#if ZIZIVEDI_TRUE_PEAK_WIDE
// The same sums in 8- and 16-lane registers where the processor has them. The engine is compiled
// with -ffp-contract=off, so no build fuses a multiply with its add (AVX-512 could): every build
// computes bit-identical peaks.
__attribute__ ((target ("avx2"))) float kernel8Avx2 (const float* c, const float* h, int n) noexcept
{
    return timeLanePeak<Float8, 8, 1> (c, c + spreadOffset, h, n);
}
__attribute__ ((target ("avx2"))) float kernel4Avx2 (const float* c, const float* h, int n) noexcept
{
    return timeLanePeak<Float8, 4, 2> (c, c + spreadOffset, h, n);
}

__attribute__ ((target ("avx512f"))) float kernel8Avx512 (const float* c, const float* h, int n) noexcept
{
    return timeLanePeak<Float16, 8, 1> (c, c + spreadOffset, h, n);
}
__attribute__ ((target ("avx512f"))) float kernel4Avx512 (const float* c, const float* h, int n) noexcept
{
    return timeLanePeak<Float16, 4, 2> (c, c + spreadOffset, h, n);
}
#endif

#else
// Plain loops for other compilers.
template <int lanes>
float interpolatedPeak (const float* coefficients, const float* history, int n) noexcept
{
    float peak = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        float acc[lanes] = {};

        for (int m = 0; m < TruePeakMeter::tapsPerPhase; ++m)
            for (int p = 0; p < lanes; ++p)
                acc[p] += coefficients[m * TruePeakMeter::maxFactor + p] * history[j + m];

        for (int p = 0; p < lanes; ++p)
        {
            const float a = std::fabs (acc[p]);
            peak = a > peak ? a : peak;
        }
    }

    return peak;
}

float kernel8 (const float* c, const float* h, int n) noexcept
{
    return interpolatedPeak<8> (c, h, n);
}
float kernel4 (const float* c, const float* h, int n) noexcept
{
    return interpolatedPeak<4> (c, h, n);
}
#endif

// The widest build of at most maxVectorBits that the processor runs. 512-bit registers are left
// alone on the first processors that had them, which slow their clock down for them.
int chooseVectorBits (int maxVectorBits) noexcept
{
#if ZIZIVEDI_TRUE_PEAK_WIDE
    __builtin_cpu_init();

    if (maxVectorBits >= 512 && __builtin_cpu_supports ("avx512f") && ! __builtin_cpu_is ("skylake-avx512")
        && ! __builtin_cpu_is ("cooperlake"))
        return 512;

    if (maxVectorBits >= 256 && __builtin_cpu_supports ("avx2"))
        return 256;
#else
    juce::ignoreUnused (maxVectorBits);
#endif

    return 128;
}

TruePeakMeter::Kernel chooseKernel (int factor, int vectorBits) noexcept
{
#if ZIZIVEDI_TRUE_PEAK_WIDE
    if (vectorBits == 512)
        return factor == 8 ? kernel8Avx512 : kernel4Avx512;

    if (vectorBits == 256)
        return factor == 8 ? kernel8Avx2 : kernel4Avx2;
#else
    juce::ignoreUnused (vectorBits);
#endif

    return factor == 8 ? kernel8 : kernel4;
}

// Largest sample magnitude (NaN ignored) and whether every sample is finite.
struct SampleScan
{
    float peak;
    bool finite;
};

SampleScan scanSamples (const float* x, int n) noexcept
{
    float peak = 0.0f, check = 0.0f; // x * 0 is 0 for finite x, NaN for infinity and NaN
    int i = 0;

#if defined(__GNUC__)
    Float4 peaks[2] = {}, checks[2] = {};

    for (; i + 8 <= n; i += 8)
    {
        for (int h = 0; h < 2; ++h)
        {
            const Float4 v = loadVector<Float4> (x + i + 4 * h);
            raisePeak (peaks[h], v);
            checks[h] += v * 0.0f;
        }
    }

    for (int h = 0; h < 2; ++h)
    {
        for (int l = 0; l < 4; ++l)
        {
            peak = peaks[h][l] > peak ? peaks[h][l] : peak;
            check += checks[h][l];
        }
    }
#endif

    for (; i < n; ++i)
    {
        const float a = std::fabs (x[i]);
        peak = a > peak ? a : peak;
        check += x[i] * 0.0f;
    }

    return { peak, check == 0.0f };
}
} // namespace

TruePeakMeter::~TruePeakMeter()
{
    freeFloats (coefficients);
    freeFloats (history);
}

void TruePeakMeter::prepare (double sampleRate, int maxVectorBits)
{
    if (coefficients == nullptr)
        coefficients = allocateFloats (coefficientStorage);

    if (history == nullptr)
        history = allocateFloats (historyCapacity);

    factor = sampleRate < 96000.0 ? 8 : 4;
    vectorBits = chooseVectorBits (maxVectorBits);
    kernel = chooseKernel (factor, vectorBits);

    const int numTaps = tapsPerPhase * factor;
    const int half = numTaps / 2;
    double taps[tapsPerPhase * maxFactor];

    for (int e = 0; e < numTaps; ++e)
    {
        const double t = e - half;
        const double u = juce::MathConstants<double>::pi * t / factor;
        const double sinc = t == 0.0 ? 1.0 : std::sin (u) / u;
        const double r = t / half;
        const double window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (kaiserBeta);
        taps[e] = sinc * window;
    }

    std::memset (coefficients, 0, sizeof (float) * (size_t) coefficientStorage);

    for (int p = 0; p < factor; ++p)
    {
        double sum = 0.0;

        for (int k = 0; k < tapsPerPhase; ++k)
            sum += taps[p + k * factor];

        for (int k = 0; k < tapsPerPhase; ++k)
            coefficients[(tapsPerPhase - 1 - k) * maxFactor + p] = (float) (taps[p + k * factor] / sum);
    }

    for (int k = 0; k < coefficientCount; ++k)
        std::fill_n (coefficients + spreadOffset + k * spreadWidth, spreadWidth, coefficients[k]);

    std::memset (history, 0, sizeof (float) * (size_t) historyCapacity);
}

float TruePeakMeter::process (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0 || history == nullptr)
        return 0.0f;

    float result = 0.0f;
    bool allFinite = true;

    for (int done = 0; done < numSamples;)
    {
        const int n = numSamples - done < chunkSize ? numSamples - done : chunkSize;
        std::memcpy (history + historyLength, samples + done, sizeof (float) * (size_t) n);

        const float interpolated = kernel (coefficients, history, n);
        const auto scan = scanSamples (samples + done, n);
        result = interpolated > result ? interpolated : result;
        result = scan.peak > result ? scan.peak : result;
        allFinite = allFinite && scan.finite;

        std::memmove (history, history + n, sizeof (float) * (size_t) historyLength);
        done += n;
    }

    if (! allFinite || ! (result <= std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();

    return result;
}

} // namespace zizivedi
