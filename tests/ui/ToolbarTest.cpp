/*
 * Builds real toolbars over one fake model and checks where their pieces go, what clicks ask for
 * and when they repaint. Most tests set fields of the fake, build a toolbar with make, and call
 * tick by hand, which carries model changes into the toolbar; no timer is waited for. Commands
 * travel the other way: a mouse event or button click reaches the fake, which logs the call by
 * name, or one of the owner's callbacks. The fake outlives each toolbar, so state set for one case
 * stays set for the next unless it is overwritten.
 */
#include "support/ComponentImage.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/RecordingGraphicsContext.h"
#include "support/RepaintLog.h"
#include "support/TonalViewTestAccess.h"
#include "support/ToolbarTestAccess.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace zizivedi
{
namespace
{

using Access = ToolbarTestAccess;
using test::mouseEventAt;

// Centred pieces get their y from this height: 26 px pieces sit at (44 - 26) / 2 = 9, 30 px pieces
// at 7 and 20 px badges at 12. The literal rectangles in the tests below rely on those results.
constexpr int toolbarHeight = 44;

// Built from its code point, so the result does not depend on how the source file is encoded. It
// is used both to measure the solo notice and to recognise the end of its drawn text.
const juce::String timesSign = juce::String::charToString (0x00d7);

// The members are destroyed in reverse order of declaration, so the toolbar goes before the model
// it refers to and the look it is drawn with.
class ToolbarTest : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }

    void TearDown() override
    {
        // The toolbar has to go while the look is still the default; clearing the default first
        // would leave a live component switching to another look during teardown.
        toolbar.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Replaces the previous toolbar, so a reference from an earlier call dangles afterwards. The
    // new toolbar is built before the old one is destroyed. No tick is run here: tests that need
    // mono or solo in the layout call tick themselves.
    Toolbar& make (int width)
    {
        // The same fake fills all four roles the constructor asks for, so its log holds the calls
        // of every role in one sequence.
        toolbar = std::make_unique<Toolbar> (model, model, model, model);
        toolbar->setBounds (0, 0, width, toolbarHeight);
        return *toolbar;
    }

    ZizivediLookAndFeel look;
    test::FakeEditorModel model;
    std::unique_ptr<Toolbar> toolbar;
};

/** Where the children of a toolbar go, from the right end: the widths of the pieces come from
    the texts they show, the arithmetic is the layout's. Only for widths at which no piece is cut
    short. */
struct ExpectedLayout
{
    juce::Rectangle<int> settings, listenBar, meters, tonal, caption, pill, badge, notice, abSwitch;

    // Walks a cursor from the right margin to the left, taking a piece or a gap at each step. The
    // order of the cuts is therefore the layout itself: moving one shifts everything after it.
    // Pieces that are not shown keep their empty default rectangle, which the tests compare as
    // well.
    ExpectedLayout (int width, bool mono, const juce::String& solo, int pillWidth)
    {
        const auto compact = width < 760;
        // Full toggles are the label's width, rounded up, plus 46 px for the rest of the button; a
        // label of 40.2 px gives 41 + 46 = 87. Compact toggles are 36 px whatever the label.
        const auto toggleWidth = [compact] (const char* name)
        { return compact ? 36 : (int) std::ceil (textWidth (Fonts::get (12.0f, 500, 0.0f), name)) + 46; };

        auto right = width - 14;
        // Moves the cursor left by w and returns the new left edge, which is the x of the piece
        // just cut. For gaps the result is ignored. At width 1220 the cursor starts at 1206, so
        // the 26 px settings button lands at x = 1180 and the gap after it ends at 1166.
        const auto cut = [&right] (int w)
        {
            right -= w;
            // The real layout shortens a cut at the left margin and this table does not, so such a
            // width would give a wrong expectation rather than a wrong toolbar.
            EXPECT_GE (right, 14) << "a piece is cut short: not a case for this table";
            return right;
        };
        const auto centred = [] (int x, int w, int h) { return juce::Rectangle<int> (x, (toolbarHeight - h) / 2, w, h); };

        settings = centred (cut (26), 26, 26);
        cut (14);
        const auto listenBarWidth = toggleWidth ("A | B");
        listenBar = centred (cut (listenBarWidth), listenBarWidth, 26);
        cut (6);
        const auto metersWidth = toggleWidth ("Meters");
        meters = centred (cut (metersWidth), metersWidth, 26);
        cut (6);
        const auto tonalWidth = toggleWidth ("Tonal");
        tonal = centred (cut (tonalWidth), tonalWidth, 26);

        // The caption belongs to the full layout and spans the whole height. With its gap it takes
        // 44 px, which moves the pill and everything left of it.
        if (! compact)
        {
            cut (8);
            caption = { cut (36), 0, 36, toolbarHeight };
        }

        cut (14);
        pill = centred (cut (pillWidth), pillWidth, 30);

        // Badge and gap together take 62 px, the amount by which a notice further left moves when
        // mono is switched on.
        if (mono)
        {
            cut (10);
            badge = centred (cut (52), 52, 20);
        }

        if (solo.isNotEmpty())
        {
            // The fraction is dropped here, where the toggles round up. A text of 80.7 px gives 80
            // + 20 = 100, and rounding it up would put the notice 1 px off.
            const auto w = (int) textWidth (Fonts::get (11.0f, 700, 0.0f), solo + "  " + timesSign) + 20;
            cut (10);
            notice = centred (cut (w), w, 20);
        }

        // The switch is placed from the left, after the logo and, from 420 px, the product name.
        // It fills what is left up to 214 px: with the cursor at 300 and x = 174 it is 300 - 174 -
        // 10 = 116 px wide. Negative room becomes width 0.
        const auto x = width < 420 ? 50 : 174;
        abSwitch = { x, 7, juce::jmin (214, juce::jmax (right - x - 10, 0)), 30 };
    }
};

TEST_F (ToolbarTest, LaysOutItsChildrenFromTheRight)
{
    struct Case
    {
        int width;
        bool mono;
        int soloBand;
    };
    // The widths sit on both sides of the two thresholds, 760 for compact and 420 for the product
    // name. At 420 with mono the cursor ends at 104, left of x = 174, so the switch is 0 px wide;
    // at 419 it ends at 103 with x = 50, which leaves 43 px. A solo band of -1 means no solo.
    const Case cases[] = {
        { 1220, false, -1 }, { 1220, true, 1 }, { 760, false, -1 }, { 760, true, 2 },  { 759, false, -1 }, { 759, true, 0 },
        { 420, false, -1 },  { 420, true, -1 }, { 419, false, -1 }, { 419, true, -1 }, { 419, false, 3 },
    };

    for (const auto& c : cases)
    {
        // The switch is shown while the listen bar is off, and its bounds are part of the
        // comparison.
        model.view.listenBar = false;
        model.mono = c.mono;
        model.soloBand = c.soloBand;
        auto& t = make (c.width);
        t.tick();

        const auto compact = c.width < 760;
        // These are the widths of a pill that has not tripped; a tripped one is wider, as the next
        // test shows.
        const auto pillWidth = compact ? 66 : 132;
        const ExpectedLayout e (c.width, c.mono, t.soloText(), pillWidth);
        const auto where = juce::String (c.width) + (c.mono ? " mono" : "") + " solo " + juce::String (c.soloBand);

        EXPECT_EQ (Access::compact (t), compact) << where;
        EXPECT_EQ (Access::settingsButton (t).getBounds(), e.settings) << where;
        EXPECT_EQ (Access::listenBarToggle (t).getBounds(), e.listenBar) << where;
        EXPECT_EQ (Access::metersToggle (t).getBounds(), e.meters) << where;
        EXPECT_EQ (Access::tonalToggle (t).getBounds(), e.tonal) << where;
        EXPECT_EQ (Access::showCaption (t), e.caption) << where;
        EXPECT_EQ (t.getPill().getBounds(), e.pill) << where;
        EXPECT_EQ (t.getPill().isCompact(), compact) << where;
        EXPECT_EQ (Access::soloNotice (t), e.notice) << where;
        EXPECT_EQ (Access::abSwitch (t).getBounds(), e.abSwitch) << where;
        // Visibility follows the listen bar alone: the switch counts as visible even in the cases
        // that leave it 0 px wide.
        EXPECT_TRUE (Access::abSwitch (t).isVisible()) << where;

        if (c.mono)
        {
            EXPECT_EQ (Access::monoBadge (t), e.badge) << where;
        }

        for (auto* toggle : { &Access::tonalToggle (t), &Access::metersToggle (t), &Access::listenBarToggle (t) })
            EXPECT_EQ (toggle->showsLabel(), ! compact) << where;
    }
}

// The full pill grows with its text, so the expected width is measured from what the pill itself
// formats. The compact one has a fixed 110 px. Mono and solo do not matter here, because they are
// laid out left of the pill.
TEST_F (ToolbarTest, ATrippedPillTakesTheWidthOfItsEventText)
{
    model.protection.state = ProtectionState::tripped;
    model.protection.tripPeak = 1.3f;
    model.protection.tripTime = 1'700'000'000'000;

    for (const auto width : { 1220, 759 })
    {
        auto& t = make (width);
        const auto expected = width < 760 ? 110 : (int) textWidth (Fonts::get (11.0f, 500, 0.0f), t.getPill().formatEvent()) + 190;
        const ExpectedLayout e (width, false, {}, expected);
        EXPECT_EQ (t.getPill().getBounds(), e.pill) << width;
    }
}

TEST_F (ToolbarTest, PiecesThatDoNotFitAreCutShortAndStayCentredOnTheirCut)
{
    // 72 px of content: the settings button and the gap leave 32 px for the 36-px listen-bar
    // toggle, then nothing: the other pieces are centred on a cut of width 0 at x = 14.
    model.view.listenBar = false;
    // The cut for the listen-bar toggle runs from 14 to 46 with its centre at 30, so the 36 px
    // toggle starts at 30 - 18 = 12. It keeps its full width and overlaps its neighbours instead
    // of shrinking.
    auto& t = make (100);
    EXPECT_EQ (Access::settingsButton (t).getBounds(), juce::Rectangle<int> (60, 9, 26, 26));
    EXPECT_EQ (Access::listenBarToggle (t).getBounds(), juce::Rectangle<int> (12, 9, 36, 26));
    EXPECT_EQ (Access::metersToggle (t).getBounds(), juce::Rectangle<int> (14 - 18, 9, 36, 26));
    EXPECT_EQ (t.getPill().getBounds(), juce::Rectangle<int> (14 - 33, 7, 66, 30));
    // The switch is the one piece that does shrink: 14 - 50 - 10 is negative, so its width is 0
    // while x stays at 50.
    EXPECT_EQ (Access::abSwitch (t).getBounds(), juce::Rectangle<int> (50, 7, 0, 30));

    // From here on t refers to a destroyed toolbar. With 20 px there is no room even for the
    // settings button, so it is centred on x = 14.
    auto& tiny = make (20); // narrower than its margins
    EXPECT_EQ (Access::settingsButton (tiny).getBounds(), juce::Rectangle<int> (14 - 13, 9, 26, 26));
}

TEST_F (ToolbarTest, TheProductNameIsDrawnFrom420Pixels)
{
    // Counts bright pixels in the columns the name occupies, starting right of the logo. The
    // listen bar is on by default, so the A/B switch is hidden and its text cannot be counted by
    // mistake.
    const auto namePixels = [this] (int width)
    {
        const auto image = test::renderComponent (make (width), 1.0f);
        int count = 0;

        for (int y = 0; y < toolbarHeight; ++y)
            for (int x = 46; x < 166; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    ++count;

        return count;
    };

    EXPECT_GT (namePixels (420), 20);
    EXPECT_EQ (namePixels (419), 0);
}

TEST_F (ToolbarTest, TheLastPanelShownCannotBeSwitchedOff)
{
    struct Case
    {
        bool showTonal, showMeters, tonalEnabled, metersEnabled;
    };
    // A toggle is disabled when its panel is the only one shown. With both panels hidden both
    // toggles stay enabled, since either has to be able to bring a panel back.
    const Case cases[] = {
        { true, false, false, true },
        { false, true, true, false },
        { true, true, true, true },
        { false, false, true, true },
    };

    for (const auto& c : cases)
    {
        model.view.showTonal = c.showTonal;
        model.view.showMeters = c.showMeters;
        // Neither tick nor refresh follows, so the toggle states have to be right from
        // construction.
        auto& t = make (1220);
        EXPECT_EQ (Access::tonalToggle (t).getToggleState(), c.showTonal);
        EXPECT_EQ (Access::metersToggle (t).getToggleState(), c.showMeters);
        EXPECT_EQ (Access::tonalToggle (t).isEnabled(), c.tonalEnabled) << c.showTonal << c.showMeters;
        EXPECT_EQ (Access::metersToggle (t).isEnabled(), c.metersEnabled) << c.showTonal << c.showMeters;
    }
}

/** A click as the user makes it, delivered through the message queue. */
void click (juce::Button& button)
{
    auto clicked = false;
    // The handler is wrapped rather than replaced, so the toolbar's own reaction still runs inside
    // the click.
    const auto previous = button.onClick;
    button.onClick = [&]
    {
        clicked = true;
        if (previous)
            previous();
    };
    // triggerClick only posts a message; the handler runs when the loop below is pumped, for at
    // most two seconds.
    button.triggerClick();
    EXPECT_TRUE (test::runLoopUntil ([&] { return clicked; }, 2000));
    // The wrapper refers to locals of this function, so it must not stay in the button after the
    // return. A timeout does not leave early, so this line is reached then too.
    button.onClick = previous;
}

TEST_F (ToolbarTest, PanelTogglesWriteTheViewAndTellTheOwner)
{
    auto& t = make (1220);
    int layoutChanges = 0;
    t.onLayoutChanged = [&] { ++layoutChanges; };

    click (Access::metersToggle (t));
    EXPECT_TRUE (model.view.showTonal);
    EXPECT_FALSE (model.view.showMeters);
    EXPECT_EQ (model.count ("setView"), 1);
    EXPECT_EQ (layoutChanges, 1);
    // The click on Meters locks the other toggle within the same click, with no tick in between.
    EXPECT_FALSE (Access::tonalToggle (t).isEnabled()) << "the tonal view is the last panel shown";

    click (Access::listenBarToggle (t));
    EXPECT_FALSE (model.view.listenBar);
    // The toggle has to write its own field into the current view: a write based on a stale copy
    // would switch the meters back on here.
    EXPECT_FALSE (model.view.showMeters);
    EXPECT_EQ (layoutChanges, 2);
    EXPECT_TRUE (Access::abSwitch (t).isVisible());

    click (Access::listenBarToggle (t));
    EXPECT_TRUE (model.view.listenBar);
    EXPECT_FALSE (Access::abSwitch (t).isVisible());
    EXPECT_EQ (layoutChanges, 3);
}

TEST_F (ToolbarTest, TheSwitchIsHiddenWithTheListenBarAndItsStateIsNotReadThen)
{
    // Ready with B heard is the state that would show in the switch if it were read, which makes
    // the later check for B meaningful.
    model.listen.state = ListenState::ready;
    model.listen.listeningB = true;
    auto& t = make (1220);
    EXPECT_FALSE (Access::abSwitch (t).isVisible());

    // Calls made while building the toolbar are dropped, so the count covers this one tick.
    model.clearCalls();
    t.tick();
    EXPECT_EQ (model.count ("getListenState"), 0);
    EXPECT_FALSE (Access::abSwitch (t).showsB());

    model.view.listenBar = false;
    // The view was changed behind the toolbar's back, so it has to be told to reread it.
    t.refresh();
    EXPECT_TRUE (Access::abSwitch (t).isVisible());
    model.clearCalls();
    t.tick();
    EXPECT_EQ (model.count ("getListenState"), 1);
    EXPECT_TRUE (Access::abSwitch (t).showsB());
}

TEST_F (ToolbarTest, BIsAvailableAndHeardOnlyWhileThePlayerIsReady)
{
    model.view.listenBar = false;

    // The states are walked as plain integers so that each value from 0 to 5 is tried, and B may
    // be offered in just the ready one. A player that reports B as heard in another state must
    // still show A.
    for (int state = 0; state <= 5; ++state)
        for (const auto listening : { false, true })
        {
            model.listen.state = state;
            model.listen.listeningB = listening;
            auto& t = make (1220);
            t.tick();
            const auto ready = state == ListenState::ready;
            EXPECT_EQ (Access::abSwitch (t).isBAvailable(), ready) << state << listening;
            EXPECT_EQ (Access::abSwitch (t).showsB(), ready && listening) << state << listening;
        }
}

TEST_F (ToolbarTest, TheSwitchAsksTheModelForTheSide)
{
    model.view.listenBar = false;
    model.listen.state = ListenState::ready;
    auto& t = make (1220);
    t.tick();
    auto& s = Access::abSwitch (t);
    // The side is chosen by where the mouse goes up: 10 px from the right end asks for B, 10 px
    // from the left end for A. y = 15 is the middle of the 30 px switch.
    s.mouseUp (mouseEventAt (s, { (float) s.getWidth() - 10.0f, 15.0f }));
    s.mouseUp (mouseEventAt (s, { 10.0f, 15.0f }));
    // The first command is looked for anywhere in the log, the second must be its last entry, so
    // together they also fix the order.
    EXPECT_TRUE (model.calls.contains ("setListenB true"));
    EXPECT_EQ (model.calls[model.calls.size() - 1], "setListenB false");
}

TEST_F (ToolbarTest, ThePillAsksTheModel)
{
    auto& t = make (1220);
    auto& pill = t.getPill();
    // A click on the body toggles arming. The pill is asked for its state before the tick to show
    // that it does not run ahead of the model.
    pill.mouseUp (mouseEventAt (pill, { 60.0f, 15.0f }));
    EXPECT_EQ (model.calls[model.calls.size() - 1], "setProtectionArmed false");
    EXPECT_EQ (pill.getState().state, ProtectionState::armed) << "the pill follows the model at the next tick";

    t.tick();
    EXPECT_EQ (pill.getState().state, ProtectionState::disarmed);
    pill.mouseUp (mouseEventAt (pill, { 60.0f, 15.0f }));
    EXPECT_EQ (model.calls[model.calls.size() - 1], "setProtectionArmed true");

    model.protection.state = ProtectionState::tripped;
    model.protection.tripPeak = 2.0f;
    t.tick();
    // The width is read after the tick, because the tripped pill is wider. 5 px from its right end
    // lies the part that resets, while the body of an untripped pill toggles.
    pill.mouseUp (mouseEventAt (pill, { (float) pill.getWidth() - 5.0f, 15.0f }));
    EXPECT_EQ (model.calls[model.calls.size() - 1], "resetProtection");
}

TEST_F (ToolbarTest, TheMonoBadgeAppearsWithinOneTickLeftOfThePill)
{
    // The notice makes room at 1220 px; the switch, not at its widest, at 760 px.
    for (const auto& [width, soloBand] : { std::pair (1220, 2), std::pair (760, -1) })
    {
        model.view.listenBar = false;
        model.soloBand = soloBand;
        model.mono = false;
        auto& t = make (width);
        t.tick();
        // The positions without mono are kept as the reference: the badge may push what lies left
        // of the pill but not the pill itself.
        const auto pillBefore = t.getPill().getBounds();
        const auto noticeBefore = Access::soloNotice (t);
        const auto switchBefore = Access::abSwitch (t).getBounds();

        model.mono = true;
        t.tick();
        EXPECT_TRUE (Access::monoShown (t));
        EXPECT_EQ (t.getPill().getBounds(), pillBefore);
        EXPECT_EQ (Access::monoBadge (t), juce::Rectangle<int> (pillBefore.getX() - 10 - 52, 12, 52, 20));
        // The notice makes way by 52 + 10 = 62 px. Without a solo the rectangle is empty and must
        // stay as it was, not become a shifted empty one.
        EXPECT_EQ (Access::soloNotice (t), noticeBefore.isEmpty() ? noticeBefore : noticeBefore.translated (-62, 0));

        if (width == 760)
        {
            // A switch of 62 px or less would be clamped at 0 instead of losing the full 62 px,
            // and the next comparison would not hold.
            ASSERT_GT (switchBefore.getWidth(), 62);
            EXPECT_EQ (Access::abSwitch (t).getBounds(), switchBefore.withWidth (switchBefore.getWidth() - 62));
        }

        const auto image = test::renderComponent (t, 1.0f);
        const auto badge = Access::monoBadge (t);
        // The sample point is near the top edge of the badge, away from its lettering, so it shows
        // the fill colour.
        EXPECT_EQ (image.getPixelAt (badge.getX() + 12, badge.getY() + 2), Palette::yellow);

        model.mono = false;
        t.tick();
        EXPECT_FALSE (Access::monoShown (t));
        // Turning mono off has to give the space back completely, so the positions from before are
        // expected again.
        EXPECT_EQ (Access::soloNotice (t), noticeBefore);
        EXPECT_EQ (Access::abSwitch (t).getBounds(), switchBefore);
    }
}

TEST_F (ToolbarTest, AClickOnTheSoloNoticeEndsTheSoloAtOnce)
{
    model.soloBand = 1;
    auto& t = make (1220);
    t.tick();
    EXPECT_EQ (Access::soloLabel (t), "SOLO Low-mid");
    // Kept as a copy, because the click empties the toolbar's own rectangle and the same point is
    // probed again at the end.
    const auto notice = Access::soloNotice (t);
    ASSERT_FALSE (notice.isEmpty());

    t.mouseMove (mouseEventAt (t, notice.getCentre().toFloat()));
    EXPECT_EQ (t.getTooltip(), "You hear one band only (Band Solo). Click to hear everything.");

    model.clearCalls();
    t.mouseUp (mouseEventAt (t, notice.getCentre().toFloat()));
    // The whole log is compared, so the click may send this one command and nothing else.
    EXPECT_EQ (model.calls, juce::StringArray ("setSoloBand -1"));
    // No tick has run since the click: the toolbar clears its label and rectangle itself. The tick
    // further down checks that they do not come back from the model.
    EXPECT_TRUE (Access::soloLabel (t).isEmpty());
    EXPECT_TRUE (Access::soloNotice (t).isEmpty());

    t.tick();
    EXPECT_TRUE (Access::soloLabel (t).isEmpty());

    t.mouseMove (mouseEventAt (t, notice.getCentre().toFloat()));
    EXPECT_TRUE (t.getTooltip().isEmpty());
}

TEST_F (ToolbarTest, TheSoloNoticeNamesTheBandOrItsNumber)
{
    struct Case
    {
        std::vector<double> crossovers;
        int band;
        const char* expected;
    };
    // N crossovers make N + 1 named bands, and an index beyond the names is shown as its number
    // counted from one. With one crossover, band 1 is still High, but band 2 becomes SOLO 3.
    const Case cases[] = {
        { { 120.0, 500.0, 4000.0 }, -1, "" },
        { { 120.0, 500.0, 4000.0 }, 0, "SOLO Low" },
        { { 120.0, 500.0, 4000.0 }, 3, "SOLO High" },
        { { 120.0, 500.0, 4000.0 }, 4, "SOLO 5" }, // at the number of names
        { { 120.0, 500.0, 4000.0 }, 9, "SOLO 10" },
        { { 1000.0 }, 1, "SOLO High" },
        { { 1000.0 }, 2, "SOLO 3" },
        { { 60.0, 200.0, 800.0, 3000.0, 9000.0 }, 5, "SOLO Air" },
        { { 60.0, 200.0, 800.0, 3000.0, 9000.0 }, 6, "SOLO 7" },
    };

    for (const auto& c : cases)
    {
        model.view.crossovers = c.crossovers;
        model.soloBand = c.band;
        auto& t = make (1220);
        // soloText works from the model directly, while the label is what the last tick stored, so
        // the two are checked on either side of the tick.
        EXPECT_EQ (t.soloText(), c.expected);
        t.tick();
        EXPECT_EQ (Access::soloLabel (t), c.expected);
    }
}

TEST_F (ToolbarTest, ATrippedPillPulsesOneThirtyThirdPerTick)
{
    model.protection.state = ProtectionState::tripped;
    model.protection.tripPeak = 1.2f;
    auto& t = make (1220);

    for (int tick = 1; tick <= 40; ++tick)
    {
        t.tick();
        // 40 ticks go once past the wrap: tick 33 is back at 0 and tick 40 is at 7 / 33, about
        // 0.212. The distance is cyclic because rounding may leave the phase at 0.9999 where 0 is
        // expected.
        EXPECT_LT (test::cyclicDistance (t.getPill().getPulsePhase(), std::fmod (tick / 33.0, 1.0)), 1.0e-4) << tick;
    }

    model.protection.state = ProtectionState::armed;
    t.tick();
    // Read after the tick that brings the armed state, so the comparison covers a tick that starts
    // with the pulse already over.
    const auto phase = t.getPill().getPulsePhase();
    t.tick();
    EXPECT_EQ (t.getPill().getPulsePhase(), phase);
}

TEST_F (ToolbarTest, TicksWithNothingChangedNeitherLayOutNorRepaint)
{
    struct Case
    {
        const char* what;
        bool listenBar, mono;
        int soloBand;
        ProtectionState protection;
    };
    const Case cases[] = {
        { "defaults", true, false, -1, ProtectionState::armed },
        { "switch shown, B heard", false, false, -1, ProtectionState::armed },
        { "mono", true, true, -1, ProtectionState::disarmed },
        { "band soloed", false, true, 2, ProtectionState::armed },
    };

    for (const auto& c : cases)
    {
        model.view.listenBar = c.listenBar;
        model.mono = c.mono;
        model.soloBand = c.soloBand;
        model.protection.state = c.protection;
        model.listen.state = ListenState::ready;
        model.listen.listeningB = true;
        auto& t = make (1220);
        // JUCE ignores repaint requests of an invisible component, so without this the count would
        // be zero whatever the ticks did.
        t.setVisible (true);
        // The first tick may lay out and repaint as it takes over the model's state; the quiet
        // ticks are counted after it.
        t.tick();

        // Any layout would put the settings button back in its place.
        const juce::Rectangle<int> moved (1, 1, 1, 1);
        Access::settingsButton (t).setBounds (moved);
        // The log starts after the button has been moved, since that move causes a repaint of its
        // own.
        const test::RepaintLog repaints (t);

        for (int i = 0; i < 30; ++i)
            t.tick();

        EXPECT_EQ (repaints.count(), 0) << c.what;
        EXPECT_EQ (Access::settingsButton (t).getBounds(), moved) << c.what << ": laid out";
    }
}

TEST_F (ToolbarTest, ATrippedPillRepaintsOnlyItselfEachTick)
{
    model.protection.state = ProtectionState::tripped;
    model.protection.tripPeak = 1.2f;
    model.protection.tripTime = 1'700'000'000'000;
    auto& t = make (1220);
    t.setVisible (true);
    t.tick();

    const juce::Rectangle<int> moved (1, 1, 1, 1);
    Access::settingsButton (t).setBounds (moved);
    const test::RepaintLog repaints (t);

    for (int i = 0; i < 30; ++i)
        t.tick();

    // One request per tick, and their combined area is exactly the pill, so the pulse costs no
    // repaint of the rest of the toolbar.
    EXPECT_EQ (repaints.count(), 30);
    EXPECT_EQ (repaints.bounds(), t.getPill().getBounds());
    EXPECT_EQ (Access::settingsButton (t).getBounds(), moved) << "laid out";

    // A later trip with a new time repaints, and the wider text lays out.
    model.protection.tripPeak = std::numeric_limits<float>::quiet_NaN();
    t.tick();
    // The button has left the place it was put in by hand, which is the sign that a layout has
    // run.
    EXPECT_NE (Access::settingsButton (t).getBounds(), moved);
}

TEST_F (ToolbarTest, TheLogoAsksForTheAboutSheet)
{
    struct Case
    {
        int width, x;
        bool about;
    };
    // The clickable area starts at x = 8 and its right end is exclusive: 158 with the product
    // name, 48 without it. Each edge is tried on both sides.
    const Case cases[] = {
        { 420, 7, false }, { 420, 8, true },  { 420, 157, true }, { 420, 158, false },
        { 419, 8, true },  { 419, 47, true }, { 419, 48, false },
    };

    for (const auto& c : cases)
    {
        auto& t = make (c.width);
        int abouts = 0;
        t.onAbout = [&] { ++abouts; };
        t.mouseUp (mouseEventAt (t, { (float) c.x, 20.0f }));
        EXPECT_EQ (abouts, c.about ? 1 : 0) << c.width << " " << c.x;
    }
}

TEST_F (ToolbarTest, NoticesThatReachTheLogoHideItAndTakeItsClicks)
{
    // At 419 px the mono badge and a band's notice reach the logo: a click there only ends the solo.
    model.view.listenBar = false;
    model.mono = true;
    model.soloBand = 2;
    auto& t = make (419);
    t.tick();
    // The rest of the test needs a notice that overlaps the logo, and its width depends on the
    // font, so this is checked before going on.
    ASSERT_LT (Access::soloNotice (t).getX(), 38);

    // Cut short, the notice stays inside the toolbar and keeps its "×", losing the end of the name.
    const auto notice = Access::soloNotice (t);
    EXPECT_GE (notice.getX(), 14);
    {
        // Painting into a recorder gives the strings and their extents, so the shortened text can
        // be read instead of being judged from pixels.
        test::RecordingGraphicsContext recorder;
        juce::Graphics g (recorder);
        t.paint (g);
        const auto texts = recorder.texts();
        const auto drawn = std::find_if (texts.begin(), texts.end(), [] (const auto& x) { return x.text.startsWith ("SOLO "); });
        // Stops the test here, because the lines below dereference the iterator.
        ASSERT_NE (drawn, texts.end());
        EXPECT_TRUE (drawn->text.contains (juce::String::charToString (0x2026)) && drawn->text.endsWith (timesSign)) << drawn->text;
        EXPECT_GE (drawn->left(), (float) notice.getX());
        EXPECT_LE (drawn->right(), (float) notice.getRight());
    }

    int abouts = 0;
    t.onAbout = [&] { ++abouts; };
    const auto logoCentre = juce::Point<float> (26.0f, 22.0f);
    // Rendered before the click, since the click ends the solo and with it the covering.
    const auto covered = test::renderComponent (t, 1.0f);
    t.mouseUp (mouseEventAt (t, logoCentre));
    EXPECT_EQ (abouts, 0);
    EXPECT_EQ (model.soloBand, -1);

    // With the notice gone the logo is back, drawn and clickable.
    const auto shown = test::renderComponent (t, 1.0f);
    EXPECT_NE (covered.getPixelAt (26, 22), shown.getPixelAt (26, 22));
    t.mouseUp (mouseEventAt (t, logoCentre));
    EXPECT_EQ (abouts, 1);

    // A notice clear of the logo and its name leaves both.
    model.mono = false;
    model.soloBand = 0;
    // The former toolbar is destroyed here, so t must not be used below. The images and the
    // counter are locals and remain valid.
    auto& wide = make (1220);
    wide.tick();
    abouts = 0;
    wide.onAbout = [&] { ++abouts; };
    EXPECT_EQ (test::renderComponent (wide, 1.0f).getPixelAt (26, 22), shown.getPixelAt (26, 22));
    wide.mouseUp (mouseEventAt (wide, logoCentre));
    EXPECT_EQ (abouts, 1);
}

TEST_F (ToolbarTest, TheSettingsButtonAsksTheOwner)
{
    auto& t = make (1220);
    int settings = 0;
    t.onSettings = [&] { ++settings; };
    // The click goes through the message loop, so the callback has already run when the count is
    // compared.
    click (Access::settingsButton (t));
    EXPECT_EQ (settings, 1);
    EXPECT_EQ (Access::settingsButton (t).getTooltip(), "Settings");
}

} // namespace
} // namespace zizivedi
