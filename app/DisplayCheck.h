#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** Empty when an X display can be opened; otherwise the sentence to print before quitting.
    JUCE's windowing crashes without a display, so the app asks before it starts. */
juce::String displayProblem();

} // namespace zizivedi::app

namespace zizivedi::app
{

/** Raises a top-level window of this display to the top of the stacking order. JUCE only asks
    the window manager to activate a window, which does nothing where none runs (Xvfb, kiosks);
    a raise request works either way (a window manager handles it as its own). */
void raiseNativeWindow (void* windowHandle);

} // namespace zizivedi::app
