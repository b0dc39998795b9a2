#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zizivedi
{

/** A tooltip hot area that a view registers while it paints: where a text was cut, and the
    whole text. The view's getTooltip searches its zones from the last added to the first. */
struct TipZone
{
    juce::Rectangle<float> area;
    juce::String text;
};

/** Draws text on one line into area in the current colour and font, with an ellipsis when it
    does not fit. When its width exceeds the area's by more than 0.5 px and the area is not empty,
    appends a zone with the area and tooltip (the text itself when tooltip is empty). */
void drawTextWithTooltip (std::vector<TipZone>& zones, juce::Graphics& g, const juce::String& text,
                          juce::Rectangle<float> area, juce::Justification justification,
                          const juce::String& tooltip = {});

/** The text of the last zone containing position; empty when none does. */
juce::String tooltipAt (const std::vector<TipZone>& zones, juce::Point<float> position);

} // namespace zizivedi
