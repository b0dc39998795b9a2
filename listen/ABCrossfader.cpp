/*
 * Fades one stereo pair into another in place, with a smoothed gain on the second. prepare()
 * derives the per-sample step and the gain coefficient from the rate; process() carries position
 * and gain from block to block. A target changed midway turns the fade back from where it stands.
 */
#include "listen/ABCrossfader.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

void ABCrossfader::prepare (double sampleRate) noexcept
{
    step = (float) (1.0 / std::max (1.0, fadeSeconds * sampleRate));
    gainCoefficient = (float) (1.0 - std::exp (-1.0 / std::max (1.0, gainTimeConstantSeconds * sampleRate)));
}

void ABCrossfader::process (float* aLeft, float* aRight, const float* bLeft, const float* bRight, int n, float gainDb) noexcept
{
    const float g = std::isfinite (gainDb) ? std::pow (10.0f, gainDb / 20.0f) : 1.0f;
    // The exact comparison holds because the clamps in the loop land on the target itself.
    const bool restingAtA = position == 0.0f && ! targetB;

    if (! gainInitialised || restingAtA)
    {
        gain = g;
        gainInitialised = true;
    }

    if (restingAtA)
        return;

    constexpr float halfPi = 1.57079632679489661923f;
    const float target = targetB ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        if (position < target)
            position = std::min (position + step, target);
        else if (position > target)
            position = std::max (position - step, target);

        gain += (g - gain) * gainCoefficient;

        if (position == 0.0f)
            continue; // A alone, also when B holds something that is not a number

        // Bypasses the weights, since a float cosine at halfPi need not be exactly 0 and would let
        // A leak through.
        if (position == 1.0f)
        {
            aLeft[i] = bLeft[i] * gain;
            aRight[i] = bRight[i] * gain;
        }
        else
        {
            // Position 0.5 gives both weights about 0.707 before the gain: their squares sum to 1.
            const float angle = position * halfPi;
            const float weightA = std::cos (angle);
            const float weightB = std::sin (angle) * gain;
            aLeft[i] = aLeft[i] * weightA + bLeft[i] * weightB;
            aRight[i] = aRight[i] * weightA + bRight[i] * weightB;
        }
    }
}

} // namespace zizivedi
