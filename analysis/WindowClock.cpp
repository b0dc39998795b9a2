#include "analysis/WindowClock.h"

#include "analysis/LoudnessConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizivedi
{

double WindowAccumulator::loudnessLufs() const noexcept
{
    const auto meanEnergy = frames > 0 ? energySum / frames : 0.0;
    return loudness::fromMeanSquare (meanEnergy);
}

void WindowAccumulator::relativeBands (double windowLoudness, WindowBands& out) const noexcept
{
    if (frames < 1 || ! std::isfinite (windowLoudness))
    {
        out.fill (noValueDb);
        return;
    }

    for (size_t v = 0; v < out.size(); ++v)
    {
        const auto mean = sums[v] / frames;
        out[v] = mean > 0.0 ? (float) (10.0 * std::log10 (mean) - windowLoudness) : noValueDb;
    }
}

//==================================================================================================
void WindowClock::prepare (double analysisRate, int newFftSize, int newHop)
{
    stepSamples = (int64_t) std::llround (analysisRate * stepSeconds);
    lengthSamples = (int64_t) std::llround (analysisRate * lengthSeconds);
    fftSize = newFftSize;
    hop = std::max (1, newHop);

    // A frame can find every window that started within a length and a hop before it still open,
    // plus the one it opens.
    const auto most = (lengthSamples + hop) / std::max<int64_t> (1, stepSamples) + 2;
    open.assign ((size_t) most, WindowAccumulator {});
    restart();
}

void WindowClock::restart() noexcept
{
    frameIndex = nextWindowStart = 0;
    firstOpen = numOpen = 0;
}

void WindowClock::openWindow (int64_t start) noexcept
{
    if (open.empty())
        return; // not prepared

    if (numOpen == (int) open.size()) // cannot happen for a hop of at most a step
    {
        firstOpen = (firstOpen + 1) % (int) open.size();
        --numOpen;
    }

    auto& w = open[(size_t) ((firstOpen + numOpen) % (int) open.size())];
    w.start = start;
    w.sums.fill (0.0);
    w.energySum = 0.0;
    w.frames = 0;
    ++numOpen;
}

} // namespace zizivedi
