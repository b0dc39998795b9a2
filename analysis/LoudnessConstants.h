#pragma once

#include <cmath>
#include <limits>

// The loudness scale and its gates, one home for every meter, curve and analysis that uses them.

namespace zizivedi::loudness
{

/** LUFS = 10 log10 (K-weighted mean square, channels summed) + this: the offset that makes a
    full-scale 997 Hz sine in one channel read -3.01 LUFS. */
constexpr double offset = -0.691;

/** Gating blocks, windows and frames at or below this level (LUFS) are silence. */
constexpr double absoluteGateLufs = -70.0;

/** Blocks more than this far below the mean loudness of those above the absolute gate (LU) are
    left out of integrated loudness and of the gated window statistics. */
constexpr double relativeGateLu = -10.0;

/** Loudness range: short-term values more than this far below the mean loudness of those above
    the absolute gate (LU) are left out, and the range runs between these two quantiles of the
    rest. */
constexpr double rangeGateLu = -20.0;
constexpr double rangeLowQuantile = 0.10, rangeHighQuantile = 0.95;

/** Loudness in LUFS of a K-weighted mean square; -inf for 0 or below. */
inline double fromMeanSquare (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) + offset : -std::numeric_limits<double>::infinity();
}

/** The K-weighted mean square of a loudness in LUFS. */
inline double toMeanSquare (double lufs) noexcept
{
    return std::pow (10.0, (lufs - offset) / 10.0);
}

} // namespace zizivedi::loudness
