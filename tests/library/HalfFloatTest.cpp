#include "library/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// The compiler's own binary16 type is the reference: its conversions follow IEEE 754 with
// rounding to nearest, ties to even.

namespace
{
using zizivedi::floatToHalf;
using zizivedi::halfToFloat;

std::uint16_t bitsOf (_Float16 h)
{
    std::uint16_t bits;
    std::memcpy (&bits, &h, sizeof (bits));
    return bits;
}

_Float16 halfFromBits (std::uint16_t bits)
{
    _Float16 h;
    std::memcpy (&h, &bits, sizeof (h));
    return h;
}

std::uint32_t floatBits (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

bool isHalfNan (std::uint16_t h)
{
    return (h & 0x7c00u) == 0x7c00u && (h & 0x3ffu) != 0;
}

TEST (HalfFloat, WidensEveryHalfExactly)
{
    for (std::uint32_t h = 0; h < 65536; ++h)
    {
        const auto ours = halfToFloat ((std::uint16_t) h);
        const auto reference = (float) halfFromBits ((std::uint16_t) h);

        if (isHalfNan ((std::uint16_t) h))
        {
            ASSERT_TRUE (std::isnan (ours)) << std::hex << h;
            EXPECT_EQ (std::signbit (ours), (h & 0x8000u) != 0) << std::hex << h;
        }
        else
        {
            ASSERT_EQ (floatBits (ours), floatBits (reference)) << std::hex << h;
        }
    }
}

TEST (HalfFloat, EveryHalfSurvivesARoundTrip)
{
    for (std::uint32_t h = 0; h < 65536; ++h)
    {
        const auto back = floatToHalf (halfToFloat ((std::uint16_t) h));

        if (isHalfNan ((std::uint16_t) h))
        {
            // NaN stays NaN, quiet, with its sign.
            ASSERT_TRUE (isHalfNan (back)) << std::hex << h;
            EXPECT_NE (back & 0x200u, 0u) << std::hex << h;
            EXPECT_EQ (back & 0x8000u, h & 0x8000u) << std::hex << h;
        }
        else
        {
            ASSERT_EQ (back, h) << std::hex << h;
        }
    }
}

TEST (HalfFloat, RoundsMidpointsToEvenAndNeighboursToNearest)
{
    // Every pair of adjacent finite halves of the same sign (the largest with the first value that
    // rounds to infinity): the exact midpoint rounds to the even one, the floats just around it
    // to the nearer one, exactly as the compiler's conversion does.
    int checked = 0;

    for (std::uint32_t h = 0; h < 0x7c00u; ++h)
    {
        for (const std::uint32_t sign : { 0u, 0x8000u })
        {
            const auto a = (double) halfToFloat ((std::uint16_t) (h | sign));
            const auto b = h + 1 == 0x7c00u ? (sign != 0 ? -65536.0 : 65536.0) : (double) halfToFloat ((std::uint16_t) ((h + 1) | sign));
            const auto mid = (float) ((a + b) * 0.5); // exact: halves carry 11 significant bits

            for (const auto f : { mid, std::nextafter (mid, 0.0f), std::nextafter (mid, mid * 2.0f) })
            {
                ASSERT_EQ (floatToHalf (f), bitsOf ((_Float16) f)) << f;
                ++checked;
            }

            const auto even = ((h & 1u) == 0 ? h : h + 1) | sign;
            ASSERT_EQ (floatToHalf (mid), (std::uint16_t) even) << mid;
        }
    }

    EXPECT_EQ (checked, 0x7c00 * 2 * 3);
}

TEST (HalfFloat, EdgesOfTheRange)
{
    struct Case
    {
        float value;
        std::uint16_t half;
    };

    const Case cases[] = {
        { 0.0f, 0x0000 },          { -0.0f, 0x8000 },     { 1.0f, 0x3c00 },      { -150.0f, 0xd8b0 },
        { 65504.0f, 0x7bff },      { 65519.99f, 0x7bff }, { 65520.0f, 0x7c00 },  { 65536.0f, 0x7c00 },
        { -1.0e9f, 0xfc00 },       { INFINITY, 0x7c00 },  { -INFINITY, 0xfc00 }, { 5.9604645e-8f, 0x0001 }, // the smallest subnormal
        { 2.9802322e-8f, 0x0000 },                                                                          // half of it: a tie, to even
        { 2.9802326e-8f, 0x0001 },                                                                          // just above half of it
        { 6.1035156e-5f, 0x0400 },                                                                          // the smallest normal
        { 1.0e-30f, 0x0000 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (floatToHalf (c.value), c.half) << c.value;
        EXPECT_EQ (floatToHalf (c.value), bitsOf ((_Float16) c.value)) << c.value;
    }

    EXPECT_EQ (floatToHalf (std::nanf ("")), 0x7e00);
    EXPECT_EQ (floatToHalf (-std::nanf ("")), 0xfe00);
}

TEST (HalfFloat, AgreesWithTheCompilerOnRandomFloats)
{
    std::mt19937 random (20240607);
    std::uniform_int_distribution<std::uint32_t> bits;

    for (int i = 0; i < 1000000; ++i)
    {
        auto b = bits (random);

        if ((i & 1) != 0) // exponents around the half range: subnormal halves to infinity
            b = (b & 0x807fffffu) | ((100u + (b >> 23) % 46u) << 23);

        float f;
        std::memcpy (&f, &b, sizeof (f));

        if (std::isnan (f))
            continue;

        ASSERT_EQ (floatToHalf (f), bitsOf ((_Float16) f)) << std::hex << b;
    }
}

} // namespace
