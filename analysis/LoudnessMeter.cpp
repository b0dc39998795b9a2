/*
 * Turns a stereo sample stream into loudness readings by way of K-weighted energy sums over short
 * sub-blocks. process filters and accumulates samples until a sub-block is full, then
 * finishSubBlock stores its sum in a ring, from which both sliding windows are recomputed. Once
 * enough sub-blocks have passed, the window values also feed the two histograms behind the gated
 * results. prepare has to come first, as it sets the filters and the sub-block length.
 */
#include "analysis/LoudnessMeter.h"

#include "analysis/LoudnessConstants.h"
#include "analysis/MeterMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace zizivedi
{

using namespace meterMath;

LoudnessMeter::LoudnessMeter()
    : momentary (minusInfinity)
    , shortTerm (minusInfinity)
    , integrated (minusInfinity)
    , maxMomentary (minusInfinity)
    , maxShortTerm (minusInfinity)
    , loudnessRange (0.0)
{
}

void LoudnessMeter::prepare (double sampleRate) noexcept
{
    kLeft.prepare (sampleRate);
    kRight.prepare (sampleRate);
    subBlockSize = meterBlockSize (sampleRate);
    subBlockFill = 0;
    subBlockSum = 0.0;
    std::fill (std::begin (ring), std::end (ring), 0.0);
    ringIndex = 0;
    integratedHistogram.clear();
    rangeHistogram.clear();
    momentary = shortTerm = integrated = maxMomentary = maxShortTerm = minusInfinity;
    loudnessRange = 0.0;
    subBlockCount = 0;
}

void LoudnessMeter::reset() noexcept
{
    integratedHistogram.clear();
    rangeHistogram.clear();
    integrated = maxMomentary = maxShortTerm = minusInfinity;
    loudnessRange = 0.0;
    // A part-filled sub-block holds audio from before the reset. Starting at -1 makes its
    // completion bring the count to 0, so the new measurement counts whole sub-blocks only.
    subBlockCount = subBlockFill > 0 ? -1 : 0;
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    auto done = 0;

    while (done < numSamples)
    {
        // The fill is below the sub-block size on entry to each pass, so n is at least 1 and the
        // loop advances.
        const auto n = std::min (subBlockSize - subBlockFill, numSamples - done);
        auto sum = subBlockSum;

        for (auto i = done; i < done + n; ++i)
        {
            const auto yl = kLeft.process ((double) left[i]);
            const auto yr = kRight.process ((double) right[i]);
            sum += yl * yl + yr * yr;
        }

        subBlockSum = sum;
        subBlockFill += n;
        done += n;

        if (subBlockFill == subBlockSize)
            finishSubBlock();
    }
}

void LoudnessMeter::finishSubBlock() noexcept
{
    ring[ringIndex] = subBlockSum;
    ringIndex = ringIndex + 1 < ringSize ? ringIndex + 1 : 0;
    subBlockSum = 0.0;
    subBlockFill = 0;

    const auto previousCount = subBlockCount;
    subBlockCount = std::min (previousCount, maxSubBlockCount - 1) + 1;

    // The newest 40 entries end just before ringIndex.
    double momentarySum = 0.0;

    // Adding ringSize keeps the index from going negative: with ringIndex 0, k = 1 reads entry
    // 299.
    for (auto k = 1; k <= momentarySubBlocks; ++k)
        momentarySum += ring[(ringIndex - k + ringSize) % ringSize];

    double shortTermSum = 0.0;

    for (auto value : ring)
        shortTermSum += value;

    const auto meanSquareMomentary = momentarySum / (momentarySubBlocks * (double) subBlockSize);
    // Divides by the full window even while it is filling, so entries still at 0 count as silence:
    // a steady tone reads about 8.75 dB low after 40 of 300 sub-blocks.
    const auto meanSquareShortTerm = shortTermSum / (ringSize * (double) subBlockSize);

    momentary = loudness::fromMeanSquare (meanSquareMomentary);
    shortTerm = loudness::fromMeanSquare (meanSquareShortTerm);

    // The 40th sub-block is the first to pass. The count has already moved on, so it keeps
    // advancing while running is false.
    if (previousCount < momentarySubBlocks - 1 || ! running)
        return;

    maxMomentary = std::max (maxMomentary, momentary);

    if (subBlockCount % gatingInterval == 0)
    {
        integratedHistogram.add (meanSquareMomentary);
        integrated = integratedHistogram.integratedLoudness (integratedGateLu);

        if (subBlockCount >= ringSize)
        {
            maxShortTerm = std::max (maxShortTerm, shortTerm);
            rangeHistogram.add (meanSquareShortTerm);
            loudnessRange = rangeHistogram.loudnessRange (rangeGateLu, rangeLow, rangeHigh);
        }
    }
    else if (previousCount >= ringSize - 1)
    {
        // Between gating blocks the short-term maximum still follows each sub-block, from the
        // first one after the window has filled.
        maxShortTerm = std::max (maxShortTerm, shortTerm);
    }
}

} // namespace zizivedi
