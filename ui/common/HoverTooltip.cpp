/*
 * Creates a tooltip window on mouse events from the view or its children, and destroys it when the
 * mouse is found outside or the view is hidden. Leaving is checked asynchronously; entering
 * cancels that check.
 */
#include "ui/common/HoverTooltip.h"

namespace zizivedi
{

HoverTooltip::HoverTooltip (juce::Component& viewToWatch, int millisecondsBeforeTipAppears)
    : view (viewToWatch)
    , delayMs (millisecondsBeforeTipAppears)
{
    view.addMouseListener (this, true);
    view.addComponentListener (this);
}

HoverTooltip::~HoverTooltip()
{
    // No queued check may reach this object once it is being destroyed.
    cancelPendingUpdate();
    view.removeComponentListener (this);
    view.removeMouseListener (this);
    window.reset();
}

void HoverTooltip::ensureWindow()
{
    if (window == nullptr && view.isVisible())
        window = std::make_unique<juce::TooltipWindow> (&view, delayMs);
}

void HoverTooltip::mouseEnter (const juce::MouseEvent&)
{
    cancelPendingUpdate();
    ensureWindow();
}

// Makes the window if entering did not, for instance because the view was hidden then.
void HoverTooltip::mouseMove (const juce::MouseEvent&)
{
    ensureWindow();
}

void HoverTooltip::mouseExit (const juce::MouseEvent&)
{
    // Moving from one child to another also leaves one: decide once the mouse has landed.
    triggerAsyncUpdate();
}

void HoverTooltip::handleAsyncUpdate()
{
    if (! view.isMouseOver (true))
        window.reset();
}

void HoverTooltip::componentVisibilityChanged (juce::Component&)
{
    if (! view.isVisible())
        window.reset();
}

} // namespace zizivedi
