/*
 * Runs the chosen test function on a launched thread and brings its result back as a posted
 * message. Mode and entries are copied into the thread, so the caller's objects need not outlive
 * the call.
 */
#include "app/SelfCheckLaunch.h"

#include "app/selftest/SelfChecks.h"

#include <juce_events/juce_events.h>

namespace zizivedi::app
{

SelfCheckEntries SelfCheckEntries::standard()
{
    // The order has to follow the order of the struct's members.
    return { runCaptureTest, runCaptureTrimTest, runCaptureRobustTest };
}

void launchSelfCheck (const StartMode& mode, const SelfCheckEntries& entries, std::function<void (bool passed)> onResult)
{
    if (! mode.isSelfTest())
        return;

    juce::Thread::launch (
        [mode, entries, onResult = std::move (onResult)]
        {
            // Stays false, and so counts as a failure, when the entry for the chosen kind is
            // empty.
            auto passed = false;

            switch (mode.kind)
            {
                case StartMode::Kind::captureTest:
                    passed = entries.captureTest != nullptr && entries.captureTest (mode.source, mode.outputFolder, mode.audible);
                    break;
                case StartMode::Kind::captureTrimTest:
                    passed = entries.captureTrimTest != nullptr && entries.captureTrimTest (mode.source, mode.outputFolder);
                    break;
                case StartMode::Kind::robustTest:
                    passed = entries.robustTest != nullptr && entries.robustTest (mode.testName, mode.source, mode.outputFolder);
                    break;
                // isSelfTest() has already turned these away; naming them covers each Kind without
                // a default.
                case StartMode::Kind::normal:
                case StartMode::Kind::help:
                case StartMode::Kind::version:
                    break;
            }

            // Called without a null test, so onResult must hold a function.
            juce::MessageManager::callAsync ([onResult, passed] { onResult (passed); });
        });
}

} // namespace zizivedi::app
