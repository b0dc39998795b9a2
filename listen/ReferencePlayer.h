#pragma once

#include "listen/BlockFifo.h"
#include "listen/PlayerControl.h"
#include "listen/PlayerSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zizivedi
{

/** Plays the reference's audio file on "B". A worker thread ("Zizivedi reference player") opens
    the file, decodes and resamples it into blocks of 256 frames and queues them in one of two
    slots; the audio thread takes them in render(). Every start (a seek, a restart, a new file) is
    decoded into a fresh slot and the audio thread crossfades to it over 12 ms; a looping region
    crosses from its end into its start over 6 ms. When the reference has not been wanted for 5 s
    of rendered audio the worker stops decoding and only advances time, so that B resumes in step.

    Commands come from the message thread, prepare() and the destructor from a host thread,
    render() and isAudioReady() from the audio thread; render() takes no lock, allocates nothing
    and makes no system call. */
class ReferencePlayer final : public PlayerControl
{
public:
    /** Prepared for 48 kHz, with its worker running. */
    ReferencePlayer();
    ~ReferencePlayer() override;

    //==============================================================================================
    // [message thread]

    void load (const juce::String& path, const PlayRequest& request) override;
    void stop() override;
    void playFrom (const PlayRequest& request) override;
    void setRegion (const PlayRequest& request) override;

    //==============================================================================================
    // [host thread, never while render() runs]

    /** Sets the output rate (48000 when it is not above 0) and restarts the worker; a playing
        reference resumes at the position it had reached, decoded anew for the rate. */
    void prepare (double sampleRate);

    //==============================================================================================
    // [audio thread]

    /** Writes n samples of the reference (or silence) into left and right. play: the host's
        transport runs (or gives no information); wanted: the reference is wanted now. */
    void render (float* left, float* right, int n, bool play, bool wanted) noexcept;

    /** True unless a time-only block waits ahead of what plays: decoded audio is on the output. */
    bool isAudioReady() const noexcept;

    //==============================================================================================
    // [any thread]

    std::int32_t getState() const override { return state.load(); }

    /** The file time in seconds the last rendered block reached; −1 when nothing plays. */
    double getPlayPosition() const noexcept { return playPosition.load(); }

    /** The current stream was played to its end (of the file, or of a non-looping region). */
    bool hasEnded() const noexcept { return ended.load(); }

    /** The open file's sample rate. */
    double getSourceRate() const noexcept { return sourceRate.load(); }

    double getOutputRate() const noexcept { return outputRate.load(); }

    /** Output frames left silent because the worker had not delivered them in time. */
    std::int64_t getUnderrunFrames() const noexcept { return underrunFrames.load (std::memory_order_relaxed); }

    //==============================================================================================
    // Seams for tests

    /** Passes of the worker loop completed so far. */
    std::int64_t getWorkerPasses() const noexcept { return workerPasses.load(); }

    /** Makes the worker run a pass although no command came: with no slot to fill it otherwise
        sleeps until the next command. */
    void wakeWorker() { wakeUp.signal(); }

    /** [audio thread] Frames queued in the slot that plays, after a switch render() will take;
        a very large number when that stream is complete (nothing more will come). */
    std::int64_t getQueuedFrames() const noexcept;

    /** Called by render() between marking a requested slot busy and taking it over. Set it
        while render() does not run. */
    void setSwitchHook (std::function<void()> hook) { switchHook = std::move (hook); }

    /** Slots queue at least half a second: the smallest power of two of at least 16 blocks. */
    static int slotLengthFor (double outputRate) noexcept;

private:
    class Worker;

    void startWorker();
    void stopWorker();
    void resizeFifos();
    void open (const juce::String& path);
    void closeFile();
    void workerPass (bool& startPending, PlayRequest& startRequest, bool& published, int& blocksMade);
    bool start (const PlayRequest& request);
    void renderBlock() noexcept;

    std::unique_ptr<Worker> worker;
    juce::WaitableEvent wakeUp;

    std::mutex commandLock;
    bool pendingLoad = false, pendingStop = false, pendingPlay = false, pendingRegion = false;
    juce::String pendingPath;
    PlayRequest pendingRequest, pendingRegionRequest;

    // Worker only (and prepare() and the destructor while the worker is stopped).
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<PlayerSource> source, nextSource;
    PlayRequest active;
    int activeSlot = -1;
    bool finished = false;
    int loopFadeRemaining = 0, loopFadeLength = 0;
    bool suspended = false, seamless = false;
    std::array<float, PlayerBlock::capacity> scratchLeft {}, scratchRight {};

    std::atomic<bool> resetRequested { false };
    std::atomic<bool> wantedRecently { true };
    std::array<BlockFifo, 2> fifos;
    std::atomic<int> requestedSlot { -1 };
    std::atomic<double> outputRate { 48000.0 }, duration { 0.0 }, sourceRate { 0.0 };
    std::atomic<std::int32_t> state { stopped };

    // Audio thread only.
    int renderSlot = -1, fadingSlot = -1;
    int slotFadePosition = 0, slotFadeLength = 0;
    std::int64_t idleSamples = 0;
    std::array<float, 2048> fadeScratch {};

    std::atomic<double> playPosition { -1.0 };
    std::atomic<bool> ended { false };
    std::atomic<std::int64_t> underrunFrames { 0 };
    std::atomic<std::int64_t> workerPasses { 0 };
    std::function<void()> switchHook;

    JUCE_DECLARE_NON_COPYABLE (ReferencePlayer)
};

} // namespace zizivedi
