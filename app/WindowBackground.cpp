/*
 * Gives the window and its opaque children one continuous gradient by working from the parent's
 * whole area.
 */
#include "app/WindowBackground.h"

#include "ui/common/GradientRows.h"
#include "ui/common/Palette.h"

namespace zizivedi::app
{

void fillWindowBackground (juce::Graphics& g, juce::Rectangle<int> window)
{
    fillGradientRows (g, window, Palette::panel, Palette::background, (float) window.getHeight());
}

void fillWindowBackgroundBehind (juce::Graphics& g, const juce::Component& child)
{
    const auto* window = child.getParentComponent();

    // Subtracting the position expresses the window's area in the child's coordinates: for a child
    // at (0, 60) it starts at y = −60, so the child's top row continues the gradient at row 60.
    if (window == nullptr)
        fillWindowBackground (g, child.getLocalBounds());
    else
        fillWindowBackground (g, window->getLocalBounds() - child.getPosition());
}

} // namespace zizivedi::app
