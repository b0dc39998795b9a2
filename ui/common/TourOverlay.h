#pragma once

#include "ui/common/SheetFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zizivedi
{

/** A guided tour: laid over its owner's whole area, it dims everything but a highlighted hole
    around the part being explained and shows a bubble with a title, a step counter, a text and
    the buttons "Skip tour", "Previous" and "Next" (or "Finish"). The owner supplies the steps and
    learns when the tour ends (onFinished) and when it counts as seen (onSeen: after 3 s on
    screen or at the first interaction). Message thread only. */
class TourOverlay : public juce::Component, public juce::Timer
{
public:
    struct Step
    {
        juce::String title;
        juce::String text;
        /** The rectangle to highlight, in the overlay's (= its owner's) coordinates; unset or
            returning an empty rectangle for a step without a target. */
        std::function<juce::Rectangle<int>()> target;
    };

    TourOverlay();
    ~TourOverlay() override;

    /** Takes the steps and shows the first one over the whole parent. Does nothing without steps. */
    void start (std::vector<Step> steps);

    /** Shows step i (clamped to the steps there are). Call again with currentStep() after resizing
        the overlay, so the bubble follows the layout. */
    void showStep (int i);

    /** Hides the overlay, forgets the steps and fires onFinished. Does nothing without steps. */
    void end();

    /** The current step's text laid out at a width, as the bubble shows it (empty without steps). */
    juce::TextLayout layoutBody (float width) const;

    std::function<void()> onFinished; ///< after every end: skipped, finished, Escape or the owner
    std::function<void()> onSeen;     ///< at most once per start

    int currentStep() const noexcept { return index; }
    int stepCount() const noexcept { return (int) steps.size(); }

    /** Where the bubble sits relative to the target. */
    enum Side
    {
        none = 0,
        below = 1,
        above = 2,
        right = 3,
        left = 4
    };

    juce::Rectangle<int> getHighlight() const noexcept { return highlight; }
    juce::Rectangle<int> getBubble() const noexcept { return bubble; }
    int getSide() const noexcept { return side; }

    juce::TextButton& skipButton() noexcept { return skip; }
    juce::TextButton& previousButton() noexcept { return previous; }
    juce::TextButton& nextButton() noexcept { return next; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** Counts 250 ms ticks while the overlay is showing; the 12th marks the tour seen. */
    void timerCallback() override;

    static constexpr int tickMs = 250;
    static constexpr int ticksUntilSeen = 12;

private:
    void markSeen();
    void layoutBubble();

    std::vector<Step> steps;
    int index = 0;
    int ticks = 0;
    bool seen = false;

    juce::Rectangle<int> highlight, bubble;
    int side = none;

    juce::TextButton skip { "Skip tour" }, previous { "Previous" }, next { "Next" };
    /** Keeps the keyboard while nothing shows in front of the overlay (a sheet opened over it
        keeps its own). */
    SheetFocus focus { *this, {}, [this] { return ! hasSiblingInFront(); } };
    bool hasSiblingInFront() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TourOverlay)
};

} // namespace zizivedi
