/*
 * Makes repeatable noise and sines as plain float vectors, and adds two such signals together.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zizivedi::test
{

constexpr double twoPi = 6.283185307179586476925286766559;

/** Deterministic white noise, uniform in [-amplitude, amplitude). */
inline std::vector<float> whiteNoise (size_t length, double amplitude, uint32_t seed)
{
    std::vector<float> s (length);

    for (auto& v : s)
    {
        // Wraps modulo 2^32, so dividing by 2^32 gives [0, 1). From seed 0 the first state is
        // 1013904223, about 0.236, which becomes -0.528 times the amplitude.
        seed = seed * 1664525u + 1013904223u;
        v = (float) (amplitude * (2.0 * ((double) seed / 4294967296.0) - 1.0));
    }

    return s;
}

inline std::vector<float> sineWave (double frequency, double rate, size_t length, double amplitude, double phase = 0.0)
{
    std::vector<float> s (length);

    // The phase comes from the index, not a running sum, so rounding errors do not build up.
    for (size_t i = 0; i < length; ++i)
        s[i] = (float) (amplitude * std::sin (twoPi * frequency * (double) i / rate + phase));

    return s;
}

/** a + b, sample by sample. */
inline std::vector<float> mix (std::vector<float> a, const std::vector<float>& b)
{
    // The result keeps a's length; a longer b is cut off.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];

    return a;
}

} // namespace zizivedi::test
