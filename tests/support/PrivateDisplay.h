#pragma once

#include "support/BackgroundProcess.h"
#include "support/ScopedEnvironment.h"

#include <memory>

namespace zizivedi::test
{

/** An X server of the test's own (Xvfb, no window manager) with one screen of the given size;
    DISPLAY names it for its lifetime, so programs the test starts open their windows there. */
class PrivateDisplay
{
public:
    PrivateDisplay (int width, int height);
    ~PrivateDisplay();

    bool isRunning() const noexcept { return server != nullptr; }
    const juce::String& name() const noexcept { return displayName; }

private:
    std::unique_ptr<BackgroundProcess> server;
    ScopedEnvironment environment;
    juce::String displayName;

    JUCE_DECLARE_NON_COPYABLE (PrivateDisplay)
};

} // namespace zizivedi::test
