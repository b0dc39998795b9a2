/*
 * Records where drawn text was cut and finds the record under a point; the list belongs to the
 * caller and only grows here, so clearing it is the caller's job.
 */
#include "ui/main/TipZone.h"

#include "ui/common/Fonts.h"

namespace zizivedi
{

void drawTextWithTooltip (std::vector<TipZone>& zones, juce::Graphics& g, const juce::String& text,
                          juce::Rectangle<float> area, juce::Justification justification, const juce::String& tooltip)
{
    g.drawText (text, area, justification, true);

    if (! area.isEmpty() && textWidth (g.getCurrentFont(), text) > area.getWidth() + 0.5f)
        zones.push_back ({ area, tooltip.isEmpty() ? text : tooltip });
}

juce::String tooltipAt (const std::vector<TipZone>& zones, juce::Point<float> position)
{
    // Searched backwards, so text drawn later wins where areas overlap.
    for (auto it = zones.rbegin(); it != zones.rend(); ++it)
        if (it->area.contains (position))
            return it->text;

    return {};
}

} // namespace zizivedi
