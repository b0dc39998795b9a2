#include "support/PrivateSessionBus.h"

namespace zizivedi::test
{

namespace
{
/** A session bus that lets every client own names and talk to every other, with no folders of
    services to start: a file manager installed on the machine never answers in its place. */
juce::String busConfiguration (const juce::File& socket)
{
    return juce::String (R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=SOCKET</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .replace ("SOCKET", socket.getFullPathName());
}
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const auto configuration = temp / "bus.conf";

    if (! configuration.replaceWithText (busConfiguration (temp / "bus"), false, false, "\n"))
    {
        startError = "cannot write " + configuration.getFullPathName();
        return;
    }

    // With --fork the command returns once the daemon listens, having printed its address and pid.
    const auto result = runCommand ({ "dbus-daemon", "--config-file=" + configuration.getFullPathName(), "--fork",
                                      "--print-address=1", "--print-pid=1" },
                                    20000);
    juce::String address, pid;

    for (const auto& line : juce::StringArray::fromLines (result.output))
    {
        if (line.startsWith ("unix:"))
            address = line.trim();
        else if (line.trim().containsOnly ("0123456789") && line.trim().isNotEmpty())
            pid = line.trim();
    }

    if (result.exitCode != 0 || address.isEmpty() || pid.isEmpty())
    {
        startError = "dbus-daemon did not start (exit code " + juce::String (result.exitCode) + "): " + result.output;
        return;
    }

    busAddress = address;
    daemonPid = pid;
    environment.set ("DBUS_SESSION_BUS_ADDRESS", busAddress);
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (daemonPid.isNotEmpty())
        runCommand ({ "kill", daemonPid }, 10000);
}

} // namespace zizivedi::test
