#pragma once

#include "library/CallbackTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

/** A text caret that blinks only while its field has the keyboard focus. juce::CaretComponent
    keeps its 380 ms blink timer running for a field without focus too, waking every field of
    every hidden sheet; this one looks and blinks the same but stops its timer once the focus has
    gone, and starts it again when the field moves it (as it does on gaining the focus). Message
    thread only. */
class FocusCaret final : public juce::CaretComponent
{
public:
    static constexpr int blinkMs = 380;

    explicit FocusCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const noexcept { return blink.isRunning(); }

private:
    bool shouldBeShown() const;
    void tick();

    juce::Component* owner;
    CallbackTimer blink;

    JUCE_DECLARE_NON_COPYABLE (FocusCaret)
};

} // namespace zizivedi
