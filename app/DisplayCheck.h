#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** Empty when an X display can be opened; otherwise the sentence to print before quitting.
    JUCE's windowing crashes without a display, so the app asks before it starts. */
juce::String displayProblem();

} // namespace zizivedi::app
