/*
 * Drives the listen bar as a user and the editor would: the tests send mouse and key events, menu
 * choices and dialog answers, change a fake model, and check layout, texts, repaints and the calls
 * the model received. Edits start in the bar's own region list and reach the model through
 * setRegions. In the other direction, changes in the model arrive through updateStatus, and
 * setReference brings in another curve. Popovers are children of the bar's parent and are dropped
 * by a posted message, so the tests of their deletion run the message loop.
 */
#include "library/Utf8.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/ListenBarTestAccess.h"
#include "support/MouseEvents.h"
#include "support/RepaintLog.h"
#include "support/TestSupport.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/compare/RegionPopover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace zizivedi
{
namespace
{

using Access = ListenBarTestAccess;
using test::listenReference;
using test::mouseEventAt;
using test::region;

const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// At 1240 px the waveform runs from x 228 to 908; a 68-second reference gives 10 px a second,
// and every time on a 0.5 s grid lands on a whole pixel and back without rounding.
constexpr int barWidth = 1240, barHeight = 142;
constexpr double trackSeconds = 68.0;
constexpr float waveLeft = 228.0f, plotMiddle = 80.0f;

// Turns a time into a mouse place: 15 s gives x 378. This holds for the 1240 px bar with the
// 68-second reference; the default y lies inside the plot, which runs from 61 to 102.
juce::Point<float> at (double seconds, float y = plotMiddle)
{
    return { waveLeft + 10.0f * (float) seconds, y };
}

class ListenBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        parent.setSize (barWidth, 822);
        parent.setVisible (true);
    }

    void TearDown() override
    {
        // The bar has to go while its model, parent and look are alive. The global default must
        // not go on pointing at a member of a destroyed fixture. Where a test has already reset
        // the bar, the first line does nothing.
        bar.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Builds a new bar along the bottom of the parent, from y 680, with room above it for a
    // popover. The assignment deletes the former bar, so a reference from an earlier call must not
    // be used again.
    ListenBar& make (std::shared_ptr<const ReferenceCurve> curve = {}, int width = barWidth)
    {
        bar = std::make_unique<ListenBar> (model, model);
        parent.addAndMakeVisible (*bar);
        bar->setBounds (0, 822 - barHeight, width, barHeight);

        if (curve != nullptr)
        {
            // The model starts with the curve's regions, so a test can compare model.regions even
            // after a gesture that stored nothing. Without a curve the model's list stays as it
            // was.
            model.regions = curve->regions;
            bar->setReference (curve);
        }

        bar->updateStatus();
        return *bar;
    }

    /** A 68-second reference with a span 10..20 s ("Verse"), a start point at 30 s and a span
        40..50 s ("Chorus"). */
    ListenBar& makeWithRegions()
    {
        // Index and id differ by one: index 0 is id 1. In pixels the spans run from 328 to 428 and
        // from 628 to 728, with the start point at 528. The stretch after 50 s is free, and the
        // tests draw new regions there.
        return make (
            listenReference ("ref", "Song", trackSeconds,
                             { region ("1", "Verse", 10.0, 20.0), region ("2", "Drop", 30.0), region ("3", "Chorus", 40.0, 50.0) }));
    }

    // A negative position means that there is no playhead; the menu tests expect the items that
    // need one to be disabled then. The bar must exist already, since its status is updated at
    // once.
    void ready (double position = -1.0)
    {
        model.listen.state = ListenState::ready;
        model.listen.positionSeconds = position;
        bar->updateStatus();
    }

    // Starts a gesture and keeps its place and button for the events after it. dragTo and release
    // read these values, so press has to come first. Clearing moved makes a release without a
    // dragTo count as a click.
    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downAt = p;
        buttons = mods;
        moved = false;
        bar->mouseDown (mouseEventAt (*bar, p, buttons));
    }

    void dragTo (juce::Point<float> p)
    {
        moved = true;
        bar->mouseDrag (mouseEventAt (*bar, p, buttons, 1, downAt, true));
    }

    void release (juce::Point<float> p) { bar->mouseUp (mouseEventAt (*bar, p, buttons, 1, downAt, moved)); }

    void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press (p, mods);
        release (p);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        dragTo (to);
        release (to);
    }

    void hover (juce::Point<float> p) { bar->mouseMove (mouseEventAt (*bar, p, {})); }

    // Gives the bar's working list by reference, so a change made through it reaches the bar
    // without anything being stored in the model.
    std::vector<ReferenceCurve::Region>& regions() { return Access::regions (*bar); }

    ZizivediLookAndFeel look;
    test::FakeEditorModel model;
    juce::Component parent;
    std::unique_ptr<ListenBar> bar;
    juce::Point<float> downAt;
    juce::ModifierKeys buttons;
    bool moved = false;
};

//==================================================================================================
// Layout

TEST_F (ListenBarTest, LaysOutItsRowsAndColumnsAt1240By142)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds));

    // Margins and gaps of 16 px put the columns at 16 to 212, 228 to 908 and 924 to 1224. The wave
    // area starts at y 48 and keeps 13 px for labels above the plot at 61. The button stands at
    // the right end of the status row, so it begins at 908 - 94 = 814.
    EXPECT_EQ (Access::abSwitch (b).getBounds(), juce::Rectangle<int> (16, 20, 196, 58));
    EXPECT_EQ (Access::matchArea (b), juce::Rectangle<float> (16, 86, 196, 30));
    EXPECT_EQ (Access::leftColumn (b), juce::Rectangle<int> (16, 12, 196, 112));
    EXPECT_EQ (Access::middleColumn (b), juce::Rectangle<int> (228, 12, 680, 112));
    EXPECT_EQ (Access::rightColumn (b), juce::Rectangle<int> (924, 12, 300, 112));
    EXPECT_EQ (Access::statusRow (b), juce::Rectangle<int> (228, 16, 680, 28));
    EXPECT_EQ (Access::waveArea (b), juce::Rectangle<int> (228, 48, 680, 54));
    EXPECT_EQ (b.plotArea(), juce::Rectangle<float> (228, 61, 680, 41));
    EXPECT_EQ (Access::timeRow (b), juce::Rectangle<int> (228, 106, 680, 14));
    EXPECT_EQ (Access::chipRow (b), juce::Rectangle<int> (924, 23, 300, 58));
    EXPECT_EQ (Access::compareRow (b), juce::Rectangle<int> (924, 89, 300, 24));
    EXPECT_EQ (Access::buttonArea (b), juce::Rectangle<float> (814, 16, 94, 28));

    auto& control = Access::compareControl (b);
    EXPECT_TRUE (control.isVisible());
    const auto controlWidth = juce::jmin (300 - 90, control.getIdealWidth());
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (1224 - controlWidth, 89, controlWidth, 24));
}

TEST_F (ListenBarTest, ColumnsFollowTheWidthThresholds)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> left, middle, right;
        bool compareShown;
    };

    // The cases sit on both sides of the two thresholds. At 900 px the right column and its gap
    // take 316 px, so the middle drops from 655 to 340. At 559 px the left column gives up 46 px
    // and the middle grows from 316 to 361. A column that is not shown is an empty rectangle.
    const Case cases[] = {
        { 899, { 16, 12, 196, 112 }, { 228, 12, 655, 112 }, {}, false },
        { 900, { 16, 12, 196, 112 }, { 228, 12, 340, 112 }, { 584, 12, 300, 112 }, true },
        { 560, { 16, 12, 196, 112 }, { 228, 12, 316, 112 }, {}, false },
        { 559, { 16, 12, 150, 112 }, { 182, 12, 361, 112 }, {}, false },
    };

    for (const auto& c : cases)
    {
        auto& b = make ({}, c.width);
        EXPECT_EQ (Access::leftColumn (b), c.left) << c.width;
        EXPECT_EQ (Access::middleColumn (b), c.middle) << c.width;
        EXPECT_EQ (Access::rightColumn (b), c.right) << c.width;
        EXPECT_EQ (Access::compareControl (b).isVisible(), c.compareShown) << c.width;
    }
}

TEST_F (ListenBarTest, ThreeRegionChipsAndAddFillTheRowAndFourScroll)
{
    std::vector<ReferenceCurve::Region> three { region ("1", "A", 1, 5), region ("2", "B", 10, 20), region ("3", "C", 30) };
    auto& b = make (listenReference ("ref", "Song", trackSeconds, three));

    // Three regions and the Add chip share the row: three gaps of 6 px leave 282 px, or 70.5 px a
    // chip. Index 3 is the Add chip, one past the last region.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (b.chipBounds (i).getWidth(), (300.0f - 18.0f) / 4.0f);

    EXPECT_FLOAT_EQ (b.chipBounds (0).getX(), 924.0f);
    EXPECT_FLOAT_EQ (b.chipBounds (3).getRight(), 1224.0f);
    EXPECT_EQ (b.chipAt ({ 924.0f, 30.0f }), 0);
    EXPECT_EQ (b.chipAt ({ b.chipBounds (0).getRight(), 30.0f }), -1) << "the gap";
    EXPECT_EQ (b.chipAt ({ 1223.5f, 30.0f }), 3);
    EXPECT_EQ (b.chipAt ({ 1000.0f, 22.0f }), -1) << "above the row";

    // The stored scroll is ignored here, not cleared. Once a fourth region is there it counts:
    // chip 1 moves to 924 + 72 - 20 = 976, where 72 px are a chip of 66 px and its gap.
    Access::chipScroll (b) = 20.0f;
    EXPECT_FLOAT_EQ (b.chipBounds (0).getX(), 924.0f) << "fewer than 4 regions do not scroll";

    three.push_back (region ("4", "D", 40));
    b.setReference (listenReference ("ref", "Song", trackSeconds, three));
    EXPECT_FLOAT_EQ (b.chipBounds (0).getWidth(), 66.0f);
    EXPECT_FLOAT_EQ (b.chipBounds (1).getX(), 924.0f + 72.0f - 20.0f);
}

TEST_F (ListenBarTest, TheButtonIsWiderOnlyWhileTheFileIsMissing)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds));

    for (const auto& [state, width] : { std::pair (ListenState::missing, 112.0f), std::pair (ListenState::unreadable, 94.0f),
                                        std::pair (ListenState::ready, 94.0f), std::pair (ListenState::missing, 112.0f) })
    {
        model.listen.state = state;
        b.updateStatus();
        EXPECT_FLOAT_EQ (Access::buttonArea (b).getWidth(), width) << state;
        EXPECT_FLOAT_EQ (Access::buttonArea (b).getRight(), 908.0f) << state;
    }
}

//==================================================================================================
// Levels

TEST_F (ListenBarTest, LoudnessMapsToLevelsTenASecond)
{
    // A level is (LUFS + 40) / 40, held between 0.04 and 1: -20 gives 0.5, 3 is cut to 1, and
    // -38.4 lands on the floor. Minus infinity and NaN must give the floor as well. NaN needs
    // care, because its comparisons are false and a simple clamp can let it through.
    const float lufs[] = { -40.0f, -std::numeric_limits<float>::infinity(), -20.0f, 0.0f, 3.0f, -38.4f, -50.0f, std::nanf ("") };
    const float expected[] = { 0.04f, 0.04f, 0.5f, 1.0f, 1.0f, 0.04f, 0.04f, 0.04f };

    auto& b = make (listenReference ("ref", "Song", 180.0, {}, [&] (int i) { return lufs[i % 8]; }));
    const auto& levels = Access::levels (b);
    ASSERT_EQ (levels.size(), 1800u) << "3 minutes";

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (levels[(size_t) i], expected[i], 1e-6f) << lufs[i];

    // The picture is kept at twice the size of the plot, which is 680 by 41 px.
    const auto& image = Access::waveImage (b);
    EXPECT_EQ (image.getWidth(), 1360);
    EXPECT_EQ (image.getHeight(), 82);
}

TEST_F (ListenBarTest, AReferenceWithoutGatingBlocksUsesItsTimeSeries)
{
    // listenReference returns a pointer to a const curve, so the test changes a copy. With no
    // gating blocks the momentary series supplies the levels by the same formula: -10 LUFS gives
    // 30 / 40 = 0.75.
    auto curve = std::make_shared<ReferenceCurve> (*listenReference ("ref", "Song", 2.0));
    curve->blocks = {};
    curve->timeSeries.momentary = { -20.0f, -10.0f, 0.0f };
    auto& b = make (curve);

    EXPECT_EQ (Access::levels (b), (std::vector<float> { 0.5f, 0.75f, 1.0f }));
}

TEST_F (ListenBarTest, AnEmptyWaveAreaHasNoPicture)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds));
    EXPECT_TRUE (Access::waveImage (b).isValid());

    b.setSize (0, barHeight);
    EXPECT_FALSE (Access::waveImage (b).isValid());
}

//==================================================================================================
// Status

TEST_F (ListenBarTest, TheStatusLineTellsEachPlayerState)
{
    struct Case
    {
        int state;
        bool hostPlaying, listeningB, playedToEnd, regionSelected;
        juce::String expected;
    };

    const auto waiting = utf8 ("\xe2\x80\x96 B - waiting on DAW playback");
    const auto playing = utf8 ("\xe2\x96\xb6 B playing");
    const auto tracking = utf8 ("\xe2\x96\xb6 B tracking");

    // The position is 65.7 s throughout and shows as 1:05, cut down and not rounded. Region names
    // appear just in the ready state. While the host plays, listeningB decides between playing and
    // tracking. Having played to the end comes before both and drops position and region from the
    // line.
    const Case cases[] = {
        { ListenState::stopped, false, false, false, false, "" },
        { ListenState::stopped, false, false, false, true, "" },
        { ListenState::loading, false, false, false, false, utf8 ("Opening the audio\xe2\x80\xa6") },
        { ListenState::loading, false, false, false, true, utf8 ("Opening the audio\xe2\x80\xa6") },
        { ListenState::ready, false, false, false, false, waiting + dot + "1:05" },
        { ListenState::ready, false, false, false, true, waiting + dot + "1:05" + dot + "Chorus" },
        { ListenState::ready, true, true, false, false, playing + dot + "1:05" },
        { ListenState::ready, true, true, false, true, playing + dot + "1:05" + dot + "Chorus" },
        { ListenState::ready, true, false, false, true, tracking + dot + "1:05" + dot + "Chorus" },
        { ListenState::ready, true, true, true, true, "B played to the end" + dot + "Restart plays it again" },
        { ListenState::missing, false, false, false, false, "B can't play: the audio file has moved" },
        { ListenState::missing, false, false, false, true, "B can't play: the audio file has moved" },
        { ListenState::unreadable, false, false, false, true, "" },
        { ListenState::captured, false, false, false, false, "B isn't available for captured references" },
        { ListenState::captured, false, false, false, true, "B isn't available for captured references" },
    };

    auto& b = makeWithRegions();

    for (const auto& c : cases)
    {
        model.listen.state = c.state;
        model.listen.hostPlaying = c.hostPlaying;
        model.listen.listeningB = c.listeningB;
        model.listen.playedToEnd = c.playedToEnd;
        model.listen.positionSeconds = 65.7;
        model.view.listenRegion = c.regionSelected ? "3" : "";
        b.updateStatus();
        EXPECT_EQ (Access::statusText (b), c.expected) << c.state << " " << c.expected;
    }

    bar.reset();
    auto& none = make();
    model.listen.state = ListenState::ready;
    none.updateStatus();
    EXPECT_EQ (Access::statusText (none), "") << "ready without a reference";
}

TEST_F (ListenBarTest, AMovedPlayheadRepaintsOnlyTheStripAroundItsOldAndNewPlace)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds));
    ready (10.2);

    // Attached after ready has placed the playhead, so the log holds just the repaints that come
    // from the move.
    test::RepaintLog repaints (b);
    model.listen.positionSeconds = 10.7;
    b.updateStatus();

    // x(10.2) = 330, x(10.7) = 335; the plot runs from y 61 to 102.
    ASSERT_EQ (repaints.count(), 1);
    // The strip goes 7 px beyond both places, from 323 to 342, and 1 px beyond the plot above and
    // below, from 60 to 103. Covering the old place as well as the new one lets the old line be
    // painted over.
    EXPECT_EQ (repaints.areas()[0], juce::Rectangle<int> (323, 60, 19, 43));

    repaints.clear();
    b.updateStatus();
    EXPECT_EQ (repaints.count(), 0) << "nothing moved";
}

TEST_F (ListenBarTest, OnlyAGainChangeOfMoreThanAHundredthOfADecibelTimesFiveRepaints)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds));
    model.listen.matchGainDb = -3.2f;
    ready (10.0);

    test::RepaintLog repaints (b);
    // The limit is 0.05 dB. The gain text has one decimal, so -3.2 and -3.24 read the same and a
    // repaint would change nothing.
    model.listen.matchGainDb = -3.24f;
    b.updateStatus();
    EXPECT_EQ (repaints.count(), 0) << "0.04 dB";

    model.listen.matchGainDb = -3.3f;
    b.updateStatus();
    EXPECT_EQ (repaints.bounds(), b.getLocalBounds()) << "0.06 dB against the last stored -3.24";

    repaints.clear();
    // Comparisons with NaN are false, so testing the difference against the limit would not notice
    // this change. Going from a finite to a non-finite gain has to be recognised on its own.
    model.listen.matchGainDb = std::numeric_limits<float>::quiet_NaN();
    b.updateStatus();
    EXPECT_EQ (repaints.bounds(), b.getLocalBounds()) << "the gain text goes away with a non-finite gain";
}

TEST_F (ListenBarTest, TheSwitchAndTheCompareControlFollowTheModel)
{
    auto& b = makeWithRegions();
    auto& ab = Access::abSwitch (b);
    auto& control = Access::compareControl (b);

    // The model has B chosen while the audio is still loading. The choice stays in the model, and
    // the switch shows it once the state is ready, without another click.
    model.listen.listeningB = true;
    model.listen.state = ListenState::loading;
    b.updateStatus();
    EXPECT_FALSE (ab.showsB()) << "B is shown chosen only while ready";
    EXPECT_FALSE (ab.isBAvailable());
    EXPECT_FALSE (control.isEnabled());
    EXPECT_NEAR (control.getAlpha(), 0.5f, 0.01f);

    model.listen.state = ListenState::ready;
    model.view.listenRegion = "3";
    model.view.compareRegion = true;
    b.updateStatus();
    EXPECT_TRUE (ab.showsB());
    EXPECT_TRUE (ab.isBAvailable());
    EXPECT_TRUE (control.isEnabled());
    EXPECT_NEAR (control.getAlpha(), 1.0f, 0.01f);
    EXPECT_EQ (control.selected, 1);

    ab.onChange (false);
    // Two more calls follow setListenB in the log, so it is the third from the end. The switch has
    // to show the model's new value without an updateStatus from the test.
    EXPECT_EQ (model.calls[model.calls.size() - 3], "setListenB false");
    EXPECT_FALSE (ab.showsB()) << "read back at once";

    control.onChange (0);
    EXPECT_FALSE (model.view.compareRegion);
}

//==================================================================================================
// Showing a reference

TEST_F (ListenBarTest, AnotherReferenceDropsThePopoverUnsavedAndThePendingStart)
{
    auto& b = makeWithRegions();
    b.openRegionPopover (0, false);
    ASSERT_NE (b.getPopover(), nullptr);
    b.getPopover()->getNameEditor().setText ("Renamed", false);
    regions()[0].name = "Renamed";

    // A refresh of the same reference keeps the popover and the working list.
    model.clearCalls();
    // The id decides whether a reference is the same. This curve has the id already shown, so the
    // working list keeps its three regions and the unsaved name, although the curve brings just
    // one region.
    b.setReference (listenReference ("ref", "Song", trackSeconds, { region ("1", "Verse", 10.0, 20.0) }));
    EXPECT_NE (b.getPopover(), nullptr);
    EXPECT_EQ (regions().size(), 3u);

    Access::pendingRegionStart (b) = 5.0;
    b.setReference (listenReference ("ref", "Song", trackSeconds, { region ("1", "Verse", 10.0, 20.0) }));
    EXPECT_EQ (Access::pendingRegionStart (b), 5.0) << "the same reference";

    b.setReference (listenReference ("other", "Other", 30.0, { region ("1", "Intro", 1.0, 5.0) }));
    EXPECT_EQ (b.getPopover(), nullptr);
    EXPECT_EQ (Access::pendingRegionStart (b), -1.0);
    EXPECT_EQ (model.count ("setRegions"), 0) << "the edits were dropped, not stored";
    ASSERT_EQ (regions().size(), 1u) << "the new reference's regions at once";
    EXPECT_EQ (regions()[0].name, "Intro");
}

// A region drawn on one reference (its popover open), then another reference chosen: the bar
// shows the new reference's regions, and the next edit stores those, not the old ones.
TEST_F (ListenBarTest, ANewReferenceBringsItsOwnRegionsWhileAPopoverIsOpen)
{
    auto& b = makeWithRegions();
    // The popover still belongs to the old reference when the new one arrives. If closing it
    // stored its list, regions of one track would end up on another, so the list must be replaced
    // and not written.
    b.openRegionPopover (0, true);
    ASSERT_NE (b.getPopover(), nullptr);

    b.setReference (listenReference ("other", "Other", 30.0, { region ("9", "Intro", 1.0, 5.0) }));
    EXPECT_EQ (b.getPopover(), nullptr);
    ASSERT_EQ (regions().size(), 1u);
    EXPECT_EQ (regions()[0].id, "9");

    b.setReference (nullptr);
    EXPECT_TRUE (regions().empty());
}

//==================================================================================================
// Gestures

TEST_F (ListenBarTest, AClickOnTheWaveformPlaysFromThereOnlyWhileReady)
{
    makeWithRegions();

    click (at (5.0));
    EXPECT_EQ (model.count ("seek"), 0) << "not ready";

    ready();
    // A move of 3 px is small enough for a click, so no region is drawn. The seek takes the
    // pressed time, not the time at the release.
    press (at (5.0));
    dragTo (at (5.3));
    release (at (5.3));
    EXPECT_EQ (model.count ("seek"), 1) << "3 px is still a click";
    EXPECT_DOUBLE_EQ (model.listen.positionSeconds, 5.0) << "from where it was pressed";
    EXPECT_EQ (model.count ("setRegions"), 0);

    click (at (5.0), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (model.count ("seek"), 1) << "a right click starts no gesture";
}

TEST_F (ListenBarTest, ADragOfOneSecondOrMoreAddsASelectedRegionAndOpensItsPopover)
{
    makeWithRegions();
    ready();

    // At 9 px this is further than the 3 px that still pass as a click, but 0.9 s is under the
    // shortest region of 1 s, so the drag leaves the list alone.
    drag (at (55.0), at (55.9));
    EXPECT_EQ (model.count ("setRegions"), 0) << "0.9 s";
    EXPECT_EQ (regions().size(), 3u);

    // A component can take the keyboard focus just while it is showing in a window, so the parent
    // gets one for the check on the name editor. The drag after it goes from right to left: its
    // ends are put in order, and exactly 1 s is long enough.
    parent.addToDesktop (0);
    drag (at (62.0), at (61.0));
    ASSERT_EQ (model.count ("setRegions"), 1);
    ASSERT_EQ (model.regions.size(), 4u);
    const auto& added = model.regions[3];
    EXPECT_EQ (added.id, "4");
    EXPECT_EQ (added.name, "Region 4");
    EXPECT_DOUBLE_EQ (added.start, 61.0);
    EXPECT_DOUBLE_EQ (added.end, 62.0);
    EXPECT_TRUE (added.loop);
    EXPECT_EQ (model.view.listenRegion, "4");

    auto* popover = bar->getPopover();
    ASSERT_NE (popover, nullptr);
    EXPECT_EQ (popover->getRegionId(), "4");
    EXPECT_EQ (popover->getParentComponent(), &parent);
    EXPECT_TRUE (popover->getNameEditor().hasKeyboardFocus (false));
    EXPECT_EQ (popover->getNameEditor().getHighlightedRegion(), juce::Range<int> (0, 8));

    // Just above the bar, overlapping it by 8 px, 24 px left of the region's start at x 838.
    EXPECT_EQ (popover->getBounds(), juce::Rectangle<int> (838 - 24, 822 - barHeight - 178 + 8, 250, 178));
    parent.removeFromDesktop();
}

TEST_F (ListenBarTest, APopoverSitsLeftOfItsRegionAndInsideTheBar)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds, { region ("1", "", 0.0, 4.0), region ("2", "", 20.0) }));

    // Region 2 begins at x 228 + 200 = 428 and the popover 24 px left of that. A start point gets
    // a popover 118 px high and a span one of 178 px; both overlap the bar's top by 8 px.
    b.openRegionPopover (1, false);
    ASSERT_NE (b.getPopover(), nullptr);
    EXPECT_EQ (b.getPopover()->getBounds(), juce::Rectangle<int> (228 + 200 - 24, 822 - barHeight - 118 + 8, 250, 118));

    // At 400 px the waveform starts at x 182: the popover would stick out on the right.
    b.setBounds (10, 600, 400, barHeight);
    b.openRegionPopover (0, false);
    // Measured from the region the popover would start at 10 + 182 - 24 = 168. The limit 8 px
    // inside the bar's right end gives 10 + 400 - 250 - 8 = 152, and the smaller value is taken.
    EXPECT_EQ (b.getPopover()->getPosition(), juce::Point<int> (10 + 400 - 250 - 8, 600 - 178 + 8));

    // At 40 px the waveform starts at x 24, within 32 px of the bar's left.
    b.setSize (40, barHeight);
    b.openRegionPopover (0, false);
    // A 250 px popover cannot fit a 40 px bar, so the limits on both sides cannot be kept
    // together. The left one, 8 px inside the bar, wins.
    EXPECT_EQ (b.getPopover()->getPosition(), juce::Point<int> (10 + 8, 600 - 178 + 8));

    // The popover from the call before stays open, so an index out of range has to be turned away
    // before anything is closed.
    b.openRegionPopover (5, false);
    EXPECT_EQ (b.getPopover()->getRegionId(), "1") << "an index outside the list opens nothing";
}

TEST_F (ListenBarTest, EdgeDragsStopOneSecondFromTheOtherEdge)
{
    makeWithRegions();

    // The end of "Verse" (10..20) dragged far left, then its start far right.
    drag (at (20.0), at (2.0));
    // The end stops 1 s after the start, at 10 + 1 = 11, however far left the mouse goes, so the
    // two edges cannot change places.
    EXPECT_DOUBLE_EQ (model.regions[0].end, 11.0);
    EXPECT_EQ (model.count ("setRegions"), 1);

    drag (at (10.0), at (25.0));
    // The span is now 1 s long, which leaves its start no room to the right. It can still go left,
    // as the next drag shows.
    EXPECT_DOUBLE_EQ (model.regions[0].start, 10.0);
    EXPECT_DOUBLE_EQ (model.regions[0].end, 11.0);

    drag (at (10.0), at (3.0));
    EXPECT_DOUBLE_EQ (model.regions[0].start, 3.0);

    // The start point "Drop" at 30 s follows the mouse over the whole track, past other regions.
    drag (at (30.0), at (67.5));
    // A start point has no second edge to hold it back. Its new place is behind Chorus at 40 s, so
    // storing sorts it from index 1 to index 2.
    ASSERT_EQ (model.regions.size(), 3u);
    EXPECT_EQ (model.regions[2].id, "2") << "sorted by start when stored";
    EXPECT_DOUBLE_EQ (model.regions[2].start, 67.5);
    EXPECT_TRUE (model.regions[2].isStartPoint());
}

TEST_F (ListenBarTest, AMovedRegionKeepsItsLengthWithinTheTrack)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds, { region ("1", "Ten", 20.0, 30.0) }));

    // The span moves by the distance of the mouse: from 25 to 1 is -24 s, which would start it at
    // -4, so it is held at 0 with its 10 s. The next drag adds 62 s, to 62..72, and is held at
    // 58..68.
    drag (at (25.0), at (1.0));
    EXPECT_DOUBLE_EQ (model.regions[0].start, 0.0);
    EXPECT_DOUBLE_EQ (model.regions[0].end, 10.0);

    drag (at (5.0), at (67.0));
    EXPECT_DOUBLE_EQ (model.regions[0].start, trackSeconds - 10.0);
    EXPECT_DOUBLE_EQ (model.regions[0].end, trackSeconds);

    press (at (60.0));
    dragTo (at (50.0));
    EXPECT_EQ (Access::hoverLabel (b), utf8 ("0:48\xe2\x80\x93"
                                             "0:58"))
        << "the label while moving";
    EXPECT_EQ (model.count ("setRegions"), 2) << "edits stay in the bar until the release";
    release (at (50.0));
    EXPECT_DOUBLE_EQ (model.regions[0].start, 48.0);
}

TEST_F (ListenBarTest, MovingTheSelectedRegionSelectsItAgainForPlayback)
{
    makeWithRegions();
    model.view.listenRegion = "3";
    bar->updateStatus();
    model.clearCalls();

    drag (at (45.0), at (47.0));
    // indexOf gives -1 for a missing entry, so the first half is needed: without it a lone
    // selectRegion would pass. As storing comes first, the model already has the moved region when
    // it is selected.
    EXPECT_EQ (model.calls.indexOf ("setRegions 3") >= 0 && model.calls.indexOf ("selectRegion 3") > model.calls.indexOf ("setRegions 3"),
               true)
        << model.calls.joinIntoString (", ").toStdString();
}

TEST_F (ListenBarTest, TheLaterOfTwoStartEdgesWithinFivePixelsIsHit)
{
    auto& b = make (listenReference ("ref", "Song", trackSeconds, { region ("1", "", 10.0, 20.0), region ("2", "", 10.4, 30.0) }));

    // The start edges are at x 328 and 332, and an edge is hit from less than 5 px away. The first
    // of these places lies exactly on the earlier edge and still goes to the later region, so the
    // later one wins whatever the distance.
    for (const auto x : { at (10.0).x, at (10.2).x, at (10.4).x, at (10.8).x })
    {
        const auto hit = b.hitTestRegion (x);
        // An index of -1 means no hit. The part is -1 for the start edge, 0 for the body and 1 for
        // the end edge.
        EXPECT_EQ (hit.index, 1) << x;
        EXPECT_EQ (hit.part, -1) << x;
    }

    EXPECT_EQ (b.hitTestRegion (at (9.6).x).index, 0) << "only the earlier edge is within reach";
    EXPECT_EQ (b.hitTestRegion (at (9.6).x).part, -1);
    EXPECT_EQ (b.hitTestRegion (at (9.5).x).index, -1) << "5 px away";
    EXPECT_EQ (b.hitTestRegion (at (15.0).x).index, 1) << "the body of the later span";
    EXPECT_EQ (b.hitTestRegion (at (15.0).x).part, 0);
    // The end of region 1 lies inside the body of region 2. Edges are taken before bodies, so the
    // earlier region can still be resized there.
    EXPECT_EQ (b.hitTestRegion (at (20.0).x).part, 1) << "the end edge";
    EXPECT_EQ (b.hitTestRegion (at (40.0).x).index, -1);
    EXPECT_EQ (b.hitTestRegion (at (24.5).x).part, 0) << "4.5 px past the end of 1 lies in the body of 2";
}

TEST_F (ListenBarTest, ClickingARegionSelectsItAndInsideTheSelectedOneSeeks)
{
    makeWithRegions();
    ready();

    click (at (15.0));
    EXPECT_EQ (model.view.listenRegion, "1");
    EXPECT_EQ (model.count ("seek"), 0);

    click (at (17.0));
    EXPECT_EQ (model.count ("seek"), 1);
    EXPECT_DOUBLE_EQ (model.listen.positionSeconds, 17.0);

    click (at (30.0));
    EXPECT_EQ (model.view.listenRegion, "2") << "a start point is selected";
    // A start point has no inside to seek within, so clicking it while selected leaves the seek
    // count at 1, from the click at 17 s.
    click (at (30.0));
    EXPECT_EQ (model.count ("seek"), 1) << "a click on the selected start point selects it again";
}

TEST_F (ListenBarTest, APendingRegionStartEndsAtTheNextClickOrIsCancelled)
{
    auto& b = makeWithRegions();
    ready (55.0);

    // Set directly here, in place of the choice in the Add menu. The next click counts as the
    // region's end; 0.5 s is under the minimum of 1 s, so the click is used up without making a
    // region.
    Access::pendingRegionStart (b) = 55.0;
    click (at (55.5));
    EXPECT_EQ (Access::pendingRegionStart (b), -1.0);
    EXPECT_EQ (model.count ("setRegions"), 0) << "0.5 s away only cancels";

    Access::pendingRegionStart (b) = 55.0;
    // The return value tells whether the key was used, and false lets it travel on. So true may
    // come just for Esc, and just while a start is pending.
    EXPECT_FALSE (b.keyPressed (juce::KeyPress ('b')));
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (Access::pendingRegionStart (b), -1.0);
    EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing pending: not consumed";

    Access::pendingRegionStart (b) = 55.0;
    click (at (60.0));
    ASSERT_EQ (model.regions.size(), 4u);
    EXPECT_DOUBLE_EQ (model.regions[3].start, 55.0);
    EXPECT_DOUBLE_EQ (model.regions[3].end, 60.0);
    EXPECT_EQ (model.count ("seek"), 0) << "the click ended the region and did not seek";
}

TEST_F (ListenBarTest, TheWheelScrollsFourOrMoreChips)
{
    auto& b = makeWithRegions();
    const auto overChips = juce::Point<float> (1000.0f, 40.0f);
    const auto wheel = [&] (float deltaY, juce::Point<float> p)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        b.mouseWheelMove (mouseEventAt (b, p), details);
    };

    wheel (-0.25f, overChips);
    EXPECT_EQ (Access::chipScroll (b), 0.0f) << "3 regions";

    regions().push_back (region ("4", "Four", 60.0));
    wheel (-0.25f, overChips);
    EXPECT_FLOAT_EQ (Access::chipScroll (b), 30.0f);
    wheel (-0.25f, at (5.0));
    EXPECT_FLOAT_EQ (Access::chipScroll (b), 30.0f) << "not over the chips";
    wheel (-1.0f, overChips);
    // Five chips at 72 px, less the last gap, are 354 px wide and the row shows 300, so scrolling
    // stops at 54. A full wheel unit is worth 120 px, which would otherwise have led to 30 + 120 =
    // 150.
    EXPECT_FLOAT_EQ (Access::chipScroll (b), 5.0f * 72.0f - 6.0f - 300.0f);
    wheel (2.0f, overChips);
    EXPECT_FLOAT_EQ (Access::chipScroll (b), 0.0f);
}

TEST_F (ListenBarTest, HoverLabelsTooltipsAndCursorsSayWhatAClickWillDo)
{
    auto& b = makeWithRegions();
    ready();

    struct Case
    {
        juce::Point<float> position;
        // The area under the mouse: 0 for none, 1 for match level, 2 for the button, 3 for the
        // waveform and 4 for the chips.
        int part;
        juce::String label;
        juce::MouseCursor::StandardCursorType cursor;
    };

    // At 20.3 s the mouse is 3 px past the end of Verse, still within reach of the edge, so the
    // edge's label comes before the one for open waveform. The point at y 5 lies above the
    // columns, which begin at 12, and hits nothing.
    const Case cases[] = {
        { at (5.0), 3, "0:05" + dot + "click to play from here" + dot + "drag to make a region", juce::MouseCursor::CrosshairCursor },
        { at (10.0), 3, "Drag to move the start" + dot + "0:10", juce::MouseCursor::LeftRightResizeCursor },
        { at (20.3), 3, "Drag to move the end" + dot + "0:20", juce::MouseCursor::LeftRightResizeCursor },
        { at (30.0), 3, "Drag to move the start point" + dot + "0:30", juce::MouseCursor::LeftRightResizeCursor },
        { at (15.0), 3, "Verse" + dot + "click to play from its start" + dot + "drag to move", juce::MouseCursor::DraggingHandCursor },
        { { 20.0f, 100.0f }, 1, "", juce::MouseCursor::PointingHandCursor },
        { { 850.0f, 30.0f }, 2, "", juce::MouseCursor::PointingHandCursor },
        { { 930.0f, 30.0f }, 4, "", juce::MouseCursor::PointingHandCursor },
        { { 600.0f, 5.0f }, 0, "", juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        hover (c.position);
        EXPECT_EQ (Access::hoverPart (b), c.part) << c.label;
        EXPECT_EQ (Access::hoverLabel (b), c.label);
        EXPECT_EQ (b.getMouseCursor(), juce::MouseCursor (c.cursor)) << c.label;
        EXPECT_EQ (Access::hoverX (b), c.part == 3 ? c.position.x : -1.0f);
    }

    model.view.listenRegion = "1";
    b.updateStatus();
    hover (at (15.0));
    // Inside the selected region a click seeks to the mouse's own time, so the label names that
    // time, 0:15, and not the region's start.
    EXPECT_EQ (Access::hoverLabel (b), "Verse" + dot + "click to play from 0:15" + dot + "drag to move");

    model.listen.state = ListenState::stopped;
    b.updateStatus();
    hover (at (5.0));
    EXPECT_EQ (Access::hoverLabel (b), "0:05" + dot + "drag to make a region") << "not ready";

    Access::pendingRegionStart (b) = 3.0;
    hover (at (6.0));
    EXPECT_EQ (Access::hoverLabel (b), "Click to end the region" + dot + "0:06");

    hover ({ 20.0f, 100.0f });
    EXPECT_EQ (Access::tooltipAt (b, { 20.0f, 100.0f }), "Plays the reference at the same loudness as your mix");
    hover ({ 930.0f, 30.0f });
    EXPECT_EQ (Access::tooltipAt (b, { 930.0f, 30.0f }), "Click to play from its start; right-click for more");
    hover ({ 1200.0f, 30.0f });
    EXPECT_EQ (Access::tooltipAt (b, { 1200.0f, 30.0f }), "") << "the Add chip";

    for (const auto& [state, tip] : { std::pair (ListenState::ready, "Back to the start of the selected region"),
                                      std::pair (ListenState::missing, "Find the reference's audio file"),
                                      std::pair (ListenState::unreadable, "Find the reference's audio file") })
    {
        model.listen.state = state;
        b.updateStatus();
        hover ({ 880.0f, 30.0f });
        EXPECT_EQ (Access::tooltipAt (b, { 880.0f, 30.0f }), tip) << state;
    }

    b.mouseExit (mouseEventAt (b, {}));
    EXPECT_EQ (Access::hoverPart (b), 0);
    EXPECT_EQ (Access::hoverX (b), -1.0f);
}

TEST_F (ListenBarTest, WithoutADurationTheWaveformIgnoresTheMouse)
{
    // With a length of 0 there is no scale between pixels and seconds, so a place on the waveform
    // has no time. Hover and click must both stop before working one out. The state is ready, so
    // it is the missing duration that holds back the seek.
    auto& b = make (listenReference ("ref", "Song", 0.0));
    ready();

    hover (at (5.0));
    EXPECT_EQ (Access::hoverPart (b), 0);
    click (at (5.0));
    EXPECT_EQ (Access::dragMode (b), 0);
    EXPECT_EQ (model.count ("seek"), 0);
}

TEST_F (ListenBarTest, MatchLevelRestartAndTheAddChipAct)
{
    auto& b = makeWithRegions();
    ready();

    click ({ 30.0f, 100.0f });
    EXPECT_FALSE (model.view.matchLevel);
    click ({ 30.0f, 100.0f });
    EXPECT_TRUE (model.view.matchLevel);

    click ({ 880.0f, 30.0f });
    EXPECT_EQ (model.count ("restartPlayback"), 1);

    click (b.chipBounds (1).getCentre());
    EXPECT_EQ (model.view.listenRegion, "2") << "a chip selects its region";

    model.listen.state = ListenState::captured;
    b.updateStatus();
    click ({ 880.0f, 30.0f });
    EXPECT_EQ (model.count ("restartPlayback"), 1) << "no button for a captured reference";
}

//==================================================================================================
// Region operations and menus

/** The items of a menu by their text. */
std::map<juce::String, juce::PopupMenu::Item> itemsOf (const juce::PopupMenu& menu)
{
    // Separators have an empty text, so they share one key, and emplace keeps the first. The items
    // are copies, so they and their actions can be used after the menu is gone.
    std::map<juce::String, juce::PopupMenu::Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace (it.getItem().text, it.getItem());

    return items;
}

TEST_F (ListenBarTest, TheRegionMenuOffersWhatFitsTheRegionAndThePlayhead)
{
    auto& b = makeWithRegions();
    model.view.listenRegion = "3";
    model.view.compareRegion = true;
    ready (45.0);

    auto span = itemsOf (Access::regionMenu (b, 2));
    EXPECT_EQ (span.size(), 8u) << "header, six items and the separators (no text)";
    EXPECT_TRUE (span.at ("3" + dot + "Chorus").isSectionHeader);
    EXPECT_TRUE (span.at ("Loop at the end").isTicked);
    EXPECT_TRUE (span.at ("Use for the curve").isTicked);
    EXPECT_TRUE (span.at ("Set start to playhead").isEnabled);
    EXPECT_EQ (span.at ("Set start to playhead").shortcutKeyDescription, "0:45");
    EXPECT_TRUE (span.at ("Set end to playhead").isEnabled);
    EXPECT_EQ (span.count ("Delete region"), 1u);

    const auto point = itemsOf (Access::regionMenu (b, 1));
    // count on a map gives 0 or 1, so a sum of 0 means that none of the three is there. A start
    // point has no end, so setting or looping at one is not offered.
    EXPECT_EQ (point.count ("Loop at the end") + point.count ("Use for the curve") + point.count ("Set end to playhead"), 0u);
    EXPECT_TRUE (point.at ("Set start to playhead").isEnabled);
    EXPECT_EQ (point.count ("Delete start point"), 1u);

    // A start at 49.5 would leave 0.5 s before the end at 50, under the 1 s that edge drags keep
    // too. At 40.5 the same goes for the end.
    model.listen.positionSeconds = 49.5;
    b.updateStatus();
    span = itemsOf (Access::regionMenu (b, 2));
    EXPECT_FALSE (span.at ("Set start to playhead").isEnabled) << "less than 1 s before the end";
    model.listen.positionSeconds = 40.5;
    b.updateStatus();
    span = itemsOf (Access::regionMenu (b, 2));
    EXPECT_TRUE (span.at ("Set start to playhead").isEnabled);
    EXPECT_FALSE (span.at ("Set end to playhead").isEnabled) << "less than 1 s after the start";
    // Without a playhead the item stays in the menu, disabled, and its time reads 0:00 instead of
    // a negative one.
    model.listen.positionSeconds = -1.0;
    b.updateStatus();
    span = itemsOf (Access::regionMenu (b, 2));
    EXPECT_FALSE (span.at ("Set start to playhead").isEnabled);
    EXPECT_EQ (span.at ("Set start to playhead").shortcutKeyDescription, "0:00");

    EXPECT_EQ (Access::regionMenu (b, 3).getNumItems(), 0) << "an index outside the list";
}

TEST_F (ListenBarTest, RegionMenuActionsEditStoreAndSelect)
{
    auto& b = makeWithRegions();
    ready (45.0);

    itemsOf (Access::regionMenu (b, 0)).at ("Loop at the end").action();
    EXPECT_FALSE (model.regions[0].loop);

    // The comparison uses the selected region, so this choice has to select region 1 before
    // turning the comparison on. Choosing it again turns the comparison off and leaves the
    // selection.
    itemsOf (Access::regionMenu (b, 0)).at ("Use for the curve").action();
    EXPECT_EQ (model.view.listenRegion, "1") << "selected first";
    EXPECT_TRUE (model.view.compareRegion);
    itemsOf (Access::regionMenu (b, 0)).at ("Use for the curve").action();
    EXPECT_FALSE (model.view.compareRegion);
    EXPECT_EQ (model.view.listenRegion, "1");

    // Chorus now runs from 40 to 45. Drop then moves to 45, behind the start of Chorus, so the two
    // change places in the stored list.
    itemsOf (Access::regionMenu (b, 2)).at ("Set end to playhead").action();
    EXPECT_DOUBLE_EQ (model.regions[2].end, 45.0);
    itemsOf (Access::regionMenu (b, 1)).at ("Set start to playhead").action();
    EXPECT_EQ (model.view.listenRegion, "2");
    EXPECT_EQ (model.regions[2].id, "2") << "the start point moved past Chorus and was sorted after it";
    EXPECT_DOUBLE_EQ (model.regions[2].start, 45.0);

    itemsOf (Access::regionMenu (b, 0)).at (utf8 ("Rename\xe2\x80\xa6")).action();
    ASSERT_NE (b.getPopover(), nullptr);
    EXPECT_EQ (b.getPopover()->getRegionId(), "1");
}

TEST_F (ListenBarTest, DeletingTheSelectedRegionEndsTheRegionOnlyComparison)
{
    auto& b = makeWithRegions();
    model.view.listenRegion = "3";
    model.view.compareRegion = true;
    b.updateStatus();

    itemsOf (Access::regionMenu (b, 0)).at ("Delete region").action();
    EXPECT_EQ (model.regions.size(), 2u);
    EXPECT_EQ (model.view.listenRegion, "3") << "another region keeps the selection";
    EXPECT_TRUE (model.view.compareRegion);

    // Chorus has moved up to index 1 since Verse went. Deleting it leaves the comparison without a
    // region, so the model must lose both the selection and the comparison.
    itemsOf (Access::regionMenu (b, 1)).at ("Delete region").action();
    EXPECT_EQ (model.regions.size(), 1u);
    EXPECT_EQ (model.view.listenRegion, "");
    EXPECT_FALSE (model.view.compareRegion);
    b.updateStatus();
    EXPECT_EQ (Access::compareControl (b).selected, 0);
}

TEST_F (ListenBarTest, AMenuActsOnlyOnItsRegionFoundAgainById)
{
    auto& b = makeWithRegions();
    model.view.listenRegion = "3";
    ready (45.0);

    // The list changes between opening the menu and choosing from it. Actions that kept index 2
    // would reach past the end of the two regions left, so they look the region up by its id.
    const auto menu = itemsOf (Access::regionMenu (b, 2));
    regions().erase (regions().begin() + 2); // gone before the choice
    model.clearCalls();

    for (const auto* text : { "Loop at the end", "Use for the curve", "Set start to playhead", "Set end to playhead" })
        menu.at (text).action();

    menu.at (utf8 ("Rename\xe2\x80\xa6")).action();
    EXPECT_EQ (model.calls, juce::StringArray()) << "nothing happened";
    EXPECT_EQ (b.getPopover(), nullptr);
    EXPECT_TRUE (regions()[0].loop);

    menu.at ("Delete region").action();
    EXPECT_EQ (model.count ("setRegions"), 1) << "the delete still stores the list";
    EXPECT_EQ (model.view.listenRegion, "") << "and clears the selection it named";
}

TEST_F (ListenBarTest, AMenuChosenAfterTheBarIsGoneDoesNothing)
{
    auto& b = makeWithRegions();
    ready (45.0);
    const auto regionItems = itemsOf (Access::regionMenu (b, 2));
    const auto addItems = itemsOf (Access::addMenu (b));
    // The copied items outlive the bar, as a menu left open can, so their actions must notice that
    // it is gone. Clearing the calls after the reset leaves just what the actions add.
    bar.reset();
    model.clearCalls();

    // Headers and separators carry no action, and calling an empty std::function throws, hence the
    // check.
    for (const auto& [text, item] : regionItems)
        if (item.action)
            item.action();

    for (const auto& [text, item] : addItems)
        if (item.action)
            item.action();

    EXPECT_EQ (model.calls, juce::StringArray());
}

TEST_F (ListenBarTest, TheAddMenuAddsAtThePlayheadOrWaitsForTheEnd)
{
    auto& b = makeWithRegions();
    ready (-1.0);

    auto items = itemsOf (Access::addMenu (b));
    EXPECT_FALSE (items.at ("Start point at playhead").isEnabled);
    EXPECT_FALSE (items.at (utf8 ("Region from playhead\xe2\x80\xa6")).isEnabled);
    EXPECT_FALSE (items.at ("Or click or drag on the waveform").isEnabled);
    EXPECT_EQ (items.at (utf8 ("Region from playhead\xe2\x80\xa6")).shortcutKeyDescription, "then click the end");

    ready (65.5);
    items = itemsOf (Access::addMenu (b));
    EXPECT_EQ (items.at ("Start point at playhead").shortcutKeyDescription, "1:05");
    items.at ("Start point at playhead").action();
    ASSERT_EQ (model.regions.size(), 4u);
    EXPECT_EQ (model.regions[3].name, "Start 1:05");
    EXPECT_DOUBLE_EQ (model.regions[3].start, 65.5);
    EXPECT_TRUE (model.regions[3].isStartPoint());
    EXPECT_EQ (model.view.listenRegion, "4");
    ASSERT_NE (b.getPopover(), nullptr);
    EXPECT_EQ (b.getPopover()->getHeight(), 118);

    // This choice stores no region yet. It keeps the playhead's time, and the next click on the
    // waveform supplies the end.
    items.at (utf8 ("Region from playhead\xe2\x80\xa6")).action();
    EXPECT_EQ (Access::pendingRegionStart (b), 65.5);
}

// On a window: the bar never takes the focus, so Esc first reaches what has it (here a button
// beside the bar) and climbs to the window; while the start is pending it cancels it there.
TEST_F (ListenBarTest, EscCancelsAPendingStartWhereverTheFocusIs)
{
    auto& b = makeWithRegions();
    juce::TextButton focused ("Elsewhere");
    parent.addAndMakeVisible (focused);
    focused.setBounds (10, 10, 120, 30);
    parent.addToDesktop (0);
    auto* peer = parent.getPeer();
    ASSERT_NE (peer, nullptr);
    focused.grabKeyboardFocus();
    // The system may grant the focus late, so the condition asks again on each pass: the comma
    // expression requests it and yields false, which keeps the loop going for up to 3 s. Where the
    // focus cannot be had, the test is skipped and not failed.
    if (! test::runLoopUntil ([&] { return focused.hasKeyboardFocus (false) || (focused.grabKeyboardFocus(), false); }, 3000))
        GTEST_SKIP() << "the window never got the keyboard focus";

    ready (30.0);
    itemsOf (Access::addMenu (b)).at (utf8 ("Region from playhead\xe2\x80\xa6")).action();
    ASSERT_EQ (Access::pendingRegionStart (b), 30.0);
    EXPECT_FALSE (b.hasKeyboardFocus (true));

    // The key starts at the focused component and climbs through its parents. The bar is a sibling
    // of the button and not on that path, so its own keyPressed would not be reached.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('x'))) << "only Esc is taken";
    EXPECT_EQ (Access::pendingRegionStart (b), 30.0);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (Access::pendingRegionStart (b), -1.0);
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing pending: Esc goes on";

    // With nothing focused the window itself is the target.
    itemsOf (Access::addMenu (b)).at (utf8 ("Region from playhead\xe2\x80\xa6")).action();
    focused.giveAwayKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (Access::pendingRegionStart (b), -1.0);

    bar.reset();
    parent.removeFromDesktop();
}

//==================================================================================================
// The Locate dialog

TEST_F (ListenBarTest, LocateHandsOnlyAnExistingFileToTheModel)
{
    const test::TempFolder temp;
    const auto movedFile = temp / "moved.wav";
    ASSERT_TRUE (movedFile.replaceWithText ("RIFF"));

    auto& b = make (listenReference ("ref", "Song", trackSeconds));
    model.listen.state = ListenState::missing;
    model.listen.audioPath = temp.get().getChildFile ("gone").getChildFile ("song.wav").getFullPathName();
    b.updateStatus();

    juce::String title;
    juce::File start;
    int flags = 0;
    FileChooserSeam::Done done;
    // Takes the place of the real dialog: it records the arguments and keeps the callback, so the
    // test can answer when it likes and more than once.
    b.fileChooser.launch = [&] (const juce::String& t, const juce::File& s, const juce::String&, int f, FileChooserSeam::Done d)
    {
        title = t;
        start = s;
        flags = f;
        done = std::move (d);
    };

    click ({ 880.0f, 30.0f });
    ASSERT_TRUE (done);
    EXPECT_EQ (title, "Locate song.wav");
    EXPECT_EQ (start, juce::File::getSpecialLocation (juce::File::userMusicDirectory)) << "the file's folder is gone";
    EXPECT_EQ (flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (model.count ("restartPlayback"), 0);

    // An empty File is the answer of a cancelled dialog. The folder does exist and is refused all
    // the same, so the check has to be for a file and not for mere existence.
    done ({});
    done (temp / "absent.wav");
    done (temp.get());
    EXPECT_EQ (model.count ("setSource"), 0) << "cancelled, missing, a folder";

    done (movedFile);
    EXPECT_EQ (model.source, movedFile);

    model.listen.state = ListenState::unreadable;
    model.listen.audioPath = (temp / "song.wav").getFullPathName();
    b.updateStatus();
    click ({ 880.0f, 30.0f });
    EXPECT_EQ (start, temp.get()) << "the file's own folder";

    // The test holds the callback, which therefore outlives the bar, as the answer to a dialog
    // can. It must find out that the bar is gone; the count stays at 1 from the file accepted
    // before.
    bar.reset();
    done (movedFile);
    EXPECT_EQ (model.count ("setSource"), 1) << "the bar is gone";
}

//==================================================================================================
// The popover's deletion

TEST_F (ListenBarTest, ClosingAPopoverDropsItAfterItsEventHandlerReturns)
{
    auto& b = makeWithRegions();
    b.openRegionPopover (0, false);
    auto* popover = b.getPopover();
    ASSERT_NE (popover, nullptr);

    // Closing can be started by one of the popover's own event handlers, which is then still
    // running inside it. So the popover is hidden at once and dropped by a posted message;
    // deleting it directly would destroy the object under its handler.
    popover->close();
    EXPECT_FALSE (popover->isVisible());
    EXPECT_EQ (b.getPopover(), popover) << "still there until the posted call runs";

    test::runLoopFor (50);
    EXPECT_EQ (b.getPopover(), nullptr);
}

TEST_F (ListenBarTest, APopoverOpenedByTheClickThatClosedTheLastOneStays)
{
    auto& b = makeWithRegions();
    ready (55.0);
    b.openRegionPopover (0, false);
    ASSERT_NE (b.getPopover(), nullptr);

    // The press closes the open popover and, ending the pending region, opens the new one's.
    Access::pendingRegionStart (b) = 55.0;
    click (at (60.0));
    auto* opened = b.getPopover();
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->getRegionId(), "4");

    // The first popover's message is still waiting when the new one opens. It may drop just the
    // popover it was posted for: clearing whatever is open would take away the new one right after
    // the click.
    test::runLoopFor (50);
    EXPECT_EQ (b.getPopover(), opened) << "the old popover's posted reset left the new one alone";
    EXPECT_TRUE (opened->isVisible());
}

} // namespace
} // namespace zizivedi
