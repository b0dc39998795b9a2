#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace zizivedi::test
{

/** A D-Bus session bus of the test's own: a dbus-daemon listening in a temporary folder, which
    knows no services it could start, so only the fakes a test runs are on it. For its lifetime
    DBUS_SESSION_BUS_ADDRESS names it; the daemon is stopped at the end. */
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    /** False when the daemon could not be started; error() says why. */
    bool isRunning() const noexcept { return busAddress.isNotEmpty(); }
    const juce::String& error() const noexcept { return startError; }
    const juce::String& address() const noexcept { return busAddress; }

private:
    juce::File socket() const { return temp / "bus"; }

    TempFolder temp;
    juce::ChildProcess daemon;
    ScopedEnvironment environment;
    juce::String busAddress, startError;
    JUCE_DECLARE_NON_COPYABLE (PrivateSessionBus)
};

} // namespace zizivedi::test
