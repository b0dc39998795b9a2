#pragma once

#include "app/capture/CaptureSource.h"
#include "app/capture/LoopbackCapture.h"

namespace zizivedi::app
{

/** The capture session's backend on this system: a LoopbackCapture of one application. */
class LoopbackSource : public CaptureSource
{
public:
    LoopbackSource() = default;

    void setTarget (const AudioAppInfo& app, bool mute) override;
    bool start (juce::String& error) override;
    void stop() override { capture.stop(); }
    double getSampleRate() const override { return capture.sampleRate; }
    bool isRunning() const override { return capture.running; }
    bool hasFailed() const override { return capture.failed; }
    bool allTargetsExited() override { return capture.allTargetsExited(); }
    void writeDiagnosticLog() override { capture.writeDiagnosticLog(); }
    CaptureRing& getRing() override { return capture.ring; }
    const CaptureClock& getClock() const override { return capture.clock; }

    /** The backend itself, for the questions the capture view asks of it (captureLooksBlocked). */
    const LoopbackCapture& getCapture() const noexcept { return capture; }

private:
    LoopbackCapture capture;
    AudioAppInfo target;
    bool muteTarget = false;
    JUCE_DECLARE_NON_COPYABLE (LoopbackSource)
};

} // namespace zizivedi::app
