#pragma once

#include "analysis/PolyphaseFilter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** Stereo sample-rate converter of a continuous stream, on a PolyphaseFilter (110 dB Kaiser-
    windowed sinc).

    Output sample n stands exactly at input position n * inRate / outRate, computed in integers,
    so the conversion adds no delay of its own: input sample 0 sits behind halfTaps zeros, and the
    newest halfTaps input samples stay inside until later input arrives (nothing is flushed).
    Equal rates bypass the filter and copy.

    A plain value object for one thread at a time: prepare() allocates, process() and reset() do not.
    A new one is bypassed at 48000 Hz. */
class Resampler
{
public:
    Resampler() = default;

    /** Designs the filter for the two rates in Hz and resets the stream. Allocates. A rate that
        is not a positive finite number leaves the converter bypassed. */
    void prepare (double inputRate, double outputRate);

    /** Clears the history and the output clock. Does nothing when bypassed. */
    void reset() noexcept;

    /** The most output samples process() can write for numInput input samples: numInput when
        bypassed, else ceil (numInput * outRate / inRate) + 2. */
    int maxOutput (int numInput) const noexcept;

    /** Converts numInput samples per channel; the outputs must hold maxOutput (numInput) samples.
        Returns the number of samples written. Bypassed, copies and returns numInput; a count of 0
        or less writes nothing. Allocates nothing. */
    int process (const float* inLeft, const float* inRight, int numInput, float* outLeft, float* outRight) noexcept;

    bool isBypassed() const noexcept { return filter.isBypassed(); }
    bool isRational() const noexcept { return filter.isRational(); }

    /** Rates as the position arithmetic uses them: whole Hz, or milli-Hz when not rational. */
    int64_t getInRate() const noexcept { return filter.getInRate(); }
    int64_t getOutRate() const noexcept { return filter.getOutRate(); }

    /** Filter phases; the table holds getPhases() + 1 rows. */
    int getPhases() const noexcept { return filter.getPhases(); }

    /** Coefficients per row, a multiple of 8; 0 when bypassed. */
    int getTaps() const noexcept { return filter.getTaps(); }
    int getHalfTaps() const noexcept { return filter.getHalfTaps(); }

    /** Row p (0 .. getPhases()) of the table: the filter for the fractional position p / phases. */
    const float* getRow (int row) const noexcept { return filter.getRow (row); }

    /** Output samples produced since the last reset. */
    int64_t getProduced() const noexcept { return produced; }

private:
    PolyphaseFilter filter;
    std::vector<float> historyL, historyR; // capacity samples each
    int32_t fill = 0;                      // samples held in each history
    int64_t base = 0;                      // input index of history element 0
    int64_t produced = 0;                  // output clock
    PolyphaseFilter::Position position;    // of the next output
    int32_t capacity = 0;
};

} // namespace zizivedi
