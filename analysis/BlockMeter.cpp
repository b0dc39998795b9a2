#include "analysis/BlockMeter.h"

#include "analysis/MeterMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zizivedi
{

using namespace meterMath;

BlockMeter::BlockMeter()
{
    prepare (48000.0);
}

void BlockMeter::prepare (double sampleRate) noexcept
{
    blockSize = meterBlockSize (sampleRate);
    blockFill = 0;
    blockSum = 0.0;
    blockPeak = 0.0f;
    std::fill (std::begin (sumRing), std::end (sumRing), 0.0);
    std::fill (std::begin (peakRing), std::end (peakRing), 0.0f);
    std::fill (std::begin (rmsRing), std::end (rmsRing), 0.0);
    ringIndex = 0;
    peakHoldLinear = rmsHoldLinear = 0.0;
    readings.peakHold = readings.rmsHold = minusInfinityF;

    finishBlock(); // readings from the empty rings
    blockFill = 0;
}

void BlockMeter::reset() noexcept
{
    peakHoldLinear = rmsHoldLinear = 0.0;
    readings.peakHold = readings.rmsHold = minusInfinityF;
}

void BlockMeter::process (const float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (blockSize - blockFill, numSamples - done);
        auto sum = blockSum;
        auto peak = blockPeak;

        for (int i = done; i < done + n; ++i)
        {
            const auto x = samples[i];
            sum += (double) x * (double) x;
            const auto a = std::abs (x);
            peak = a > peak ? a : peak;
        }

        blockSum = sum;
        blockPeak = peak;
        blockFill += n;
        done += n;

        if (blockFill == blockSize)
            finishBlock();
    }
}

void BlockMeter::finishBlock() noexcept
{
    const int i = ringIndex;
    sumRing[i] = blockSum;
    peakRing[i] = blockPeak;

    // Entries newest first: i, i - 1, ... wrapping at the start of the ring.
    const auto newest = [i] (int age) { return i - age >= 0 ? i - age : i - age + ringSize; };

    double sum30 = 0.0;

    for (int age = 0; age < rmsBlocks; ++age)
        sum30 += sumRing[newest (age)];

    const auto rms300 = sum30 / (rmsBlocks * (double) blockSize);
    rmsRing[i] = rms300;

    float peak5 = 0.0f, peak200 = 0.0f, peak300 = 0.0f;
    double rmsMax200 = 0.0, energy300 = 0.0;

    for (int age = 0; age < ringSize; ++age)
    {
        const int k = newest (age);
        const auto p = peakRing[k];

        if (age < peakBlocks)
            peak5 = std::max (peak5, p);

        if (age < recentBlocks)
        {
            peak200 = std::max (peak200, p);
            rmsMax200 = std::max (rmsMax200, rmsRing[k]);
        }

        peak300 = std::max (peak300, p);
        energy300 += sumRing[k];
    }

    if (running)
    {
        peakHoldLinear = std::max (peakHoldLinear, (double) blockPeak);
        rmsHoldLinear = std::max (rmsHoldLinear, rms300);
    }

    readings.peak = amplitudeToDb (peak5);
    readings.peakRecent = amplitudeToDb (peak200);
    readings.peakHold = amplitudeToDb (peakHoldLinear);
    readings.rms = powerToDb (rms300);
    readings.rmsRecentMax = powerToDb (rmsMax200);
    readings.rmsHold = powerToDb (rmsHoldLinear);

    const auto ms300 = energy300 / (ringSize * (double) blockSize);
    readings.crest = ms300 > 0.0
                         ? (float) ((peak300 > 0.0f ? 20.0 * std::log10 ((double) peak300) : minusInfinity) - 10.0 * std::log10 (ms300))
                         : 0.0f;

    ringIndex = i + 1 < ringSize ? i + 1 : 0;
    blockSum = 0.0;
    blockPeak = 0.0f;
    blockFill = 0;
}

} // namespace zizivedi
