#include "library/ReferenceCurve.h"

#include "library/HalfFloat.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

namespace
{
constexpr double curveQuantiles[ReferenceCurve::numStatistics] = { 0.1, 0.5, 0.9 };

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

    QuantilePosition (size_t count, double q) noexcept
    {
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

        std::nth_element (values, lower, values + limit, lessNanLast);

        // The next value in sorted order is the smallest of those after the selected one; the
        // ones at and after the previous selection are all at least as large.
        auto next = *lower;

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

    std::sort (values.begin(), values.end(), lessNanLast);
    const QuantilePosition position (values.size(), q);
    return position.interpolate (values[position.lower], values[position.upper]);
}

//==================================================================================================
ReferenceCurve::ReferenceCurve (const ReferenceCurve& other)
    : id (other.id)
    , name (other.name)
    , colour (other.colour)
    , sourceType (other.sourceType)
    , sourceApp (other.sourceApp)
    , sourcePath (other.sourcePath)
    , sourceHash (other.sourceHash)
    , sourceSize (other.sourceSize)
    , keptCapturePath (other.keptCapturePath)
    , durationSeconds (other.durationSeconds)
    , sampleRate (other.sampleRate)
    , channels (other.channels)
    , created (other.created)
    , absoluteGate (other.absoluteGate)
    , relativeGate (other.relativeGate)
    , analysisVersion (other.analysisVersion)
    , markers (other.markers.clone()) // a juce::var copy would share the array
    , integrated (other.integrated)
    , maxShortTerm (other.maxShortTerm)
    , maxMomentary (other.maxMomentary)
    , truePeakMax (other.truePeakMax)
    , samplePeakMax (other.samplePeakMax)
    , lra (other.lra)
    , plr (other.plr)
    , rms (other.rms)
    , correlation (other.correlation)
    , width (other.width)
    , balance (other.balance)
    , blocks (other.blocks)
    , regions (other.regions)
    , windowLoudness (other.windowLoudness)
    , windowBins (other.windowBins)
    , timeSeries (other.timeSeries)
    , curves (other.curves)
    , extraChunks (other.extraChunks)
{
}

ReferenceCurve& ReferenceCurve::operator= (const ReferenceCurve& other)
{
    if (this != &other)
        *this = ReferenceCurve (other);

    return *this;
}

float ReferenceCurve::windowBin (size_t window, int group, int band) const noexcept
{
    return halfToFloat (windowBins[window][(size_t) (group * numBands + band)]);
}

std::vector<bool> ReferenceCurve::gatedWindows (double absoluteGateLufs, double relativeGateLu) const
{
    const auto relativeThreshold = integrated + relativeGateLu;
    std::vector<bool> flags (windowLoudness.size());

    for (size_t i = 0; i < windowLoudness.size(); ++i)
    {
        const auto loudness = (double) windowLoudness[i];
        flags[i] = loudness > absoluteGateLufs && loudness > relativeThreshold;
    }

    return flags;
}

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

} // namespace zizivedi
