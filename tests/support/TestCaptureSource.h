#pragma once

#include "app/capture/CaptureSource.h"

#include <atomic>
#include <functional>
#include <vector>

namespace zizivedi::test
{

/** A capture backend driven by the test: the test is its capture thread and pushes the frames,
    and it says when the capture has failed or the application has quit. Frames queued for the
    start are in the ring before the session's worker runs; frames queued for the stop arrive as
    the session stops the backend, as the last packets before a stop do. */
class TestCaptureSource : public app::CaptureSource
{
public:
    explicit TestCaptureSource (double sampleRate = 48000.0);

    /** Stereo frames, one vector per channel. */
    struct Frames
    {
        std::vector<float> left, right;
        int size() const noexcept { return (int) left.size(); }
    };

    /** Pushed in packets of packetFrames by start() / by the first stop() after a start. */
    void queueAtStart (Frames frames) { atStart = std::move (frames); }
    void queueAtStop (Frames frames) { atStop = std::move (frames); }

    /** Pushes frames into the ring in packets of packetFrames, each followed by a clock stamp (the
        frames received so far at timeMs, or now when timeMs is below 0); returns the frames the
        ring took. [the one producer: the test's thread while the capture runs] */
    int64_t push (const Frames& frames, double timeMs = -1.0);

    /** The same for a stretch of frames of another buffer. */
    int64_t push (const float* left, const float* right, int numFrames, double timeMs = -1.0);

    int packetFrames = 480;
    double sampleRate;

    /** Stamps each packet at 1000 ms + the frames received so far at the capture rate, instead of
        the time of the push, so a reader can check that a stamp it read is whole. */
    bool stampsFromFrames = false;
    juce::String startError; ///< start() fails with it when not empty

    std::atomic<bool> failed { false };
    std::atomic<bool> exited { false };
    std::atomic<int> slowChecks { 0 }; ///< calls of allTargetsExited(): one every 25th worker cycle

    /** Called on the session's worker at each slow check, with the number of the check (from 1);
        set before start(). */
    std::function<void (int)> onSlowCheck;
    std::atomic<int> starts { 0 }, stops { 0 };
    app::AudioAppInfo target; ///< as the session set it
    bool muted = false;

    void setTarget (const app::AudioAppInfo& app, bool mute) override
    {
        target = app;
        muted = mute;
    }

    bool start (juce::String& error) override;
    void stop() override;
    double getSampleRate() const override { return running || starts > 0 ? sampleRate : 0.0; }
    bool isRunning() const override { return running; }
    bool hasFailed() const override { return failed; }
    bool allTargetsExited() override;
    void writeDiagnosticLog() override {}
    app::CaptureRing& getRing() override { return ring; }
    const app::CaptureClock& getClock() const override { return clock; }

private:
    app::CaptureRing ring;
    app::CaptureClock clock;
    int64_t totalFrames = 0;
    std::atomic<bool> running { false };
    Frames atStart, atStop;
};

/** Frames of a signal: silence, then a sine of the given level from frame `soundFrom` on. */
TestCaptureSource::Frames silenceThenSine (int numFrames, int soundFrom, float level, double sampleRate = 48000.0);

} // namespace zizivedi::test
