#pragma once

#include <cmath>
#include <limits>

// Small conversions shared by the meters.

namespace zizivedi::meterMath
{

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr float minusInfinityF = -std::numeric_limits<float>::infinity();

/** Samples of a 10 ms meter block: sample rate / 100 rounded half away from zero, at least 1. */
inline int meterBlockSize (double sampleRate) noexcept
{
    const auto samples = std::round (sampleRate / 100.0);
    return samples >= 1.0 ? (samples < 1.0e9 ? (int) samples : 1000000000) : 1;
}

/** 20 log10 of a linear amplitude, as float; -inf for 0 or below. */
inline float amplitudeToDb (double linear) noexcept
{
    return linear > 0.0 ? (float) (20.0 * std::log10 (linear)) : minusInfinityF;
}

/** 10 log10 of a mean square or power, as float; -inf for 0 or below. */
inline float powerToDb (double power) noexcept
{
    return power > 0.0 ? (float) (10.0 * std::log10 (power)) : minusInfinityF;
}

} // namespace zizivedi::meterMath
