#include "analysis/FftAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace zizivedi
{

namespace
{
/** juce::dsp::FFT opens the FFT library for each transform and closes it with the last one. The
    library keeps its planner's tables until its own cleanup, which nothing calls, so each unload
    lost them (hundreds of kilobytes an analysed file). Held open for the life of the process, the
    library is loaded once and its planner reused: the handle lives in static storage and is never
    destroyed, so never closed. */
void keepFftLibraryLoaded()
{
#if JUCE_DSP_USE_SHARED_FFTW
    alignas (juce::DynamicLibrary) static std::byte storage[sizeof (juce::DynamicLibrary)];
    [[maybe_unused]] static const auto* library = new (storage) juce::DynamicLibrary ("libfftw3f.so");
#endif
}
} // namespace

FftAnalyser::FftAnalyser() = default;
FftAnalyser::~FftAnalyser() = default;

void FftAnalyser::prepare (double rate)
{
    inputRate = rate;
    resampler.prepare (rate, analysisRate);

    const auto resampledSize = resampler.isBypassed() ? 0 : resampler.maxOutput (maxInputBlock);
    resampledL.assign ((size_t) resampledSize, 0.0f);
    resampledR.assign ((size_t) resampledSize, 0.0f);

    fftSize = defaultFftSize;
    hop = defaultHop;
    keepFftLibraryLoaded();
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);

    window.resize ((size_t) fftSize);
    windowPower = 0.0;

    for (int i = 0; i < fftSize; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / fftSize));
        windowPower += (double) window[(size_t) i] * (double) window[(size_t) i];
    }

    frameL.assign ((size_t) (fftSize + hop), 0.0f);
    frameR.assign ((size_t) (fftSize + hop), 0.0f);
    kPower.assign ((size_t) (fftSize + hop), 0.0);
    workL.assign ((size_t) (2 * fftSize), 0.0f);
    workR.assign ((size_t) (2 * fftSize), 0.0f);
    binPower.assign ((size_t) BandLayout::numGroups * (size_t) (fftSize / 2 + 1), 0.0f);

    kWeightL.prepare (analysisRate);
    kWeightR.prepare (analysisRate);
    bandMap.build (analysisRate, fftSize);

    reset();
}

void FftAnalyser::reset() noexcept
{
    std::fill (frameL.begin(), frameL.end(), 0.0f);
    std::fill (frameR.begin(), frameR.end(), 0.0f);
    std::fill (kPower.begin(), kPower.end(), 0.0);
    kWeightL.reset();
    kWeightR.reset();
    resampler.reset();
    writePos = fftSize - hop;
    sinceHop = 0;
    seen = 0;
}

void FftAnalyser::writeSamples (const float* left, const float* right, int n) noexcept
{
    auto* l = frameL.data() + writePos;
    auto* r = frameR.data() + writePos;
    auto* k = kPower.data() + writePos;

    for (int i = 0; i < n; ++i)
    {
        l[i] = left[i];
        r[i] = right[i];

        const auto kl = kWeightL.process ((double) left[i]);
        const auto kr = kWeightR.process ((double) right[i]);
        k[i] = kl * kl + kr * kr;
    }

    writePos += n;
    sinceHop += n;
}

void FftAnalyser::analyseFrame() noexcept
{
    const auto start = writePos - fftSize;
    const auto* w = window.data();
    const auto* l = frameL.data() + start;
    const auto* r = frameR.data() + start;
    const auto* k = kPower.data() + start;

    // Four partial sums keep the double-precision energy sum from being one long dependency chain.
    double energy[4] = {};

    for (int i = 0; i < fftSize; i += 4)
    {
        for (int u = 0; u < 4; ++u)
        {
            const auto wi = w[i + u];
            workL[(size_t) (i + u)] = l[i + u] * wi;
            workR[(size_t) (i + u)] = wi * r[i + u];
            energy[u] += (double) wi * (double) wi * k[i + u];
        }
    }

    std::fill (workL.begin() + fftSize, workL.end(), 0.0f);
    std::fill (workR.begin() + fftSize, workR.end(), 0.0f);

    fft->performRealOnlyForwardTransform (workL.data(), true);
    fft->performRealOnlyForwardTransform (workR.data(), true);

    // One-sided spectrum scaled so that the bins add up to the window-normalised mean square.
    const auto scale = 2.0 / ((double) fftSize * windowPower);
    const auto bins = fftSize / 2;
    const auto* xl = workL.data();
    const auto* xr = workR.data();
    auto* stereo = binPower.data();
    auto* mid = stereo + (bins + 1);
    auto* side = mid + (bins + 1);

    for (int b = 0; b <= bins; ++b)
    {
        const double reL = xl[2 * b], imL = xl[2 * b + 1], reR = xr[2 * b], imR = xr[2 * b + 1];
        const auto reM = (reL + reR) * 0.5, imM = (imL + imR) * 0.5;
        const auto reS = (reL - reR) * 0.5, imS = (imL - imR) * 0.5;
        stereo[b] = (float) ((reL * reL + imL * imL + reR * reR + imR * imR) * scale);
        mid[b] = (float) ((reM * reM + imM * imM) * scale);
        side[b] = (float) ((reS * reS + imS * imS) * scale);
    }

    auto* bands = frame.bands.data();
    bandMap.applyEach<BandLayout::numGroups> ({ stereo, mid, side },
                                              { bands, bands + BandLayout::numBands, bands + 2 * BandLayout::numBands });

    const auto totalEnergy = (energy[0] + energy[1]) + (energy[2] + energy[3]);
    frame.kEnergy = totalEnergy / windowPower;
    frame.samples = hop;

    // Keep the newest samples contiguous: one block move per hop instead of ring indexing.
    const auto keep = (size_t) (writePos - hop);
    std::memmove (frameL.data(), frameL.data() + hop, keep * sizeof (float));
    std::memmove (frameR.data(), frameR.data() + hop, keep * sizeof (float));
    std::memmove (kPower.data(), kPower.data() + hop, keep * sizeof (double));
    writePos -= hop;
    sinceHop = 0;
}

} // namespace zizivedi
