/*
 * Drives a TourOverlay from outside and checks where its bubble lands, how buttons and keys move
 * through the steps, and when its two callbacks fire. Owner hangs a hidden overlay in a plain
 * parent and counts onFinished and onSeen, while step and steps build the input for start. After
 * start, the tests steer with showStep, button handlers, key presses or hand-made timer ticks and
 * read the outcome through getters. Two tests put a component on the desktop, because keyboard
 * focus and the on-screen tick count depend on it.
 */
#include "ui/common/TourOverlay.h"
#include "support/LibraryServiceFixture.h"
#include "support/Waiting.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

// The step's third member is a function that supplies the target rectangle; here it returns a
// captured copy, so nothing has to outlive the call. An empty rectangle still yields a step with a
// function, unlike the steps elsewhere in these tests that pass nullptr.
TourOverlay::Step step (const juce::String& title, juce::Rectangle<int> target, const juce::String& text = "Short text.")
{
    return { title, text, [target] { return target; } };
}

// Titles count from 1 while showStep and currentStep count from 0: steps (3) holds "Step 1" to
// "Step 3" at indexes 0 to 2. All share one target, since the tests using them look at navigation
// and not at placement.
std::vector<TourOverlay::Step> steps (int count)
{
    std::vector<TourOverlay::Step> all;
    for (int i = 0; i < count; ++i)
        all.push_back (step ("Step " + juce::String (i + 1), { 300, 200, 80, 40 }));
    return all;
}

/** An owner of the given size holding an overlay. */
struct Owner
{
    // The overlay is added hidden and without bounds. Showing it and stretching it over the parent
    // is left to start, which the placement test checks by comparing bounds.
    explicit Owner (int w = 1000, int h = 700)
    {
        parent.setSize (w, h);
        parent.addChildComponent (overlay);
        overlay.onFinished = [this] { ++finished; };
        overlay.onSeen = [this] { ++seen; };
    }

    // Declared before overlay so that the overlay is destroyed first and can detach itself from a
    // parent that still exists.
    juce::Component parent;
    TourOverlay overlay;
    int finished = 0, seen = 0;
};

// Measures the body at 304 px, which is the 340 px bubble less 18 px on both sides, and rounds up,
// so 33.2 px of text takes 34 px. Measuring instead of writing a number down keeps the expected
// heights independent of the fonts installed. Callers start the tour first.
int bodyHeight (TourOverlay& overlay)
{
    return (int) std::ceil (overlay.layoutBody (304.0f).getHeight());
}

TEST (TourOverlay, PlacesTheBubbleBesideAboveBelowOrInTheMiddle)
{
    // Positions are functions of the bubble's height because that height depends on the measured
    // text. The other sizes are fixed: the bubble is 340 px wide, stands 17 px off its target and
    // is centred on it along the other axis.
    struct Case
    {
        const char* what;
        int w, h;
        juce::Rectangle<int> target;
        int side;
        /** The expected bubble position given its height. */
        std::function<juce::Point<int> (int bubbleH)> position;
    };

    // In the second row the target ends at 700 of 800, too close for a bubble on the right, so x
    // is 650 - 17 - 340 = 293. In the row placed above, 560 - (bh - 114) - 131 is simply 560 - bh
    // - 17. In the two rows without room, the bubble hugs the roomier side: x is 12 on the left,
    // or 500 - 340 - 12 = 148 on the right. Their y is centred, then limited to the 236 px between
    // the margins; a taller bubble starts at 12.
    const std::vector<Case> cases {
        { "room on the right",
          1000,
          700,
          { 100, 300, 60, 40 },
          TourOverlay::right,
          [] (int bh) { return juce::Point<int> (100 + 60 + 17, 300 + 20 - bh / 2); } },
        { "100 px on the right: left of the target",
          800,
          600,
          { 650, 250, 50, 30 },
          TourOverlay::left,
          [] (int bh) { return juce::Point<int> (293, 250 + 15 - bh / 2); } },
        { "narrow, room below",
          500,
          700,
          { 200, 40, 100, 30 },
          TourOverlay::below,
          [] (int) { return juce::Point<int> (200 + 50 - 170, 40 + 30 + 17); } },
        { "narrow, little room below: above",
          500,
          700,
          { 200, 560, 100, 40 },
          TourOverlay::above,
          [] (int bh) { return juce::Point<int> (200 + 50 - 170, 560 - (bh - 114) - 131); } },
        { "no target: centred", 1000, 700, {}, TourOverlay::none, [] (int bh) { return juce::Point<int> (500 - 170, 350 - bh / 2); } },
        { "a target outside the overlay: centred",
          1000,
          700,
          { 2000, 2000, 50, 50 },
          TourOverlay::none,
          [] (int bh) { return juce::Point<int> (500 - 170, 350 - bh / 2); } },
        { "right of a target at the top: kept 12 px inside",
          1000,
          700,
          { 20, 0, 60, 10 },
          TourOverlay::right,
          [] (int) { return juce::Point<int> (97, 12); } },
        { "below a target at the left edge: kept 12 px inside",
          500,
          700,
          { 0, 40, 140, 30 },
          TourOverlay::below,
          [] (int) { return juce::Point<int> (12, 87); } },
        { "no room anywhere, more room on the left",
          500,
          260,
          { 200, 100, 250, 60 },
          TourOverlay::none,
          [] (int bh) { return juce::Point<int> (12, juce::jlimit (12, juce::jmax (12, 12 + 236 - bh), 130 - bh / 2)); } },
        { "no room anywhere, more room on the right",
          500,
          260,
          { 40, 100, 250, 60 },
          TourOverlay::none,
          [] (int bh)
          { return juce::Point<int> (juce::jmax (12, 500 - 352), juce::jlimit (12, juce::jmax (12, 12 + 236 - bh), 130 - bh / 2)); } },
    };

    for (const auto& c : cases)
    {
        Owner owner (c.w, c.h);
        std::vector<TourOverlay::Step> one;
        // Two kinds of missing target are covered. An empty rectangle in the table becomes a step
        // without a function, while the row at 2000, 2000 keeps its function but lies wholly
        // outside the overlay.
        one.push_back (c.target.isEmpty() ? TourOverlay::Step { "Title", "Text of the step.", nullptr }
                                          : step ("Title", c.target, "Text of the step."));
        owner.overlay.start (std::move (one));

        const auto bubble = owner.overlay.getBubble();
        // The height apart from the body text is a constant 114 px, so a change to the bubble's
        // paddings or rows has to be matched here and in the row placed above.
        const auto bh = bodyHeight (owner.overlay) + 114;
        EXPECT_EQ (owner.overlay.getBounds(), owner.parent.getLocalBounds()) << c.what;
        EXPECT_EQ (owner.overlay.getSide(), c.side) << c.what;
        EXPECT_EQ (bubble.getWidth(), 340) << c.what;
        EXPECT_EQ (bubble.getHeight(), bh) << c.what;
        EXPECT_EQ (bubble.getPosition(), c.position (bh)) << c.what;
        // The highlight is the target clipped to the overlay, so it is empty both for a step
        // without a target and for one whose target lies outside.
        EXPECT_EQ (owner.overlay.getHighlight(), c.target.getIntersection (owner.parent.getLocalBounds())) << c.what;
    }
}

TEST (TourOverlay, ALongerTextMakesATallerBubble)
{
    Owner owner;
    std::vector<TourOverlay::Step> one;
    one.push_back (step ("Title", {}, "One line."));
    one.push_back (
        step ("Title", {}, juce::String::repeatedString ("A longer explanation that wraps onto several lines of the bubble. ", 4)));
    owner.overlay.start (std::move (one));
    const auto shortHeight = owner.overlay.getBubble().getHeight();
    owner.overlay.showStep (1);
    // The extra 40 px demands a growth of several lines; a difference from rounding or from a
    // single wrapped word would not be enough.
    EXPECT_GT (owner.overlay.getBubble().getHeight(), shortHeight + 40);
}

TEST (TourOverlay, ButtonsOfEachStep)
{
    // shown is the index handed to showStep and may lie out of range; next is the caption expected
    // on the button that is visible on every step.
    struct Case
    {
        const char* what;
        int count, shown;
        bool skip, previous;
        const char* next;
    };
    // Skip is offered on a first step that has others after it, Previous on any later step, and
    // "Finish" replaces "Next" on the last. A one-step tour is first and last at once, so it has
    // neither button on the left. Indexes are clamped: with three steps 99 becomes 2 and -5
    // becomes 0.
    const Case cases[] {
        { "a one-step tour", 1, 0, false, false, "Finish" },        { "the first of three", 3, 0, true, false, "Next" },
        { "the middle of three", 3, 1, false, true, "Next" },       { "the last of three", 3, 2, false, true, "Finish" },
        { "showStep (99) on three", 3, 99, false, true, "Finish" }, { "showStep (-5) on three", 3, -5, true, false, "Next" },
    };

    for (const auto& c : cases)
    {
        Owner owner;
        owner.overlay.start (steps (c.count));
        owner.overlay.showStep (c.shown);

        auto& o = owner.overlay;
        EXPECT_EQ (o.skipButton().isVisible(), c.skip) << c.what;
        EXPECT_EQ (o.previousButton().isVisible(), c.previous) << c.what;
        EXPECT_TRUE (o.nextButton().isVisible()) << c.what;
        EXPECT_EQ (o.nextButton().getButtonText(), c.next) << c.what;
        EXPECT_EQ (o.currentStep(), juce::jlimit (0, c.count - 1, c.shown)) << c.what;

        // Buttons sit 18 px inside the bubble's sides, 18 px above its bottom, never overlapping.
        const auto b = o.getBubble();
        const auto font = Fonts::get (12.0f, 500, 0.02f);
        // The caption's width is rounded up and kept between 44 and 270 px, then 34 px of padding
        // are added: a caption 30 px wide gives a button of 44 + 34 = 78 px. The upper limit gives
        // 304 px, exactly the width between the bubble's side margins.
        const auto nextText = juce::jlimit (44, 270, (int) std::ceil (textWidth (font, c.next)));
        EXPECT_EQ (o.nextButton().getBounds(),
                   juce::Rectangle<int> (b.getRight() - 18 - nextText - 34, b.getBottom() - 46, nextText + 34, 28))
            << c.what;
        // Both left buttons are checked on each step, hidden or not, so they must be laid out even
        // while invisible. They share one place, as a step shows at most one of them.
        for (auto* left : { &o.skipButton(), &o.previousButton() })
        {
            EXPECT_EQ (left->getX(), b.getX() + 18) << c.what;
            EXPECT_EQ (left->getBottom(), b.getBottom() - 18) << c.what;
            EXPECT_LE (left->getRight(), o.nextButton().getX()) << c.what;
        }
    }
}

TEST (TourOverlay, ButtonsStepThroughAndEnd)
{
    Owner owner;
    owner.overlay.start (steps (3));
    // Calling onClick directly runs the handler at once, so no message loop is needed before
    // reading the result. The Keys test goes through the posted click instead and has to wait.
    owner.overlay.nextButton().onClick();
    EXPECT_EQ (owner.overlay.currentStep(), 1);
    EXPECT_EQ (owner.seen, 1);
    owner.overlay.previousButton().onClick();
    EXPECT_EQ (owner.overlay.currentStep(), 0);
    owner.overlay.showStep (2);
    owner.overlay.nextButton().onClick(); // Finish
    EXPECT_EQ (owner.finished, 1);
    // The first button press already reported the tour as seen; neither the later presses nor the
    // finish report it again.
    EXPECT_EQ (owner.seen, 1);
    EXPECT_FALSE (owner.overlay.isVisible());
    // Ending drops the steps as well as hiding the overlay, which is what lets a later key press
    // or end see that no tour is running.
    EXPECT_EQ (owner.overlay.stepCount(), 0);

    owner.overlay.start (steps (2));
    owner.overlay.skipButton().onClick();
    // Skip counts as finishing: onFinished does not tell a tour that was skipped from one that was
    // read to its last step.
    EXPECT_EQ (owner.finished, 2);
    EXPECT_EQ (owner.seen, 2); // start re-arms onSeen
}

TEST (TourOverlay, Keys)
{
    Owner owner;
    owner.overlay.start (steps (3));

    // Left arrow on the first step moves nowhere but marks the tour seen.
    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (owner.overlay.currentStep(), 0);
    EXPECT_EQ (owner.seen, 1);

    // Every key is taken while steps exist, handled or not.
    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));

    // Right arrow and Return click Next, which acts once the click is delivered.
    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // The wait ends as soon as the step changes and gives up after a second; the check after it is
    // what fails the test if the click did nothing.
    test::runLoopUntil ([&] { return owner.overlay.currentStep() == 1; }, 1000);
    EXPECT_EQ (owner.overlay.currentStep(), 1);
    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    test::runLoopUntil ([&] { return owner.overlay.currentStep() == 2; }, 1000);
    EXPECT_EQ (owner.overlay.currentStep(), 2);

    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (owner.overlay.currentStep(), 1);

    // Escape ends the tour; a second Escape finds no steps and is not handled.
    EXPECT_TRUE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (owner.finished, 1);
    EXPECT_FALSE (owner.overlay.isVisible());
    EXPECT_FALSE (owner.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (owner.finished, 1);
    EXPECT_EQ (owner.seen, 1);

    // end() without steps fires nothing.
    owner.overlay.end();
    EXPECT_EQ (owner.finished, 1);
}

/** The keys that climb past the overlay to the window, as the app's command keys see them. */
struct WindowKeys final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key.getTextDescription());
        // Returning false leaves the key unhandled, so listening does not change what happens to
        // it afterwards.
        return false;
    }

    juce::StringArray keys;
};

// Without a window manager the window's focus arrives after the tour started, and the window then
// hands it to its first focusable child, behind the overlay.
TEST (TourOverlay, OnAWindowKeepsTheKeyboardAndLetsOnlyTheQuitKeyThrough)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    // A window that takes the focus itself (as a top-level window does), holding the overlay's owner.
    juce::Component window;
    window.setWantsKeyboardFocus (true);
    window.setSize (1000, 700);
    Owner owner (1000, 700);
    window.addAndMakeVisible (owner.parent);
    juce::TextButton behind { "Add reference" };
    owner.parent.addAndMakeVisible (behind);
    behind.setBounds (10, 10, 120, 30);
    WindowKeys windowKeys;
    window.addKeyListener (&windowKeys);
    window.addToDesktop (0);
    window.setVisible (true);

    // The condition asks for the focus again on every poll until the button has it, since a window
    // just put on the desktop may not be able to take it yet. Starting from a focused button
    // proves that start takes the focus away from something.
    if (! test::runLoopUntil ([&] { return behind.hasKeyboardFocus (false) || (behind.grabKeyboardFocus(), false); }, 3000))
    {
        window.removeKeyListener (&windowKeys);
        GTEST_SKIP() << "the window never got the keyboard focus";
    }

    owner.overlay.start (steps (3));
    EXPECT_TRUE (owner.overlay.hasKeyboardFocus (false));

    // The focus is put behind the overlay in two ways, on a child and on the window itself, and
    // each time it must come back without any key or click. It returns through the message loop,
    // hence the wait.
    for (auto* landing : std::initializer_list<juce::Component*> { &behind, &window })
    {
        landing->grabKeyboardFocus();
        EXPECT_TRUE (test::runLoopUntil ([&] { return owner.overlay.hasKeyboardFocus (false); }, 2000))
            << "the focus stayed on " << (landing == &window ? "the window" : "the button behind");
    }

    // Keys are handed to the peer, not to the overlay, so that they travel the real way: to the
    // focused component first, then up through its parents to the window. The list stays empty for
    // 'x' because the overlay consumes it; the quit key is let through and leaves one entry.
    auto* peer = window.getPeer();
    peer->handleKeyPress (juce::KeyPress ('x'));
    EXPECT_TRUE (windowKeys.keys.isEmpty());
    peer->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (windowKeys.keys.size(), 1) << "Ctrl+Q quits during the tour too";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (owner.finished, 1);
    EXPECT_FALSE (owner.overlay.isVisible());

    // Once the tour ended, it no longer takes the focus back.
    behind.grabKeyboardFocus();
    // Taking the focus back happens with a delay, so the loop runs for a while before the test
    // concludes that it stayed away.
    test::runLoopFor (100);
    EXPECT_FALSE (owner.overlay.hasKeyboardFocus (false));

    window.removeKeyListener (&windowKeys);
    window.removeFromDesktop();
}

TEST (TourOverlay, SeenAfterTwelveTicksOnScreenOncePerStart)
{
    // Declared before owner, so it outlives the components that draw with it.
    ZizivediLookAndFeel look;
    Owner owner;
    owner.parent.setLookAndFeel (&look);
    owner.overlay.start (steps (2));
    EXPECT_TRUE (owner.overlay.isTimerRunning());

    // Ticks while the overlay is not on screen do not count.
    ASSERT_FALSE (owner.overlay.isShowing());
    for (int i = 0; i < 20; ++i)
        owner.overlay.timerCallback();
    EXPECT_EQ (owner.seen, 0);

    owner.parent.addToDesktop (0);
    owner.parent.setVisible (true);
    ASSERT_TRUE (owner.overlay.isShowing());

    // Eleven ticks are one short, and the 20 off-screen ticks before them must not have been added
    // up, or onSeen would fire here.
    for (int i = 0; i < 11; ++i)
        owner.overlay.timerCallback();
    EXPECT_EQ (owner.seen, 0);
    owner.overlay.timerCallback();
    EXPECT_EQ (owner.seen, 1);
    EXPECT_FALSE (owner.overlay.isTimerRunning());

    // Neither further ticks nor a key, which would mark an unseen tour as seen, may report the
    // same tour twice.
    for (int i = 0; i < 20; ++i)
        owner.overlay.timerCallback();
    owner.overlay.keyPressed (juce::KeyPress ('x'));
    EXPECT_EQ (owner.seen, 1);
    EXPECT_EQ (owner.finished, 0);

    // A new start counts afresh.
    owner.overlay.start (steps (1));
    for (int i = 0; i < 12; ++i)
        owner.overlay.timerCallback();
    EXPECT_EQ (owner.seen, 2);

    owner.parent.removeFromDesktop();
    owner.parent.setLookAndFeel (nullptr);
}

TEST (TourOverlay, OnlyATargetGetsAnOutline)
{
    ZizivediLookAndFeel look;
    for (const auto withTarget : { false, true })
    {
        // With the target in the corner the bubble stands to its right from x = 40 + 17 = 57;
        // without one it is centred. Both leave the sampled pixels clear of the bubble: the one
        // near the bottom shows the plain dimming, the one near the top left is compared with it.
        Owner owner (800, 600);
        owner.parent.setLookAndFeel (&look);
        std::vector<TourOverlay::Step> one;
        one.push_back (withTarget ? step ("Title", { 0, 0, 40, 30 }) : TourOverlay::Step { "Title", "Text.", nullptr });
        owner.overlay.start (std::move (one));

        const auto image = owner.overlay.createComponentSnapshot (owner.overlay.getLocalBounds(), true, 1.0f);
        const auto dimmed = image.getPixelAt (200, 560);

        // With a target its outline runs along the top of the hole; without one nothing is drawn
        // at the corner where an empty highlight sits.
        const auto probe = withTarget ? image.getPixelAt (20, 2) : image.getPixelAt (3, 3);
        EXPECT_EQ (probe == dimmed, ! withTarget) << "probe " << probe.toString() << ", dimmed " << dimmed.toString();
        owner.parent.setLookAndFeel (nullptr);
    }
}

// An empty list must leave the overlay as if start had not been called: hidden, with no timer.
// showStep is called as well because its clamping has no valid range when there are no steps.
TEST (TourOverlay, StartWithoutStepsDoesNothing)
{
    Owner owner;
    owner.overlay.start ({});
    EXPECT_FALSE (owner.overlay.isVisible());
    EXPECT_FALSE (owner.overlay.isTimerRunning());
    owner.overlay.showStep (0);
    EXPECT_EQ (owner.finished, 0);
}

} // namespace
} // namespace zizivedi
