#include "analysis/SpectralWindows.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace zizivedi
{

namespace
{
constexpr int numValues = BandLayout::numValues;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr double percentileFractions[3] = { 0.1, 0.5, 0.9 };

/** Linear interpolation between the sorted values around last * q. */
float percentileOfSorted (const float* sorted, int count, double q) noexcept
{
    const auto last = count - 1;
    const auto pos = last * q;
    const auto i = (int) std::floor (pos);
    const auto f = pos - i;
    const auto j = std::min (i + 1, last);
    return (float) ((double) sorted[i] * (1.0 - f) + (double) sorted[j] * f);
}

void percentilesOfSorted (const float* sorted, int count, int value, float* p10, float* p50, float* p90) noexcept
{
    float* outs[3] = { p10, p50, p90 };

    for (int k = 0; k < 3; ++k)
        if (outs[k] != nullptr)
            outs[k][value] = percentileOfSorted (sorted, count, percentileFractions[k]);
}

double loudnessOf (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) + SpectralWindows::loudnessOffset : minusInfinity;
}
} // namespace

void windowPercentiles (const std::vector<const WindowBands*>& windows, float* p10, float* p50, float* p90)
{
    const auto count = (int) windows.size();

    if (count == 0)
        return;

    std::vector<float> buffer ((size_t) count);

    for (int v = 0; v < numValues; ++v)
    {
        for (int w = 0; w < count; ++w)
            buffer[(size_t) w] = (*windows[(size_t) w])[(size_t) v];

        std::sort (buffer.begin(), buffer.end());
        percentilesOfSorted (buffer.data(), count, v, p10, p50, p90);
    }
}

//==================================================================================================
void SpectralWindows::SortedSelection::clear() noexcept
{
    for (auto& v : values)
        v.clear();

    member.clear();
    count = 0;
}

void SpectralWindows::SortedSelection::update (const std::vector<WindowBands>& windows, const std::vector<uint8_t>& wantedFlags)
{
    member.resize (windows.size(), 0);
    joining.clear();
    leaving.clear();

    for (size_t w = 0; w < windows.size(); ++w)
    {
        if (wantedFlags[w] != member[w])
        {
            (wantedFlags[w] ? joining : leaving).push_back ((int) w);
            member[w] = wantedFlags[w];
        }
    }

    if (joining.empty() && leaving.empty())
        return;

    count += (int) joining.size() - (int) leaving.size();

    for (int v = 0; v < numValues; ++v)
    {
        auto& sorted = values[(size_t) v];

        // The common case, one window completed: a single insertion.
        if (leaving.empty() && joining.size() == 1)
        {
            const auto x = windows[(size_t) joining[0]][(size_t) v];
            sorted.insert (std::upper_bound (sorted.begin(), sorted.end(), x), x);
            continue;
        }

        added.clear();
        removed.clear();

        for (auto w : joining)
            added.push_back (windows[(size_t) w][(size_t) v]);

        for (auto w : leaving)
            removed.push_back (windows[(size_t) w][(size_t) v]);

        std::sort (added.begin(), added.end());
        std::sort (removed.begin(), removed.end());

        // Everything below the first change stays where it is; merge the rest once.
        auto from = sorted.size();

        if (! added.empty())
            from = std::min (from, (size_t) (std::upper_bound (sorted.begin(), sorted.end(), added.front()) - sorted.begin()));

        if (! removed.empty())
            from = std::min (from, (size_t) (std::lower_bound (sorted.begin(), sorted.end(), removed.front()) - sorted.begin()));

        scratch.clear();
        size_t a = 0, r = 0;

        for (auto i = from; i < sorted.size(); ++i)
        {
            const auto x = sorted[i];

            if (r < removed.size() && x == removed[r])
            {
                ++r;
                continue;
            }

            while (a < added.size() && added[a] <= x)
                scratch.push_back (added[a++]);

            scratch.push_back (x);
        }

        while (a < added.size())
            scratch.push_back (added[a++]);

        assert (r == removed.size()); // every leaving value was found
        sorted.resize (from);
        sorted.insert (sorted.end(), scratch.begin(), scratch.end());
    }
}

void SpectralWindows::SortedSelection::percentiles (float* p10, float* p50, float* p90) const noexcept
{
    if (count <= 0)
        return;

    for (int v = 0; v < numValues; ++v)
        percentilesOfSorted (values[(size_t) v].data(), count, v, p10, p50, p90);
}

//==================================================================================================
SpectralWindows::SpectralWindows() = default;
SpectralWindows::~SpectralWindows() = default;

void SpectralWindows::prepare (double rate, const FftAnalyser& analyser)
{
    inputRate = rate;
    analysisRate = defaultAnalysisRate;
    hop = analyser.hop;

    ringLength = std::max (1, (int) std::round (ringSeconds * analysisRate / hop));
    ring.assign ((size_t) ringLength * numValues, 0.0f);
    ringEnergy.assign ((size_t) ringLength, 0.0);

    windowStep = (int64_t) std::llround (analysisRate);
    windowLength = 3 * windowStep;
    frameIndex = nextWindowStart = 0;
    clockFftSize = analyser.fftSize;
    clockHop = analyser.hop;

    while (! openWindows.empty())
    {
        spareWindows.push_back (std::move (openWindows.front()));
        openWindows.pop_front();
    }

    loudnessMeter.prepare (inputRate);
    trackWindows.reserve (reservedTrackWindows);
    trackLoudness.reserve (reservedTrackWindows);
    wanted.reserve (reservedTrackWindows);
    selection.reserve (reservedTrackWindows);

    setSpeed (speed);
    reset();
}

void SpectralWindows::setSpeed (int speedIndex) noexcept
{
    speed = std::clamp (speedIndex, 0, playthrough);
    const auto tau = timeConstants[std::min (speed, 2)]; // Playthrough smooths like Slow
    coefficient = 1.0 - std::exp (-hop / (tau * analysisRate));
    dirty = true;
}

void SpectralWindows::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (ringEnergy.begin(), ringEnergy.end(), 0.0);
    ringSum.fill (0.0);
    ringEnergySum = 0.0;
    ringWrite = ringFilled = sinceResum = 0;

    smoothed.fill (0.0);
    smoothedEnergy = 0.0;
    silent = true;
    loudness = -std::numeric_limits<float>::infinity();

    recentWindows.clear();
    recentLoudness.clear();
    framesSinceReset = 0;

    restartTrack();
}

void SpectralWindows::restartTrack() noexcept
{
    while (! openWindows.empty())
    {
        spareWindows.push_back (std::move (openWindows.front()));
        openWindows.pop_front();
    }

    frameIndex = nextWindowStart = 0;
    loudnessMeter.prepare (inputRate);
    trackWindows.clear();
    trackLoudness.clear();
    sortedSelection.clear();
    dirty = true;
}

void SpectralWindows::processLoudness (const float* left, const float* right, int numSamples) noexcept
{
    loudnessMeter.running = running;
    loudnessMeter.process (left, right, numSamples);
}

WindowAccumulator* SpectralWindows::takeWindow()
{
    std::unique_ptr<WindowAccumulator> w;

    if (spareWindows.empty())
    {
        w = std::make_unique<WindowAccumulator>();
    }
    else
    {
        w = std::move (spareWindows.back());
        spareWindows.pop_back();
        *w = WindowAccumulator {};
    }

    openWindows.push_back (std::move (w));
    return openWindows.back().get();
}

void SpectralWindows::addFrame (const FftFrame& frame)
{
    if (ringLength < 1)
        return; // not prepared

    ++framesSinceReset;

    // Ring of the last 3 s, with running sums.
    auto* slot = ring.data() + (size_t) ringWrite * numValues;

    for (int v = 0; v < numValues; ++v)
    {
        ringSum[(size_t) v] += (double) frame.bands[(size_t) v] - (double) slot[v];
        slot[v] = frame.bands[(size_t) v];
    }

    ringEnergySum += frame.kEnergy - ringEnergy[(size_t) ringWrite];
    ringEnergy[(size_t) ringWrite] = frame.kEnergy;
    ringWrite = (ringWrite + 1) % ringLength;
    ringFilled = std::min (ringFilled + 1, ringLength);

    if (++sinceResum >= ringLength)
    {
        // Recount from scratch now and then so that rounding cannot pile up.
        sinceResum = 0;
        ringSum.fill (0.0);
        ringEnergySum = 0.0;

        for (int s = 0; s < ringLength; ++s)
        {
            const auto* bands = ring.data() + (size_t) s * numValues;

            for (int v = 0; v < numValues; ++v)
                ringSum[(size_t) v] += bands[v];

            ringEnergySum += ringEnergy[(size_t) s];
        }
    }

    // Live loudness and the smoothed curve.
    const auto meanEnergy = std::max (ringEnergySum, 0.0) / ringFilled;

    if (meanEnergy > 0.0)
    {
        const auto ringLoudness = loudnessOf (meanEnergy);
        loudness = (float) ringLoudness;
        silent = ! (ringLoudness > absoluteGate);

        if (ringLoudness > absoluteGate && loudnessOf (frame.kEnergy) > absoluteGate)
        {
            const auto c = smoothedEnergy == 0.0 ? 1.0 : coefficient;

            for (int v = 0; v < numValues; ++v)
            {
                const auto m = ringSum[(size_t) v] / ringFilled;
                const auto target = m > 0.0 ? 10.0 * std::log10 (m) - ringLoudness : (double) noValueDb;
                smoothed[(size_t) v] += (target * meanEnergy - smoothed[(size_t) v]) * c;
            }

            smoothedEnergy += (meanEnergy - smoothedEnergy) * c;
        }
    }
    else
    {
        loudness = -std::numeric_limits<float>::infinity();
        silent = true;
    }

    // Window clock: the frame counts at its centre.
    const auto t = (int64_t) clockHop * frameIndex + clockFftSize / 2;
    ++frameIndex;

    while (nextWindowStart <= t)
    {
        takeWindow()->start = nextWindowStart;
        nextWindowStart += windowStep;
    }

    while (! openWindows.empty() && t >= openWindows.front()->start + windowLength)
    {
        completeWindow (*openWindows.front());
        spareWindows.push_back (std::move (openWindows.front()));
        openWindows.pop_front();
    }

    for (auto& w : openWindows)
    {
        if (w->start <= t && t < w->start + windowLength)
        {
            for (int v = 0; v < numValues; ++v)
                w->sums[(size_t) v] += frame.bands[(size_t) v];

            w->energySum += frame.kEnergy;
            ++w->frames;
        }
    }
}

void SpectralWindows::completeWindow (const WindowAccumulator& w)
{
    const auto n = w.frames;
    const auto meanEnergy = n > 0 ? w.energySum / n : 0.0;
    const auto windowLoudness = meanEnergy > 0.0 ? loudnessOf (meanEnergy) : minusInfinity;

    WindowBands bands;

    if (n >= 1 && std::isfinite (windowLoudness))
    {
        for (int v = 0; v < numValues; ++v)
        {
            const auto mean = w.sums[(size_t) v] / n;
            bands[(size_t) v] = mean > 0.0 ? (float) (10.0 * std::log10 (mean) - windowLoudness) : noValueDb;
        }
    }
    else
    {
        bands.fill (noValueDb);
    }

    recentWindows.push_back (bands);
    recentLoudness.push_back ((float) windowLoudness);

    while ((int) recentWindows.size() > maxRecentWindows)
    {
        recentWindows.pop_front();
        recentLoudness.pop_front();
    }

    if (running && (int) trackWindows.size() < maxTrackWindows)
    {
        trackWindows.push_back (bands);
        trackLoudness.push_back ((float) windowLoudness);
    }

    dirty = true;
}

//==================================================================================================
void SpectralWindows::selectRecent()
{
    const auto wantedCount = recentCounts[std::clamp (speed, 0, 2)];
    const auto held = (int) recentWindows.size();
    const auto first = held - std::min (wantedCount, held);

    double sum = 0.0;
    int passed = 0;

    for (int i = first; i < held; ++i)
    {
        if (recentLoudness[(size_t) i] > absoluteGate)
        {
            sum += std::pow (10.0, ((double) recentLoudness[(size_t) i] - loudnessOffset) / 10.0);
            ++passed;
        }
    }

    const auto gate = passed > 0 ? loudnessOf (sum / passed) + relativeGate : 0.0;

    selection.clear();

    for (int i = first; i < held; ++i)
    {
        const auto lw = (double) recentLoudness[(size_t) i];

        if (lw > absoluteGate && lw > gate)
            selection.push_back (&recentWindows[(size_t) i]);
    }

    selectedCount = (int32_t) selection.size();

    if (selectedCount > 0)
        windowPercentiles (selection, lower.data(), nullptr, upper.data());
}

void SpectralWindows::selectTrack (double gate)
{
    wanted.resize (trackWindows.size());
    int32_t count = 0;

    for (size_t i = 0; i < trackWindows.size(); ++i)
    {
        const auto lw = (double) trackLoudness[i];
        wanted[i] = lw > absoluteGate && lw > gate ? 1 : 0;
        count += wanted[i];
    }

    sortedSelection.update (trackWindows, wanted);
    selectedCount = count;

    if (selectedCount > 0)
        sortedSelection.percentiles (lower.data(), median.data(), upper.data());
}

void SpectralWindows::snapshot (SpectrumSnapshot& out)
{
    out.speed = speed;
    out.silent = silent ? 1 : 0;
    out.frameCount = framesSinceReset;
    out.loudness = loudness;

    const auto isPlaythrough = speed == playthrough;

    if (! isPlaythrough)
    {
        for (int v = 0; v < numValues; ++v)
            out.current[(size_t) v] = smoothedEnergy > 0.0 ? (float) (smoothed[(size_t) v] / smoothedEnergy) : noValueDb;
    }

    const auto integrated = loudnessMeter.integrated;

    if (isPlaythrough && std::abs (integrated - lastIntegrated) > integratedTolerance)
        dirty = true;

    if (dirty)
    {
        lastIntegrated = integrated;

        if (isPlaythrough)
            selectTrack (integrated + relativeGate);
        else
            selectRecent();

        dirty = false;
    }

    out.windowCount = selectedCount;
    out.hasRange = selectedCount >= 3 ? 1 : 0;
    out.lower = lower;
    out.upper = upper;

    if (isPlaythrough)
    {
        if (selectedCount > 0)
            out.current = median;
        else
            out.current.fill (noValueDb);
    }
}

} // namespace zizivedi
