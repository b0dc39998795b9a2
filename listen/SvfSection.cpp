/*
 * Derives, once per tuning, the gains that the per-sample filter code multiplies by, so the
 * tangent is never computed per sample.
 */
#include "listen/SvfSection.h"

#include <cmath>

namespace zizivedi
{

SvfSection::Coefficients SvfSection::Coefficients::forFrequency (double frequencyHz, double sampleRate) noexcept
{
    constexpr double lowestHz = 10.0;
    constexpr double highestFraction = 0.49; // of the sample rate: tan stays well away from its pole
    constexpr double pi = 3.14159265358979323846;
    const double highest = highestFraction * sampleRate;
    // NaN fails both comparisons and so lands on 10 Hz; at 48 kHz a request for 30000 Hz becomes
    // 23520 Hz.
    const double f = frequencyHz > highest ? highest : (frequencyHz >= lowestHz ? frequencyHz : lowestHz);

    Coefficients c;
    c.g = (float) std::tan (pi * f / sampleRate);
    c.a1 = 1.0f / (1.0f + c.g * (c.g + damping));
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
    return c;
}

} // namespace zizivedi
