#include "ui/common/FocusCaret.h"

namespace zizivedi
{

FocusCaret::FocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner)
    , owner (keyFocusOwner)
{
    blink.setCallback ([this] { tick(); });
}

bool FocusCaret::shouldBeShown() const
{
    return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    const auto shown = shouldBeShown();

    if (shown)
        blink.start (blinkMs);
    else
        blink.stop();

    setVisible (shown);
    setBounds (characterArea.withWidth (2));
}

void FocusCaret::tick()
{
    if (owner != nullptr && ! owner->hasKeyboardFocus (false))
    {
        // The focus went without the field moving the caret: hide it and wait for the next move.
        setVisible (false);
        blink.stop();
        return;
    }

    setVisible (shouldBeShown() && ! isVisible());
}

} // namespace zizivedi
