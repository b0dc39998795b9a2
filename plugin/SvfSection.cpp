#include "plugin/SvfSection.h"

#include <cmath>

namespace zizivedi
{

void SvfSection::design (double frequencyHz, double sampleRate) noexcept
{
    constexpr double lowestHz = 10.0;
    constexpr double highestFraction = 0.49; // of the sample rate: tan stays well away from its pole
    constexpr double pi = 3.14159265358979323846;
    const double highest = highestFraction * sampleRate;
    const double f = frequencyHz > highest ? highest : (frequencyHz >= lowestHz ? frequencyHz : lowestHz);

    g = (float) std::tan (pi * f / sampleRate);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

} // namespace zizivedi
