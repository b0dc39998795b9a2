#include "support/PrivateSessionBus.h"

#include <cstdio>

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

    if (! configuration.replaceWithText (busConfiguration (socket()), false, false, "\n"))
    {
        startError = "cannot write " + configuration.getFullPathName();
        return;
    }

    // The daemon prints its address once it listens; a failed start ends its output instead.
    if (! daemon.start ({ "dbus-daemon", "--config-file=" + configuration.getFullPathName(), "--nofork", "--print-address=1" }))
    {
        startError = "dbus-daemon cannot be started";
        return;
    }

    juce::String line;
    char c = 0;

    while (daemon.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);

    if (! line.startsWith ("unix:"))
    {
        startError = "dbus-daemon did not start: " + line;
        return;
    }

    busAddress = line.trim();
    environment.set ("DBUS_SESSION_BUS_ADDRESS", busAddress);
}

PrivateSessionBus::~PrivateSessionBus()
{
    daemon.kill();
    daemon.waitForProcessToFinish (10000);

    // JUCE 7 takes a socket for a folder (S_IFSOCK holds the S_IFDIR bit), so the temporary
    // folder could not delete it.
    std::remove (socket().getFullPathName().toRawUTF8());
}

} // namespace zizivedi::test
