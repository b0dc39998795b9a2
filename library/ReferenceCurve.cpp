/*
 * Computes the percentile curves and summary figures of a reference, for the whole of it or for a
 * time range. forTimeRange() picks the measured blocks and analysis windows inside the range,
 * derives loudness and peaks from the blocks, and then has rebuildCurves() take quantiles per
 * group and band over the windows that pass the gates. The gates are relative to the integrated
 * loudness, so that member has to be set before gatedWindows() or rebuildCurves() runs. Stereo
 * figures are collected window by window in StereoWindowStatistics and written into the curve at
 * the end.
 */
#include "library/ReferenceCurve.h"

#include "analysis/GatingHistogram.h"
#include "analysis/LoudnessConstants.h"
#include "analysis/WindowClock.h"
#include "library/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizivedi
{

namespace
{
// Must stay in ascending order: selectCurveQuantiles() walks it from the back and narrows its
// search each time.
constexpr double curveQuantiles[ReferenceCurve::numStatistics] = { 0.1, 0.5, 0.9 };

constexpr double boundaryTolerance = 1.0e-6; // makes whole-tenth block and whole-second window edges exact
constexpr double windowSeconds = WindowClock::lengthSeconds;
constexpr int momentaryBlocks = 4;  // 400 ms
constexpr int shortTermBlocks = 30; // 3 s
constexpr double integratedGateLu = loudness::relativeGateLu;
constexpr double rangeGateLu = loudness::rangeGateLu;
constexpr double rangeLow = loudness::rangeLowQuantile, rangeHigh = loudness::rangeHighQuantile;
constexpr double shortestRangeForLraSeconds = 10.0;
constexpr double openRelativeGateLu = -1000.0; // lets every window above the absolute gate count

// Silence (minus infinity) and NaN become zero energy, so one bad value cannot spoil a sum or a
// mean.
inline double meanSquareOfLoudness (double lufs) noexcept
{
    return std::isfinite (lufs) ? loudness::toMeanSquare (lufs) : 0.0;
}

constexpr auto minusInfinity = -std::numeric_limits<double>::infinity();

/** Ascending order with every NaN after all numbers: a strict weak order even for damaged data,
    which std::sort needs to stay inside the range. */
inline bool lessNanLast (float a, float b) noexcept
{
    if (std::isnan (a))
        return false;

    if (std::isnan (b))
        return true;

    return a < b;
}

/** Linear interpolation between the sorted values at floor(p) and the next one, p = (n - 1)·q. */
struct QuantilePosition
{
    size_t lower = 0, upper = 0;
    double fraction = 0.0;

    // Needs a count of at least 1, since count - 1 would wrap around at 0. For 5 values and q =
    // 0.9, p is 3.6: lower 3, upper 4, fraction 0.6. At q = 1 both indices are the last one.
    QuantilePosition (size_t count, double q) noexcept
    {
        // std::clamp passes a NaN through, and converting that to an index would be undefined.
        q = std::isnan (q) ? 0.0 : std::clamp (q, 0.0, 1.0);
        const auto p = (double) (count - 1) * q;
        lower = std::min ((size_t) std::floor (p), count - 1);
        upper = std::min (lower + 1, count - 1);
        fraction = p - (double) lower;
    }

    float interpolate (float atLower, float atUpper) const noexcept
    {
        return (float) ((double) atUpper * fraction + (double) atLower * (1.0 - fraction));
    }
};

/** The three curve quantiles of values[0, count), as a full ascending sort would give them, found
    by selection (values are reordered). */
void selectCurveQuantiles (float* values, size_t count, float* out)
{
    // Highest quantile first: each selection then only has to search below the previous one.
    auto limit = count;

    for (int s = ReferenceCurve::numStatistics; --s >= 0;)
    {
        const QuantilePosition position (count, curveQuantiles[s]);
        const auto lower = values + position.lower;

        // In small sets two quantiles can share a lower index (with 2 values all three have 0).
        // The range then ends at the selected position, nothing moves, and the value placed there
        // by the previous round is used again.
        std::nth_element (values, lower, values + limit, lessNanLast);

        // The next value in sorted order is the smallest of those after the selected one; the
        // ones at and after the previous selection are all at least as large.
        auto next = *lower;

        // When both indices are equal the selected value is the last one, and the range searched
        // here would be empty.
        if (position.upper != position.lower)
            next = *std::min_element (lower + 1, values + count, lessNanLast);

        out[s] = position.interpolate (*lower, next);
        limit = position.lower;
    }
}
} // namespace

//==================================================================================================
float percentile (std::vector<float>& values, double q)
{
    if (values.empty())
        return std::numeric_limits<float>::quiet_NaN();

    // Sorts the caller's vector in place. NaNs still count towards the size, so they push the
    // upper quantiles towards NaN: of {1, 2, NaN}, q = 0.9 gives NaN.
    std::sort (values.begin(), values.end(), lessNanLast);
    const QuantilePosition position (values.size(), q);
    return position.interpolate (values[position.lower], values[position.upper]);
}

//==================================================================================================
float ReferenceCurve::windowBin (size_t window, int group, int band) const noexcept
{
    // Bins are half floats, laid out group after group with numBands values each. Indices are not
    // checked.
    return halfToFloat (windowBins[window][(size_t) (group * numBands + band)]);
}

std::vector<bool> ReferenceCurve::gatedWindows (double absoluteGateLufs, double relativeGateLu) const
{
    const auto relativeThreshold = integrated + relativeGateLu;
    std::vector<bool> flags (windowLoudness.size());

    for (size_t i = 0; i < windowLoudness.size(); ++i)
    {
        const auto loudness = (double) windowLoudness[i];
        // Both comparisons are strict and false for NaN, so an unmeasured window never passes.
        // With an integrated loudness of -14 and a relative gate of -10, a window needs more than
        // -24 as well as more than the absolute gate.
        flags[i] = loudness > absoluteGateLufs && loudness > relativeThreshold;
    }

    return flags;
}

// Returns how many windows passed, which lets forTimeRange() notice an empty selection and try
// again with a wider gate.
int ReferenceCurve::rebuildCurves (double absoluteGateLufs, double relativeGateLu)
{
    const auto flags = gatedWindows (absoluteGateLufs, relativeGateLu);
    const auto windows = std::min (flags.size(), windowBins.size());

    std::vector<size_t> gated;
    gated.reserve (windows);

    for (size_t i = 0; i < windows; ++i)
        if (flags[i])
            gated.push_back (i);

    std::vector<float> scratch (gated.size());

    for (int group = 0; group < numGroups; ++group)
    {
        for (int band = 0; band < numBands; ++band)
        {
            float quantiles[numStatistics];

            if (gated.empty())
            {
                std::fill (std::begin (quantiles), std::end (quantiles), std::numeric_limits<float>::quiet_NaN());
            }
            else
            {
                // Refilled for each band because the selection below reorders it.
                for (size_t k = 0; k < gated.size(); ++k)
                    scratch[k] = windowBin (gated[k], group, band);

                selectCurveQuantiles (scratch.data(), scratch.size(), quantiles);
            }

            for (int s = 0; s < numStatistics; ++s)
                curves[(size_t) curveIndex (group, s, band)] = quantiles[s];
        }
    }

    absoluteGate = absoluteGateLufs;
    relativeGate = relativeGateLu;
    return (int) std::count (flags.begin(), flags.end(), true);
}

// The result keeps the identity, full duration, markers and regions of the whole reference, but
// not its block or time series; further ranges have to be cut from the original curve.
ReferenceCurve ReferenceCurve::forTimeRange (double startSeconds, double endSeconds) const
{
    ReferenceCurve r;

    r.id = id;
    r.name = name;
    r.colour = colour;
    r.sourceType = sourceType;
    r.sourceApp = sourceApp;
    r.sourcePath = sourcePath;
    r.sourceHash = sourceHash;
    r.sourceSize = sourceSize;
    r.keptCapturePath = keptCapturePath;
    r.durationSeconds = durationSeconds;
    r.sampleRate = sampleRate;
    r.channels = channels;
    r.created = created;
    r.absoluteGate = absoluteGate;
    r.relativeGate = relativeGate;
    r.analysisVersion = analysisVersion;
    r.markers = markers;
    r.regions = regions;

    // Range, in blocks of the block series or, without them, of the time series.
    const auto s = std::max (startSeconds, 0.0);
    const auto e = std::min (durationSeconds > 0.0 ? durationSeconds : endSeconds, endSeconds);
    const bool fromBlocks = blocks.hasData();
    const auto& momentary = fromBlocks ? blocks.momentary : timeSeries.momentary;
    const auto& shortTerm = fromBlocks ? blocks.shortTerm : timeSeries.shortTerm;
    const auto& truePeak = fromBlocks ? blocks.truePeak : timeSeries.truePeak;
    const auto n = (juce::int64) momentary.size();

    const auto blockAt = [] (double v, juce::int64 lo, juce::int64 hi)
    {
        // NaN or infinite times land on the nearer limit instead of overflowing.
        return std::isnan (v) ? lo : (juce::int64) std::clamp (v, (double) lo, (double) hi);
    };

    // The tolerance absorbs rounding: a start that comes out as 3.0000000004 blocks begins at
    // block 3, not 4. The end is clamped to no less than b0, so a reversed range is empty instead
    // of negative.
    const auto b0 = blockAt (std::ceil (blocksPerSecond * s - boundaryTolerance), 0, n);
    const auto b1 = blockAt (std::floor (blocksPerSecond * e + boundaryTolerance), b0, n);

    // Statistics from the blocks inside the range.
    GatingHistogram momentaryHistogram, shortTermHistogram;
    r.integrated = r.maxShortTerm = r.maxMomentary = r.truePeakMax = r.samplePeakMax = minusInfinity;
    r.lra = r.plr = 0.0;
    r.rms = r.correlation = r.width = r.balance = {};

    for (auto k = b0; k < b1; ++k)
    {
        const auto index = (size_t) k;

        // A momentary value looks back over 4 blocks, so the first ones would include sound from
        // before the range. With b0 = 10, momentary values count from block 13 and short-term
        // values from block 39.
        if (k >= b0 + momentaryBlocks - 1) // the block's 400 ms lie in the range
        {
            const auto m = (double) momentary[index];

            if (! std::isnan (m))
                r.maxMomentary = std::max (r.maxMomentary, m);

            momentaryHistogram.add (meanSquareOfLoudness (m));
        }

        if (k >= b0 + shortTermBlocks - 1 && index < shortTerm.size()) // the whole 3 s lie in the range
        {
            const auto st = (double) shortTerm[index];

            if (! std::isnan (st))
                r.maxShortTerm = std::max (r.maxShortTerm, st);

            shortTermHistogram.add (meanSquareOfLoudness (st));
        }

        if (index < truePeak.size() && std::isfinite (truePeak[index]))
            r.truePeakMax = std::max (r.truePeakMax, (double) truePeak[index]);

        if (fromBlocks && index < blocks.samplePeak.size() && std::isfinite (blocks.samplePeak[index]))
            r.samplePeakMax = std::max (r.samplePeakMax, (double) blocks.samplePeak[index]);
    }

    // The time series has no sample peaks to search, so the figure of the whole reference stands
    // in.
    if (! fromBlocks)
        r.samplePeakMax = samplePeakMax;

    r.integrated = momentaryHistogram.integratedLoudness (integratedGateLu);
    // NaN marks a loudness range that is not defined, here for less than 10 s of sound.
    r.lra = e - s >= shortestRangeForLraSeconds && shortTermHistogram.count() > 0
                ? shortTermHistogram.loudnessRange (rangeGateLu, rangeLow, rangeHigh)
                : std::numeric_limits<double>::quiet_NaN();

    // The windows lying wholly inside the range, or else the one that overlaps it most.
    const auto windows = std::min (windowLoudness.size(), windowBins.size());
    std::vector<size_t> selected;

    for (size_t i = 0; i < windows; ++i)
        if (s - boundaryTolerance <= (double) i && (double) i + windowSeconds <= e + boundaryTolerance)
            selected.push_back (i);

    if (selected.empty() && windows > 0)
    {
        size_t best = 0;
        auto bestOverlap = -std::numeric_limits<double>::infinity();

        for (size_t i = 0; i < windows; ++i)
        {
            // Negative when the window lies outside the range, so a range past the last window
            // still selects the nearest one. Ties go to the earliest window.
            const auto overlap = std::min ((double) i + windowSeconds, e) - std::max ((double) i, s);

            if (overlap > bestOverlap)
            {
                best = i;
                bestOverlap = overlap;
            }
        }

        selected.push_back (best);
    }

    for (auto i : selected)
    {
        r.windowLoudness.push_back (windowLoudness[i]);
        r.windowBins.push_back (windowBins[i]);
    }

    // Ranges too short for a momentary block fall back to the mean energy of their windows: -10
    // and -20 average to about -12.6, not -15. This has to precede rebuildCurves(), whose relative
    // gate depends on it.
    if (! std::isfinite (r.integrated) && ! r.windowLoudness.empty())
    {
        double sum = 0.0;

        for (auto l : r.windowLoudness)
            sum += meanSquareOfLoudness (l);

        const auto mean = sum / (double) r.windowLoudness.size();

        if (mean > 0.0)
            r.integrated = loudness::fromMeanSquare (mean);
    }

    r.plr = std::isfinite (r.truePeakMax) && std::isfinite (r.integrated) ? r.truePeakMax - r.integrated : 0.0;

    // If no window passes, the relative gate is opened so that a quiet passage still gets curves
    // from windows above the absolute gate.
    if (r.rebuildCurves (absoluteGate, relativeGate) == 0)
        r.rebuildCurves (absoluteGate, openRelativeGateLu);

    // The retry recorded its open gate in the result; the reference's own gates are put back.
    r.absoluteGate = absoluteGate;
    r.relativeGate = relativeGate;

    // Stereo statistics from the block sums of the windows that take part.
    if (! fromBlocks)
    {
        r.rms = rms;
        r.correlation = correlation;
        r.width = width;
        r.balance = balance;
        return r;
    }

    const auto flags = r.gatedWindows (absoluteGate, relativeGate);
    const bool anyGated = std::find (flags.begin(), flags.end(), true) != flags.end();
    const auto sums = (juce::int64) std::min (
        { blocks.leftMeanSquare.size(), blocks.rightMeanSquare.size(), blocks.leftRightMean.size(), (size_t) n });
    StereoWindowStatistics stereo;

    for (size_t j = 0; j < selected.size(); ++j)
    {
        // flags follows the order of selected, whose entries are window numbers in the original.
        // When none passes, all selected windows count.
        if (anyGated && ! flags[j])
            continue;

        const auto first = (juce::int64) selected[j] * blocksPerSecond;
        // A window that runs past the block sums is averaged over the blocks it has, and one with
        // none is skipped.
        const auto last = std::min (first + blocksPerWindow, sums);

        if (last <= first)
            continue;

        double left = 0.0, right = 0.0, cross = 0.0;

        for (auto k = first; k < last; ++k)
        {
            left += blocks.leftMeanSquare[(size_t) k];
            right += blocks.rightMeanSquare[(size_t) k];
            cross += blocks.leftRightMean[(size_t) k];
        }

        stereo.addWindow (left, right, cross, (double) (last - first));
    }

    stereo.storeInto (r);
    return r;
}

// Takes a copy because percentile() reorders its argument.
ReferenceCurve::Percentiles percentilesOf (std::vector<float> values)
{
    return { percentile (values, 0.1), percentile (values, 0.5), percentile (values, 0.9) };
}

// Takes sums over count blocks, not means. For left = right = 1 and count = 10 the level is
// 10·log10 (2 / 20) = -10 dB; a cross of 1 then gives correlation 1 and width 0, a cross of 0
// gives correlation 0 and width 1.
void StereoWindowStatistics::addWindow (double left, double right, double cross, double count)
{
    const auto total = left + right;
    const auto meanSquare = total / (2.0 * count);
    rms.push_back (meanSquare > 0.0 ? (float) (10.0 * std::log10 (meanSquare)) : -std::numeric_limits<float>::infinity());

    // Undefined ratios are left out, so the four lists can differ in length; a window with one
    // silent channel has no correlation but still has a balance.
    if (left * right > 0.0)
        correlation.push_back ((float) (cross / std::sqrt (left * right)));

    // The ratio of difference energy to sum energy; the max keeps a slightly negative rounding
    // result out of the square root.
    if (total + 2.0 * cross > 0.0)
        width.push_back ((float) std::sqrt (std::max (total - 2.0 * cross, 0.0) / (total + 2.0 * cross)));

    // From -1 (left only) to 1 (right only).
    if (total > 0.0)
        balance.push_back ((float) ((right - left) / total));
}

// Moves the lists out, so an object serves for one curve only. An empty list yields NaN
// percentiles.
void StereoWindowStatistics::storeInto (ReferenceCurve& curve)
{
    curve.rms = percentilesOf (std::move (rms));
    curve.correlation = percentilesOf (std::move (correlation));
    curve.width = percentilesOf (std::move (width));
    curve.balance = percentilesOf (std::move (balance));
}

} // namespace zizivedi
