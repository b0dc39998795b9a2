/*
 * Keeps running means of L², R² and L·R and derives the stereo readings from them on demand. Mid
 * and side need no averages of their own, since (L ± R)² equals L² + R² ± 2LR.
 */
#include "analysis/CorrelationMeter.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

namespace
{
constexpr double silentProduct = 1.0e-24; // meanLL x meanRR below this: no correlation
constexpr double silentEnergy = 1.0e-12;
constexpr float widthWithoutMid = 100.0f;
} // namespace

void CorrelationMeter::prepare (double sampleRate) noexcept
{
    // The share of the gap to a new value closed per sample, about 0.0000694 at 48000 Hz; a
    // constant input is 63 % reached after 0.3 s.
    coefficient = 1.0 - std::exp (-1.0 / (timeConstantSeconds * sampleRate));
    meanLL = meanRR = meanLR = 0.0;
}

void CorrelationMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    const auto c = coefficient;
    auto ll = meanLL, rr = meanRR, lr = meanLR;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = (double) left[i];
        const auto r = (double) right[i];
        lr += (l * r - lr) * c;
        ll += (l * l - ll) * c;
        rr += (r * r - rr) * c;
    }

    meanLL = ll;
    meanRR = rr;
    meanLR = lr;
    clearIfNotFinite();
}

void CorrelationMeter::clearIfNotFinite() noexcept
{
    // A NaN would feed back into its mean indefinitely. All three clear together so they keep
    // describing the same stretch of signal.
    if (! std::isfinite (meanLL) || ! std::isfinite (meanRR) || ! std::isfinite (meanLR))
        meanLL = meanRR = meanLR = 0.0;
}

CorrelationMeter::Readout CorrelationMeter::readout() const noexcept
{
    Readout result { 0.0f, 0.0f, 0.0f };

    const auto product = meanLL * meanRR;

    if (product > silentProduct)
        result.correlation = (float) std::clamp (meanLR / std::sqrt (product), -1.0, 1.0);

    // With only the left channel active, mid and side are equal, so width is 1 and balance -1.
    // Rounding can leave a cancelled side slightly negative, which would make the square root NaN
    // without the floor at 0.
    const auto sum = meanLL + meanRR;
    const auto mid = std::max (sum + 2.0 * meanLR, 0.0);
    const auto side = std::max (sum - 2.0 * meanLR, 0.0);

    if (mid > silentEnergy)
        result.width = (float) std::sqrt (side / mid);
    else if (side > silentEnergy)
        result.width = widthWithoutMid;

    if (sum > silentEnergy)
        result.balance = (float) ((meanRR - meanLL) / sum);

    return result;
}

} // namespace zizivedi
