#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zizivedi
{

/** Draws the product logo into a square area, scaled by the area's width (22 px in the app's
    main view, 24 px in the compare toolbar, 40 px in the about sheet). */
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area);

} // namespace zizivedi
