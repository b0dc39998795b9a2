#pragma once

#include "app/capture/AudioAppInfo.h"
#include "app/capture/CaptureClock.h"
#include "app/capture/CaptureRing.h"

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** What a capture session needs of the backend that captures an application's audio: its
    capture thread fills the ring and stamps the clock; the session's worker drains the ring.
    LoopbackSource is the system's; tests drive one of their own. */
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    /** The application the next start() captures, and whether it should be muted on the
        speakers meanwhile. [the session's owner] */
    virtual void setTarget (const AudioAppInfo& app, bool mute) = 0;

    /** Starts capturing with an empty ring and a cleared clock and chooses the capture rate; on
        failure false with a sentence for the user in error. [the session's owner] */
    virtual bool start (juce::String& error) = 0;

    /** Stops capturing; no frame enters the ring afterwards. Any number of times.
        [the session's owner or its worker, never both at once] */
    virtual void stop() = 0;

    /** The capture rate chosen by start(); 0 before. */
    virtual double getSampleRate() const = 0;

    /** A capture is active: start() succeeded and stop() has not been called since. */
    virtual bool isRunning() const = 0;

    /** Capturing failed (the output device or its format changed); cleared by start(). */
    virtual bool hasFailed() const = 0;

    /** Every captured process has exited; false when none could be watched. [worker] */
    virtual bool allTargetsExited() = 0;

    /** Writes the backend's diagnostic log once, after its first packet. [worker] */
    virtual void writeDiagnosticLog() = 0;

    /** The ring the capture thread fills; the session's worker is its only consumer. */
    virtual CaptureRing& getRing() = 0;

    /** Frames received and the time of the latest packet. */
    virtual const CaptureClock& getClock() const = 0;
};

} // namespace zizivedi::app
