#pragma once

#include "analysis/AnalysisThread.h"
#include "analysis/FftAnalyser.h"
#include "analysis/MeterReadings.h"
#include "analysis/ResponseMode.h"
#include "analysis/SpectralWindows.h"
#include "analysis/realtime/SampleRing.h"
#include "analysis/realtime/TripleBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zizivedi
{

/** The vectorscope frame: up to 768 mid/side points; copied whole between threads. */
struct ScopeSnapshot
{
    static constexpr int maxPoints = 768;

    int32_t count = 0;                    ///< valid points, 0 .. 768
    std::array<float, maxPoints> mid {};  ///< (L + R) * 0.5, plotted upward
    std::array<float, maxPoints> side {}; ///< (L - R) * 0.5, plotted across
};

/** Live spectrum and vectorscope analysis of one plug-in instance, off the audio thread.

    The audio thread (the single producer) copies every block into a stereo SampleRing with
    push(). The shared AnalysisThread calls useTimeSlice(), which drains the ring in slices of up
    to 2048 frames through the FftAnalyser and SpectralWindows and publishes SpectrumSnapshot and
    ScopeSnapshot frames through two TripleBuffers; the message thread takes the newest of each
    with takeSpectrum() / takeScope().

    A FIFO that is full drops whole blocks, counts them in overflowCount and marks where the
    stream restarts, so that no FFT frame joins audio from both sides of a gap.

    Threads: the audio thread calls push() and is the only writer of the ring, the restart marks
    and the meter state; the analysis thread runs useTimeSlice() under a mutex; the message
    thread sets the control flags, calls prepare() and takes the frames. */
class SpectrumWorker : public juce::TimeSliceClient
{
public:
    static constexpr int64_t fifoCapacity = 131072; ///< frames per channel, 2.73 s at 48 kHz
    static constexpr int maxRestartMarks = 64;
    static constexpr int sliceSize = 2048;
    static constexpr int noLastSpeed = 99;

    /** Return values of useTimeSlice(): milliseconds until the thread should call again. */
    static constexpr int callAgainAtOnce = 0, afterPartialSlice = 5, whenIdle = 10, whenDisabled = 50;

    /** After a partial slice of digital silence, and while nothing is queued after one: a stopped
        transport feeds zeros, and taking them in slices of about one display frame instead of one
        host block computes the same frames with a fraction of the wake-ups. */
    static constexpr int whileSilent = 30;

    /** Takes a share of the process-wide analysis thread (starting it when it is the first) and
        allocates the ring. Does not register with the thread: prepare() does. [message thread] */
    SpectrumWorker();

    /** Leaves the thread (waiting for a running slice) and releases the share. [message thread] */
    ~SpectrumWorker() override;

    /** Leaves the thread, prepares the analysis for the host rate under the lock, clears the FIFO
        counters and joins the thread again, to be called at once. Allocates. [message thread,
        while the audio thread is not running] */
    void prepare (double sampleRate);

    /** One slice of analysis; see the class comment. Returns 0 after a full slice, 5 after a partial
        one, 10 when nothing was queued and 50 while disabled; 30 instead of 5 or 10 while the last
        samples analysed were all zero. [analysis thread] */
    int useTimeSlice() override;

    /** Producer side, once per audio block after the meters have measured it: stores the meters'
        reset count and running flag and, while enabled, copies the block into the FIFO, or drops it
        whole when it does not fit. Allocates nothing, takes no lock. [audio thread] */
    void push (const float* left, const float* right, int numFrames, int32_t meterResetCount, bool meterRunning) noexcept;

    /** The same with the meter state taken from the block's readings. [audio thread] */
    void push (const float* left, const float* right, int numFrames, const MeterReadings& meters) noexcept
    {
        push (left, right, numFrames, meters.resetCount, meters.running != 0);
    }

    /** The newest spectrum frame not taken yet, or null when nothing new came; the pointer stays
        valid until the next call. [message thread, one reader] */
    const SpectrumSnapshot* takeSpectrum() noexcept;

    /** The same for the scope. */
    const ScopeSnapshot* takeScope() noexcept;

    //==============================================================================================
    /** Analysis wanted at all (default false); switching on throws away what was queued. [message thread] */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }

    /** Spectrum analysis wanted (default false); switching on restarts it. [message thread] */
    void setSpectrumOn (bool shouldBeOn) noexcept { spectrumOn.store (shouldBeOn); }

    /** Scope frames wanted (default false). [message thread] */
    void setScopeOn (bool shouldBeOn) noexcept { scopeOn.store (shouldBeOn); }

    /** The SpectralWindows speed (default Medium). [message thread] */
    void setSpeed (ResponseMode mode) noexcept { speed.store (mode); }

    bool isEnabled() const noexcept { return enabled.load(); }
    bool isSpectrumOn() const noexcept { return spectrumOn.load(); }
    ResponseMode getSpeed() const noexcept { return speed.load(); }

    /** The meters' reset count and running flag of the newest block pushed. [any thread] */
    int32_t getMeterResetCount() const noexcept { return resetCount.load(); }
    bool isMeterRunning() const noexcept { return running.load(); }

    /** Frames ever written into the ring and ever read from it since prepare(). [any thread] */
    int64_t getWriteCount() const noexcept { return fifo.getWriteCount(); }
    int64_t getReadCount() const noexcept { return fifo.getReadCount(); }

    /** Blocks dropped since prepare() because the ring was full. [any thread] */
    int64_t getOverflowCount() const noexcept { return overflowCount.load(); }

    /** Restart marks written and not yet consumed. [any thread] */
    int64_t pendingRestartMarks() const noexcept { return restartWrite.load() - restartRead.load(); }

    /** The shared thread this worker runs on. */
    AnalysisThread& getThread() const noexcept { return *thread; }

private:
    void publishSpectrum() noexcept;
    void publishScope (int numFrames) noexcept;

    std::shared_ptr<AnalysisThread> thread;

    // Producer side: written by the audio thread only (the ring's read count and the consumed
    // marks by the analysis thread).
    SampleRing fifo;                          // 2 channels, fifoCapacity frames
    int64_t restartMarks[maxRestartMarks] {}; // ring positions where the stream restarts after a gap
    std::atomic<int64_t> restartWrite { 0 };  // marks ever written
    std::atomic<int64_t> restartRead { 0 };   // marks ever consumed (analysis thread)
    std::atomic<int64_t> overflowCount { 0 }; // blocks dropped because the ring was full
    bool overflowPending = false;             // a block was dropped and none written since

    // Control words: the message thread sets the flags and speed, the audio thread the meter state.
    std::atomic<bool> enabled { false };
    std::atomic<bool> spectrumOn { false };
    std::atomic<bool> scopeOn { false };
    std::atomic<ResponseMode> speed { ResponseMode::medium };
    std::atomic<int32_t> resetCount { 0 };
    std::atomic<bool> running { true };

    std::mutex mutex; // held by useTimeSlice() and prepare()
    FftAnalyser analyser;
    SpectralWindows windows;
    bool wasEnabled = false, wasSpectrumOn = false;
    bool lastSliceSilent = false; // every sample of the last slice that had any was zero
    int32_t lastSpeed = noLastSpeed;
    int32_t lastResetCount = 0;
    std::vector<float> sliceLeft, sliceRight;

    TripleBuffer<SpectrumSnapshot> spectrumFrames;
    TripleBuffer<ScopeSnapshot> scopeFrames;

    int32_t decimation = 4; // scope: one point every decimation samples

    JUCE_DECLARE_NON_COPYABLE (SpectrumWorker)
};

} // namespace zizivedi
