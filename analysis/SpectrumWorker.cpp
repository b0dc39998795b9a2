/*
 * Queues stereo audio from a real-time thread and turns it into spectrum and scope frames on a
 * background thread. push() copies a block into the ring; useTimeSlice() later reads one slice,
 * zeroes non-finite samples and feeds the loudness, scope and FFT stages in that order. Settings
 * arrive as atomics, which a slice compares with the values it saw last to decide what to reset.
 * After an overflow, a restart mark records the ring position where audio resumes, and slices stop
 * there. No slice runs until prepare() has registered the client.
 */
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
    , fifo (2, fifoCapacity)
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
        // 44100 / 24000 = 1.84 rounds to 2. Rates below 12000 round to 0, and publishScope()
        // divides by this value, hence the minimum of 1.
        decimation = std::max (1, (int) std::round (sampleRate / scopeRatePerPoint));

        fifo.reset();
        restartWrite.exchange (0);
        restartRead.exchange (0);
        overflowCount.exchange (0);
        overflowPending = false;
        wasEnabled = wasSpectrumOn = lastSliceSilent = false;
        lastSpeed = noLastSpeed;
        // Adopting the current count keeps the first slice from taking an old meter reset for a
        // new one.
        lastResetCount = resetCount.load();
    }

    thread->addTimeSliceClient (this);
}

//==================================================================================================
void SpectrumWorker::push (const float* left, const float* right, int numFrames, int32_t meterResetCount, bool meterRunning) noexcept
{
    // Stored ahead of the enabled check, so the meter state stays current while analysis is off.
    resetCount.store (meterResetCount);
    running.store (meterRunning);

    if (! enabled.load() || numFrames <= 0)
        return;

    if (numFrames > fifo.getFreeSpace())
    {
        overflowPending = true;
        overflowCount.fetch_add (1);
        return;
    }

    if (overflowPending)
    {
        const auto marks = restartWrite.load (std::memory_order_relaxed);

        // With 63 marks pending one slot is still free, with 64 none. The acquire pairs with the
        // release in useTimeSlice(), so a slot is reused only after its mark has been read.
        if (marks - restartRead.load (std::memory_order_acquire) <= maxRestartMarks - 1)
        {
            restartMarks[marks % maxRestartMarks] = fifo.getWriteCount();
            restartWrite.store (marks + 1, std::memory_order_release);
        }

        overflowPending = false;
    }

    const float* channels[] = { left, right };
    fifo.write (channels, numFrames);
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
        fifo.discardAll();
        restartRead.store (restartWrite.load (std::memory_order_acquire), std::memory_order_release);
        analyser.reset();
        windows.reset();
        lastSliceSilent = false;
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

    if (const auto s = speed.load(); (int32_t) s != lastSpeed)
    {
        windows.setSpeed (s);
        lastSpeed = (int32_t) s;
    }

    // A new measurement of the meters restarts Playthrough with them.
    if (const auto rc = resetCount.load(); rc != lastResetCount)
    {
        lastResetCount = rc;
        analyser.reset();
        windows.restartTrack();
    }

    windows.setRunning (running.load());

    // Never read across the next restart mark; a slice that starts at one restarts the analyser.
    const auto read = fifo.getReadCount();
    // Loaded before the mark count, because push() publishes a mark ahead of the frames behind it.
    // In the other order, a mark and its frames could both arrive between the two loads and the
    // slice would read across the gap.
    auto limit = fifo.getWriteCount();
    auto marksRead = restartRead.load (std::memory_order_relaxed);
    const auto marksWritten = restartWrite.load (std::memory_order_acquire);
    auto restart = false;

    // With read at 5000 and marks at 5000 and 6000, the first is consumed and requests a restart;
    // the second stays pending and limits this slice to 1000 frames.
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

    float* slice[] = { sliceLeft.data(), sliceRight.data() };
    const auto n = fifo.read (slice, (int) std::min<int64_t> (limit - read, sliceSize));

    // Must come before the empty-slice return: the mark is already consumed, so a later slice
    // would not see it again.
    if (restart)
        analyser.reset(); // frames never span a gap

    if (n <= 0)
        return lastSliceSilent ? whileSilent : whenIdle;

    auto silent = true;

    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (sliceLeft[(size_t) i]))
            sliceLeft[(size_t) i] = 0.0f;

        if (! std::isfinite (sliceRight[(size_t) i]))
            sliceRight[(size_t) i] = 0.0f;

        // Tested after the replacement above, so a slice of nothing but NaN counts as silent.
        silent = silent && sliceLeft[(size_t) i] == 0.0f && sliceRight[(size_t) i] == 0.0f;
    }

    lastSliceSilent = silent;

    if (isSpectrumOn)
        windows.processLoudness (sliceLeft.data(), sliceRight.data(), n);

    if (scopeOn.load())
        publishScope (n);

    if (isSpectrumOn)
    {
        auto frameAdded = false;
        analyser.pushInput (sliceLeft.data(), sliceRight.data(), n, windows, frameAdded);

        if (frameAdded)
            publishSpectrum();
    }

    if (n == sliceSize)
        return callAgainAtOnce;

    return silent ? whileSilent : afterPartialSlice;
}

void SpectrumWorker::publishScope (int n) noexcept
{
    auto& slot = scopeFrames.getWriteSlot();
    // For n = 2048 and decimation 2, k is min (1024, 768) = 768, and the points come from samples
    // 512, 514 ... 2046. A slice shorter than decimation publishes a frame with no points.
    const auto k = std::min (n / decimation, ScopeSnapshot::maxPoints);

    // The last k * decimation samples, every decimation-th.
    for (int j = 0; j < k; ++j)
    {
        const auto i = (size_t) (n - (k - j) * decimation);
        slot.mid[(size_t) j] = (sliceLeft[i] + sliceRight[i]) * 0.5f;
        slot.side[(size_t) j] = (sliceLeft[i] - sliceRight[i]) * 0.5f;
    }

    slot.count = k;
    scopeFrames.publish();
}

void SpectrumWorker::publishSpectrum() noexcept
{
    auto& slot = spectrumFrames.getWriteSlot();
    windows.snapshot (slot);
    // Set after snapshot() has filled the slot; only the low 32 bits of the 64-bit count are kept.
    slot.overflowCount = (int32_t) (uint32_t) (overflowCount.load() & 0xffffffff);
    spectrumFrames.publish();
}

//==================================================================================================
const SpectrumSnapshot* SpectrumWorker::takeSpectrum() noexcept
{
    return spectrumFrames.takeNewest();
}

const ScopeSnapshot* SpectrumWorker::takeScope() noexcept
{
    return scopeFrames.takeNewest();
}

} // namespace zizivedi
