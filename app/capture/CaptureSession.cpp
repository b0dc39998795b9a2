/*
 * Runs one capture from a backend's ring to a file on disk, with a worker thread doing the writing
 * and measuring. start() resets the published state, starts the backend, opens the WAV at the rate
 * the backend chose and launches run(). Each cycle there calls pump(), which writes chunks, notes
 * loud frames and feeds the analysers, then tests the reasons to end. The worker ends through
 * finalDrain(), finishAtSongEnd() or its own write-failure branch, and `state` turns to stopped
 * last. Worker fields carry no lock: start() sets them only once stop() has joined the previous
 * thread.
 */
#include "app/capture/CaptureSession.h"

#include "app/capture/CaptureFiles.h"
#include "app/capture/LoopbackSource.h"
#include "app/capture/SongEndDetector.h"
#include "library/platform/ThreadName.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace zizivedi::app
{

namespace
{
constexpr const char* workerName = "Zizivedi capture worker";
constexpr int streamBufferBytes = 32768;
constexpr int64_t minimumFreeBytes = 1048576;
} // namespace

struct CaptureSession::Scratch
{
    juce::AudioBuffer<float> raw { 2, maxChunkFrames };   // as read from the ring and written
    juce::AudioBuffer<float> clean { 2, maxChunkFrames }; // non-finite samples as 0, for the analysis
    FftAnalyser analyser;
    bool frameReady = false;
};

// A stereo float frame takes 8 bytes, so 48 kHz gives 768,000 bytes and the 1 MiB floor wins,
// while 96 kHz gives 1,536,000.
int64_t CaptureSession::diskThresholdBytes (double sampleRate) noexcept
{
    return std::max (minimumFreeBytes, (int64_t) (sampleRate * 2.0 * 8.0));
}

CaptureSession::CaptureSession()
    : CaptureSession (std::make_unique<LoopbackSource>())
{
}

CaptureSession::CaptureSession (std::unique_ptr<CaptureSource> source)
    : juce::Thread (workerName)
    , backend (std::move (source))
{
}

CaptureSession::~CaptureSession()
{
    // Joins the worker first, since it uses both the writer and the backend until it ends.
    stop();
    writer.reset();
    backend.reset();
}

bool CaptureSession::start (const AudioAppInfo& app, bool mute, const CaptureOptions& optionsToUse, const juce::File& tempFile,
                            juce::String& error)
{
    // Ends an earlier capture before its target changes; the stop() in the other overload then
    // finds nothing left to do.
    stop();
    backend->setTarget (app, mute);
    return start (optionsToUse, tempFile, error);
}

bool CaptureSession::start (const CaptureOptions& optionsToUse, const juce::File& tempFile, juce::String& error)
{
    stop();

    // These resets also cover songEndFrame and silenceStopAllowed, so the owner has to set both
    // after start(), not before.
    framesWritten = 0;
    gapCount = 0;
    trimStart = 0;
    keptEnd = 0;
    lastSoundFrame = -1;
    firstSoundFrame = -1;
    songEndFrame = -1;
    silenceStopAllowed = true;
    stopReason = (int) CaptureStopReason::none;

    file = tempFile;
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (! backend->start (error))
        return false;

    // The backend starts before the file is opened because the WAV header needs the rate, which is
    // known only now.
    const auto captureRate = backend->getSampleRate();
    rate = captureRate;
    options = optionsToUse;
    // Decibels to linear amplitude: -60 dB becomes 10^-3 = 0.001.
    threshold = (float) std::pow (10.0, options.thresholdDb / 20.0);
    silenceFrames = (int64_t) std::llround (options.silenceSeconds * captureRate);
    framesConsumed = 0;
    firstLoud = lastLoud = -1;
    trimFinalised = false;
    // Block numbers return to -1, so entries of an earlier capture cannot match in
    // lastLoudBefore().
    loudBlocks.fill ({});
    waitingForSound = options.trimSilence;

    meterBank.prepare (captureRate);

    {
        static_assert (std::is_trivially_copyable_v<SpectrumSnapshot>);
        const std::lock_guard<std::mutex> lock (analysisMutex);
        std::memset (static_cast<void*> (&analysis), 0, sizeof (analysis));
    }

    // A caller that passes 0 as its last version gets no copy until the worker publishes a first
    // snapshot.
    analysisVersion = 0;
    meters.write (MeterReadings {});

    auto output = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

    if (! output->openedOk())
    {
        backend->stop();
        error = "Couldn't create the temporary capture file in " + file.getParentDirectory().getFullPathName() + ".";
        return false;
    }

    // The writer takes over the stream only when it is created. Until then `output` still owns it
    // and frees it on the failure path, which is why release() comes after the null check.
    writer.reset (juce::WavAudioFormat().createWriterFor (output.get(), captureRate, 2, 32, {}, 0));

    if (writer == nullptr)
    {
        backend->stop();
        error = "Couldn't write the temporary capture file.";
        return false;
    }

    stream = output.release();
    // Set before the thread starts: a worker that ended at once would otherwise have its stopped
    // state overwritten with running.
    state = running;
    startThread (juce::Thread::Priority::high);
    return true;
}

void CaptureSession::stop()
{
    if (state.load() == running)
    {
        // Replaces only `none`, so a reason the worker has already stored, such as the song's end,
        // survives a late stop by the user.
        auto expected = (int) CaptureStopReason::none;
        stopReason.compare_exchange_strong (expected, (int) CaptureStopReason::stoppedByUser);
    }

    signalThreadShouldExit();
    notify();

    // The worker owns the writer until it ends; a worker held up by the disk is waited for.
    if (! waitForThreadToExit (stopWaitMs))
        waitForThreadToExit (-1);

    // A worker that ended by itself has closed the writer and stopped the backend, so its reason
    // and state stand. A session that never started leaves here too and stays idle.
    if (writer == nullptr && ! backend->isRunning())
        return;

    auto reason = (CaptureStopReason) stopReason.load();

    if (reason == CaptureStopReason::none)
        reason = CaptureStopReason::stoppedByUser;

    backend->stop();

    if (! closeWriter())
    {
        markWriteFailure();
        reason = CaptureStopReason::diskFull;
    }

    storeReason (reason);
    state = stopped;
}

double CaptureSession::elapsedSeconds() const noexcept
{
    const auto r = rate.load();

    if (r <= 0.0)
        return 0.0;

    // While no sound has come, everything written is leading silence: 96,000 frames at 48 kHz read
    // as 2 s. Afterwards trimStart holds the final length.
    return (double) (waitingForSound.load() ? framesWritten.load() : trimStart.load()) / r;
}

double CaptureSession::keptSeconds() const noexcept
{
    const auto r = rate.load();
    // The two positions are loaded separately, so a new start can meet an old end; the clamp turns
    // that negative length into 0.
    return r > 0.0 ? (double) std::max<int64_t> (0, keptEnd.load() - trimStart.load()) / r : 0.0;
}

double CaptureSession::secondsSinceSound() const noexcept
{
    const auto r = rate.load();
    const auto last = lastSoundFrame.load();

    if (r <= 0.0 || last < 0)
        return 0.0;

    // With 48,000 frames written and the last loud one at 23,999, 24,000 silent frames follow.
    // Loading `last` before framesWritten, the reverse of the order pump() stores them in, keeps
    // the difference from going negative.
    return (double) (framesWritten.load() - last - 1) / r;
}

int CaptureSession::takeAnalysisSnapshot (SpectrumSnapshot& out, int lastVersion)
{
    // Read before the lock: if a publish slips in between, the copy is newer than the version
    // returned and the next call copies again, so no snapshot is missed.
    const auto version = analysisVersion.load();

    if (version == lastVersion)
        return lastVersion;

    const std::lock_guard<std::mutex> lock (analysisMutex);
    out = analysis;
    return version;
}

//==================================================================================================
void CaptureSession::run()
{
    nameCurrentThread (workerName); // JUCE's own naming fails on Linux for names this long

    const auto captureRate = rate.load();
    Scratch scratch;
    scratch.analyser.prepare (captureRate);
    spectral.prepare (captureRate, scratch.analyser);
    spectral.setSpeed (ResponseMode::playthrough);

    const auto diskThreshold = diskThresholdBytes (captureRate);
    int cycle = 0;
    double lastSnapshotMs = 0.0;

    for (;;)
    {
        if (threadShouldExit())
        {
            finalDrain (scratch, CaptureStopReason::stoppedByUser, true);
            return;
        }

        // No final drain here, as the remaining frames would go to the file that just refused a
        // chunk. The state changes only after the header repair, so an owner that sees stopped
        // finds the file finished.
        if (! pump (scratch))
        {
            backend->stop();
            publishAnalysis (scratch.frameReady);
            closeWriter();
            storeReason (CaptureStopReason::diskFull);
            markWriteFailure();
            state = stopped;
            return;
        }

        if (const auto now = juce::Time::getMillisecondCounterHiRes(); now - lastSnapshotMs > snapshotIntervalMs)
        {
            lastSnapshotMs = now;
            publishAnalysis (scratch.frameReady);
        }

        if (const auto songEnd = songEndFrame.load(); songEnd >= 0 && framesConsumed >= songEnd)
        {
            finishAtSongEnd (scratch);
            return;
        }

        // With the last loud frame at 479,999 and 96,000 silence frames, this fires once 576,000
        // frames are consumed. Leading silence cannot end the capture, since firstLoud is still
        // -1.
        if (options.stopWhenTrackEnds && firstLoud >= 0 && framesConsumed - lastLoud - 1 >= silenceFrames && silenceStopAllowed.load())
        {
            finalDrain (scratch, CaptureStopReason::silence, false);
            return;
        }

        if (cycle < slowCheckCycles - 1)
        {
            ++cycle;
        }
        else
        {
            cycle = 0;
            backend->writeDiagnosticLog();

            if (backend->hasFailed())
            {
                finalDrain (scratch, CaptureStopReason::outputChanged, false);
                return;
            }

            if (backend->allTargetsExited())
            {
                finalDrain (scratch, CaptureStopReason::appQuit, false);
                return;
            }

            if (file.getBytesFreeOnVolume() < diskThreshold)
            {
                finalDrain (scratch, CaptureStopReason::diskFull, false);
                return;
            }
        }

        wait (cycleMs);
    }
}

bool CaptureSession::pump (Scratch& scratch)
{
    auto& ring = backend->getRing();
    auto* left = scratch.raw.getWritePointer (0);
    auto* right = scratch.raw.getWritePointer (1);
    const float* const channels[] = { left, right };

    // What arrives while the ring is drained waits for the next cycle, so a capture thread that
    // outpaces the worker cannot hold it in here, away from the stop and its other checks.
    const auto drainEnd = ring.getWritePosition();

    for (;;)
    {
        const auto due = drainEnd - ring.getReadPosition();

        if (due <= 0)
            return true;

        auto limit = (int) std::min<int64_t> (maxChunkFrames, due);

        // Loaded again for each chunk because the owner may set it during a drain. With the end at
        // 100,000 and 98,000 consumed, the limit becomes 2,000; an end already passed stops the
        // drain.
        if (const auto songEnd = songEndFrame.load(); songEnd >= 0)
        {
            const auto remaining = songEnd - framesConsumed;

            if (remaining <= 0)
                return true;

            limit = (int) std::min<int64_t> (remaining, limit);
        }

        // A chunk never spans a discontinuity; the spectral frame starts afresh after one.
        const auto chunk = ring.read (left, right, limit);

        if (chunk.gapPassed)
        {
            gapCount.fetch_add (1);
            scratch.analyser.reset();
        }

        const auto n = chunk.numFrames;

        if (n == 0)
            return true;

        // Runs before the counters advance, so a failed chunk is not in framesWritten, the count
        // markWriteFailure() hands to the header repair.
        if (! writer->writeFromFloatArrays (channels, 2, n))
            return false;

        const auto chunkStart = framesConsumed;

        if (! trimFinalised)
        {
            for (int j = 0; j < n; ++j)
            {
                // Written as a negated "greater than" so that a NaN, which compares false, counts
                // as silence, while an infinite sample counts as loud.
                if (! (std::abs (left[j]) > threshold || std::abs (right[j]) > threshold))
                    continue;

                const auto m = chunkStart + j;

                if (firstLoud < 0)
                    firstLoud = m;

                lastLoud = m;
                // The slots are reused in turn: frame 1,050,000 lies in block 1025 and lands in
                // slot 1, replacing block 1. The stored block number tells the two apart.
                auto& entry = loudBlocks[(size_t) ((m / loudBlockFrames) % loudBlockCount)];

                if (entry.block != m / loudBlockFrames)
                {
                    entry.block = m / loudBlockFrames;
                    entry.first = m;
                }

                entry.last = m;
            }
        }

        framesConsumed += n;
        framesWritten += n;

        // Leading silence never reaches the meters or the analysis.
        if (firstLoud >= 0)
        {
            // Skips the silence ahead of the first loud frame: for firstLoud 10,300 in a chunk
            // starting at 8,192 the offset is 2,108. Later chunks are fed whole.
            const auto offset = firstLoud >= chunkStart ? (int) (firstLoud - chunkStart) : 0;

            if (n - offset > 0)
                feedAnalysers (scratch, offset, n - offset);

            publishMeters();
            lastSoundFrame = lastLoud;
            firstSoundFrame = firstLoud;
        }

        publishKeptRange();
    }
}

void CaptureSession::feedAnalysers (Scratch& scratch, int offset, int count)
{
    const auto* left = scratch.raw.getReadPointer (0, offset);
    const auto* right = scratch.raw.getReadPointer (1, offset);
    meterBank.process (left, right, count, 0);

    // The loudness and the spectrum want finite samples.
    auto* cleanLeft = scratch.clean.getWritePointer (0);
    auto* cleanRight = scratch.clean.getWritePointer (1);

    for (int i = 0; i < count; ++i)
    {
        cleanLeft[i] = std::isfinite (left[i]) ? left[i] : 0.0f;
        cleanRight[i] = std::isfinite (right[i]) ? right[i] : 0.0f;
    }

    spectral.processLoudness (cleanLeft, cleanRight, count);
    scratch.analyser.pushInput (cleanLeft, cleanRight, count, spectral, scratch.frameReady);
}

void CaptureSession::publishKeptRange() noexcept
{
    const auto trim = options.trimSilence;
    trimStart = trim && firstLoud > 0 ? firstLoud : 0;
    // One past the last loud frame, as the range is half-open: loud from 4,800 to 9,599 keeps
    // [4800, 9600). With trimming on and nothing loud, the range is empty.
    keptEnd = trim ? (firstLoud >= 0 ? lastLoud + 1 : 0) : framesConsumed;
    // Stored after trimStart because elapsedSeconds() reads this flag first; once it sees false,
    // the start is already in place.
    waitingForSound = trim && firstLoud < 0;
}

void CaptureSession::publishMeters() noexcept
{
    MeterReadings readings;
    meterBank.readings (readings);
    meters.write (readings);
}

void CaptureSession::publishAnalysis (bool& frameReady)
{
    if (! frameReady)
        return;

    frameReady = false;
    const std::lock_guard<std::mutex> lock (analysisMutex);
    spectral.snapshot (analysis);
    // Raised under the lock after the copy, so a reader that sees the new version waits for a
    // complete snapshot.
    analysisVersion.fetch_add (1);
}

void CaptureSession::finalDrain (Scratch& scratch, CaptureStopReason reason, bool fromExitRequest)
{
    // Stopping first fixes the ring's write position, which pump() reads only once; one call then
    // takes all that is left, up to a song end if one is set.
    backend->stop();
    const auto pumped = pump (scratch);
    publishAnalysis (scratch.frameReady);
    backend->stop();
    const auto complete = closeWriter();

    // A write that failed, at the last pump or in the stream's buffer, makes it a full disk.
    if (! pumped || ! complete)
    {
        markWriteFailure();
        reason = CaptureStopReason::diskFull;
    }
    else if (fromExitRequest)
    {
        reason = CaptureStopReason::stoppedByUser;
    }

    storeReason (reason);
    state = stopped;
}

void CaptureSession::finishAtSongEnd (Scratch& scratch)
{
    backend->stop();

    if (! trimFinalised)
    {
        // The owner may set an end the worker has already passed. With 500,000 frames consumed and
        // the end at 480,000, the kept range is cut to 480,000 while the file and framesWritten
        // keep all 500,000.
        const auto end = std::min (framesConsumed, songEndFrame.load());

        if (firstLoud >= 0 && firstLoud < end)
        {
            if (lastLoud >= end)
                lastLoud = lastLoudBefore (end);

            if (lastLoud < 0)
                firstLoud = -1;
        }
        else
        {
            firstLoud = lastLoud = -1;
        }

        framesConsumed = end;
        trimFinalised = true;
    }

    publishKeptRange();
    lastSoundFrame = lastLoud;
    publishAnalysis (scratch.frameReady);
    backend->stop();
    auto reason = CaptureStopReason::songEnded;

    if (! closeWriter())
    {
        markWriteFailure();
        reason = CaptureStopReason::diskFull;
    }

    storeReason (reason);
    state = stopped;
}

// Walks back block by block from `end`, which must lie after firstLoud. Entries hold only a
// block's first and last loud frame, so when `end` falls between them the answer is end - 1. For
// end 5,000 and a block 4 loud from 4,200 to 5,100 that is 4,999, less than one block too late.
int64_t CaptureSession::lastLoudBefore (int64_t end) const noexcept
{
    const auto lowest = std::max (firstLoud / loudBlockFrames, end / loudBlockFrames - (loudBlockCount - 1));

    for (auto b = end / loudBlockFrames; b >= lowest; --b)
    {
        const auto& entry = loudBlocks[(size_t) (b % loudBlockCount)];

        if (entry.block != b)
            continue;

        if (entry.last < end)
            return entry.last;

        if (entry.first < end)
            return end - 1;
    }

    // The loud frame is older than the table reaches, so everything up to the end is kept rather
    // than risk cutting sound.
    return end - 1;
}

bool CaptureSession::closeWriter()
{
    if (writer == nullptr)
        return true;

    // Flushing writes the header and hands every buffered byte to the file. A write the disk took
    // only in part leaves no error in the stream, so the file's size must match what it took.
    const auto flushed = writer->flush();
    // Has to be evaluated before the reset below, which destroys the stream along with the writer.
    const auto complete = flushed && stream->getStatus().wasOk() && file.getSize() == stream->getPosition();
    writer.reset();
    stream = nullptr;
    return complete;
}

void CaptureSession::storeReason (CaptureStopReason reason) noexcept
{
    auto current = stopReason.load();

    // The first reason other than a user stop is final. A full disk found during the last drain
    // can still replace stoppedByUser; a failed exchange reloads `current` and tests it again.
    while (current == (int) CaptureStopReason::none || current == (int) CaptureStopReason::stoppedByUser)
        if (stopReason.compare_exchange_weak (current, (int) reason))
            return;
}

void CaptureSession::markWriteFailure()
{
    // Called after closeWriter(), so the writer's own header update cannot overwrite the repaired
    // one.
    repairWavHeader (file, framesWritten.load());
}

int64_t frameAtTime (const CaptureSession& session, double timeMs)
{
    return frameAtTime (session.getBackend().getClock(), session.sampleRate(), timeMs);
}

} // namespace zizivedi::app
