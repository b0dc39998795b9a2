#pragma once

#include "app/StartMode.h"

#include <functional>

namespace zizivedi::app
{

/** The self-test functions a self-test start calls; the app's own by default, tests inject theirs. */
struct SelfCheckEntries
{
    std::function<bool (const juce::File& source, const juce::File& folder, bool audible)> captureTest;
    std::function<bool (const juce::File& source, const juce::File& folder)> captureTrimTest;
    std::function<bool (const juce::String& name, const juce::File& source, const juce::File& folder)> robustTest;

    /** runCaptureTest, runCaptureTrimTest and runCaptureRobustTest. */
    static SelfCheckEntries standard();
};

/** Runs the self-test that mode names on a thread of its own, then posts whether it passed to
    the message thread, where onResult gets it. A mode that is not a self-test does nothing.
    The test thread touches nothing else. [message thread] */
void launchSelfCheck (const StartMode& mode, const SelfCheckEntries& entries, std::function<void (bool passed)> onResult);

} // namespace zizivedi::app
