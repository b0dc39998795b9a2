#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** Stereo sample-rate converter: a Kaiser-windowed sinc (110 dB stop band) in polyphase form.

    Output sample n stands exactly at input position n * inRate / outRate, computed in integers,
    so the conversion adds no delay of its own: input sample 0 sits behind halfTaps zeros, and the
    newest halfTaps input samples stay inside until later input arrives (nothing is flushed).

    When both rates are whole numbers and the reduced output rate is at most 4096, every output
    falls on one of outRate / gcd table rows ("rational"); otherwise 2048 rows are interpolated
    linearly. Equal rates bypass the filter and copy.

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

    bool isBypassed() const noexcept { return bypass; }
    bool isRational() const noexcept { return rational; }

    /** Rates as the position arithmetic uses them: whole Hz, or milli-Hz when not rational. */
    int64_t getInRate() const noexcept { return inRate; }
    int64_t getOutRate() const noexcept { return outRate; }

    /** Filter phases; the table holds getPhases() + 1 rows. */
    int getPhases() const noexcept { return phases; }

    /** Coefficients per row, a multiple of 8; 0 when bypassed. */
    int getTaps() const noexcept { return taps; }
    int getHalfTaps() const noexcept { return halfTaps; }

    /** Row p (0 .. getPhases()) of the table: the filter for the fractional position p / phases. */
    const float* getRow (int row) const noexcept { return table.data() + (std::size_t) row * (std::size_t) taps; }

    /** Output samples produced since the last reset. */
    int64_t getProduced() const noexcept { return produced; }

private:
    void produceOne (int64_t start, int64_t rem, float& left, float& right) const noexcept;

    bool bypass = true;
    int64_t inRate = 48000;
    int64_t outRate = 48000;
    bool rational = false;
    int32_t phases = 0;
    int32_t taps = 0;
    int32_t halfTaps = 0;
    std::vector<float> table;              // (phases + 1) rows of taps coefficients
    std::vector<float> historyL, historyR; // capacity samples each
    int32_t fill = 0;                      // samples held in each history
    int64_t base = 0;                      // input index of history element 0
    int64_t produced = 0;                  // output clock
    int32_t capacity = 0;
};

} // namespace zizivedi
