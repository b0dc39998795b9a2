#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zizivedi
{

/** A tooltip hot area a view registers while it paints: the area in the view's coordinates and
    the full text. A view's getTooltip searches its zones from the last added to the first. */
struct TipZone
{
    juce::Rectangle<float> area;
    juce::String text;
};

/** Draws text on one line into area in the current colour and font, ending in an ellipsis when
    it does not fit. When it does not fit (its width exceeds the area's by more than 0.5 px) and
    the area is not empty, appends a zone over the area with tooltip, or the text itself when
    tooltip is empty. */
void drawTextWithTooltip (std::vector<TipZone>& zones, juce::Graphics& g, const juce::String& text,
                          juce::Rectangle<float> area, juce::Justification justification,
                          const juce::String& tooltip = {});

/** The text of the last zone containing the point (left and top edges inclusive, right and
    bottom exclusive), or the empty text. */
juce::String tipAt (const std::vector<TipZone>& zones, juce::Point<float> point);

} // namespace zizivedi
