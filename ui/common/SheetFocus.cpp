#include "ui/common/SheetFocus.h"

namespace zizivedi
{

SheetFocus::SheetFocus (juce::Component& owner, std::function<juce::Component*()> focusTarget)
    : sheet (owner)
    , target (std::move (focusTarget))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

SheetFocus::~SheetFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

juce::Component& SheetFocus::targetComponent() const
{
    if (target)
        if (auto* component = target())
            return *component;

    return sheet;
}

void SheetFocus::take()
{
    if (sheet.isShowing())
        targetComponent().grabKeyboardFocus();
}

void SheetFocus::globalFocusChanged (juce::Component* focused)
{
    if (redirecting || focused == nullptr || ! sheet.isShowing() || focused == &sheet || sheet.isParentOf (focused))
        return;

    // Only what lies behind the sheet: another window (a menu, a dialog) keeps its focus.
    if (focused->getTopLevelComponent() != sheet.getTopLevelComponent())
        return;

    if (auto* parent = sheet.getParentComponent(); parent == nullptr || ! (parent == focused || parent->isParentOf (focused)))
        return;

    const juce::ScopedValueSetter<bool> guard (redirecting, true);
    targetComponent().grabKeyboardFocus();
}

} // namespace zizivedi
