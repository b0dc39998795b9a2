#pragma once

#include "app/capture/AudioAppInfo.h"
#include "app/capture/CaptureClock.h"
#include "app/capture/CaptureRing.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zizivedi::app
{

/** Captures the audio that one application and its child processes play, and hands it to the
    capture session through the ring.

    On the sound server (PulseAudio, or PipeWire's pulse server) every playback stream of the
    root process, its descendants and its session processes gets a record stream on its output's
    monitor, tied to that stream alone; the set is refreshed whenever streams come and go, and
    several streams are summed. The capture thread runs the server's loop, moves the audio into
    the ring and stamps the capture clock after every packet; with no stream attached it makes
    zeros in real time. A stream that ends is no failure; one that moves to another output, a
    removed output or a lost connection sets failed.

    The owner calls start, stop and the destructor; the session's worker reads the ring, failed
    and running, and calls writeDiagnosticLog and allTargetsExited. */
class LoopbackCapture
{
public:
    LoopbackCapture();
    ~LoopbackCapture();

    LoopbackCapture (const LoopbackCapture&) = delete;
    LoopbackCapture& operator= (const LoopbackCapture&) = delete;

    /** Stops what runs, then starts capturing app. With mute, the app's streams play into a
        private null sink while they are recorded (the speakers get none), and go back where they
        played when the capture ends; what an earlier capture left muted (the app ended without
        its stop) is put back first. On failure returns false with a sentence in error. [owner] */
    bool start (const AudioAppInfo& app, bool mute, juce::String& error);

    /** Ends the capture thread and the connection; any number of times. [owner or worker] */
    void stop();

    /** description, then, once a packet came, "; first packet " + frames + " frames, flags " +
        flags. [any thread] */
    juce::String firstPacketNote() const;

    /** Writes the diagnostic log once, after the first packet; before it, nothing. [worker] */
    void writeDiagnosticLog();

    /** False when no process is watched; else whether every watched process has exited. For a
        program captured by its streams, whether they all ended a second ago and none came since. [worker] */
    bool allTargetsExited();

    CaptureRing ring;
    CaptureClock clock;

    std::atomic<bool> running { false };
    std::atomic<bool> failed { false };

    /** The capture rate chosen by start; 0 until then. */
    double sampleRate = 0.0;

    /** "PulseAudio capture of pid N and its children, R Hz float stereo", naming the server the
        capture runs on ("PipeWire capture of ..." under pipewire-pulse). */
    juce::String description;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

/** "0x" + the code as 8 lower-case hexadecimal digits. One scheme for every failure: a timeout
    is 0x800705b4, errno e is 0x80070000 | e, libpulse error p is 0x80500000 | p. */
juce::String formatHresult (uint32_t code);

/** Whether only digital silence has come for that long while the application plays (capture
    permission denied). This platform has no such barrier: always false. */
bool captureLooksBlocked (const LoopbackCapture& capture, double seconds);

/** Whether the captured application can be muted on the speakers meanwhile: yes, on PulseAudio
    and PipeWire's pulse server. */
bool canMuteCapturedApp();

/** Puts back what a muted capture left on its null sink when the app ended without its stop.
    Bounded; blocks for the server. [any thread] */
void releaseLeftoverMutes();

} // namespace zizivedi::app
