#include "ui/common/SheetFocus.h"

namespace zizivedi
{

SheetFocus::SheetFocus (juce::Component& owner, std::function<juce::Component*()> focusTarget, std::function<bool()> isActive)
    : sheet (owner)
    , target (std::move (focusTarget))
    , active (std::move (isActive))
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

bool SheetFocus::keepsKey (const juce::KeyPress& key)
{
    return key != juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)
           && key != juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0);
}

void SheetFocus::globalFocusChanged (juce::Component* focused)
{
    if (redirecting || focused == nullptr || ! sheet.isShowing() || focused == &sheet || sheet.isParentOf (focused)
        || (active && ! active()))
        return;

    // Only what lies behind the sheet: another window (a menu, a dialog) keeps its focus.
    if (focused->getTopLevelComponent() != sheet.getTopLevelComponent())
        return;

    // Behind it: its parent, what lies in its parent, or the window holding it (which is where a
    // window's focus lands when X gives it without a window manager).
    if (auto* parent = sheet.getParentComponent();
        parent == nullptr || ! (parent == focused || parent->isParentOf (focused) || focused->isParentOf (parent)))
        return;

    const juce::ScopedValueSetter<bool> guard (redirecting, true);
    targetComponent().grabKeyboardFocus();
}

} // namespace zizivedi
