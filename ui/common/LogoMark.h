#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zizivedi
{

/** Draws the product logo into a square area, scaled by the area's width (22 px in the app's
    main view, 24 px in the compare toolbar, 40 px in the about sheet). */
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area);

/** The logo on a transparent square image of `side` pixels: the app's window and desktop icon. */
juce::Image renderLogoMark (int side);

/** The same logo as a standalone SVG document on a 100 × 100 view box, for the icon theme. */
juce::String logoMarkSvg();

} // namespace zizivedi
