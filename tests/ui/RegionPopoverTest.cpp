/*
 * Drives the popover that edits one region of a listening reference: naming, deleting, its two
 * switch rows, its size and what it paints. A real ListenBar over a fake model opens it, and the
 * tests then send it mouse releases, keys or text. A typed name goes into the bar's own region
 * list first and reaches the model when the popover closes, so both lists are checked and the
 * setRegions calls counted. Text changes and the dropping of a closed popover arrive as messages,
 * so the message loop has to run before their effects show.
 */
#include "ui/compare/RegionPopover.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/ListenBarTestAccess.h"
#include "support/MouseEvents.h"
#include "support/RecordingGraphicsContext.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace zizivedi
{
namespace
{

using Access = ListenBarTestAccess;
using test::listenReference;
using test::mouseEventAt;
using test::region;

// A middle dot with a space on each side, spelled as UTF-8 bytes so the source encoding does not
// matter.
const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

class RegionPopoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        parent.setSize (1240, 822);
        bar = std::make_unique<ListenBar> (model, model);
        parent.addAndMakeVisible (*bar);
        bar->setBounds (0, 680, 1240, 142);

        // A span 10..20 s, a start point at 30 s and a span 40..50 s, the last one selected.
        model.regions = { region ("1", "Verse", 10.0, 20.0), region ("2", "Drop", 30.0), region ("3", "Chorus", 40.0, 50.0) };
        model.view.listenRegion = "3";
        // Bar and model start from the same list, so an index means the same region in both.
        bar->setReference (listenReference ("ref", "Song", 68.0, model.regions));
        bar->updateStatus();
    }

    void TearDown() override
    {
        // The bar goes while its look and feel is still the default, and the default is cleared
        // before the member look is destroyed, since JUCE expects nothing to refer to a dying
        // LookAndFeel.
        bar.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Forgets the calls made while opening, so later counts cover just the test's own actions. The
    // reference holds until the bar drops the popover, which happens in a call posted by close.
    RegionPopover& open (int index, bool isNew = false)
    {
        bar->openRegionPopover (index, isNew);
        model.clearCalls();
        return *bar->getPopover();
    }

    void releaseAt (RegionPopover& p, float x, float y) { p.mouseUp (mouseEventAt (p, { x, y })); }

    /** Types into the name field as the keyboard would and lets its change message arrive. */
    static void type (RegionPopover& p, const juce::String& text)
    {
        // Passing true posts the change message instead of calling the listener directly, so the
        // popover knows nothing of the text until the loop has run.
        p.getNameEditor().setText (text, true);
        test::runLoopFor (20);
    }

    std::vector<ReferenceCurve::Region>& regions() { return Access::regions (*bar); }

    ZizivediLookAndFeel look;
    test::FakeEditorModel model;
    juce::Component parent;
    std::unique_ptr<ListenBar> bar;
};

TEST_F (RegionPopoverTest, TypingRenamesAtOnceAndABlankNameBecomesTheDefaultForItsPlace)
{
    struct Case
    {
        int index;
        const char* expected;
    };

    // The number is the place counted from 1 and the word depends on the kind: index 2 is a span
    // and becomes Region 3, index 1 has just a start and becomes Start 2.
    for (const auto& c : { Case { 2, "Region 3" }, Case { 1, "Start 2" } })
    {
        auto& popover = open (c.index);
        type (popover, "Hook");
        EXPECT_EQ (regions()[(size_t) c.index].name, "Hook") << "renamed while typing";

        // Spaces alone count as blank. Two edits and one close give a single setRegions, so typing
        // itself stores nothing.
        type (popover, "   ");
        popover.close();
        EXPECT_EQ (regions()[(size_t) c.index].name, c.expected);
        ASSERT_EQ (model.count ("setRegions"), 1);
        EXPECT_EQ (model.regions[(size_t) c.index].name, c.expected);
    }
}

TEST_F (RegionPopoverTest, ReturnAndEscapeBothKeepTheTypedNameAndASecondCloseDoesNothing)
{
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        auto& popover = open (0);
        type (popover, " Intro ");
        popover.getNameEditor().keyPressed (juce::KeyPress (key));
        test::runLoopFor (20);

        EXPECT_EQ (bar->getPopover(), nullptr) << "closed, and dropped by the call it posted";
        EXPECT_EQ (model.regions[0].name, " Intro ") << "kept exactly as typed";
        EXPECT_EQ (model.count ("setRegions"), 1);
    }

    auto& popover = open (0);
    popover.close();
    popover.close();
    EXPECT_EQ (model.count ("setRegions"), 1);
}

TEST_F (RegionPopoverTest, DeletingTheSelectedRegionClearsTheSelectionAndAnotherKeepsIt)
{
    auto& first = open (0);
    // Delete lies at the lower left and is measured from the bottom of the 178 high span popover:
    // 178 - 20 = 158.
    releaseAt (first, 40.0f, 178.0f - 20.0f);
    EXPECT_EQ (model.regions.size(), 2u);
    EXPECT_EQ (model.view.listenRegion, "3");
    EXPECT_TRUE (first.isClosing());
    EXPECT_FALSE (first.isVisible());

    // A comparison is switched on so that deleting the selected region can be seen to end it. With
    // region 1 gone, region 3 now sits at index 1.
    model.view.compareRegion = true;
    bar->updateStatus();
    auto& selected = open (1);
    ASSERT_EQ (selected.getRegionId(), "3");
    releaseAt (selected, 13.0f, 178.0f - 9.0f);
    EXPECT_EQ (model.regions.size(), 1u);
    EXPECT_EQ (model.view.listenRegion, "");
    EXPECT_FALSE (model.view.compareRegion);
    EXPECT_EQ (model.count ("setRegions"), 2) << "removed and stored, then stored again by close";
}

TEST_F (RegionPopoverTest, TheSwitchRowsReactAcrossTheWholeWidthOfASpanOnly)
{
    auto& span = open (0);
    EXPECT_EQ (span.getHeight(), 178);

    // The heights 70 and 97.9 both hit the loop row, 98 and 125.9 the row below, so the border at
    // 98 belongs to the lower row.
    releaseAt (span, 2.0f, 70.0f);
    EXPECT_FALSE (model.regions[0].loop) << "the loop row, at its left end";
    releaseAt (span, 248.0f, 97.9f);
    EXPECT_TRUE (model.regions[0].loop);

    releaseAt (span, 120.0f, 98.0f);
    EXPECT_EQ (model.view.listenRegion, "1") << "selected first";
    EXPECT_TRUE (model.view.compareRegion);
    releaseAt (span, 120.0f, 125.9f);
    EXPECT_FALSE (model.view.compareRegion) << "the selected region, compared alone: back to the whole track";
    EXPECT_EQ (model.view.listenRegion, "1");

    auto& point = open (1);
    EXPECT_EQ (point.getHeight(), 118);
    model.clearCalls();

    for (const auto y : { 70.0f, 80.0f, 98.0f, 110.0f })
        releaseAt (point, 120.0f, y);

    EXPECT_EQ (model.calls, juce::StringArray()) << "a start point has no rows";
    EXPECT_TRUE (model.regions[1].loop);

    releaseAt (point, 250.0f - 74.0f, 118.0f - 32.0f);
    EXPECT_TRUE (point.isClosing()) << "Done";
    EXPECT_EQ (model.regions.size(), 3u);
}

TEST_F (RegionPopoverTest, ARegionGoneMeanwhileIsLeftAlone)
{
    auto& popover = open (0);
    // Index 0 is now Drop, so a popover that found its region by index instead of id would change
    // the wrong one.
    regions().erase (regions().begin());
    releaseAt (popover, 120.0f, 80.0f);
    releaseAt (popover, 40.0f, 178.0f - 20.0f);
    EXPECT_EQ (model.calls, juce::StringArray());

    type (popover, "Renamed");
    popover.close();
    EXPECT_EQ (regions()[0].name, "Drop");
    EXPECT_EQ (model.count ("setRegions"), 1) << "close still stores";
}

TEST_F (RegionPopoverTest, ABarDestroyedBeforeThePostedCallRunsIsSafe)
{
    auto& popover = open (0);
    popover.close();
    // The call posted by close is still queued and finds the bar gone. There is no value to
    // compare; getting through the loop is the test.
    bar.reset();
    test::runLoopFor (50);
    SUCCEED();
}

TEST_F (RegionPopoverTest, ANameThatDoesNotFitIsTheFieldsTooltip)
{
    auto& popover = open (2);
    auto& field = popover.getNameEditor();
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (56, 38, 250 - 68, 26));
    EXPECT_EQ (field.getTooltip(), "");

    const juce::String longName ("A long descriptive name for the second chorus");
    // Checks the premise: the name must be wider than the 170 pixels, 182 - 8 - 4, counted as room
    // for text, or the tooltip check would prove nothing.
    ASSERT_GT (textWidth (field.getFont(), longName), 182.0f - 8.0f - 4.0f);
    type (popover, longName);
    EXPECT_EQ (field.getTooltip(), longName);

    type (popover, "Short");
    EXPECT_EQ (field.getTooltip(), "");

    field.setSize (0, 26);
    type (popover, longName);
    EXPECT_EQ (field.getTooltip(), "") << "no room at all";
}

TEST_F (RegionPopoverTest, ItsCardShowsTitleTimesAndButtons)
{
    struct Case
    {
        int index;
        bool isNew;
        juce::String title, times;
        bool rows;
    };

    // The literals are split after \x93 because a hex escape swallows the hex digits that follow
    // it, here the 0 of 0:50.
    const Case cases[] = {
        { 2, false, "Region 3",
          juce::String (juce::CharPointer_UTF8 ("0:40\xe2\x80\x93"
                                                "0:50"))
              + dot + "0:10",
          true },
        { 2, true, "New region",
          juce::String (juce::CharPointer_UTF8 ("0:40\xe2\x80\x93"
                                                "0:50"))
              + dot + "0:10",
          true },
        { 1, false, "Start point 2", "from 0:30", false },
        { 1, true, "New start point", "from 0:30", false },
    };

    for (const auto& c : cases)
    {
        auto& popover = open (c.index, c.isNew);
        test::RecordingGraphicsContext recorder;
        juce::Graphics g (recorder);
        popover.paint (g);

        ASSERT_EQ (recorder.find (c.title).size(), 1u) << c.title;
        EXPECT_EQ (recorder.find (c.title)[0].area, juce::Rectangle<int> (12, 10, 140, 18));
        ASSERT_EQ (recorder.find (c.times).size(), 1u) << c.times;
        EXPECT_NEAR (recorder.find (c.times)[0].right(), 238.0f, 1.0f) << "right-aligned";
        EXPECT_EQ (recorder.find ("NAME").size(), 1u);
        EXPECT_EQ (recorder.find ("Loop at the end").size(), c.rows ? 1u : 0u);
        EXPECT_EQ (recorder.find ("Use for the curve").size(), c.rows ? 1u : 0u);
        EXPECT_EQ (recorder.find ("Delete")[0].colour, juce::Colour (0xffff8fa6));
        EXPECT_EQ (recorder.find ("Done")[0].colour, juce::Colours::white);
        EXPECT_EQ (recorder.find ("Done")[0].area.getBottom(), popover.getHeight() - 8);
    }

    auto& gone = open (0);
    regions().erase (regions().begin());
    test::RecordingGraphicsContext recorder;
    juce::Graphics g (recorder);
    gone.paint (g);
    EXPECT_TRUE (recorder.texts().empty()) << "only the card";
}

} // namespace
} // namespace zizivedi
