#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** The sample-rate conversion filter of the resamplers: a Kaiser-windowed sinc (110 dB stop band)
    in polyphase form, and the loop that computes outputs from a linear input buffer.

    Output sample n stands exactly at input position n * inRate / outRate, computed in integers:
    the whole input index of that position and the remainder, which picks the filter's phase.
    Output n is the dot product of one phase row with the input samples index - halfTaps + 1 ..
    index + halfTaps.

    When both rates are whole numbers and the reduced output rate is at most 4096, every output
    falls on one of outRate / gcd table rows ("rational"); otherwise 2048 rows are interpolated
    linearly. Equal rates, or a rate that is not a positive finite number, need no filter
    ("bypassed").

    The dot products run four outputs at a time, in 8-lane registers where the processor has
    them; every build and processor computes bit-identical outputs. design() allocates, nothing
    else does. Const methods may run on several threads at once. */
class PolyphaseFilter
{
public:
    /** Where one output stands in the input: index + remainder / outRate. */
    struct Position
    {
        std::int64_t index = 0;
        std::int64_t remainder = 0; ///< 0 .. outRate - 1
    };

    PolyphaseFilter() = default;

    /** Designs the filter for the two rates in Hz. Allocates. */
    void design (double inputRate, double outputRate);

    bool isBypassed() const noexcept { return bypass; }
    bool isRational() const noexcept { return rational; }

    /** Rates as the position arithmetic uses them: whole Hz, or milli-Hz when not rational. */
    std::int64_t getInRate() const noexcept { return inRate; }
    std::int64_t getOutRate() const noexcept { return outRate; }

    /** Filter phases; the table holds getPhases() + 1 rows. */
    int getPhases() const noexcept { return phases; }

    /** Coefficients per row, a multiple of 8; 0 when bypassed. */
    int getTaps() const noexcept { return taps; }
    int getHalfTaps() const noexcept { return halfTaps; }

    /** Row p (0 .. getPhases()) of the table: the filter for the fractional position p / phases. */
    const float* getRow (int row) const noexcept { return table.data() + (std::size_t) row * (std::size_t) taps; }

    /** The position of output n (0 or more). */
    Position positionOf (std::int64_t output) const noexcept;

    /** Computes outputs from position on, into outLeft and outRight, while fewer than maxCount are
        made and the last input sample each needs lies before input index end; advances position
        past them. left and right hold the input from index origin on. Returns the count made.
        Not for a bypassed filter. */
    int render (const float* left, const float* right, std::int64_t origin, std::int64_t end, Position& position, int maxCount,
                float* outLeft, float* outRight) const noexcept;

private:
    bool bypass = true;
    std::int64_t inRate = 48000;
    std::int64_t outRate = 48000;
    bool rational = false;
    std::int32_t phases = 0;
    std::int32_t taps = 0;
    std::int32_t halfTaps = 0;
    std::int64_t rowStep = 1; // the remainder per row: gcd of the rates when rational
    std::vector<float> table; // (phases + 1) rows of taps coefficients
};

} // namespace zizivedi
