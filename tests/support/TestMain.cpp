#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Timers, listeners and components need the JUCE message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
