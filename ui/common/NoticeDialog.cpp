/*
 * Puts an alert window inside the asking component's window and runs it modally: showModal()
 * attaches it, picks where the focus goes, sets up the focus guard and only then enters the modal
 * state.
 */
#include "ui/common/NoticeDialog.h"

#include <atomic>

namespace zizivedi
{

namespace
{
std::atomic<bool> modalPassThrough { false };
}

void setAllowModalPassThrough (bool allow) noexcept
{
    modalPassThrough = allow;
}

void NoticeDialog::showModal (juce::Component* parent, std::function<void (int)> onResult)
{
    if (parent != nullptr)
    {
        auto* top = parent->getTopLevelComponent();
        top->addAndMakeVisible (this); // takes the dialog off the desktop
        toFront (false);
        setCentrePosition (top->getLocalBounds().getCentre());
    }
    else
    {
        setVisible (true);
    }

    // A text field takes the focus; a dialog without one takes it itself, so it never stays behind.
    const auto traverser = createKeyboardFocusTraverser();
    auto* field = traverser != nullptr ? traverser->getDefaultComponent (this) : nullptr;
    setWantsKeyboardFocus (field == nullptr);

    // On the desktop the dialog has no siblings behind it, so it needs no guard.
    if (parent != nullptr)
        focus = std::make_unique<SheetFocus> (
            *this, [field]() -> juce::Component* { return field; }, [this] { return isCurrentlyModal (false); });

    // Comes last, because taking the focus needs a dialog that is on screen and already knows
    // whether it wants the focus itself.
    enterModalState (true, onResult != nullptr ? juce::ModalCallbackFunction::create (std::move (onResult)) : nullptr, true);
}

bool NoticeDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    return isCurrentlyModal (false) && target != nullptr && modalPassThrough && target != this && target == getTopLevelComponent();
}

bool NoticeDialog::keyPressed (const juce::KeyPress& key)
{
    // keepsKey() lets only the command key with Q and Alt+F4 through to the window.
    return juce::AlertWindow::keyPressed (key) || SheetFocus::keepsKey (key);
}

} // namespace zizivedi
