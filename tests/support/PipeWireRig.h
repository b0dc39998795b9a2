#pragma once

#include "support/PrivateSessionBus.h"
#include "support/PulseAudioRig.h"

namespace zizivedi::test
{

/** A PipeWire session of the test's own, as desktops run it: a private HOME, XDG_RUNTIME_DIR,
    configuration and state folders and session bus, then pipewire, wireplumber and
    pipewire-pulse, and a stereo null sink at the given rate made the default through pactl. The
    graph's clock is held at that rate, so a sink's own rate is what clients meet. Clients started
    while it exists (libpulse, pactl, the helper player) talk to it alone. The three servers are
    stopped by their pids at the end, then the bus. */
class PipeWireRig
{
public:
    explicit PipeWireRig (int sinkRate = 48000);
    ~PipeWireRig();

    /** False when the session did not come up; error() says why. */
    bool isRunning() const noexcept { return startError.isEmpty(); }
    const juce::String& error() const noexcept { return startError; }

    /** Whether the programs are installed at all. */
    static bool canRun();

    /** pactl with these arguments against this session's pulse server. */
    CommandResult pactl (const juce::StringArray& args) const;

    /** A folder for the test's files, deleted at the end. */
    juce::File folder() const { return temp.get().getChildFile ("files"); }

private:
    juce::String start (int sinkRate);
    void fail (const juce::String& why);

    TempFolder temp;
    ScopedEnvironment environment;
    std::unique_ptr<PrivateSessionBus> bus;
    SpawnedProcess pipewire, wireplumber, pulse;
    juce::String startError;
    JUCE_DECLARE_NON_COPYABLE (PipeWireRig)
};

} // namespace zizivedi::test
