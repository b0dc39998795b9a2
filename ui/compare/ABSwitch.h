#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi
{

/** The two-sided switch between A (the mix) and B (the level-matched reference). It shows only
    what its owner sets and reports clicks; the owner forwards the choice and sets the switch
    again from what it then hears. Large in the listen bar, compact in the toolbar. Message
    thread only. */
class ABSwitch : public juce::Component
{
public:
    /** @param largeStyle  the listen bar's tall two-line look instead of the toolbar's one-line look */
    explicit ABSwitch (bool largeStyle);
    ~ABSwitch() override;

    /** A click on a side: true for B, false for A; also for the side already selected. A click
        on B while B is unavailable is ignored. The switch does not change sides itself. */
    std::function<void (bool b)> onChange;

    /** The side shown as selected and whether B can be chosen; repaints only on a change. */
    void setState (bool isBSelected, bool isBAvailable);

    bool showsB() const noexcept { return isB; }
    bool isBAvailable() const noexcept { return bAvailable; }

    /** The side under the mouse: 0 A, 1 B, -1 none. */
    int hoverSide() const noexcept { return hover; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    /** The side at an x position: B from the middle column (width / 2, rounded down) on. */
    bool isBSide (int x) const noexcept { return x >= getWidth() / 2; }

    void paintSide (juce::Graphics&, bool sideB, juce::Rectangle<float> half) const;

    const bool large;
    bool isB = false;
    bool bAvailable = false;
    int hover = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABSwitch)
};

} // namespace zizivedi
