/*
 * Lays a logarithmic band grid over the linear bins of an FFT and smooths curves on that grid.
 * Building the map settles all overlaps in advance, so applying it only multiplies and adds.
 * Smoothing converts decibels to linear power, averages there and converts back.
 */
#include "analysis/BandLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizivedi
{

double BandLayout::edgeHz (int band) noexcept
{
    return lowestHz * std::exp2 ((double) band / bandsPerOctave);
}

double BandLayout::centreHz (int band) noexcept
{
    return lowestHz * std::exp2 (((double) band + 0.5) / bandsPerOctave);
}

//==================================================================================================
void BandMap::build (double sampleRate, int fftSize)
{
    entries.clear();

    const auto binWidth = sampleRate / fftSize;
    const auto highestBin = fftSize / 2 - 1;

    for (int band = 0; band < BandLayout::numBands; ++band)
    {
        const auto lo = BandLayout::edgeHz (band);
        const auto hi = BandLayout::edgeHz (band + 1);

        // Bin b spans b - 0.5 to b + 0.5 bin widths, so adding 0.5 before the floor finds the bin
        // that holds an edge. At 48000 Hz and 8192 points a bin is 5.859 Hz wide; band 0 (20 to
        // 20.586 Hz) gets bins 3 and 4 with weights of about 0.087 and 0.013.
        const auto firstBin = std::max (1, (int) std::floor (lo / binWidth + 0.5));
        const auto lastBin = std::min (highestBin, (int) std::floor (hi / binWidth + 0.5));

        for (int bin = firstBin; bin <= lastBin; ++bin)
        {
            const auto overlap = std::min ((bin + 0.5) * binWidth, hi) - std::max ((bin - 0.5) * binWidth, lo);

            // A band edge lying exactly on a bin boundary gives a bin with no overlap, which gets
            // no entry.
            if (overlap > 0.0)
                entries.push_back ({ bin, band, (float) (overlap / binWidth) });
        }
    }
}

void BandMap::apply (const float* binPower, float* bandPower) const noexcept
{
    applyEach<1> ({ binPower }, { bandPower });
}

//==================================================================================================
namespace
{
int smoothingHalfWidth (double octaves) noexcept
{
    // A third of an octave gives 4 bands on each side: seven full weights and two halves, 8 in
    // total.
    const auto bands = octaves * BandLayout::bandsPerOctave * 0.5;

    // Converting a NaN or an out-of-range double to int is undefined, so such widths count as no
    // smoothing.
    if (! std::isfinite (bands) || std::abs (bands) > (double) std::numeric_limits<int>::max() - 1.0)
        return 0;

    return (int) std::round (bands); // halves away from zero
}
} // namespace

void smoothCurve (const float* input, float* output, double octaves, int count) noexcept
{
    const auto h = smoothingHalfWidth (octaves);

    if (count < 1)
        return;

    const auto n = std::min (count, BandLayout::numBands);

    // All powers are taken before any output is written; with aliased buffers, later windows would
    // otherwise read smoothed values.
    double power[BandLayout::numBands];

    for (int k = 0; k < n; ++k)
        power[k] = std::pow (10.0, input[k] / 10.0);

    if (h <= 0)
    {
        for (int i = 0; i < n; ++i)
            output[i] = power[i] > 0.0 ? (float) (10.0 * std::log10 (power[i])) : input[i];

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Offsets beyond the grid are left out; those that remain keep their weights.
        const auto first = i - std::min (h, i);
        // Clamping the offset instead of i + h keeps a huge h from overflowing.
        const auto last = i + std::min (h, n - 1 - i);

        double sum = 0.0, weights = 0.0;

        for (int k = first; k <= last; ++k)
        {
            const auto weight = (k - i == h || i - k == h) ? 0.5 : 1.0;
            sum += weight * power[k];
            weights += weight;
        }

        // input[i] is still unwritten here even when output aliases input.
        output[i] = sum > 0.0 ? (float) (10.0 * std::log10 (sum / weights)) : input[i];
    }
}

} // namespace zizivedi
