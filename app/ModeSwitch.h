#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi::app
{

/** The header's two-segment pill: "Library" (0) and "Capture" (1), each with a small icon. A
    click reports its side through onChange; the owner sets selected and repaints. */
class ModeSwitch final : public juce::Component
{
public:
    ModeSwitch() = default;

    std::function<void (int segment)> onChange;

    int selected = 0; ///< drawn in the accent colour; set by the owner
    int hover = -1;   ///< segment under the mouse, −1 for none

    /** The segment of an x position in the switch: 1 from half the width (whole pixels) on. */
    int segmentAt (int x) const noexcept { return x >= getWidth() / 2 ? 1 : 0; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSwitch)
};

} // namespace zizivedi::app
