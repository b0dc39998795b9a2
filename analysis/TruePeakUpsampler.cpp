/*
 * Turns each input sample into the largest magnitude of 16 interpolated values around it. design
 * computes the weight table and empties the history, so it has to run before the first push.
 * pushBlock lays the 15 preceding samples and the new ones side by side in window, lets the kernel
 * chosen at construction filter them, and then stores the new samples in the history for the next
 * pass. push is a block of one sample.
 */
#include "analysis/TruePeakUpsampler.h"

#include <juce_core/juce_core.h>

#include "analysis/Bessel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zizivedi
{

namespace
{
constexpr double kaiserBeta = 6.0;
constexpr int halfSpan = 128; // taps x phases / 2: the window spans x = -128 ... +127

// The 16 phases of `block` consecutive samples at a time, each phase summed over the 16 taps in
// order in single precision. rowVectors vectors of Vec hold one row of 16 phases.
#if defined(__GNUC__)
#define ZIZIVEDI_ALWAYS_INLINE inline __attribute__ ((always_inline))
typedef float Float4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));

// Every sample has its own accumulators, so several samples are summed side by side without
// waiting on each other. rowVectors times the lanes of Vec must be 16, one lane per phase: 4 x 4
// or 2 x 8.
template <typename Vec, int rowVectors, int block>
ZIZIVEDI_ALWAYS_INLINE void interpolatedPeaks (const float (*taps)[TruePeakUpsampler::numPhases], const float* window, float* peaks,
                                               int n) noexcept
{
    constexpr int width = (int) (sizeof (Vec) / sizeof (float));
    int i = 0;

    const auto finish = [] (const Vec (&acc)[rowVectors]) noexcept
    {
        Vec highest = acc[0] < 0.0f ? -acc[0] : acc[0];

        for (int r = 1; r < rowVectors; ++r)
        {
            const Vec magnitude = acc[r] < 0.0f ? -acc[r] : acc[r];
            highest = magnitude > highest ? magnitude : highest; // NaN lanes keep the other value
        }

        // Starting from 0 keeps the result at 0 or more, and a NaN lane drops out because its
        // comparison is false.
        float peak = 0.0f;

        for (int l = 0; l < width; ++l)
            peak = highest[l] > peak ? highest[l] : peak;

        return peak;
    };

    for (; i + block <= n; i += block)
    {
        Vec acc[block][rowVectors] = {};

        for (int j = 0; j < TruePeakUpsampler::numTaps; ++j)
        {
            // The cast needs rows aligned for Vec. taps is aligned to 32 bytes and a row is 64
            // bytes long, so each row qualifies even for Float8.
            const Vec* row = reinterpret_cast<const Vec*> (taps[j]);

            for (int s = 0; s < block; ++s)
            {
                const float x = window[i + s + j];

                for (int r = 0; r < rowVectors; ++r)
                    acc[s][r] += row[r] * x;
            }
        }

        for (int s = 0; s < block; ++s)
            peaks[i + s] = finish (acc[s]);
    }

    // The samples left over from the last whole block go one at a time: with block 4 and n = 10,
    // samples 8 and 9 end up here.
    for (; i < n; ++i)
    {
        Vec acc[rowVectors] = {};

        for (int j = 0; j < TruePeakUpsampler::numTaps; ++j)
            for (int r = 0; r < rowVectors; ++r)
                acc[r] += reinterpret_cast<const Vec*> (taps[j])[r] * window[i + j];

        peaks[i] = finish (acc);
    }
}

void peaksPortable (const float (*taps)[16], const float* window, float* peaks, int n) noexcept
{
    interpolatedPeaks<Float4, 4, 2> (taps, window, peaks, n);
}

#if defined(__x86_64__) || defined(__i386__)
#define ZIZIVEDI_UPSAMPLER_AVX2 1
// Only this function is built for AVX2, so it must not be called before the processor check. The
// forced inlining lets the template body use the wider registers.
__attribute__ ((target ("avx2"))) void peaksAvx2 (const float (*taps)[16], const float* window, float* peaks, int n) noexcept
{
    interpolatedPeaks<Float8, 2, 4> (taps, window, peaks, n);
}
#endif
#else
void peaksPortable (const float (*taps)[16], const float* window, float* peaks, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;

        for (int p = 0; p < 16; ++p)
        {
            float y = 0.0f;

            for (int j = 0; j < 16; ++j)
                y += taps[j][p] * window[i + j];

            const float magnitude = std::fabs (y);
            peak = magnitude > peak ? magnitude : peak;
        }

        peaks[i] = peak;
    }
}
#endif

} // namespace

TruePeakUpsampler::Kernel TruePeakUpsampler::chooseKernel() noexcept
{
#if ZIZIVEDI_UPSAMPLER_AVX2
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2"))
        return peaksAvx2;
#endif
    return peaksPortable;
}

// Weights are worked out in double and rounded once, when stored.
void TruePeakUpsampler::design() noexcept
{
    const auto i0Beta = besselI0 (kaiserBeta);

    for (int p = 0; p < numPhases; ++p)
    {
        double weights[numTaps];
        double sum = 0.0;

        for (int j = 0; j < numTaps; ++j)
        {
            // Position of the tap relative to the interpolated point, in sixteenths of a sample.
            // Phase 0 has x = 0 at j = 8, which is 7 samples behind the newest; phase 8 has -8 at
            // j = 7 and +8 at j = 8, midway between them.
            const int x = -halfSpan + p + numPhases * j;
            const double u = (double) x / numPhases;
            // sinc vanishes exactly at the other samples, so phase 0 is a pure delay
            const double sinc = x == 0 ? 1.0
                                       : (x % numPhases == 0
                                              ? 0.0
                                              : std::sin (juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u));
            const double r = (double) x / halfSpan;
            weights[j] = sinc * besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
            sum += weights[j];
        }

        // Dividing by the phase's own sum makes its weights add up to 1, so a constant input comes
        // out unchanged in every phase.
        for (int j = 0; j < numTaps; ++j)
            taps[j][p] = (float) (weights[j] / sum);
    }

    clear();
}

void TruePeakUpsampler::clear() noexcept
{
    std::memset (history, 0, sizeof (history));
    index = 0;
}

float TruePeakUpsampler::push (float x) noexcept
{
    float peak = 0.0f;
    pushBlock (&x, &peak, 1);
    return peak;
}

void TruePeakUpsampler::pushBlock (const float* x, float* peaks, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // window has room for 15 + maxBlock samples, so longer input is split: 600 samples run as
        // 256, 256 and 88.
        const int n = std::min (maxBlock, numSamples - done);

        // The 15 samples before the block, oldest first, then the block itself.
        std::memcpy (window, history + index + 1, sizeof (float) * (numTaps - 1));
        std::memcpy (window + numTaps - 1, x + done, sizeof (float) * (size_t) n);
        kernel (taps, window, peaks + done, n);

        for (int i = 0; i < n; ++i)
        {
            // The input is read again after the kernel has written its results, so peaks must not
            // overlap x.
            const auto sample = x[done + i];
            // index is the slot of the oldest sample, and the next one overwrites it in both
            // copies. With index 5 the 15 newest samples are history[6 ... 20], where slot 20
            // repeats slot 4, the newest.
            history[index] = history[index + numTaps] = sample;
            index = (index + 1) & (numTaps - 1);

            // A NaN sample makes all 16 sums NaN, which the kernel skips and would report as 0;
            // this puts infinity there instead.
            if (! std::isfinite (sample))
                peaks[done + i] = std::numeric_limits<float>::infinity();
        }

        done += n;
    }
}

} // namespace zizivedi
