#pragma once

#include "ui/common/SheetFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zizivedi
{

/** Lets a NoticeDialog pass events to its own top-level component (the app's window, so it can
    still be moved) while the dialog is modal. Off unless set; the app turns it on as it starts.
    [message thread] */
void setAllowModalPassThrough (bool allow) noexcept;

/** A modal alert window shown inside the window of the component that asked, not as a window of
    its own. */
class NoticeDialog : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;

    /** Shows the dialog modally inside parent's top-level component, centred on it, when a parent
        is given (else on the desktop), takes keyboard focus and returns at once. onResult gets
        the answer of the button pressed. The dialog deletes itself when dismissed: make it with
        new and keep no pointer to it. */
    void showModal (juce::Component* parent, std::function<void (int result)> onResult);

    /** While modal, another component gets an event only when it is this dialog's own top-level
        component and the pass-through is allowed. */
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

    /** The buttons' shortcuts (Return, Esc) answer as the alert window does; every other key
        stays with the dialog: shown inside the window, it would otherwise climb to the window's
        command keys behind it. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** While modal, focus that lands behind the dialog in its window comes back to its field. */
    std::unique_ptr<SheetFocus> focus;
};

} // namespace zizivedi
