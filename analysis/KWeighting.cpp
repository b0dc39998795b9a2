#include "analysis/KWeighting.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace zizivedi
{

namespace
{
// Pre-filter (high shelf) of the loudness standard, expressed as analogue prototypes so that
// the filter can be designed at any rate; at 48 kHz it reproduces the published coefficients.
constexpr double shelfFrequency = 1681.974450955533;
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfGainHigh = 1.5848647011308556; // 10^(3.999843853973347 / 20)
constexpr double shelfGainBand = 1.2587209302325617; // shelfGainHigh^0.4996667741545416

// RLB weighting (high-pass).
constexpr double highPassFrequency = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;
} // namespace

void KWeighting::prepare (double sampleRate) noexcept
{
    {
        const auto k = std::tan (juce::MathConstants<double>::pi * shelfFrequency / sampleRate);
        const auto kq = k / shelfQ;
        const auto a0 = 1.0 + kq + k * k;
        shelf.b0 = (shelfGainHigh + shelfGainBand * kq + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - shelfGainHigh) / a0;
        shelf.b2 = (shelfGainHigh - shelfGainBand * kq + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - kq + k * k) / a0;
    }

    {
        const auto k = std::tan (juce::MathConstants<double>::pi * highPassFrequency / sampleRate);
        const auto kq = k / highPassQ;
        const auto d = 1.0 + kq + k * k;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / d;
        highPass.a2 = (1.0 - kq + k * k) / d;
    }

    reset();
}

void KWeighting::reset() noexcept
{
    shelf.z1 = shelf.z2 = 0.0;
    highPass.z1 = highPass.z2 = 0.0;
}

} // namespace zizivedi
