#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zizivedi
{

/** Fills the part of area inside the clip with a vertical gradient from top at area's top to bottom
    `span` pixels lower, one solid row per logical pixel. The rows of a window-high gradient differ by
    far less than a colour step, and solid rows cost a fraction of a gradient fill of the window. */
void fillGradientRows (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, float span);

} // namespace zizivedi
