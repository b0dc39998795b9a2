#include "analysis/MeterBank.h"

#include "analysis/MeterMath.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

using namespace meterMath;

namespace
{
std::int32_t nextCount (std::int32_t count) noexcept
{
    return (std::int32_t) ((std::uint32_t) count + 1u); // wraps like a signed 32-bit counter
}

// True when every sample of both channels is finite. x * 0 is 0 for finite x and NaN for
// infinity and NaN; eight lanes per channel, checked every 64 samples so a bad block stops early.
bool allFinite (const float* left, const float* right, int numSamples) noexcept
{
    constexpr int lanes = 8, stride = 64;

    for (int start = 0; start < numSamples; start += stride)
    {
        const int end = std::min (numSamples, start + stride);
        float checks[lanes] = {};
        int i = start;

        for (; i + lanes <= end; i += lanes)
            for (int l = 0; l < lanes; ++l)
                checks[l] += left[i + l] * 0.0f + right[i + l] * 0.0f;

        for (; i < end; ++i)
            checks[0] += left[i] * 0.0f + right[i] * 0.0f;

        for (auto c : checks)
            if (c != 0.0f)
                return false;
    }

    return true;
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

MeterBank::MeterBank()
{
    setRunning (true);
}

void MeterBank::prepare (double sampleRate)
{
    loudness.prepare (sampleRate);
    truePeakLeft.prepare (sampleRate);
    truePeakRight.prepare (sampleRate);
    blockLeft.prepare (sampleRate);
    blockRight.prepare (sampleRate);
    vuLeft.prepare (sampleRate);
    vuRight.prepare (sampleRate);
    stereo.prepare (sampleRate);

    truePeakMaxLeft = truePeakMaxRight = 0.0f;
    wasPlaying = false;
    setRunning (true);
}

void MeterBank::reset() noexcept
{
    loudness.reset();
    blockLeft.reset();
    blockRight.reset();
    vuLeft.reset();
    vuRight.reset();
    truePeakMaxLeft = truePeakMaxRight = 0.0f;
    resetCount = nextCount (resetCount);
}

void MeterBank::setRunning (bool shouldRun) noexcept
{
    running = shouldRun;
    loudness.running = shouldRun;
    blockLeft.running = blockRight.running = shouldRun;
    vuLeft.running = vuRight.running = shouldRun;
}

void MeterBank::applyTransport (Transport transport) noexcept
{
    if (transport.known())
    {
        const auto playing = transport.playing();

        if (playing && ! wasPlaying)
            reset();

        wasPlaying = playing;
        setRunning (playing);
    }
    else if (! running)
    {
        setRunning (true);
    }
}

void MeterBank::process (const float* left, const float* right, int numSamples, Transport transport) noexcept
{
    applyTransport (transport);

    if (numSamples > 0)
    {
        const auto peakLeft = truePeakLeft.process (left, numSamples);
        const auto peakRight = truePeakRight.process (right, numSamples);
        blockTruePeak = std::max (peakLeft, peakRight);

        if (running)
        {
            truePeakMaxLeft = std::max (truePeakMaxLeft, peakLeft);
            truePeakMaxRight = std::max (truePeakMaxRight, peakRight);
        }

        if (allFinite (left, right, numSamples))
            meterFinite (left, right, numSamples);
        else
            meterWithNonFinite (left, right, numSamples);
    }

    blockCount = nextCount (blockCount);
}

void MeterBank::meterFinite (const float* left, const float* right, int numSamples) noexcept
{
    loudness.process (left, right, numSamples);
    blockLeft.process (left, numSamples);
    blockRight.process (right, numSamples);
    vuLeft.process (left, numSamples);
    vuRight.process (right, numSamples);
    stereo.process (left, right, numSamples);
}

void MeterBank::meterWithNonFinite (const float* left, const float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += scratchSize)
    {
        const int n = std::min (scratchSize, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            scratchLeft[i] = finiteOrZero (left[start + i]);
            scratchRight[i] = finiteOrZero (right[start + i]);
        }

        meterFinite (scratchLeft, scratchRight, n);
    }
}

void MeterBank::readings (MeterReadings& out) const noexcept
{
    out.momentary = (float) loudness.momentary;
    out.shortTerm = (float) loudness.shortTerm;
    out.integrated = (float) loudness.integrated;
    out.loudnessRange = (float) loudness.loudnessRange;
    out.maxMomentary = (float) loudness.maxMomentary;
    out.maxShortTerm = (float) loudness.maxShortTerm;
    out.truePeakMax = amplitudeToDb (std::max (truePeakMaxLeft, truePeakMaxRight));

    const auto fillChannel = [] (MeterReadings::Channel& c, const BlockMeter& block, float truePeakMax, const VuMeter& vu)
    {
        const auto& b = block.readings;
        c.peak = b.peak;
        c.peakRecent = b.peakRecent;
        c.peakHold = b.peakHold;
        c.rms = b.rms;
        c.rmsRecentMax = b.rmsRecentMax;
        c.rmsHold = b.rmsHold;
        c.crest = b.crest;
        c.truePeakMax = amplitudeToDb (truePeakMax);
        const auto& v = vu.readings;
        c.vu = v.vu;
        c.vuLongTerm = v.vuLongTerm;
        c.vuHold = v.vuHold;
        c.ppm = v.ppm;
        c.ppmHold = v.ppmHold;
    };

    fillChannel (out.left, blockLeft, truePeakMaxLeft, vuLeft);
    fillChannel (out.right, blockRight, truePeakMaxRight, vuRight);

    const auto stereoReadout = stereo.readout();
    out.correlation = stereoReadout.correlation;
    out.width = stereoReadout.width;
    out.balance = stereoReadout.balance;
    out.running = running ? 1 : 0;
    out.resetCount = resetCount;
    out.blockCount = blockCount;
}

} // namespace zizivedi
