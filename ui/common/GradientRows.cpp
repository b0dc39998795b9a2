/*
 * Gives each visible row a colour by its distance from the area's top, not the clip's, so a
 * partial repaint matches a full one.
 */
#include "ui/common/GradientRows.h"

#include <algorithm>

namespace zizivedi
{

void fillGradientRows (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, float span)
{
    const auto clip = g.getClipBounds().getIntersection (area);
    // Keeps the division below away from zero.
    span = std::max (span, 1.0f);

    for (int y = clip.getY(); y < clip.getBottom(); ++y)
    {
        g.setColour (top.interpolatedWith (bottom, std::min ((float) (y - area.getY()) / span, 1.0f)));
        g.fillRect (clip.getX(), y, clip.getWidth(), 1);
    }
}

} // namespace zizivedi
