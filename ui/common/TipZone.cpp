/*
 * Draws text that may be cut to fit and collects in the caller's vector the areas whose full text
 * findTip() looks up later; nothing here empties that vector.
 */
#include "ui/common/TipZone.h"

#include "ui/common/Fonts.h"

namespace zizivedi
{

namespace
{
constexpr float fitSlack = 0.5f; // px a text may exceed its area before it counts as cut
}

void drawTextWithTooltip (std::vector<TipZone>& zones, juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, const juce::String& tooltip)
{
    g.drawText (text, area, justification, true);

    // In an area 100 px wide, a text of 100.5 px still counts as fitting.
    if (! area.isEmpty() && textWidth (g.getCurrentFont(), text) > area.getWidth() + fitSlack)
        zones.push_back ({ area, tooltip.isNotEmpty() ? tooltip : text });
}

juce::String findTip (const std::vector<TipZone>& zones, juce::Point<float> position)
{
    // Zones may overlap; the one added last wins.
    for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone)
        if (zone->area.contains (position))
            return zone->text;

    return {};
}

} // namespace zizivedi
