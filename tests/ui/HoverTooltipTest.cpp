#include "ui/common/HoverTooltip.h"
#include "support/LibraryServiceFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

struct TipButton : juce::Component, juce::SettableTooltipClient
{
};

class HoverTooltipTest : public ::testing::Test
{
protected:
    HoverTooltipTest()
    {
        view.setSize (300, 200);
        button.setBounds (10, 10, 80, 30);
        button.setTooltip ("Does a thing");
        view.addAndMakeVisible (button);
        view.setVisible (true);
    }

    /** Lets the check that follows a mouseExit run. */
    static void settle() { test::runLoopFor (20); }

    juce::Component view;
    TipButton button;
    HoverTooltip tooltips { view, 600 };
};

TEST_F (HoverTooltipTest, NoWindowPollsTheMouseUntilTheMouseComesOverTheView)
{
    EXPECT_EQ (tooltips.getWindow(), nullptr);

    tooltips.mouseEnter (test::mouseEventAt (button, { 5.0f, 5.0f }));
    auto* window = tooltips.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), &view); // tips are drawn inside the view, as before
    EXPECT_FALSE (window->isVisible());              // and only shown after the delay

    tooltips.mouseMove (test::mouseEventAt (button, { 6.0f, 5.0f }));
    EXPECT_EQ (tooltips.getWindow(), window) << "one window while the mouse stays";
}

TEST_F (HoverTooltipTest, TheWindowGoesOnceTheMouseHasLeftTheView)
{
    tooltips.mouseEnter (test::mouseEventAt (button, { 5.0f, 5.0f }));
    ASSERT_NE (tooltips.getWindow(), nullptr);

    // The real mouse is over none of it: leaving the button is leaving the view.
    tooltips.mouseExit (test::mouseEventAt (button, { -4.0f, 5.0f }));
    EXPECT_NE (tooltips.getWindow(), nullptr) << "decided only once the mouse has landed";
    settle();
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_EQ (view.getNumChildComponents(), 1);

    // An exit followed by an enter elsewhere inside keeps the window.
    tooltips.mouseEnter (test::mouseEventAt (view, { 150.0f, 100.0f }));
    auto* window = tooltips.getWindow();
    tooltips.mouseExit (test::mouseEventAt (view, { 150.0f, 100.0f }));
    tooltips.mouseEnter (test::mouseEventAt (button, { 5.0f, 5.0f }));
    settle();
    EXPECT_EQ (tooltips.getWindow(), window);

    // A move inside brings it back after a leave.
    tooltips.mouseExit (test::mouseEventAt (view, { -1.0f, 100.0f }));
    settle();
    ASSERT_EQ (tooltips.getWindow(), nullptr);
    tooltips.mouseMove (test::mouseEventAt (view, { 40.0f, 100.0f }));
    EXPECT_NE (tooltips.getWindow(), nullptr);
}

TEST_F (HoverTooltipTest, AHiddenViewHasNoWindowAndMakesNone)
{
    tooltips.mouseEnter (test::mouseEventAt (button, { 5.0f, 5.0f }));
    ASSERT_NE (tooltips.getWindow(), nullptr);

    view.setVisible (false);
    EXPECT_EQ (tooltips.getWindow(), nullptr);

    tooltips.mouseMove (test::mouseEventAt (view, { 40.0f, 100.0f }));
    EXPECT_EQ (tooltips.getWindow(), nullptr);
}

TEST_F (HoverTooltipTest, TheWindowShowsTheTipOfWhatItIsAskedTo)
{
    tooltips.mouseEnter (test::mouseEventAt (button, { 5.0f, 5.0f }));
    auto* window = tooltips.getWindow();
    ASSERT_NE (window, nullptr);

    window->displayTip (button.localPointToGlobal (juce::Point<int> (5, 5)), button.getTooltip());
    EXPECT_TRUE (window->isVisible());
    EXPECT_GT (window->getWidth(), 0);
}

} // namespace
} // namespace zizivedi
