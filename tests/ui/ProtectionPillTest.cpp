/*
 * Checks the two controls from outside: state goes into a pill through setState, and text,
 * geometry, callbacks, repaints and rendered pixels are read back. The helpers build a status
 * value and a sized pill, and most tests then walk a table of cases with a fresh pill for each, so
 * nothing carries over between rows. A recurring rule is that the pill only reports requests
 * through onToggle and onReset; its state changes when setState is called. Tests that read pixels
 * share a fixture which installs the look and feel globally, and mouse tests call mouseUp directly
 * with a made-up position.
 */
#include "ui/compare/ProtectionPill.h"
#include "support/ComponentImage.h"
#include "support/LibraryServiceFixture.h"
#include "support/RepaintLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TonalViewTestAccess.h"
#include "support/ToolbarTestAccess.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/compare/IconToggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace zizivedi
{
namespace
{

using test::mouseEventAt;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** A time zone three hours east of UTC, without daylight saving, for the process while it exists. */
class ScopedTimeZone
{
public:
    // In a POSIX TZ string the offset is what must be added to local time to reach UTC, so "ZZT-3"
    // lies three hours east. The C library caches the zone, hence tzset() after the variable
    // changes.
    ScopedTimeZone()
    {
        zone.emplace();
        zone->set ("TZ", juce::String ("ZZT-3"));
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        // Members are destroyed only after the destructor body has run. Without this explicit
        // reset, tzset() would read the overriding value again; holding the variable in an
        // optional makes the early release possible.
        zone.reset(); // the earlier TZ comes back
        ::tzset();
    }

private:
    std::optional<test::ScopedEnvironment> zone;
};

// Sets just the fields that the pill shows. The others keep the defaults of ProtectionStatus, so a
// test that needs them must assign them itself.
ProtectionStatus status (ProtectionState state, float level = 0.0f, juce::int64 timeMs = 0)
{
    ProtectionStatus s;
    s.state = state;
    s.tripPeak = level;
    s.tripTime = timeMs;
    return s;
}

// Returned by pointer because a JUCE component can be neither copied nor moved. The default height
// of 30 is what the zone rectangles and pixel rows in the tests rely on.
std::unique_ptr<ProtectionPill> makePill (int width, int height = 30)
{
    auto pill = std::make_unique<ProtectionPill>();
    pill->setSize (width, height);
    return pill;
}

TEST (ProtectionPill, FormatsTheOverloadWithItsLocalTime)
{
    const ScopedTimeZone zone;

    // 14:03:22 local time, with a fraction of a second that must not show.
    std::tm local {};
    // std::tm counts years from 1900 and months from 0, so a tm_mon of 2 is March.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = 14;
    local.tm_min = 3;
    local.tm_sec = 22;
    local.tm_isdst = 0;
    const auto seconds = std::mktime (&local);
    ASSERT_NE (seconds, (std::time_t) -1);
    // Widened before multiplying so that the milliseconds fit whatever the size of time_t. The
    // extra 640 ms would turn 22 into 23 if the formatter rounded, so the expected text also
    // proves that it truncates.
    const auto timeMs = (juce::int64) seconds * 1000 + 640;

    // Converting the instant back confirms that it reads as 14:03:22 in the process's zone before
    // that text serves as the expected value.
    std::tm check {};
    ASSERT_NE (::localtime_r (&seconds, &check), nullptr);
    char clock[16] {};
    ASSERT_GT (std::strftime (clock, sizeof (clock), "%H:%M:%S", &check), 0u);
    ASSERT_STREQ (clock, "14:03:22");

    const auto dot = juce::String (" ") + juce::String::charToString (0x00b7) + " ";
    // Amplitude to decibels with one decimal: 2.0 gives 20 * log10 (2) = 6.02, so "6.0", and 0.25
    // gives "-12.0". Positive results carry no sign here, so the cases add the plus themselves.
    const auto decibels = [] (double level)
    {
        char text[32] {};
        std::snprintf (text, sizeof (text), "%.1f", 20.0 * std::log10 (level));
        return juce::String (text);
    };

    struct Case
    {
        float level;
        juce::String expected;
    };
    // A level of exactly 1 is 0 dB and still takes the plus. Levels that are not finite have no
    // decibel figure, so one fixed text without a unit or sign stands for all three.
    const Case cases[] = {
        { 1.047f, "+" + decibels (1.047) + " dB" },
        { 1.0f, "+0.0 dB" },
        { 2.0f, "+" + decibels (2.0) + " dB" },
        { 0.5f, decibels (0.5) + " dB" },
        { 0.25f, decibels (0.25) + " dB" },
        { nan, "NaN/Inf" },
        { inf, "NaN/Inf" },
        { -inf, "NaN/Inf" },
    };

    // These literals anchor the helper: without them, an error in its formula could pass unnoticed
    // if the pill made the same one.
    EXPECT_EQ (cases[0].expected, "+0.4 dB");
    EXPECT_EQ (cases[3].expected, "-6.0 dB"); // a plain hyphen, no sign

    for (const auto& c : cases)
    {
        ProtectionPill pill;
        pill.setState (status (ProtectionState::tripped, c.level, timeMs));
        EXPECT_EQ (pill.formatEvent(), c.expected + dot + juce::String (clock)) << c.level;
    }
}

TEST (ProtectionPill, PreferredWidthFollowsTheStateAndTheCompactFlag)
{
    // The cast applies to the text width alone, so its fraction is dropped before the 190 pixels
    // are added. Measuring the pill's own event text keeps the expectation independent of the
    // machine's time zone and fonts.
    const auto eventWidth = [] (const ProtectionPill& pill)
    { return (int) textWidth (Fonts::get (11.0f, 500, 0.0f), pill.formatEvent()) + 190; };

    struct Case
    {
        ProtectionState state;
        bool compact;
        float level;
        int expected; // 0: measured from the event text
    };
    // The compact flag halves the width from 132 to 66 while nothing has tripped. A tripped
    // compact pill has a fixed 110, whereas a full one grows with its event text, including the
    // NaN form.
    const Case cases[] = {
        { ProtectionState::disarmed, false, 0.0f, 132 }, { ProtectionState::armed, false, 0.0f, 132 },
        { ProtectionState::disarmed, true, 0.0f, 66 },   { ProtectionState::armed, true, 0.0f, 66 },
        { ProtectionState::tripped, true, 1.047f, 110 }, { ProtectionState::tripped, false, 1.047f, 0 },
        { ProtectionState::tripped, false, nan, 0 },
    };

    for (const auto& c : cases)
    {
        ProtectionPill pill;
        pill.setCompact (c.compact);
        pill.setState (status (c.state, c.level, 1'700'000'000'000));
        EXPECT_EQ (pill.preferredWidth(), c.expected != 0 ? c.expected : eventWidth (pill))
            << "state " << (int) c.state << (c.compact ? " compact" : "");
    }
}

TEST (ProtectionPill, TheResetZoneIsTheRightEndOfATrippedPill)
{
    struct Case
    {
        ProtectionState state;
        int width;
        juce::Rectangle<int> expected;
    };
    // The zone is 62 pixels wide and flush right, so x is the width minus 62: 200 gives 138. Below
    // 62 both values clamp, and a width of 40 gives x = 0 and a zone of 40. Outside the tripped
    // state the rectangle is empty.
    const Case cases[] = {
        { ProtectionState::tripped, 200, { 138, 0, 62, 30 } },
        { ProtectionState::tripped, 63, { 1, 0, 62, 30 } },
        { ProtectionState::tripped, 62, { 0, 0, 62, 30 } },
        { ProtectionState::tripped, 40, { 0, 0, 40, 30 } }, // all of a narrow pill
        { ProtectionState::armed, 200, {} },
        { ProtectionState::disarmed, 200, {} },
    };

    for (const auto& c : cases)
    {
        auto pillPtr = makePill (c.width);
        auto& pill = *pillPtr;
        pill.setState (status (c.state, 2.0f));
        EXPECT_EQ (pill.resetZone(), c.expected) << (int) c.state << " " << c.width;
    }
}

TEST (ProtectionPill, AReleaseOnATrippedPillResetsOnlyInTheZone)
{
    // Zone of a 200 × 30 pill: 138 <= x < 200 and 0 <= y < 30, by the fractional position; the
    // release must also lie in the pill by its rounded position.
    struct Case
    {
        juce::Point<float> at;
        bool resets;
    };
    const Case cases[] = {
        { { 138.0f, 15.0f }, true },                                // left edge, inclusive
        { { 137.6f, 15.0f }, false },                               // rounds into the zone, but lies left of it
        { { 137.4f, 15.0f }, false }, { { 20.0f, 15.0f }, false },  // the left part does nothing
        { { 199.4f, 15.0f }, true },  { { 199.6f, 15.0f }, false }, // rounds to 200: outside the pill
        { { 170.0f, 0.0f }, true },                                 // top edge, inclusive
        { { 170.0f, -0.4f }, false },                               // rounds into the pill, but lies above the zone
        { { 170.0f, 29.4f }, true },  { { 170.0f, 29.6f }, false }, // rounds to 30: outside the pill
        { { 170.0f, 31.0f }, false },
    };

    for (const auto& c : cases)
    {
        auto pillPtr = makePill (200);
        auto& pill = *pillPtr;
        pill.setState (status (ProtectionState::tripped, 2.0f));
        // Toggles are counted as well because a release on the left part of a tripped pill must
        // not fall through to the arm and disarm action.
        int resets = 0, toggles = 0;
        pill.onReset = [&] { ++resets; };
        pill.onToggle = [&] (bool) { ++toggles; };
        pill.mouseUp (mouseEventAt (pill, c.at));
        EXPECT_EQ (resets, c.resets ? 1 : 0) << c.at.toString();
        EXPECT_EQ (toggles, 0);
        // Even after a reset request the pill stays tripped; whoever handles onReset has to supply
        // the new state.
        EXPECT_EQ (pill.getState().state, ProtectionState::tripped);
    }

    // A pill narrower than the zone is all zone.
    auto narrowPtr = makePill (40);
    auto& narrow = *narrowPtr;
    narrow.setState (status (ProtectionState::tripped, 2.0f));
    int resets = 0;
    narrow.onReset = [&] { ++resets; };
    narrow.mouseUp (mouseEventAt (narrow, { 0.0f, 15.0f }));
    EXPECT_EQ (resets, 1);
}

TEST (ProtectionPill, AClickAsksToToggleThroughTheCallbackOnly)
{
    struct Case
    {
        ProtectionState state;
        bool expectedArmed;
    };

    for (const auto& c : { Case { ProtectionState::disarmed, true }, Case { ProtectionState::armed, false } })
    {
        auto pillPtr = makePill (132);
        auto& pill = *pillPtr;
        pill.setState (status (c.state));
        std::vector<bool> asked;
        int resets = 0;
        // The argument is the state being asked for, not the current one: a disarmed pill passes
        // true and an armed one false.
        pill.onToggle = [&] (bool armed) { asked.push_back (armed); };
        pill.onReset = [&] { ++resets; };

        pill.mouseUp (mouseEventAt (pill, { 120.0f, 15.0f }));
        pill.mouseUp (mouseEventAt (pill, { 140.0f, 15.0f })); // released outside: ignored
        // Asserted rather than expected, since the next line indexes the vector and would read out
        // of bounds if it were empty.
        ASSERT_EQ (asked.size(), 1u) << (int) c.state;
        EXPECT_EQ (asked[0], c.expectedArmed);
        EXPECT_EQ (resets, 0);
        EXPECT_EQ (pill.getState().state, c.state) << "the pill changed its own state";
    }

    auto unwiredPtr = makePill (132);
    auto& unwired = *unwiredPtr;
    unwired.mouseUp (mouseEventAt (unwired, { 60.0f, 15.0f })); // no callback set: nothing happens
}

TEST (ProtectionPill, SetStateCopiesAlwaysAndRepaintsOnlyOnAVisibleChange)
{
    const auto base = status (ProtectionState::tripped, 1.5f, 1000);

    struct Case
    {
        const char* what;
        ProtectionStatus before, after;
        bool repaints;
    };

    // Differs from base only in fields that are not drawn. Its row expects no repaint, yet the
    // checks below still require the new values to have been copied.
    auto otherFields = base;
    otherFields.limitDb = -1.0f;
    otherFields.tripPosition = 12.5;
    otherFields.lookaheadDelay = 48;
    otherFields.lookaheadOn = 1;

    // NaN compares unequal even to itself, so an unchanged NaN level still counts as a change and
    // repaints. Infinity equals itself and does not.
    const Case cases[] = {
        { "nothing changed", base, base, false },
        { "fields the pill does not show", base, otherFields, false },
        { "state", base, status (ProtectionState::armed, 1.5f, 1000), true },
        { "level", base, status (ProtectionState::tripped, 1.6f, 1000), true },
        { "time", base, status (ProtectionState::tripped, 1.5f, 2000), true },
        { "NaN level, unchanged", status (ProtectionState::tripped, nan, 1000), status (ProtectionState::tripped, nan, 1000), true },
        { "infinite level, unchanged", status (ProtectionState::tripped, inf, 1000), status (ProtectionState::tripped, inf, 1000), false },
    };

    for (const auto& c : cases)
    {
        auto pillPtr = makePill (200);
        auto& pill = *pillPtr;
        // JUCE components start hidden, and repaint() on a hidden one does nothing, so without
        // this no repaint could be seen.
        pill.setVisible (true);
        pill.setState (c.before);
        // Created after the first setState so that only the second one is counted. A visible
        // change must cause exactly one repaint.
        const test::RepaintLog repaints (pill);
        pill.setState (c.after);
        EXPECT_EQ (repaints.count(), c.repaints ? 1 : 0) << c.what;
        EXPECT_EQ (pill.getState().limitDb, c.after.limitDb) << c.what;
        EXPECT_EQ (pill.getState().tripPosition, c.after.tripPosition) << c.what;
        EXPECT_EQ (pill.getState().lookaheadDelay, c.after.lookaheadDelay) << c.what;
        EXPECT_EQ (pill.getState().lookaheadOn, c.after.lookaheadOn) << c.what;
        EXPECT_EQ (pill.getState().state, c.after.state) << c.what;
    }
}

TEST (ProtectionPill, ThePulseAdvancesOnlyWhileTripped)
{
    auto pillPtr = makePill (200);
    auto& pill = *pillPtr;
    pill.setState (status (ProtectionState::armed));
    pill.advancePulse();
    EXPECT_EQ (pill.getPulsePhase(), 0.0f);

    pill.setState (status (ProtectionState::tripped, 2.0f));

    // A full cycle takes 33 ticks, so 70 ticks pass the wrap twice, at 33 and 66, and end near
    // 0.12. At a wrap the expected phase is 0 while float rounding could leave the actual one just
    // below 1, hence the cyclic distance. The phase itself must stay below 1.
    for (int tick = 1; tick <= 70; ++tick)
    {
        pill.advancePulse();
        EXPECT_LT (test::cyclicDistance (pill.getPulsePhase(), std::fmod (tick / 33.0, 1.0)), 1.0e-4) << tick;
        EXPECT_LT (pill.getPulsePhase(), 1.0f);
    }
}

//==================================================================================================
// Pixels

/** A pixel equal to the colour to within tol on each channel. */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tol)
{
    // The 8-bit channels are passed as int so that the difference can go negative before abs.
    const auto close = [tol] (int a, int b) { return std::abs (a - b) <= tol; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

class ProtectionPillPixels : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    // Runs before the fixture's members are destroyed, so the global default never points at a
    // dead look and feel.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    ZizivediLookAndFeel look;
};

TEST_F (ProtectionPillPixels, TheResetZoneIsFilledRed)
{
    for (const auto compact : { false, true })
    {
        ProtectionPill pill;
        pill.setCompact (compact);
        pill.setState (status (ProtectionState::tripped, 1.2f, 1'700'000'000'000));
        // The preferred width depends on both the compact flag and the state, so the size is set
        // last. A compact pill becomes 110 wide, its zone starts at 48, and the samples fall at x
        // = 51 and x = 45.
        pill.setSize (pill.preferredWidth(), 30);
        const auto image = test::renderComponent (pill, 1.0f);
        const auto zone = pill.resetZone();

        // Left of "Reset", inside the zone; and left of the zone the shade of red.
        EXPECT_TRUE (near (image.getPixelAt (zone.getX() + 3, 15), Palette::red, 0)) << compact;
        // Translucent pixels are stored premultiplied. At alpha 0.16, about 41 of 255, a colour
        // channel read back moves in steps of roughly six, so an exact match cannot be expected.
        EXPECT_TRUE (near (image.getPixelAt (zone.getX() - 3, 15), Palette::red.withAlpha (0.16f), 4)) << compact;
    }
}

TEST_F (ProtectionPillPixels, TheArmedOutlineIsTranslucentGreen)
{
    auto pillPtr = makePill (132);
    auto& pill = *pillPtr;
    pill.setState (status (ProtectionState::armed));
    const auto image = test::renderComponent (pill, 1.0f);
    // Column 66 is the middle of the 132 pixel width, clear of the ends; rows 0 and 29 are the top
    // and bottom edges.
    EXPECT_TRUE (near (image.getPixelAt (66, 0), Palette::green.withAlpha (0.45f), 2));
    EXPECT_TRUE (near (image.getPixelAt (66, 29), Palette::green.withAlpha (0.45f), 2));

    pill.setState (status (ProtectionState::disarmed));
    const auto off = test::renderComponent (pill, 1.0f);
    EXPECT_TRUE (near (off.getPixelAt (66, 0), Palette::hairline.withAlpha (0.12f), 2));
}

//==================================================================================================
// IconToggle

TEST (IconToggle, PreferredWidthIsTheLabelsPlusMarginsOrThirtySix)
{
    for (const auto* name : { "Tonal", "Meters", "A | B", "A considerably longer name" })
    {
        juce::Path icon;
        icon.addRectangle (2.0f, 2.0f, 12.0f, 12.0f);
        IconToggle toggle (name, icon, false);
        EXPECT_TRUE (toggle.showsLabel());
        // The text width is rounded up before the 46 pixels are added, so a fractional width does
        // not cost the label its last pixel.
        EXPECT_EQ (toggle.preferredWidth(), (int) std::ceil (textWidth (Fonts::get (12.0f, 500, 0.0f), name)) + 46) << name;

        toggle.setShowLabel (false);
        EXPECT_EQ (toggle.preferredWidth(), 36) << name;
    }
}

TEST (IconToggle, AClickTogglesItsState)
{
    IconToggle toggle ("Meters", {}, false);
    int clicks = 0;
    toggle.onClick = [&] { ++clicks; };
    // triggerClick() posts a message instead of clicking at once, so the message loop must run
    // before the result can be read. Waiting for each click separately lets the state be checked
    // between them.
    toggle.triggerClick();
    ASSERT_TRUE (test::runLoopUntil ([&] { return clicks == 1; }, 2000));
    EXPECT_TRUE (toggle.getToggleState());
    toggle.triggerClick();
    ASSERT_TRUE (test::runLoopUntil ([&] { return clicks == 2; }, 2000));
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (clicks, 2);
}

TEST_F (ProtectionPillPixels, AnIconToggleIsFilledWhenOnAndDimmedWhenDisabled)
{
    // A solid square leaves no gaps in the icon, so the sample at the centre of the 36 × 26
    // button, (18, 13), hits icon colour. The sample at x = 4 lies in the margin and shows the
    // button's fill.
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 16.0f, 16.0f);
    IconToggle toggle ("Tonal", square, false);
    toggle.setShowLabel (false);
    toggle.setSize (36, 26);

    toggle.setToggleState (true, juce::dontSendNotification);
    auto image = test::renderComponent (toggle, 1.0f);
    EXPECT_TRUE (near (image.getPixelAt (4, 13), Palette::accent, 0));
    EXPECT_TRUE (near (image.getPixelAt (18, 13), juce::Colours::white, 0)); // the icon

    toggle.setToggleState (false, juce::dontSendNotification);
    image = test::renderComponent (toggle, 1.0f);
    EXPECT_TRUE (near (image.getPixelAt (18, 13), Palette::textMuted, 0));
    EXPECT_TRUE (near (image.getPixelAt (18, 0), Palette::hairline.withAlpha (0.12f), 2)); // outline

    // The toggle is still off here, so the expected colour is the muted one of the off state with
    // its alpha scaled by 0.55.
    toggle.setEnabled (false);
    image = test::renderComponent (toggle, 1.0f);
    EXPECT_TRUE (near (image.getPixelAt (18, 13), Palette::textMuted.withMultipliedAlpha (0.55f), 2));
}

} // namespace
} // namespace zizivedi
