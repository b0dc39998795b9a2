/*
 * Converts a continuous stereo stream by holding a sliding stretch of recent input per channel and
 * rendering from it every output that stretch can support. prepare sets the filter and sizes the
 * histories, reset puts the stream back to its start, and process then repeats three steps: append
 * input, render, drop what is spent. fill, base and position carry over between calls, so one
 * stream can arrive in blocks of varying size.
 */
#include "analysis/Resampler.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zizivedi
{

namespace
{
constexpr int historySpare = 4104; // room for new input beyond one filter length
} // namespace

void Resampler::prepare (double inputRate, double outputRate)
{
    filter.design (inputRate, outputRate);

    if (filter.isBypassed())
    {
        historyL.clear();
        historyR.clear();
        fill = capacity = 0;
        base = produced = 0;
        position = {};
        return;
    }

    // Fewer than taps samples survive a pass of process, so over 4104 slots are free on the next
    // and its loop always advances.
    capacity = filter.getTaps() + historySpare;
    historyL.assign ((size_t) capacity, 0.0f);
    historyR.assign ((size_t) capacity, 0.0f);
    reset();
}

void Resampler::reset() noexcept
{
    if (filter.isBypassed())
        return;

    std::fill (historyL.begin(), historyL.end(), 0.0f);
    std::fill (historyR.begin(), historyR.end(), 0.0f);
    // The leading zeros count as input -halfTaps to -1, which places input sample 0 right behind
    // them.
    fill = filter.getHalfTaps();
    base = -filter.getHalfTaps();
    produced = 0;
    position = {};
}

int Resampler::maxOutput (int numInput) const noexcept
{
    numInput = std::max (0, numInput);

    if (filter.isBypassed())
        return numInput;

    const auto inRate = filter.getInRate(), outRate = filter.getOutRate();
    // Widened to 64 bits before multiplying. 441 samples from 44100 to 48000 Hz give 480 + 2 =
    // 482.
    return (int) (((int64_t) numInput * outRate + inRate - 1) / inRate + 2);
}

int Resampler::process (const float* inLeft, const float* inRight, int numInput, float* outLeft, float* outRight) noexcept
{
    if (numInput <= 0)
        return 0;

    if (filter.isBypassed())
    {
        std::memmove (outLeft, inLeft, sizeof (float) * (size_t) numInput);
        std::memmove (outRight, inRight, sizeof (float) * (size_t) numInput);
        return numInput;
    }

    int consumed = 0, written = 0;

    while (consumed < numInput)
    {
        const auto chunk = std::min (capacity - fill, numInput - consumed);
        std::memcpy (historyL.data() + fill, inLeft + consumed, sizeof (float) * (size_t) chunk);
        std::memcpy (historyR.data() + fill, inRight + consumed, sizeof (float) * (size_t) chunk);
        fill += chunk;

        const auto made = filter.render (historyL.data(), historyR.data(), base, base + fill, position, std::numeric_limits<int>::max(),
                                         outLeft + written, outRight + written);
        written += made;
        produced += made;

        // Drop what no later output needs; fewer than taps samples remain.
        const auto d = (int32_t) std::clamp<int64_t> (position.index - filter.getHalfTaps() + 1 - base, 0, fill);

        // With halfTaps 32, base -32 and position.index 100, d is 101 and base becomes 69, the
        // oldest sample still needed.
        if (d > 0)
        {
            std::memmove (historyL.data(), historyL.data() + d, sizeof (float) * (size_t) (fill - d));
            std::memmove (historyR.data(), historyR.data() + d, sizeof (float) * (size_t) (fill - d));
            fill -= d;
            base += d;
        }

        consumed += chunk;
    }

    return written;
}

} // namespace zizivedi
