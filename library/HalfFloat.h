#pragma once

#include <cstdint>
#include <cstring>

namespace zizivedi
{

/** IEEE 754 binary16 ("half float") conversions, used for the window spectra and the time series
    of reference curves. Pure functions; any thread. */

/** Rounds a float to the nearest half float, ties to even. Magnitudes from 65520 up become
    infinity, values below half the smallest subnormal (2^-25) become a signed zero, and a NaN
    becomes a quiet NaN with its sign and the top bits of its payload. */
inline std::uint16_t floatToHalf (float value) noexcept
{
    std::uint32_t x;
    std::memcpy (&x, &value, sizeof (x));

    const auto sign = (std::uint16_t) ((x >> 16) & 0x8000u);
    x &= 0x7fffffffu;

    if (x >= 0x7f800000u) // infinity or NaN
        return (std::uint16_t) (sign | (x > 0x7f800000u ? 0x7e00u | ((x >> 13) & 0x3ffu) : 0x7c00u));

    if (x >= 0x477ff000u) // 65520 and up round past the largest finite half (65504)
        return (std::uint16_t) (sign | 0x7c00u);

    const auto exponent = (int) (x >> 23);

    if (exponent < 113) // below 2^-14: a subnormal half or zero
    {
        if (exponent < 102) // below 2^-25
            return sign;

        const auto mantissa = (x & 0x7fffffu) | 0x800000u;
        const auto shift = (std::uint32_t) (126 - exponent); // 14 .. 24
        auto q = mantissa >> shift;
        const auto rest = mantissa & ((1u << shift) - 1u);
        const auto halfway = 1u << (shift - 1u);

        if (rest > halfway || (rest == halfway && (q & 1u) != 0))
            ++q; // may carry into the smallest normal, which is the right encoding

        return (std::uint16_t) (sign | q);
    }

    auto h = (std::uint32_t) ((exponent - 112) << 10) | ((x >> 13) & 0x3ffu);
    const auto rest = x & 0x1fffu;

    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u) != 0))
        ++h; // a carry into the exponent is the right encoding

    return (std::uint16_t) (sign | h);
}

/** Widens a half float to float exactly (subnormals, infinities and NaN payloads included). */
inline float halfToFloat (std::uint16_t half) noexcept
{
    const auto sign = (std::uint32_t) (half & 0x8000u) << 16;
    const auto exponent = (std::uint32_t) (half >> 10) & 0x1fu;
    auto mantissa = (std::uint32_t) half & 0x3ffu;
    std::uint32_t x;

    if (exponent == 0x1fu)
    {
        x = sign | 0x7f800000u | (mantissa << 13);
    }
    else if (exponent != 0)
    {
        x = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    else if (mantissa == 0)
    {
        x = sign;
    }
    else
    {
        // Subnormal: normalise the mantissa.
        std::uint32_t e = 113;

        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --e;
        }

        x = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
    }

    float value;
    std::memcpy (&value, &x, sizeof (value));
    return value;
}

} // namespace zizivedi
