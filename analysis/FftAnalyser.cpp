#include "analysis/FftAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizivedi
{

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
    binPower.assign ((size_t) (fftSize / 2 + 1), 0.0f);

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

    double energy = 0.0;

    for (int i = 0; i < fftSize; ++i)
    {
        workL[(size_t) i] = l[i] * w[i];
        workR[(size_t) i] = w[i] * r[i];
        energy += (double) w[i] * (double) w[i] * k[i];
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

    for (int b = 0; b <= bins; ++b)
    {
        const double reL = xl[2 * b], imL = xl[2 * b + 1], reR = xr[2 * b], imR = xr[2 * b + 1];
        binPower[(size_t) b] = (float) ((reL * reL + imL * imL + reR * reR + imR * imR) * scale);
    }

    bandMap.apply (binPower.data(), frame.bands.data());

    for (int b = 0; b <= bins; ++b)
    {
        const double re = ((double) xl[2 * b] + xr[2 * b]) * 0.5, im = ((double) xl[2 * b + 1] + xr[2 * b + 1]) * 0.5;
        binPower[(size_t) b] = (float) ((re * re + im * im) * scale);
    }

    bandMap.apply (binPower.data(), frame.bands.data() + BandLayout::numBands);

    for (int b = 0; b <= bins; ++b)
    {
        const double re = ((double) xl[2 * b] - xr[2 * b]) * 0.5, im = ((double) xl[2 * b + 1] - xr[2 * b + 1]) * 0.5;
        binPower[(size_t) b] = (float) ((re * re + im * im) * scale);
    }

    bandMap.apply (binPower.data(), frame.bands.data() + 2 * BandLayout::numBands);

    frame.kEnergy = energy / windowPower;
    frame.samples = hop;

    // Keep the newest samples contiguous: one block move per hop instead of ring indexing.
    const auto keep = (size_t) (writePos - hop);
    std::memmove (frameL.data(), frameL.data() + hop, keep * sizeof (float));
    std::memmove (frameR.data(), frameR.data() + hop, keep * sizeof (float));
    std::memmove (kPower.data(), kPower.data() + hop, keep * sizeof (double));
    writePos -= hop;
}

} // namespace zizivedi
