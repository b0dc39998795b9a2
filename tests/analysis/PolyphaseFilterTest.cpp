/*
 * Compares the filter's rendered outputs, bit for bit, with a scalar sum built from the filter's
 * own rows, so a mismatch points at the summing or stepping rather than the coefficients.
 * positionOf gives an output's input position as a whole index plus a remainder over getOutRate();
 * render starts there, advances the position and returns how many outputs it wrote. The other
 * tests pin the position arithmetic and the stop at the end of the input.
 */
#include "analysis/PolyphaseFilter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zizivedi;

namespace
{
/** Output at position p, summed one lane at a time as the class documents it. */
float plainOutput (const PolyphaseFilter& f, const float* input, int64_t origin, PolyphaseFilter::Position p)
{
    const float* row = nullptr;
    const float* next = nullptr;
    float fraction = 0.0f;

    if (f.isRational())
    {
        // The division is exact for a rational ratio: at 44100 to 48000 with 160 phases, output 1
        // has remainder 44100 and uses row 44100 * 160 / 48000 = 147.
        row = f.getRow ((int) (p.remainder * f.getPhases() / f.getOutRate()));
    }
    else
    {
        const auto x = (double) f.getPhases() * (double) p.remainder / (double) f.getOutRate();
        // Row r + 1 is read as well, so r must stop at getPhases() - 1 even if x rounds up to
        // getPhases().
        const auto r = std::min (f.getPhases() - 1, (int) x);
        row = f.getRow (r);
        next = f.getRow (r + 1);
        fraction = (float) (x - r);
    }

    // The taps cover inputs index - halfTaps + 1 to index + halfTaps; origin turns a stream index
    // into an offset in the array.
    const auto* x = input + (p.index - f.getHalfTaps() + 1 - origin);
    float lanes[8] = {};

    for (int k = 0; k < f.getTaps(); ++k)
    {
        auto c = row[k];

        if (next != nullptr)
            c = c + (next[k] - c) * fraction;

        lanes[k % 8] = lanes[k % 8] + c * x[k];
    }

    // Float addition is not associative, so this grouping is part of the expected bits.
    return ((lanes[0] + lanes[4]) + (lanes[2] + lanes[6])) + ((lanes[1] + lanes[5]) + (lanes[3] + lanes[7]));
}
} // namespace

// Every build of the dot products (8-lane registers or not, four outputs at a time or one) gives
// the bits of the plain sums, from any position and for any count.
TEST (PolyphaseFilter, OutputsAreThePlainSumsInLaneOrder)
{
    for (const auto rate : { 44100.0, 96000.0, 44056.0, 47999.5 })
    {
        SCOPED_TRACE (rate);
        PolyphaseFilter f;
        f.design (rate, 48000.0);
        ASSERT_FALSE (f.isBypassed());

        const auto left = test::whiteNoise (30000, 0.5, 1), right = test::whiteNoise (30000, 0.5, 2);
        const int64_t origin = 1234567; // input index of left[0]
        const auto firstOutput = (int64_t) ((double) (origin + 5000) * 48000.0 / rate);

        // Below, at and just above a group of four, then 255 = 63 * 4 + 3.
        for (const int count : { 1, 3, 4, 5, 255 })
        {
            const auto start = f.positionOf (firstOutput + 17 * count);
            auto p = start;
            std::vector<float> outLeft ((size_t) count), outRight ((size_t) count);
            ASSERT_EQ (
                f.render (left.data(), right.data(), origin, origin + (int64_t) left.size(), p, count, outLeft.data(), outRight.data()),
                count);

            // q is worked out afresh for each output, so the final comparison also shows that p
            // gathered no error while render stepped it.
            auto q = start;
            for (int j = 0; j < count; ++j)
            {
                const auto expectedLeft = plainOutput (f, left.data(), origin, q);
                const auto expectedRight = plainOutput (f, right.data(), origin, q);
                // memcmp tells 0.0f from -0.0f, which == would not.
                ASSERT_EQ (std::memcmp (&outLeft[(size_t) j], &expectedLeft, sizeof (float)), 0) << count << " outputs, output " << j;
                ASSERT_EQ (std::memcmp (&outRight[(size_t) j], &expectedRight, sizeof (float)), 0) << count << " outputs, output " << j;
                q = f.positionOf (firstOutput + 17 * count + j + 1);
            }

            EXPECT_EQ (p.index, q.index);
            EXPECT_EQ (p.remainder, q.remainder);
        }
    }
}

TEST (PolyphaseFilter, PositionsAreExactFarIntoTheStream)
{
    struct Case
    {
        double inputRate, outputRate;
        int64_t output;
    };
    // Four hours at 192 kHz; rates in milli-Hz whose product with the output number overflows.
    const Case cases[] = { { 44100.0, 48000.0, 2764800000 }, { 6095999.5, 6096000.0, 2000000000 }, { 47999.5, 192000.0, 2764800000 } };

    for (const auto& c : cases)
    {
        PolyphaseFilter f;
        f.design (c.inputRate, c.outputRate);
        const auto p = f.positionOf (c.output);
        // 6095999500 * 2000000000 is about 1.22e19, above the int64_t maximum of about 9.22e18, so
        // the reference needs 128 bits.
        const auto exact = (__int128) c.output * f.getInRate();
        EXPECT_EQ ((__int128) p.index, exact / f.getOutRate()) << c.inputRate;
        EXPECT_EQ ((__int128) p.remainder, exact % f.getOutRate()) << c.inputRate;
    }
}

TEST (PolyphaseFilter, RenderStopsWhereTheInputEnds)
{
    PolyphaseFilter f;
    f.design (44100.0, 48000.0);
    ASSERT_EQ (f.getHalfTaps(), 52);
    const auto in = test::whiteNoise (400, 0.5, 3);
    std::vector<float> out (1000);

    // Output n needs the inputs floor (n * 0.91875) - 51 .. floor (n * 0.91875) + 52: inputs -51 ..
    // 348 serve outputs 0 .. 323.
    PolyphaseFilter::Position p = f.positionOf (60);
    // Output 324 lies at 297.675 and needs input 349, one past the last, so 324 - 60 = 264 outputs
    // fit.
    EXPECT_EQ (f.render (in.data(), in.data(), -51, 349, p, 1000, out.data(), out.data()), 264);
    EXPECT_EQ (p.index, f.positionOf (324).index);
    EXPECT_EQ (f.render (in.data(), in.data(), -51, 349, p, 1000, out.data(), out.data()), 0);

    p = f.positionOf (60);
    EXPECT_EQ (f.render (in.data(), in.data(), -51, 349, p, 7, out.data(), out.data()), 7);
    EXPECT_EQ (p.remainder, f.positionOf (67).remainder);
}
