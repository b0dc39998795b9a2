#pragma once

#include "analysis/FftAnalyser.h"
#include "analysis/MeterBank.h"
#include "analysis/SpectralWindows.h"
#include "analysis/realtime/SeqLock.h"
#include "app/capture/CaptureOptions.h"
#include "app/capture/CaptureSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zizivedi::app
{

/** One capture of another application's audio. Its worker thread ("Zizivedi capture worker")
    drains the backend's ring every 10 ms into a temporary stereo 32-bit float WAV, tracks the
    first and the last loud frame (what trimming keeps), feeds the live meters and the long-term
    spectral analysis from the first loud frame on, and ends the capture by itself after a stretch
    of silence, at the song-end frame the owner sets, when the captured application quits, when
    the backend fails or when the disk fills.

    Calling order: construct, start(), poll the published values while `state` is running, stop(),
    read the kept range [trimStart, keptEnd) of the file and the stop reason, destroy. The file is
    complete once the state is stopped: its writer was closed, or its header repaired to the
    frames on disk when a write failed.

    Published values are atomics that the owner may read at any time; each is published after the
    frames it describes were written. The meters go through a sequence-counted record, the
    analysis through a snapshot under a mutex at most every 500 ms. The worker allocates nothing
    but the spectral analysis' window records (one a second). */
class CaptureSession : private juce::Thread
{
public:
    enum State : int
    {
        idle = 0,
        running = 1,
        stopped = 2
    };

    /** The most frames the worker takes from the ring at once. */
    static constexpr int maxChunkFrames = 4096;

    /** Frames of the table of loud blocks: the last loud frame before a song end is looked up
        among the most recent 1024 blocks of 1024 frames. */
    static constexpr int loudBlockFrames = 1024;
    static constexpr int loudBlockCount = 1024;

    static constexpr int cycleMs = 10;
    static constexpr int slowCheckCycles = 25; ///< diagnostic log, backend failure, exit of the app, free space
    static constexpr double snapshotIntervalMs = 500.0;
    static constexpr int stopWaitMs = 5000;

    /** The free space below which the capture stops as disk full: the larger of 1 MiB and two
        seconds of captured audio. */
    static int64_t diskThresholdBytes (double sampleRate) noexcept;

    /** A session on the system's loopback capture (LoopbackSource). */
    CaptureSession();

    /** A session on another backend (the tests' producer). */
    explicit CaptureSession (std::unique_ptr<CaptureSource> backend);

    /** Stops the capture, then releases the writer, the analysers and the backend. */
    ~CaptureSession() override;

    /** Begins a capture into tempFile (its folder is created, an older file deleted). On failure
        false with a sentence in error: the backend's, or one about the file. Stops an earlier
        capture of this session first. [owner] */
    bool start (const CaptureOptions& options, const juce::File& tempFile, juce::String& error);

    /** start() on the given application; mute is handed to the backend. [owner] */
    bool start (const AudioAppInfo& app, bool mute, const CaptureOptions& options, const juce::File& tempFile, juce::String& error);

    /** The user's stop: returns when the capture has ended. The worker owns the writer until it
        ends, so this waits for it as long as it takes (it drains what is left in the ring).
        At once on a session that never started. [owner] */
    void stop();

    /** The sentence of a stop reason; see captureStopText(). */
    static juce::String reasonText (int reason) { return captureStopText (reason); }

    /** Seconds of leading silence that trimming removes so far. [owner] */
    double elapsedSeconds() const noexcept;

    /** Seconds of the kept range. [owner] */
    double keptSeconds() const noexcept;

    /** Seconds since the last loud frame; 0 before any. [owner] */
    double secondsSinceSound() const noexcept;

    /** Copies the analysis snapshot when its version differs from lastVersion and returns the
        version read before the copy; otherwise copies nothing and returns lastVersion. [owner] */
    int takeAnalysisSnapshot (SpectrumSnapshot& out, int lastVersion);

    /** The newest meter readout; false (out unchanged) after 64 reads that overlapped a write. */
    bool readMeters (MeterReadings& out) const noexcept { return meters.read (out); }

    /** The capture rate chosen by the backend; 0 before the first start. */
    double sampleRate() const noexcept { return rate.load(); }

    CaptureSource& getBackend() noexcept { return *backend; }
    const CaptureSource& getBackend() const noexcept { return *backend; }

    //==============================================================================================
    // Published by the worker (or start/stop), read by the owner.
    std::atomic<int> state { idle };
    std::atomic<int> stopReason { (int) CaptureStopReason::none };
    std::atomic<int64_t> framesWritten { 0 };
    std::atomic<int64_t> trimStart { 0 };
    std::atomic<int64_t> keptEnd { 0 };
    std::atomic<int64_t> firstSoundFrame { -1 };
    std::atomic<int64_t> lastSoundFrame { -1 };
    std::atomic<bool> waitingForSound { false };
    std::atomic<int> gapCount { 0 };

    // Written by the owner, read by the worker.
    std::atomic<int64_t> songEndFrame { -1 }; ///< no frame at or beyond it is written; -1 none
    std::atomic<bool> silenceStopAllowed { true };

private:
    struct LoudBlock
    {
        int64_t block = -1, first = -1, last = -1;
    };

    /** The worker's own buffers and analyser, made once per run. */
    struct Scratch;

    void run() override;
    /** Drains the ring into the file and the analysers, in chunks of at most maxChunkFrames and
        never past the song-end frame; false when a write failed. */
    bool pump (Scratch& scratch);
    void feedAnalysers (Scratch& scratch, int offset, int count);
    void publishKeptRange() noexcept;
    void publishMeters() noexcept;
    void publishAnalysis (bool& frameReady);
    void finalDrain (Scratch& scratch, CaptureStopReason reason, bool fromExitRequest);
    void finishAtSongEnd (Scratch& scratch);
    int64_t lastLoudBefore (int64_t end) const noexcept;

    /** Closes the writer (completing the header); false when the file is missing bytes the writer
        took, which a full disk can swallow in the stream's buffer without an error. */
    bool closeWriter();
    void storeReason (CaptureStopReason reason) noexcept;
    void markWriteFailure();

    std::unique_ptr<CaptureSource> backend;
    juce::File file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    MeterBank meterBank;
    SpectralWindows spectral;

    // Set by start() before the worker runs.
    CaptureOptions options;
    float threshold = 0.001f;
    int64_t silenceFrames = 0;
    std::atomic<double> rate { 0.0 };

    // The worker's.
    int64_t framesConsumed = 0;
    int64_t firstLoud = -1, lastLoud = -1;
    bool trimFinalised = false;
    std::array<LoudBlock, loudBlockCount> loudBlocks {};

    SeqLock<MeterReadings> meters;

    std::mutex analysisMutex;
    SpectrumSnapshot analysis;
    std::atomic<int> analysisVersion { 0 };

    JUCE_DECLARE_NON_COPYABLE (CaptureSession)
};

/** The capture frame at a time on juce::Time::getMillisecondCounterHiRes, from the session's
    capture clock and rate (see frameAtTime of the clock). */
int64_t frameAtTime (const CaptureSession& session, double timeMs);

} // namespace zizivedi::app
