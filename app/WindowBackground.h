#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

/** Fills the part of a window-sized area inside the clip with the app's background: a vertical
    gradient from the panel colour at its top to the background colour at its bottom. */
void fillWindowBackground (juce::Graphics& g, juce::Rectangle<int> window);

/** The background behind a child of the window, in the child's own coordinates (its parent is the
    window; without one, the child's own bounds), so the child can paint itself opaque. */
void fillWindowBackgroundBehind (juce::Graphics& g, const juce::Component& child);

} // namespace zizivedi::app
