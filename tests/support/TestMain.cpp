#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Counted as a standalone app, JUCE installs its X error handlers when a test opens a window
    // (an alert, a focused editor): a window manager's atom that Xvfb lacks is then not fatal.
    // The factory is never called.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // Timers, listeners and components need the JUCE message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
