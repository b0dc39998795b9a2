/*
 * Brings up a private PipeWire session step by step and takes it down again. The constructor runs
 * start, which returns an empty string on success or the reason it gave up; fail stores that
 * reason and stops the servers. Folders, environment and configuration come before the first
 * process, and each later process waits for what it depends on. Readiness is found by polling with
 * limited attempts, so a broken session ends in an error text rather than a hang.
 */
#include "support/PipeWireRig.h"

#include <sys/stat.h>

namespace zizivedi::test
{

PipeWireRig::PipeWireRig (int sinkRate)
{
    if (const auto why = start (sinkRate); why.isNotEmpty())
        fail (why);
}

juce::String PipeWireRig::start (int sinkRate)
{
    const auto home = temp.get().getChildFile ("home");
    const auto runtime = temp.get().getChildFile ("runtime");
    const auto config = home.getChildFile (".config");
    config.getChildFile ("pipewire/pipewire.conf.d").createDirectory();
    home.getChildFile (".local/state").createDirectory();
    runtime.getChildFile ("pulse").createDirectory();
    folder().createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    // libpulse makes this folder too: pactl asking early would otherwise race pipewire-pulse's
    // own mkdir, which then fails.
    ::chmod (runtime.getChildFile ("pulse").getFullPathName().toRawUTF8(), 0700);

    // Set before the bus and the servers start, since a child process takes its environment at
    // launch.
    environment.set ("HOME", home.getFullPathName());
    environment.set ("XDG_RUNTIME_DIR", runtime.getFullPathName());
    environment.set ("XDG_CONFIG_HOME", config.getFullPathName());
    environment.set ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName());
    // Values inherited from the desktop would take precedence over the private runtime folder and
    // lead clients to the real session.
    for (const auto* name : { "PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR" })
        environment.set (name, std::nullopt);

    // One clock rate for the graph: a stream at another rate is resampled into it, never the
    // graph switched to the stream's rate.
    const auto rate = juce::String (sinkRate);
    // Must be on disk before pipewire starts, which reads it then. A sinkRate of 44100 gives a
    // default rate of 44100 and [ 44100 ] as the allowed rates.
    config.getChildFile ("pipewire/pipewire.conf.d/rig.conf")
        .replaceWithText ("context.properties = {\n    default.clock.rate = " + rate + "\n    default.clock.allowed-rates = [ " + rate
                          + " ]\n}\n");

    if (! canRun())
        return juce::String ("pipewire, wireplumber or pipewire-pulse is not installed");

    // Held by pointer so that the daemon starts here, after the environment is in place, and not
    // with the other members.
    bus = std::make_unique<PrivateSessionBus>();

    if (! bus->isRunning())
        return juce::String (bus->error());

    const auto logs = temp.get();

    if (! pipewire.start ({ "pipewire" }, logs.getChildFile ("pipewire.log")))
        return juce::String ("pipewire cannot be started");

    // Its socket first, so the other two find the graph.
    const auto socket = runtime.getChildFile ("pipewire-0");

    // Up to 200 waits of 10 ms, about 2 s, cut short if pipewire exits.
    for (int attempt = 0; attempt < 200 && ! socket.exists() && pipewire.isRunning(); ++attempt)
        juce::Thread::sleep (10);

    if (! socket.exists())
        return juce::String ("pipewire did not come up: " + logs.getChildFile ("pipewire.log").loadFileAsString());

    // If wireplumber fails, pipewire-pulse is not tried; fail then stops whatever did start.
    if (! wireplumber.start ({ "wireplumber" }, logs.getChildFile ("wireplumber.log"))
        || ! pulse.start ({ "pipewire-pulse" }, logs.getChildFile ("pipewire-pulse.log")))
        return juce::String ("wireplumber or pipewire-pulse cannot be started");

    auto answered = false;

    // A started process may not accept clients yet, so only a successful answer counts. The pauses
    // add up to 5 s at most, besides the time pactl itself takes.
    for (int attempt = 0; attempt < 200 && ! answered && pulse.isRunning(); ++attempt)
    {
        answered = pactl ({ "info" }).exitCode == 0;

        if (! answered)
            juce::Thread::sleep (25);
    }

    if (! answered)
        return juce::String ("pipewire-pulse did not come up: " + logs.getChildFile ("pipewire-pulse.log").loadFileAsString());

    // pipewire-pulse takes no sample format for a null sink: it renders float32 anyway.
    if (const auto load = pactl ({ "load-module", "module-null-sink", "sink_name=rig", "rate=" + rate, "channels=2" }); load.exitCode != 0)
        return juce::String ("no null sink: " + load.output);

    // WirePlumber sees the sink a moment after it was made: until then it cannot be the default.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // The result is ignored because early attempts may fail; the query that follows decides.
        pactl ({ "set-default-sink", "rig" });

        if (pactl ({ "get-default-sink" }).output.trim() == "rig")
            return {};

        juce::Thread::sleep (25);
    }

    return juce::String ("the null sink never became the default: " + logs.getChildFile ("wireplumber.log").loadFileAsString());
}

PipeWireRig::~PipeWireRig()
{
    // Reverse of the start order, so the servers that depend on the graph go before it and the bus
    // goes last. After a failed start the stops return at once.
    pulse.stop();
    wireplumber.stop();
    pipewire.stop();
    bus.reset();
}

void PipeWireRig::fail (const juce::String& why)
{
    // isRunning tests only whether this text is empty, so a failure without a reason still needs
    // one.
    startError = why.isEmpty() ? juce::String ("the PipeWire session did not start") : why;
    pulse.stop();
    wireplumber.stop();
    pipewire.stop();
}

bool PipeWireRig::canRun()
{
    return haveProgram ("pipewire") && haveProgram ("wireplumber") && haveProgram ("pipewire-pulse") && haveProgram ("dbus-daemon");
}

CommandResult PipeWireRig::pactl (const juce::StringArray& args) const
{
    juce::StringArray command { "pactl" };
    command.addArray (args);
    return runCommand (command, 10000);
}

} // namespace zizivedi::test
