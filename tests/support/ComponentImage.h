#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::test
{

/** The component drawn into an ARGB image at a pixel scale (2 gives twice its size in pixels),
    without a window. */
juce::Image renderComponent (juce::Component& component, float scale);

/** Writes an image as PNG, whole: a temporary file beside the target, then replaced. */
bool writePng (const juce::Image& image, const juce::File& file);

/** renderComponent, then writePng. */
bool writeComponentPng (juce::Component& component, float scale, const juce::File& file);

} // namespace zizivedi::test
