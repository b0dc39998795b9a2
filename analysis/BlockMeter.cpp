/*
 * Reduces samples to a sum of squares and a peak per block, and derives the readings whenever a
 * block fills. Finishing has a fixed order: the block is stored in the current ring slot, the
 * ring's energy is summed, and the last step computes the readings, advances the slot and clears
 * the accumulators. Until that advance, age 0 means the block just stored.
 */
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

    // This also advances the slot, so the first real block lands in slot 1.
    finishBlock(); // readings from the empty rings
    blockFill = 0;
}

// Because the rings survive, the next 300 ms RMS, and with it the new RMS hold, can still include
// sound from before the reset.
void BlockMeter::reset() noexcept
{
    peakHoldLinear = rmsHoldLinear = 0.0;
    readings.peakHold = readings.rmsHold = minusInfinityF;
}

void BlockMeter::process (const float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // A run stops at the block's end or the input's end, whichever comes first. With
        // 480-sample blocks, 400 already filled and 200 arriving, the runs are 80 and 120.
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
    storeBlock();
    finishWith (ringEnergy());
}

void BlockMeter::finishBlocks (BlockMeter& a, BlockMeter& b) noexcept
{
    // The shared loop below indexes both rings with one meter's slots, which is valid only while
    // the two indices agree.
    if (a.ringIndex != b.ringIndex)
    {
        a.finishBlock();
        b.finishBlock();
        return;
    }

    a.storeBlock();
    b.storeBlock();

    // The two sums are chains of dependent adds; side by side they take the time of one.
    double energyA = 0.0, energyB = 0.0;

    for (int age = 0; age < ringSize; ++age)
    {
        const int k = a.newest (age);
        energyA += a.sumRing[k];
        energyB += b.sumRing[k];
    }

    a.finishWith (energyA);
    b.finishWith (energyB);
}

void BlockMeter::storeBlock() noexcept
{
    const int i = ringIndex;
    sumRing[i] = blockSum;
    peakRing[i] = blockPeak;

    double sum30 = 0.0;

    for (int age = 0; age < rmsBlocks; ++age)
        sum30 += sumRing[newest (age)];

    // The divisor is the full 30 blocks even when some slots are still empty: one block of mean
    // square 0.3 after prepare() gives 0.01.
    rmsRing[i] = sum30 / (rmsBlocks * (double) blockSize);
}

// The energy of the whole ring, summed newest first.
double BlockMeter::ringEnergy() const noexcept
{
    double energy300 = 0.0;

    // finishBlocks() adds in this same order, so both routes give the same rounding.
    for (int age = 0; age < ringSize; ++age)
        energy300 += sumRing[newest (age)];

    return energy300;
}

void BlockMeter::finishWith (double energy300) noexcept
{
    const int i = ringIndex;
    const auto rms300 = rmsRing[i];
    float peak5 = 0.0f, peak200 = 0.0f, peak300 = 0.0f;
    double rmsMax200 = 0.0;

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
    }

    if (running)
    {
        // Taking the current block's peak, not the 50 ms maximum, keeps peaks of blocks finished
        // while stopped out of the hold. The RMS window reaches back 300 ms and can still include
        // them.
        peakHoldLinear = std::max (peakHoldLinear, (double) blockPeak);
        rmsHoldLinear = std::max (rmsHoldLinear, rms300);
    }

    readings.peak = amplitudeToDb (peak5);
    readings.peakRecent = amplitudeToDb (peak200);
    readings.peakHold = amplitudeToDb (peakHoldLinear);
    readings.rms = powerToDb (rms300);
    readings.rmsRecentMax = powerToDb (rmsMax200);
    readings.rmsHold = powerToDb (rmsHoldLinear);

    // In energy300 the 300 counts blocks, thus 3 s; in rms300 it means milliseconds.
    const auto ms300 = energy300 / (ringSize * (double) blockSize);
    // The zero case avoids subtracting one infinity from another. Empty slots raise the crest: a
    // full-scale sine in 30 of 300 slots has mean square 0.05 and reads about 13 dB, settling at
    // 3.01 dB once the ring is full.
    readings.crest = ms300 > 0.0
                         ? (float) ((peak300 > 0.0f ? 20.0 * std::log10 ((double) peak300) : minusInfinity) - 10.0 * std::log10 (ms300))
                         : 0.0f;

    ringIndex = i + 1 < ringSize ? i + 1 : 0;
    blockSum = 0.0;
    blockPeak = 0.0f;
    blockFill = 0;
}

} // namespace zizivedi
