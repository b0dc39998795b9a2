/*
 * Replaces the signal by one band of a crossover network, crossfading between choices.
 * setParameters() only stores the request; process() compares it with the active state between
 * fades and starts the next fade from there. A finished fade turns fadeTarget into activeBand, so
 * a request that arrives during a fade waits for its end.
 */
#include "listen/BandSoloFilter.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

BandSoloFilter::BandSoloFilter()
{
    network.setSampleRate (sampleRate);
}

void BandSoloFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));

    // The request in soloBand is kept, so a solo still asked for fades in again from the whole
    // signal.
    activeBand = fadeTarget = -1;
    fading = false;
    fadePosition = 0;
    sampleCounter = 0;

    currentFrequencies = frequencies;
    network.setSampleRate (sampleRate);
    network.design (currentFrequencies, count);
    network.clear();
}

void BandSoloFilter::setParameters (int band, int crossoverCount, const Frequencies& crossoverHz) noexcept
{
    soloBand = band;
    frequencies = crossoverHz;
    count = std::clamp (crossoverCount, 1, CrossoverNetwork::maxCrossovers);

    // The first entry is checked even for a count below 1, because clamping leaves one crossover
    // in use.
    for (int i = 0; i < CrossoverNetwork::maxCrossovers; ++i)
        if ((i == 0 || crossoverCount > i) && ! std::isfinite (frequencies[(size_t) i]))
            frequencies[(size_t) i] = fallbackHz;

    if (soloBand < -1 || soloBand > count)
        soloBand = -1;
}

void BandSoloFilter::startFade (int band) noexcept
{
    fadeTarget = band;
    fading = true;
    fadePosition = 0;
}

bool BandSoloFilter::glide (float coefficient) noexcept
{
    bool moved = false;

    for (int j = 0; j < count; ++j)
    {
        auto& current = currentFrequencies[(size_t) j];
        const auto target = frequencies[(size_t) j];

        if (current == target)
            continue;

        if (current > 0.0f && target > 0.0f)
        {
            const float logCurrent = std::log (current);
            // Equal steps in the logarithm are equal ratios: from 100 to 400 Hz, a coefficient of
            // 0.5 gives 200 Hz.
            const float next = std::exp (logCurrent + (std::log (target) - logCurrent) * coefficient);

            // Close enough, or too close for a float step to move: the glide ends.
            current = (std::abs (next - target) < glideSnapHz || next == current) ? target : next;
        }
        else
        {
            current = target; // no logarithm to glide on: the sections clamp it anyway
        }

        moved = true;
    }

    return moved;
}

void BandSoloFilter::process (float* left, float* right, int n) noexcept
{
    if (isIdle())
    {
        sampleCounter += n;
        return;
    }

    const auto glideCoefficient = (float) (1.0 - std::exp (-(double) glideInterval / (glideTimeConstantSeconds * sampleRate)));

    for (int i = 0; i < n; ++i)
    {
        if (! fading)
        {
            if (activeBand != -1)
            {
                // The network keeps its old count while the active band fades out, so the band
                // index stays valid. Only when activeBand is -1 does the branch below redesign it.
                if (network.getCount() != count)
                    startFade (-1);
                else if (soloBand != activeBand)
                    startFade (soloBand);
            }
            else if (soloBand != -1)
            {
                // No band is heard at this point, so the frequencies may jump and the states be
                // cleared without a click.
                currentFrequencies = frequencies;
                network.design (currentFrequencies, count);
                network.clear();
                startFade (soloBand);
            }
        }

        // With a count change pending, the glide waits: the network still runs on the old layout.
        if (sampleCounter % glideInterval == 0 && network.getCount() == count && count >= 1)
            if (glide (glideCoefficient))
                network.design (currentFrequencies, network.getCount());

        ++sampleCounter;

        if (activeBand == -1 && ! fading)
            continue;

        // The dry input is kept because the whole signal can be either end of a fade.
        const float xLeft = left[i];
        const float xRight = right[i];
        network.split (xLeft, xRight, bandLeft, bandRight);

        const float yLeft = activeBand == -1 ? xLeft : bandLeft[activeBand];
        const float yRight = activeBand == -1 ? xRight : bandRight[activeBand];

        if (! fading)
        {
            left[i] = yLeft;
            right[i] = yRight;
            continue;
        }

        const float zLeft = fadeTarget == -1 ? xLeft : bandLeft[fadeTarget];
        const float zRight = fadeTarget == -1 ? xRight : bandRight[fadeTarget];
        // The + 1 makes the last step reach exactly 1: with a fadeLength of 960, t runs from 1/960
        // to 960/960, and the handover to activeBand makes no jump.
        const float t = (float) (fadePosition + 1) / (float) fadeLength;
        left[i] = yLeft + (zLeft - yLeft) * t;
        right[i] = yRight + (zRight - yRight) * t;

        if (++fadePosition >= fadeLength)
        {
            activeBand = fadeTarget;
            fadeTarget = -1;
            fading = false;
        }
    }
}

} // namespace zizivedi
