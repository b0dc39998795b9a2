#include "ui/main/TipZone.h"

#include "ui/common/Fonts.h"

namespace zizivedi
{

void drawTextWithTooltip (std::vector<TipZone>& zones, juce::Graphics& g, const juce::String& text,
                          juce::Rectangle<float> area, juce::Justification justification,
                          const juce::String& tooltip)
{
    g.drawText (text, area, justification, true);

    if (! area.isEmpty() && textWidth (g.getCurrentFont(), text) > area.getWidth() + 0.5f)
        zones.push_back ({ area, tooltip.isEmpty() ? text : tooltip });
}

juce::String tipAt (const std::vector<TipZone>& zones, juce::Point<float> point)
{
    for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone)
        if (zone->area.contains (point))
            return zone->text;

    return {};
}

} // namespace zizivedi
