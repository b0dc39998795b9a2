#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <sys/types.h>

namespace zizivedi::test
{

/** A program started with an argument list (no shell), stopped by its pid at the end. */
class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    explicit SpawnedProcess (const juce::StringArray& args, const juce::File& log = {}) { start (args, log); }
    ~SpawnedProcess() { stop(); }

    /** Starts the program, its output going to log (else nowhere). False when it cannot start. */
    bool start (const juce::StringArray& args, const juce::File& log = {});

    /** SIGTERM, then SIGKILL after timeoutMs; reaps it. */
    void stop (int timeoutMs = 5000);

    /** Waits up to timeoutMs for it to exit; its exit code, or -1 while it still runs. */
    int waitForExit (int timeoutMs);

    bool isRunning();
    pid_t pid() const noexcept { return processId; }

private:
    pid_t processId = 0;
    int exitStatus = -1;
    JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
};

/** A PulseAudio server of the test's own, as headless capture tests need it: started with a
    private HOME, XDG_RUNTIME_DIR and configuration folder, no configuration scripts, a null sink
    at the given rate (float32le stereo, the default sink) and the native protocol on a socket in
    the runtime folder. Clients started while it exists (libpulse, pactl, the helper player) talk
    to it alone, and see no session bus until a test starts one of its own. Resampling is soxr-vhq, since the default resampler loses 0.46
   dB at 16 kHz. The server is stopped by its pid at the end. */
class PulseAudioRig
{
public:
    explicit PulseAudioRig (int sinkRate = 48000);
    ~PulseAudioRig();

    /** False when the server did not come up; error() says why. */
    bool isRunning() const noexcept { return startError.isEmpty(); }
    const juce::String& error() const noexcept { return startError; }

    /** pactl with these arguments against this server. */
    CommandResult pactl (const juce::StringArray& args) const;

    /** A folder for the test's files, deleted at the end. */
    juce::File folder() const { return temp.get().getChildFile ("files"); }

    /** The sink inputs of a process (by application.process.id), from pactl. */
    juce::Array<int> sinkInputsOf (pid_t pid) const;

private:
    TempFolder temp;
    ScopedEnvironment environment;
    SpawnedProcess server;
    juce::String startError;
    JUCE_DECLARE_NON_COPYABLE (PulseAudioRig)
};

} // namespace zizivedi::test
