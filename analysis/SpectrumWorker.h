#pragma once

#include "analysis/AnalysisThread.h"
#include "analysis/FftAnalyser.h"
#include "analysis/MeterReadings.h"
#include "analysis/SpectralWindows.h"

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

    The audio thread (the single producer) copies every block into a lock-free stereo FIFO with
    push(). The shared AnalysisThread calls useTimeSlice(), which drains the FIFO in slices of up
    to 2048 frames through the FftAnalyser and SpectralWindows and publishes SpectrumSnapshot and
    ScopeSnapshot frames through two triple buffers; the message thread takes the newest of each
    with takeSpectrum() / takeScope().

    A FIFO that is full drops whole blocks, counts them in overflowCount and marks where the
    stream restarts, so that no FFT frame joins audio from both sides of a gap.

    Threads: the audio thread calls push() and writes the FIFO members; the analysis thread runs
    useTimeSlice() under `mutex`; the message thread sets the control flags, calls prepare() and
    takes the frames. */
class SpectrumWorker : public juce::TimeSliceClient
{
public:
    static constexpr int64_t fifoCapacity = 131072; ///< frames per channel, 2.73 s at 48 kHz
    static constexpr int64_t fifoMask = fifoCapacity - 1;
    static constexpr int maxRestartMarks = 64;
    static constexpr int sliceSize = 2048;
    static constexpr int noLastSpeed = 99;
    static constexpr int32_t newFrameBit = 4; ///< set in a shared slot index while its frame is untaken

    /** Return values of useTimeSlice(): milliseconds until the thread should call again. */
    static constexpr int callAgainAtOnce = 0, afterPartialSlice = 5, whenIdle = 10, whenDisabled = 50;

    /** Takes a share of the process-wide analysis thread (starting it when it is the first) and
        allocates the FIFO. Does not register with the thread: prepare() does. [message thread] */
    SpectrumWorker();

    /** Leaves the thread (waiting for a running slice) and releases the share. [message thread] */
    ~SpectrumWorker() override;

    /** Leaves the thread, prepares the analysis for the host rate under the lock, clears the FIFO
        counters and joins the thread again, to be called at once. Allocates. [message thread,
        while the audio thread is not running] */
    void prepare (double sampleRate);

    /** One slice of analysis; see the class comment. Returns 0 after a full slice, 5 after a partial
        one, 10 when nothing was queued and 50 while disabled. [analysis thread] */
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

    /** The shared thread this worker runs on. */
    AnalysisThread& getThread() const noexcept { return *thread; }

    /** Restart marks written and not yet consumed. */
    int64_t pendingRestartMarks() const noexcept { return restartWrite.load() - restartRead.load(); }

    //==============================================================================================
    // Producer side: written by the audio thread only.
    std::shared_ptr<AnalysisThread> thread;
    std::vector<float> fifoLeft, fifoRight;   ///< fifoCapacity frames each, indexed by position & fifoMask
    int64_t restartMarks[maxRestartMarks] {}; ///< FIFO positions where the stream restarts after a gap
    std::atomic<int64_t> writeCount { 0 };    ///< frames ever written, stored after the samples
    std::atomic<int64_t> readCount { 0 };     ///< frames ever read (analysis thread)
    std::atomic<int64_t> restartWrite { 0 };  ///< marks ever written
    std::atomic<int64_t> restartRead { 0 };   ///< marks ever consumed (analysis thread)
    std::atomic<int64_t> overflowCount { 0 }; ///< blocks dropped because the FIFO was full
    bool overflowPending = false;             ///< a block was dropped and none written since

    // Control words: the message thread sets the flags and speed, the audio thread the meter state.
    std::atomic<bool> enabled { false }; ///< analysis wanted at all
    std::atomic<bool> spectrumOn { false };
    std::atomic<bool> scopeOn { false };
    std::atomic<int32_t> speed { 1 };      ///< SpectralWindows speed index 0 .. 3
    std::atomic<int32_t> resetCount { 0 }; ///< the meters' resetCount of the newest block
    std::atomic<bool> running { true };    ///< the meters' running flag of the newest block

private:
    void publishSpectrum() noexcept;
    void publishScope (int numFrames) noexcept;
    void feedAnalyser (int numFrames, bool& frameAdded) noexcept;

    std::mutex mutex; // held by useTimeSlice() and prepare()
    FftAnalyser analyser;
    SpectralWindows windows;
    bool wasEnabled = false, wasSpectrumOn = false;
    int32_t lastSpeed = noLastSpeed;
    int32_t lastResetCount = 0;
    std::vector<float> sliceLeft, sliceRight;

    std::array<SpectrumSnapshot, 3> spectrumSlots;
    int32_t spectrumWriter = 0, spectrumReader = 1;
    std::atomic<int32_t> spectrumShared { 2 };

    std::array<ScopeSnapshot, 3> scopeSlots;
    int32_t scopeWriter = 0, scopeReader = 1;
    std::atomic<int32_t> scopeShared { 2 };

    int32_t decimation = 4; // scope: one point every decimation samples

    JUCE_DECLARE_NON_COPYABLE (SpectrumWorker)
};

} // namespace zizivedi
