#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zizivedi
{

/** A pill-shaped row of text segments of which one is selected. Each segment is as wide as its
    text plus 18 px, scaled so that together they fill the control. Message thread only.

    Owners that change the choice themselves write `selected` and repaint; onChange fires only
    for clicks that select a different segment. */
class SegmentedControl : public juce::Component
{
public:
    explicit SegmentedControl (juce::StringArray items);
    ~SegmentedControl() override;

    /** The width at which every segment is its text width (rounded up) plus 18 px: what the
        owners' layouts ask for. */
    int getIdealWidth() const;

    /** One rectangle per item, left to right, filling the local bounds exactly. */
    std::vector<juce::Rectangle<float>> segmentBounds() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::StringArray items; ///< segment texts, left to right
    int selected = 0;              ///< index of the selected segment
    int hovered = -1;              ///< index of the segment under the mouse, -1 for none
    std::function<void (int)> onChange;

private:
    int segmentAt (juce::Point<float> position) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};

} // namespace zizivedi
