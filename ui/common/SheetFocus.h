#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi
{

/** Keeps the keyboard focus inside a sheet while it shows. take() gives the focus to the target at
    once; when the sheet's window was not active then (a file chooser in front, say), or the focus
    later lands on a component behind the sheet in the same window, the target takes it back, so no
    key reaches what lies behind. Message thread only. */
class SheetFocus : private juce::FocusChangeListener
{
public:
    /** target: the component that takes the focus; the sheet itself when it returns none.
        active: while it returns false (a dialog leaving its modal state) focus is left alone;
        always active without one. */
    SheetFocus (juce::Component& sheet, std::function<juce::Component*()> target = {}, std::function<bool()> active = {});
    ~SheetFocus() override;

    /** Focuses the target now, and keeps doing so while the sheet shows. */
    void take();

    /** Whether a key that reached the sheet stays there: every key but the quit shortcuts
        (Ctrl+Q, and Alt+F4 where no window manager takes it), which still reach the window behind. A sheet's keyPressed returns this for
        the keys it does not use itself, so nothing behind it acts on them. */
    static bool keepsKey (const juce::KeyPress& key);

private:
    void globalFocusChanged (juce::Component* focused) override;
    juce::Component& targetComponent() const;

    juce::Component& sheet;
    std::function<juce::Component*()> target;
    std::function<bool()> active;
    bool redirecting = false;
};

} // namespace zizivedi
