#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zizivedi
{

/** A tooltip hot area a view registers while it paints: where, in the view's coordinates, and
    the full text to show there. */
struct TipZone
{
    juce::Rectangle<float> area;
    juce::String text;
};

/** Draws text on one line into area in the graphics context's current colour and font, ending
    in an ellipsis when it does not fit. When the text's width exceeds the area's by more than
    half a pixel and the area is not empty, appends a zone over the area that shows tooltip, or
    the text itself when tooltip is empty. */
void drawTextWithTooltip (std::vector<TipZone>& zones, juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, const juce::String& tooltip = {});

/** The text of the zone at position, searched from the last added to the first; empty when no
    zone holds it. */
juce::String findTip (const std::vector<TipZone>& zones, juce::Point<float> position);

} // namespace zizivedi
