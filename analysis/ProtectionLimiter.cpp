/*
 * Passes a stereo stream through unchanged in level until a sample exceeds the limit, then latches
 * into silence. With a lookahead, incoming samples are checked while older ones leave a delay
 * line, so the output can fade out before the offending sample arrives; without one, that sample
 * itself is muted. Both paths share the state, the gain and the trip record, and a trip lasts
 * until rearm, prepare or disarming ends it. Prepare sizes the delay line that later lookahead
 * changes work within.
 */
#include "analysis/ProtectionLimiter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace zizivedi
{

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr double defaultSampleRate = 48000.0;

int delayCapacity (double sampleRate) noexcept
{
    // Sized for the longest lookahead, so setLookahead can change the delay without allocating.
    return std::max (ProtectionLimiter::minLookaheadSamples, (int) std::round (sampleRate * ProtectionLimiter::maxLookaheadMs / 1000.0));
}

// The larger magnitude, or +inf when either value is not finite.
float peakOf (float a, float b) noexcept
{
    // A NaN would make std::max depend on argument order; +inf is a definite peak that no later
    // sample can lower.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return infinity;

    return std::max (std::abs (a), std::abs (b));
}

std::int64_t millisecondsSinceEpoch() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace

ProtectionLimiter::ProtectionLimiter()
{
    upsamplerLeft.design();
    upsamplerRight.design();
    prepare (defaultSampleRate, 0, 2.0);
}

int ProtectionLimiter::lookaheadSamples (int mode, double ms, double sampleRate) noexcept
{
    if (mode != lookaheadOn)
        return 0;

    const auto clamped = ms >= minLookaheadMs ? std::min (ms, maxLookaheadMs) : minLookaheadMs; // NaN: 1 ms
    // 2 ms at 48000 Hz gives 48000 * 2 / 1000 = 96 samples. The cap at 1e9 below keeps the
    // conversion to int defined.
    const auto samples = std::round (sampleRate * clamped / 1000.0);
    return samples > (double) minLookaheadSamples ? (int) std::min (samples, 1.0e9) : minLookaheadSamples;
}

void ProtectionLimiter::prepare (double newSampleRate, int newMode, double newLookaheadMs)
{
    sampleRate = newSampleRate;
    // Gain added per sample, so a rise from 0 to 1 takes rampSeconds.
    rampStep = (float) (1.0 / (rampSeconds * sampleRate));

    const auto capacity = (size_t) delayCapacity (sampleRate);
    delayLeft.assign (capacity, 0.0f);
    delayRight.assign (capacity, 0.0f);
    upsamplerLeft.design();
    upsamplerRight.design();

    // Must follow the two assigns, because it caps the delay at the size of delayLeft.
    setLookahead (newMode, newLookaheadMs);

    if (state == tripped)
        state = armed;
}

void ProtectionLimiter::setLookahead (int newMode, double newLookaheadMs) noexcept
{
    mode = newMode;
    lookaheadMs = newLookaheadMs;
    delayLength = std::min (lookaheadSamples (mode, lookaheadMs, sampleRate), (int) delayLeft.size());
    clearDelayAndDetectors();
    delayIndex = 0;
    gain = 1.0f;
    // With no fade left, a limiter that is still tripped stays silent even though gain is back at
    // 1.
    refillCount = fadeLength = fadePosition = 0;
}

void ProtectionLimiter::setArmed (bool shouldBeArmed) noexcept
{
    // Disarming also ends a trip. Arming acts only from disarmed, so it cannot release a tripped
    // limiter; that takes rearm.
    if (! shouldBeArmed)
    {
        state = disarmed;
    }
    else if (state == disarmed)
    {
        state = armed;
        // The signal was passing at unity, so a gain left over from an interrupted ramp would make
        // the level jump.
        gain = 1.0f;
    }
}

void ProtectionLimiter::setLimitDb (float limitDb) noexcept
{
    // A NaN would pass through the clamp and become the limit, so the previous limit stays.
    if (std::isnan (limitDb))
        return;

    const auto clamped = std::clamp (limitDb, minLimitDb, maxLimitDb);
    limit = (float) std::pow (10.0, (double) clamped / 20.0);
}

void ProtectionLimiter::rearm() noexcept
{
    if (state != tripped)
        return;

    state = armed;
    gain = 0.0f;
    fadeLength = fadePosition = 0;
    // Holds the gain at 0 while the emptied delay line refills. Otherwise the ramp would run over
    // the cleared zeros and the audio would enter at a raised gain.
    refillCount = delayLength;
    clearDelayAndDetectors();
}

void ProtectionLimiter::clearDelayAndDetectors() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    upsamplerLeft.clear();
    upsamplerRight.clear();
}

void ProtectionLimiter::trip (float level, int index, int newFadeLength) noexcept
{
    state = tripped;
    tripPeak = std::isfinite (level) ? level : infinity;
    // Seconds on the host's timeline, or -1 when the block has a negative time. Index 480 at 48000
    // Hz in a block starting at 10 s gives 10.01.
    tripPosition = blockPosition < 0.0 ? -1.0 : index / sampleRate + blockPosition;
    tripTime = millisecondsSinceEpoch();
    // A trip during the ramp after a rearm fades from the gain reached, not from 1.
    fadeStartGain = gain;
    fadeLength = std::max (0, newFadeLength);
    fadePosition = 0;
}

void ProtectionLimiter::process (float* left, float* right, int numSamples, bool mono, double hostSeconds) noexcept
{
    blockPosition = hostSeconds;

    if (mode == lookaheadOn && delayLength > 0)
        processLookahead (left, right, numSamples, mono);
    else
        processDirect (left, right, numSamples, mono);
}

// Returns the gain for one output sample and advances the ramp or fade, so it must be called
// exactly once per sample.
float ProtectionLimiter::lookaheadGain() noexcept
{
    switch (state)
    {
        case armed:
        {
            const auto g = gain;

            if (refillCount > 0)
                --refillCount;
            else
                gain = std::min (gain + rampStep, 1.0f);

            return g;
        }

        case tripped:
            if (fadePosition < fadeLength)
            {
                // Half a cosine from 1 towards 0: a fadeLength of 4 gives 1, 0.854, 0.5, 0.146,
                // then the 0 returned below.
                const auto shape = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * fadePosition / fadeLength);
                ++fadePosition;
                return (float) (fadeStartGain * shape);
            }

            return 0.0f;

        default:
            return 1.0f;
    }
}

void ProtectionLimiter::processLookahead (float* left, float* right, int numSamples, bool mono) noexcept
{
    for (int start = 0; start < numSamples; start += detectionChunk)
    {
        const int n = std::min (detectionChunk, numSamples - start);

        // Detection: both detectors see every sample, whatever the state, so a chunk's
        // interpolated peaks can be found before its samples go through.
        upsamplerRight.pushBlock (right + start, peaksRight, n);
        // Detection has to read the input before the loop below, which overwrites it in place with
        // delayed output.
        upsamplerLeft.pushBlock (left + start, peaksLeft, n);

        for (int k = 0; k < n; ++k)
            processLookaheadSample (left[start + k], right[start + k], std::max (peaksRight[k], peaksLeft[k]), start + k, mono);
    }
}

void ProtectionLimiter::processLookaheadSample (float& leftSample, float& rightSample, float t, int i, bool mono) noexcept
{
    const auto l = leftSample, r = rightSample;

    if (state == tripped)
    {
        // Keeps raising the recorded peak for as long as the trip lasts.
        const auto m = std::isfinite (l) && std::isfinite (r) && std::isfinite (t) ? std::max ({ std::abs (l), std::abs (r), t })
                                                                                   : infinity;
        tripPeak = std::max (tripPeak, m);
    }

    // The negated comparison also trips on a NaN interpolated peak, which an ordinary greater-than
    // would let through.
    if (state == armed && (isOverLimit (l) || isOverLimit (r) || ! (t / truePeakMargin <= limit)))
    {
        const auto level = std::isinf (l) || std::isinf (r) || ! std::isfinite (t) ? infinity
                                                                                   : std::max ({ std::abs (l), std::abs (r), t });
        // The fade ends fadeMargin samples before the offending sample leaves the delay line. A
        // delay no longer than the margin gives length 0, an immediate cut.
        trip (level, i, std::max (delayLength, fadeMargin) - fadeMargin);
    }

    // Every sample leaves delayLength samples after it entered.
    auto outLeft = delayLeft[(size_t) delayIndex];
    auto outRight = delayRight[(size_t) delayIndex];
    delayLeft[(size_t) delayIndex] = l;
    delayRight[(size_t) delayIndex] = r;
    // Wraps at delayLength, not at the buffer's size, which may be larger.
    delayIndex = delayIndex + 1 < delayLength ? delayIndex + 1 : 0;

    if (mono)
        outLeft = outRight = (outLeft + outRight) * 0.5f;

    const auto g = lookaheadGain();
    outLeft *= g;
    outRight *= g;

    // Output guard: catches delayed samples over a limit lowered after they entered.
    if (state != disarmed && (isOverLimit (outLeft) || isOverLimit (outRight)))
    {
        // An armed limiter trips without a fade; one already tripped drops the rest of its fade,
        // so silence follows either way.
        if (state == armed)
            trip (peakOf (outLeft, outRight), i, 0);
        else
            fadeLength = fadePosition = 0;

        outLeft = outRight = 0.0f;
    }

    leftSample = outLeft;
    rightSample = outRight;
}

void ProtectionLimiter::processDirect (float* left, float* right, int numSamples, bool mono) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], r = right[i];

        // Tests the input before mono and gain, so a loud sample trips even during the ramp. The
        // tripped branch below then mutes this same sample.
        if (state == armed && (isOverLimit (l) || isOverLimit (r)))
            trip (peakOf (l, r), i, 0);

        if (state == tripped)
        {
            tripPeak = std::max (tripPeak, peakOf (l, r));
            left[i] = right[i] = 0.0f;
            continue;
        }

        auto outLeft = l, outRight = r;

        if (mono)
            outLeft = outRight = (l + r) * 0.5f;

        if (state == armed)
        {
            // Uses the gain before stepping it, so the first sample after a rearm is silent.
            outLeft *= gain;
            outRight *= gain;

            if (gain < 1.0f)
                gain = std::min (gain + rampStep, 1.0f);
        }

        // Disarmed, the signal passes at unity gain, also when protection was turned off during
        // the ramp after a rearm.
        left[i] = outLeft;
        right[i] = outRight;
    }
}

} // namespace zizivedi
