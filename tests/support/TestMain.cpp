#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

#if defined(__SANITIZE_ADDRESS__)
    // JUCE opens FFTW for each transform and closes it again; FFTW keeps its planner's tables for
    // the process. Kept loaded, the leak report can name the library its suppression matches.
    ::dlopen ("libfftw3f.so", RTLD_NOW | RTLD_NODELETE);
#endif

    // Counted as a standalone app, JUCE installs its X error handlers when a test opens a window
    // (an alert, a focused editor): a window manager's atom that Xvfb lacks is then not fatal.
    // The factory is never called.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // Timers, listeners and components need the JUCE message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
