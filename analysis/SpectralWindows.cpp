/*
 * Turns analysis frames into a smoothed live curve and into percentile curves over 3-second
 * windows. addFrame updates a ring of recent frames with running sums, smooths the curve from it,
 * and passes the frame to the window clock, whose finished windows reach completeWindow and are
 * stored there. Nothing statistical is computed at that point: the dirty flag is set, and snapshot
 * later selects windows and recomputes. Fast, Medium and Slow sort a handful of recent windows
 * each time, while Playthrough maintains sorted lists that are only adjusted. prepare has to run
 * before frames count.
 */
#include "analysis/SpectralWindows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace zizivedi
{

namespace
{
constexpr int numValues = BandLayout::numValues;
constexpr double percentileFractions[3] = { 0.1, 0.5, 0.9 };

/** Linear interpolation between the sorted values around last * q. */
float percentileOfSorted (const float* sorted, int count, double q) noexcept
{
    // For 5 values and q = 0.1, last is 4 and pos 0.4, giving 0.6 * sorted[0] + 0.4 * sorted[1].
    const auto last = count - 1;
    const auto pos = last * q;
    const auto i = (int) std::floor (pos);
    const auto f = pos - i;
    // Keeps the upper neighbour inside the list when pos falls on the last value, as it does for a
    // single value.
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
} // namespace

void windowPercentiles (const std::vector<const WindowBands*>& windows, float* p10, float* p50, float* p90)
{
    const auto count = (int) windows.size();

    if (count == 0)
        return;

    std::vector<float> buffer ((size_t) count);

    // Each value is sorted across the windows on its own, so neighbouring points of a percentile
    // curve may stem from different windows.
    for (int v = 0; v < numValues; ++v)
    {
        for (int w = 0; w < count; ++w)
            buffer[(size_t) w] = (*windows[(size_t) w])[(size_t) v];

        std::sort (buffer.begin(), buffer.end());
        percentilesOfSorted (buffer.data(), count, v, p10, p50, p90);
    }
}

//==================================================================================================
void SpectralWindows::ChunkedSortedValues::clear() noexcept
{
    chunks.clear();
    lasts.clear();
    total = 0;
}

void SpectralWindows::ChunkedSortedValues::insert (float x)
{
    if (chunks.empty())
    {
        chunks.emplace_back();
        // One slot above the maximum, because insert adds first and splits afterwards: a chunk
        // briefly holds 513 values.
        chunks.back().reserve (maxChunk + 1);
        lasts.push_back (x);
    }

    // The first chunk whose largest value exceeds x, or the last one.
    auto c = (size_t) (std::upper_bound (lasts.begin(), lasts.end(), x) - lasts.begin());

    // x is at or above every stored value, so it extends the last chunk.
    if (c == chunks.size())
        --c;

    auto& chunk = chunks[c];
    chunk.insert (std::upper_bound (chunk.begin(), chunk.end(), x), x);
    lasts[c] = chunk.back();
    ++total;

    if (chunk.size() > maxChunk)
    {
        // 513 values split into 256 and 257. Both halves keep their order, and lasts gains an
        // entry at the same index as the new chunk.
        const auto half = chunk.size() / 2;
        std::vector<float> upper;
        upper.reserve (maxChunk + 1);
        upper.assign (chunk.begin() + (std::ptrdiff_t) half, chunk.end());
        chunk.resize (half);
        lasts[c] = chunk.back();
        // Has to read upper.back() before the next line moves upper away. That next insertion also
        // ends the validity of the chunk reference.
        lasts.insert (lasts.begin() + (std::ptrdiff_t) c + 1, upper.back());
        chunks.insert (chunks.begin() + (std::ptrdiff_t) c + 1, std::move (upper));
    }
}

// Finds the value by exact comparison, so the caller must pass the very float that was inserted,
// not a recomputed one.
void SpectralWindows::ChunkedSortedValues::erase (float x)
{
    // The first chunk whose largest value is at least x holds the first value equal to x.
    const auto c = (size_t) (std::lower_bound (lasts.begin(), lasts.end(), x) - lasts.begin());

    if (c == chunks.size())
    {
        assert (false); // not present
        return;
    }

    auto& chunk = chunks[c];
    const auto at = std::lower_bound (chunk.begin(), chunk.end(), x);
    assert (at != chunk.end() && *at == x);
    chunk.erase (at);
    --total;

    if (chunk.empty())
    {
        // An empty chunk has no largest value, so it leaves both lists at once, and the two stay
        // index for index in step.
        chunks.erase (chunks.begin() + (std::ptrdiff_t) c);
        lasts.erase (lasts.begin() + (std::ptrdiff_t) c);
        return;
    }

    lasts[c] = chunk.back();

    // Fold a nearly empty chunk into the next one's place.
    if (c + 1 < chunks.size() && chunk.size() < maxChunk / 8 && chunk.size() + chunks[c + 1].size() <= maxChunk)
    {
        // Happens below 64 values, and only if the union fits one chunk. Without it, many removals
        // would leave a long row of tiny chunks to walk.
        chunk.insert (chunk.end(), chunks[c + 1].begin(), chunks[c + 1].end());
        lasts[c] = chunk.back();
        chunks.erase (chunks.begin() + (std::ptrdiff_t) c + 1);
        lasts.erase (lasts.begin() + (std::ptrdiff_t) c + 1);
    }
}

void SpectralWindows::ChunkedSortedValues::assign (const std::vector<float>& ascending)
{
    clear();
    total = ascending.size();
    // 384 values per chunk: a list of 1000 becomes chunks of 384, 384 and 232.
    constexpr auto fill = maxChunk * 3 / 4; // room to grow before the first split

    for (size_t start = 0; start < ascending.size(); start += fill)
    {
        const auto end = std::min (ascending.size(), start + fill);
        chunks.emplace_back();
        chunks.back().reserve (maxChunk + 1);
        chunks.back().assign (ascending.begin() + (std::ptrdiff_t) start, ascending.begin() + (std::ptrdiff_t) end);
        lasts.push_back (chunks.back().back());
    }
}

void SpectralWindows::ChunkedSortedValues::valuesAt (const size_t* ranks, int numRanks, float* out) const noexcept
{
    size_t offset = 0;
    auto chunk = chunks.begin();

    for (int r = 0; r < numRanks; ++r)
    {
        if (ranks[r] < offset) // ranks may repeat or step back for very short lists
        {
            offset = 0;
            chunk = chunks.begin();
        }

        // offset is the rank of the current chunk's first value; whole chunks are skipped until
        // the rank falls inside one.
        while (chunk != chunks.end() && ranks[r] >= offset + chunk->size())
        {
            offset += chunk->size();
            ++chunk;
        }

        out[r] = chunk != chunks.end() ? (*chunk)[ranks[r] - offset] : 0.0f;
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
    // Windows added since the last call start as non-members. wantedFlags must have one entry per
    // window.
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

    // Done before the choice below, so the threshold uses the new size: with 2000 selected, more
    // than 500 changes cause a rebuild, and with 400 more than 256 do.
    count += (int) joining.size() - (int) leaving.size();

    // Usually a window or two a second; a wholesale change (Playthrough switched on late) sorts afresh.
    if (joining.size() + leaving.size() > std::max<size_t> (256, (size_t) count / 4))
    {
        // member already holds the new flags, which is all rebuild goes by; the old lists are
        // overwritten.
        rebuild (windows);
        return;
    }

    for (int v = 0; v < numValues; ++v)
    {
        auto& list = values[(size_t) v];

        // The values to remove are read again from the windows, so a stored window must not change
        // while it is a member.
        for (auto w : leaving)
            list.erase (windows[(size_t) w][(size_t) v]);

        for (auto w : joining)
            list.insert (windows[(size_t) w][(size_t) v]);
    }
}

void SpectralWindows::SortedSelection::rebuild (const std::vector<WindowBands>& windows)
{
    for (int v = 0; v < numValues; ++v)
    {
        gathered.clear();

        for (size_t w = 0; w < windows.size(); ++w)
            if (member[w])
                gathered.push_back (windows[w][(size_t) v]);

        std::sort (gathered.begin(), gathered.end());
        values[(size_t) v].assign (gathered);
    }
}

void SpectralWindows::SortedSelection::percentiles (float* p10, float* p50, float* p90) const noexcept
{
    if (count <= 0)
        return;

    // The two neighbours of each interpolated percentile position, as in percentileOfSorted.
    const auto last = count - 1;
    size_t ranks[6];
    double fractions[3];

    // Every list holds count values, so one set of ranks serves them all. With 12 windows the
    // positions are 1.1, 5.5 and 9.9, and the ranks 1, 2, 5, 6, 9 and 10.
    for (int k = 0; k < 3; ++k)
    {
        const auto pos = last * percentileFractions[k];
        const auto i = (int) std::floor (pos);
        fractions[k] = pos - i;
        ranks[2 * k] = (size_t) i;
        ranks[2 * k + 1] = (size_t) std::min (i + 1, last);
    }

    float* outs[3] = { p10, p50, p90 };
    float at[6];

    for (int v = 0; v < numValues; ++v)
    {
        values[(size_t) v].valuesAt (ranks, 6, at);

        for (int k = 0; k < 3; ++k)
            if (outs[k] != nullptr)
                outs[k][v] = (float) ((double) at[2 * k] * (1.0 - fractions[k]) + (double) at[2 * k + 1] * fractions[k]);
    }
}

//==================================================================================================
SpectralWindows::SpectralWindows() = default;
SpectralWindows::~SpectralWindows() = default;

void SpectralWindows::prepare (double rate, const FftAnalyser& analyser)
{
    prepare (rate, analyser.getFftSize(), analyser.getHop());
}

void SpectralWindows::prepare (double rate, int fftSize, int frameHop)
{
    inputRate = rate;
    // Frames are timed at this fixed rate whatever inputRate is; only the loudness meter works at
    // the input rate.
    analysisRate = defaultAnalysisRate;
    hop = frameHop;

    // A hop of 1024 gives 144000 / 1024 = 140.6, rounded to 141 frames. At least one slot is kept
    // so that the ring index and the mean stay defined.
    ringLength = std::max (1, (int) std::round (ringSeconds * analysisRate / hop));
    ring.assign ((size_t) ringLength * numValues, 0.0f);
    ringEnergy.assign ((size_t) ringLength, 0.0);

    clock.prepare (analysisRate, fftSize, hop);
    loudnessMeter.prepare (inputRate);
    trackWindows.reserve (reservedTrackWindows);
    trackLoudness.reserve (reservedTrackWindows);
    wanted.reserve (reservedTrackWindows);
    selection.reserve (reservedTrackWindows);

    // The smoothing coefficient depends on the hop, which may just have changed.
    setSpeed (speed);
    reset();
}

void SpectralWindows::setSpeed (ResponseMode mode) noexcept
{
    const auto index = std::clamp ((int) mode, (int) ResponseMode::fast, (int) ResponseMode::playthrough);
    speed = (ResponseMode) index;
    const auto tau = timeConstants[std::min (index, (int) ResponseMode::slow)]; // Playthrough smooths like Slow
    // The share of the remaining distance covered per frame: a hop of 1024 at Medium gives 1 - exp
    // (-1024 / 144000), about 0.0071.
    coefficient = 1.0 - std::exp (-hop / (tau * analysisRate));
    // The speed also decides which windows are selected, so the percentile curves no longer match.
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
    clock.restart();
    loudnessMeter.prepare (inputRate);
    trackWindows.clear();
    trackLoudness.clear();
    // Membership is stored by track window index, so it has to be emptied together with the track
    // list.
    sortedSelection.clear();
    dirty = true;
}

void SpectralWindows::processLoudness (const float* left, const float* right, int numSamples) noexcept
{
    // Copied on every call, so a setRunning change takes effect with the next block of audio.
    loudnessMeter.running = running;
    loudnessMeter.process (left, right, numSamples);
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
        // Adds the new value and takes out the one it replaces, so the slot must be overwritten
        // only afterwards. Slots not yet filled hold 0 and subtract nothing.
        ringSum[(size_t) v] += (double) frame.bands[(size_t) v] - (double) slot[v];
        slot[v] = frame.bands[(size_t) v];
    }

    ringEnergySum += frame.kEnergy - ringEnergy[(size_t) ringWrite];
    ringEnergy[(size_t) ringWrite] = frame.kEnergy;
    ringWrite = (ringWrite + 1) % ringLength;
    ringFilled = std::min (ringFilled + 1, ringLength);

    // Comes round once per ringLength frames, which spreads the cost of the full recount over a
    // whole turn of the ring.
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
        const auto ringLoudness = loudness::fromMeanSquare (meanEnergy);
        loudness = (float) ringLoudness;
        silent = ! (ringLoudness > absoluteGate);

        // The frame itself must pass the gate as well as the ring, so the curve holds still as
        // soon as a pause begins instead of following the decaying mean.
        if (ringLoudness > absoluteGate && loudness::fromMeanSquare (frame.kEnergy) > absoluteGate)
        {
            // The first update takes the measured curve whole rather than fading in from zero.
            const auto c = smoothedEnergy == 0.0 ? 1.0 : coefficient;

            for (int v = 0; v < numValues; ++v)
            {
                const auto m = ringSum[(size_t) v] / ringFilled;
                const auto target = m > 0.0 ? 10.0 * std::log10 (m) - ringLoudness : (double) noValueDb;
                // Levels are averaged weighted by energy, and snapshot divides the weight out
                // again. With c = 0.5, going from -20 dB at energy 0.01 to -10 dB at 0.03 gives
                // -0.25 / 0.02 = -12.5 dB, where plain smoothing would give -15.
                smoothed[(size_t) v] += (target * meanEnergy - smoothed[(size_t) v]) * c;
            }

            // Must use the same c as the levels above, otherwise the quotient is no longer a
            // weighted mean.
            smoothedEnergy += (meanEnergy - smoothedEnergy) * c;
        }
    }
    else
    {
        loudness = -std::numeric_limits<float>::infinity();
        silent = true;
    }

    clock.addFrame (frame, [this] (const WindowAccumulator& w) { completeWindow (w); });
}

void SpectralWindows::completeWindow (const WindowAccumulator& w)
{
    const auto windowLoudness = w.loudnessLufs();
    WindowBands bands;
    // Bands are taken relative to this window's own loudness, so quiet and loud passages compare
    // by tonal balance, not by level.
    w.relativeBands (windowLoudness, bands);

    recentWindows.push_back (bands);
    recentLoudness.push_back ((float) windowLoudness);

    while ((int) recentWindows.size() > maxRecentWindows)
    {
        recentWindows.pop_front();
        recentLoudness.pop_front();
    }

    // When paused or at the limit, the track list stays as it is while the recent list above still
    // moves on.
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
    const auto wantedCount = recentCounts[std::clamp ((int) speed, 0, 2)];
    const auto held = (int) recentWindows.size();
    // With fewer windows held than wanted, this is 0 and all held ones are considered.
    const auto first = held - std::min (wantedCount, held);

    double sum = 0.0;
    int passed = 0;

    // First stage of the gate: the mean energy of the windows above the absolute gate sets the
    // reference. Windows at -20, -40 and -80 LUFS leave the first two, whose mean is about -23, so
    // the gate lies near -33 and only the first is selected.
    for (int i = first; i < held; ++i)
    {
        if (recentLoudness[(size_t) i] > absoluteGate)
        {
            sum += loudness::toMeanSquare ((double) recentLoudness[(size_t) i]);
            ++passed;
        }
    }

    const auto gate = passed > 0 ? loudness::fromMeanSquare (sum / passed) + relativeGate : 0.0;

    // The pointers refer to entries of recentWindows, which completeWindow may drop, so they are
    // gathered afresh here and used before this method returns.
    selection.clear();

    for (int i = first; i < held; ++i)
    {
        const auto lw = (double) recentLoudness[(size_t) i];

        if (lw > absoluteGate && lw > gate)
            selection.push_back (&recentWindows[(size_t) i]);
    }

    selectedCount = (int32_t) selection.size();

    // With nothing selected the previous curves stay. The median is skipped because these speeds
    // show the smoothed curve instead.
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
        // Before any integrated loudness exists the gate is -inf, and the absolute gate alone
        // decides.
        wanted[i] = lw > absoluteGate && lw > gate ? 1 : 0;
        count += wanted[i];
    }

    // Runs even when nothing is wanted, so that windows falling below a raised gate leave the
    // sorted lists.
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

    const auto isPlaythrough = speed == ResponseMode::playthrough;

    if (! isPlaythrough)
    {
        // Divides out the energy weight that addFrame put in; a zero weight means no frame has
        // passed the gate since the reset.
        for (int v = 0; v < numValues; ++v)
            out.current[(size_t) v] = smoothedEnergy > 0.0 ? (float) (smoothed[(size_t) v] / smoothedEnergy) : noValueDb;
    }

    const auto integrated = loudnessMeter.integrated;

    // The gate moves with the integrated loudness, so windows can join or leave without a new one
    // completing. While both values are -inf the difference is NaN and nothing is triggered; the
    // first finite reading differs by infinity and is.
    if (isPlaythrough && std::abs (integrated - lastIntegrated) > integratedTolerance)
        dirty = true;

    if (dirty)
    {
        // Stored at each recomputation rather than at each call, so slow drift adds up until it
        // passes the tolerance.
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
        // An empty selection blanks the main curve, while lower and upper still carry their last
        // values; hasRange is 0 then.
        if (selectedCount > 0)
            out.current = median;
        else
            out.current.fill (noValueDb);
    }
}

} // namespace zizivedi
