#include "analysis/SpectrumWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizivedi
{

namespace
{
constexpr double scopeRatePerPoint = 24000.0; // host rate / this = scope decimation
} // namespace

SpectrumWorker::SpectrumWorker()
    : thread (AnalysisThread::getShared())
    , fifoLeft ((size_t) fifoCapacity, 0.0f)
    , fifoRight ((size_t) fifoCapacity, 0.0f)
    , sliceLeft ((size_t) sliceSize, 0.0f)
    , sliceRight ((size_t) sliceSize, 0.0f)
{
    analyser.prepare (FftAnalyser::analysisRate);
    windows.prepare (FftAnalyser::analysisRate, analyser);
}

SpectrumWorker::~SpectrumWorker()
{
    thread->removeTimeSliceClient (this);
}

void SpectrumWorker::prepare (double sampleRate)
{
    thread->removeTimeSliceClient (this);

    {
        const std::lock_guard<std::mutex> lock (mutex);

        analyser.prepare (sampleRate);
        windows.prepare (sampleRate, analyser);
        decimation = std::max (1, (int) std::round (sampleRate / scopeRatePerPoint));

        writeCount.exchange (0);
        readCount.exchange (0);
        restartWrite.exchange (0);
        restartRead.exchange (0);
        overflowCount.exchange (0);
        overflowPending = false;
        wasEnabled = wasSpectrumOn = false;
        lastSpeed = noLastSpeed;
        lastResetCount = resetCount.load();
    }

    thread->addTimeSliceClient (this);
}

//==================================================================================================
void SpectrumWorker::push (const float* left, const float* right, int numFrames, int32_t meterResetCount, bool meterRunning) noexcept
{
    resetCount.store (meterResetCount);
    running.store (meterRunning);

    if (! enabled.load() || numFrames <= 0)
        return;

    const auto w = writeCount.load (std::memory_order_relaxed);
    const auto r = readCount.load (std::memory_order_acquire);

    if (w + numFrames - r > fifoCapacity)
    {
        overflowPending = true;
        overflowCount.fetch_add (1);
        return;
    }

    if (overflowPending)
    {
        const auto marks = restartWrite.load (std::memory_order_relaxed);

        if (marks - restartRead.load (std::memory_order_acquire) <= maxRestartMarks - 1)
        {
            restartMarks[marks % maxRestartMarks] = w;
            restartWrite.store (marks + 1, std::memory_order_release);
        }

        overflowPending = false;
    }

    const auto start = (size_t) (w & fifoMask);
    const auto first = std::min ((size_t) numFrames, (size_t) fifoCapacity - start);
    const auto second = (size_t) numFrames - first;

    std::memcpy (fifoLeft.data() + start, left, first * sizeof (float));
    std::memcpy (fifoRight.data() + start, right, first * sizeof (float));
    std::memcpy (fifoLeft.data(), left + first, second * sizeof (float));
    std::memcpy (fifoRight.data(), right + first, second * sizeof (float));

    writeCount.store (w + numFrames, std::memory_order_release);
}

//==================================================================================================
int SpectrumWorker::useTimeSlice()
{
    // Silence after music leaves the K-weighting filters in denormals for good without this.
    const juce::ScopedNoDenormals noDenormals;
    const std::lock_guard<std::mutex> lock (mutex);

    // Switching on throws away whatever was queued and starts the analysis afresh.
    const auto isEnabled = enabled.load();

    if (isEnabled && ! wasEnabled)
    {
        readCount.store (writeCount.load (std::memory_order_acquire), std::memory_order_release);
        restartRead.store (restartWrite.load (std::memory_order_acquire), std::memory_order_release);
        analyser.reset();
        windows.reset();
    }

    wasEnabled = isEnabled;

    if (! isEnabled)
        return whenDisabled;

    const auto isSpectrumOn = spectrumOn.load();

    if (isSpectrumOn && ! wasSpectrumOn)
    {
        analyser.reset();
        windows.reset();
    }

    wasSpectrumOn = isSpectrumOn;

    if (const auto s = speed.load(); s != lastSpeed)
    {
        windows.setSpeed (s);
        lastSpeed = s;
    }

    // A new measurement of the meters restarts Playthrough with them.
    if (const auto rc = resetCount.load(); rc != lastResetCount)
    {
        lastResetCount = rc;
        analyser.reset();
        windows.restartTrack();
    }

    windows.running = running.load();

    // Never read across the next restart mark; a slice that starts at one restarts the analyser.
    const auto read = readCount.load (std::memory_order_relaxed);
    auto limit = writeCount.load (std::memory_order_acquire);
    auto marksRead = restartRead.load (std::memory_order_relaxed);
    const auto marksWritten = restartWrite.load (std::memory_order_acquire);
    auto restart = false;

    while (marksRead < marksWritten)
    {
        const auto mark = restartMarks[marksRead % maxRestartMarks];

        if (mark > read)
        {
            limit = std::min (limit, mark);
            break;
        }

        restart = true;
        ++marksRead;
    }

    restartRead.store (marksRead, std::memory_order_release);

    const auto n = (int) std::min<int64_t> (limit - read, sliceSize);

    for (int i = 0; i < n; ++i)
    {
        const auto pos = (size_t) ((read + i) & fifoMask);
        sliceLeft[(size_t) i] = fifoLeft[pos];
        sliceRight[(size_t) i] = fifoRight[pos];
    }

    readCount.store (read + n, std::memory_order_release);

    if (restart)
        analyser.reset(); // frames never span a gap

    if (n <= 0)
        return whenIdle;

    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (sliceLeft[(size_t) i]))
            sliceLeft[(size_t) i] = 0.0f;

        if (! std::isfinite (sliceRight[(size_t) i]))
            sliceRight[(size_t) i] = 0.0f;
    }

    if (isSpectrumOn)
        windows.processLoudness (sliceLeft.data(), sliceRight.data(), n);

    if (scopeOn.load())
        publishScope (n);

    if (isSpectrumOn)
    {
        auto frameAdded = false;
        feedAnalyser (n, frameAdded);

        if (frameAdded)
            publishSpectrum();
    }

    return n == sliceSize ? callAgainAtOnce : afterPartialSlice;
}

void SpectrumWorker::feedAnalyser (int n, bool& frameAdded) noexcept
{
    if (analyser.resampler.isBypassed())
    {
        analyser.push (sliceLeft.data(), sliceRight.data(), n, windows, frameAdded);
        return;
    }

    for (int done = 0; done < n;)
    {
        const auto chunk = std::min (n - done, FftAnalyser::maxInputBlock);
        const auto produced = analyser.resampler.process (sliceLeft.data() + done, sliceRight.data() + done, chunk,
                                                          analyser.resampledL.data(), analyser.resampledR.data());
        analyser.push (analyser.resampledL.data(), analyser.resampledR.data(), produced, windows, frameAdded);
        done += chunk;
    }
}

void SpectrumWorker::publishScope (int n) noexcept
{
    auto& slot = scopeSlots[(size_t) scopeWriter];
    const auto k = std::min (n / decimation, ScopeSnapshot::maxPoints);

    // The last k * decimation samples, every decimation-th.
    for (int j = 0; j < k; ++j)
    {
        const auto i = (size_t) (n - (k - j) * decimation);
        slot.mid[(size_t) j] = (sliceLeft[i] + sliceRight[i]) * 0.5f;
        slot.side[(size_t) j] = (sliceLeft[i] - sliceRight[i]) * 0.5f;
    }

    slot.count = k;
    scopeWriter = scopeShared.exchange (scopeWriter | newFrameBit, std::memory_order_acq_rel) & 3;
}

void SpectrumWorker::publishSpectrum() noexcept
{
    auto& slot = spectrumSlots[(size_t) spectrumWriter];
    windows.snapshot (slot);
    slot.overflowCount = (int32_t) (uint32_t) (overflowCount.load() & 0xffffffff);
    spectrumWriter = spectrumShared.exchange (spectrumWriter | newFrameBit, std::memory_order_acq_rel) & 3;
}

//==================================================================================================
const SpectrumSnapshot* SpectrumWorker::takeSpectrum() noexcept
{
    if ((spectrumShared.load (std::memory_order_acquire) & newFrameBit) == 0)
        return nullptr;

    spectrumReader = spectrumShared.exchange (spectrumReader, std::memory_order_acq_rel) & 3;
    return &spectrumSlots[(size_t) spectrumReader];
}

const ScopeSnapshot* SpectrumWorker::takeScope() noexcept
{
    if ((scopeShared.load (std::memory_order_acquire) & newFrameBit) == 0)
        return nullptr;

    scopeReader = scopeShared.exchange (scopeReader, std::memory_order_acq_rel) & 3;
    return &scopeSlots[(size_t) scopeReader];
}

} // namespace zizivedi
