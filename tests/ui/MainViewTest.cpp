/*
 * Drives the main comparison view through a fake editor model and checks what it lays out, paints,
 * derives and asks the model for. A test sets fields on the model and then lets the view see them,
 * either by calling updateWindowSize() for layout or by running the timer callback by hand for
 * live data. Results are read from component bounds, rendered pixels, logged repaints, the
 * identity of the comparison curve, or the list of calls the model recorded. Stored curves and
 * tour marks come from the library service in the model, so select() and the tour mark have to be
 * in place before the view is built.
 */
#include "ui/compare/MainView.h"
#include "support/ComponentImage.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/RepaintLog.h"
#include "support/ScopedEnvironment.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/UpdateCheck.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace zizivedi
{
namespace
{

// Built from the code point so that the source file's encoding can't change it. Expected texts are
// written with ASCII hyphens and converted with this.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

/** A curve of 40 windows (42 s) with a span "Verse" (5–15 s) and a start point "Drop" (20 s). */
ReferenceCurve curveWithRegions()
{
    // Window i covers i to i + 3 s, one second apart: the last one, 39, ends at 42 s. The window
    // counts expected after cutting out a region follow from this.
    auto curve = test::makeStoredCurve ("ref-1", "Late Train", 40);
    curve.regions.push_back ({ "1", "Verse", 5.0, 15.0, true });
    // The negative end marks a start point, which has no end of its own; a comparison from it runs
    // to the end of the track.
    curve.regions.push_back ({ "2", "Drop", 20.0, -1.0, false });
    return curve;
}

// Owns the look, the model and at most one view. A test may replace or destroy the view midway,
// but the model and its library last for the whole test.
class MainViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        UpdateFeed::setServerOverride ("http://127.0.0.1:9"); // refused: no check reaches the network
    }

    void TearDown() override
    {
        // The view goes first because it was built on the model and draws with the look. Update
        // checks are stopped while the override still holds, so that none can start against the
        // real server in between.
        view.reset();
        stopUpdateChecks();
        UpdateFeed::setServerOverride ({});
        // JUCE keeps only a pointer to the default look, and this one dies with the fixture, so it
        // must be withdrawn here.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LibraryService& service() { return model.getLibraryService(); }

    /** The view, with the tour already seen unless asked otherwise. */
    MainView& make (bool tourSeen = true)
    {
        // The mark is written before the view exists. Passing false merely skips this and doesn't
        // remove an earlier mark, so a test that calls make() repeatedly has to delete the marker
        // file itself.
        if (tourSeen)
            service().getTourMarks().markSeen (MainView::tourName);

        // The returned reference is valid until the next make() or view.reset().
        view = std::make_unique<MainView> (model);
        return *view;
    }

    /** Stores the curve in the sandboxed library and makes it the model's reference. */
    void select (const ReferenceCurve& curve)
    {
        // The file must be on disk before the rescan, or the library wouldn't list it, and the id
        // set below would then point at nothing the view could load.
        test::writeStoredCurve (service().getLibrary().fileFor (curve.name, {}), curve);
        service().rescanLibrary();
        model.referenceId = curve.id;
        model.referenceName = curve.name;
    }

    // Runs the timer callback directly, so a test advances by an exact number of ticks without a
    // message loop or waiting. Needs a view from make().
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            view->timerCallback();
    }

    // Searches the direct children only and returns the first tag. A result that isn't null says
    // nothing about visibility: the tag stays a child while it is hidden.
    MetersView::RegionTag* regionTag()
    {
        for (auto* child : view->getMetersView().getChildren())
            if (auto* tag = dynamic_cast<MetersView::RegionTag*> (child))
                return tag;

        return nullptr;
    }

    // Members are destroyed in reverse order, so the view would go before the model and the look
    // even without the reset in TearDown().
    ZizivediLookAndFeel look;
    test::FakeEditorModel model;
    std::unique_ptr<MainView> view;
};

TEST_F (MainViewTest, PreferredSizeFollowsThePanelsShown)
{
    struct Case
    {
        bool tonal, meters, collapsed;
        int width;
    };
    // Widths are sums of fixed parts: references 248 or 52 when collapsed, tonal view 652, meters
    // 320. With the first row, 248 + 652 + 320 = 1220; with the fourth, 52 + 652 = 704.
    const Case cases[] = {
        { true, true, false, 1220 }, { true, true, true, 1024 }, { true, false, false, 900 },  { true, false, true, 704 },
        { false, true, false, 568 }, { false, true, true, 372 }, { false, false, false, 248 }, { false, false, true, 52 },
    };

    // One view serves the whole table, so each row after the first also tests the change from the
    // row before it.
    auto& v = make();

    for (const auto& c : cases)
    {
        for (const auto listenBar : { true, false })
        {
            SCOPED_TRACE (juce::String (c.width) + (listenBar ? " with" : " without") + " the listen bar");
            model.view.showTonal = c.tonal;
            model.view.showMeters = c.meters;
            model.view.referencesCollapsed = c.collapsed;
            model.view.listenBar = listenBar;

            // The preferred size follows the model at once, while the real bounds change only with
            // updateWindowSize() below. The two heights differ by the listen bar's 142 px.
            EXPECT_EQ (v.preferredWidth(), c.width);
            EXPECT_EQ (v.preferredHeight(), listenBar ? 822 : 680);

            v.updateWindowSize();
            EXPECT_EQ (v.getWidth(), c.width);
            EXPECT_EQ (v.getListenBar().isVisible(), listenBar);
            EXPECT_EQ (v.getTonalView().isVisible(), c.tonal);
            EXPECT_EQ (v.getMetersView().isVisible(), c.meters);
            EXPECT_EQ (v.getReferencesPanel().getWidth(), c.collapsed ? 52 : 248);
        }
    }
}

TEST_F (MainViewTest, LayoutSlicesTheWindowInFixedSizes)
{
    auto& v = make();
    auto sizes = 0;
    // Attached after construction, so the count covers just the one explicit update.
    v.onSizeChanged = [&] { ++sizes; };
    v.updateWindowSize();

    EXPECT_EQ (sizes, 1);
    // The slices meet without gaps. Downwards 44 + 636 = 680, where the listen bar starts, and 680
    // + 142 = 822; across 248 + 652 = 900, where the meters start, and 900 + 320 = 1220.
    EXPECT_EQ (v.getBounds(), juce::Rectangle<int> (0, 0, 1220, 822));
    EXPECT_EQ (v.getToolbar().getBounds(), juce::Rectangle<int> (0, 0, 1220, 44));
    EXPECT_EQ (v.getListenBar().getBounds(), juce::Rectangle<int> (0, 680, 1220, 142));
    EXPECT_EQ (v.getReferencesPanel().getBounds(), juce::Rectangle<int> (0, 44, 248, 636));
    EXPECT_EQ (v.getTonalView().getBounds(), juce::Rectangle<int> (248, 44, 652, 636));
    EXPECT_EQ (v.getMetersView().getBounds(), juce::Rectangle<int> (900, 44, 320, 636));

    // The casts give the list a single element type. Sheets cover the whole view, toolbar and
    // listen bar included, rather than a slice of it.
    for (juce::Component* sheet :
         { (juce::Component*) &v.getSettingsSheet(), (juce::Component*) &v.getAboutSheet(), (juce::Component*) &v.getNewReferenceSheet() })
        EXPECT_EQ (sheet->getBounds(), v.getLocalBounds());

    // A wider window leaves the space right of the meters empty.
    v.setSize (1400, 822);
    EXPECT_EQ (v.getMetersView().getBounds(), juce::Rectangle<int> (900, 44, 320, 636));
}

TEST_F (MainViewTest, BackgroundRunsFromThePanelColourDownToTheBackground)
{
    auto& v = make();
    v.setSize (1400, 822); // the strip right of the meters shows the background, down to the listen bar's own fill
    const auto image = test::renderComponent (v, 1.0f);

    // The first row below the toolbar, one in the middle, and the last row above the listen bar at
    // 680.
    for (const auto y : { 44, 400, 679 })
    {
        // The gradient spans the full view height, not just the visible strip, so the divisor is
        // the last row, 822 - 1. At y = 400 the colour is about 49 % of the way to the background.
        const auto expected = Palette::panel.interpolatedWith (Palette::background, (float) y / 821.0f);
        const auto pixel = image.getPixelAt (1300, y);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 1) << y;
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 1) << y;
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 1) << y;
    }
}

TEST_F (MainViewTest, BannerTextInLocalTimeWithTrueMinusSigns)
{
    test::ScopedEnvironment environment;
    environment.set ("TZ", juce::String ("XST-2")); // two hours east of UTC, without a zone database
    // The C library may hold on to the zone it read earlier; tzset() makes it read TZ again.
    tzset();

    // 2026-03-04 05:06:07 UTC
    const auto tripTime = (juce::int64) 1772600767 * 1000;
    struct Case
    {
        float level;
        const char* shown;
    };
    // Levels are linear peaks shown as 20 * log10: 1.047 gives 0.399, so +0.4, and 0.5 gives
    // -6.02, so -6.0. Exactly full scale carries a plus sign, and a value that isn't finite
    // replaces both number and unit.
    const Case cases[] = {
        { 1.0f, "+0.0 dBFS" },
        { 1.047f, "+0.4 dBFS" },
        { 0.5f, "-6.0 dBFS" },
        { std::numeric_limits<float>::quiet_NaN(), "NaN/Inf" },
        { std::numeric_limits<float>::infinity(), "NaN/Inf" },
        { std::pow (10.0f, -3.0f / 20.0f), "-3.0 dBFS" },
    };

    for (const auto& c : cases)
    {
        ProtectionStatus status;
        status.state = ProtectionState::tripped;
        status.tripPeak = c.level;
        status.limitDb = -1.5f;
        status.tripTime = tripTime;

        // The replacement also reaches the minus of the limit, not only that of the level. The
        // time is 05:06:07 UTC moved by the two hours set above.
        const auto expected = ("Output muted: level hit " + juce::String (c.shown) + " (limit -1.5 dBFS) at 07:06:07. "
                               + "Analysis is still running. Press Reset to unmute.")
                                  .replace ("-", minus);
        EXPECT_EQ (MainView::bannerText (status), expected) << c.shown;
        EXPECT_FALSE (MainView::bannerText (status).containsChar ('-'));
    }

    // TZ has to be cleared before tzset() runs again, or later tests in this process could still
    // see the shifted zone.
    environment.set ("TZ", std::nullopt);
    tzset();
}

TEST_F (MainViewTest, BannerIsTheTextWidthWideButNarrowerThanTheView)
{
    ProtectionStatus status;
    status.state = ProtectionState::tripped;
    status.tripPeak = 1.2f;
    const auto text = MainView::bannerText (status);
    // Measured rather than written as a number, since it depends on the font. The font arguments
    // must match those behind bannerBounds().
    const auto textW = (int) textWidth (Fonts::get (11.5f, 600, 0.02f), text);

    struct Case
    {
        int viewWidth, expectedWidth;
    };
    // The width is the smaller of text + 32 and view - 24. The middle rows sit on either side of
    // the switch: at textW + 56 both give textW + 32, and one pixel less makes the view the limit.
    // The last row gives 400 - 24 = 376, which relies on the text being wider than 344 px.
    const Case cases[] = {
        { 1220, textW + 32 },
        { textW + 56, textW + 32 },
        { textW + 55, textW + 31 },
        { 400, 376 },
    };

    for (const auto& c : cases)
    {
        const auto banner = MainView::bannerBounds (text, c.viewWidth, 822);
        EXPECT_EQ (banner.getWidth(), c.expectedWidth) << c.viewWidth;
        EXPECT_EQ (banner.getX(), (c.viewWidth - c.expectedWidth) / 2) << c.viewWidth;
        // 822 - 12 - 30: the banner keeps 12 px below it.
        EXPECT_EQ (banner.getY(), 780);
        EXPECT_EQ (banner.getHeight(), 30);
    }
}

TEST_F (MainViewTest, BannerShowsExactlyWhileTripped)
{
    auto& v = make();

    // A point inside the banner, past its rounded end and above its text.
    auto bannerRed = [&]
    {
        // The bounds are worked out anew for each sample because the banner's width depends on its
        // text, which changes with the model's status.
        const auto banner = MainView::bannerBounds (MainView::bannerText (model.protection), v.getWidth(), v.getHeight());
        const auto image = test::renderComponent (v, 1.0f);
        const auto pixel = image.getPixelAt (banner.getX() + 20, banner.getY() + 3);
        // Loose thresholds instead of an exact colour, so that blending with what lies underneath
        // doesn't matter.
        return pixel.getRed() > 200 && pixel.getGreen() < 120;
    };

    tick();
    EXPECT_FALSE (bannerRed());

    model.protection.state = ProtectionState::tripped;
    model.protection.tripPeak = 1.3f;
    model.protection.tripTime = 1000;
    tick();
    EXPECT_TRUE (bannerRed());

    model.protection.state = ProtectionState::armed;
    tick();
    EXPECT_FALSE (bannerRed());
}

TEST_F (MainViewTest, WholeViewRepaintsOnlyWhenTheTripFlipsOrItsTimeChanges)
{
    auto& v = make();
    // JUCE drops repaint requests of invisible components, so the log would stay empty without
    // this.
    v.setVisible (true);
    test::RepaintLog log (v);

    auto wholeRepaintsAfterTick = [&]
    {
        log.clear();
        tick();
        // Only areas equal to the full bounds count. Meters and other children may repaint their
        // own parts on each tick without affecting the result.
        return (int) std::count (log.areas().begin(), log.areas().end(), v.getLocalBounds());
    };

    struct Step
    {
        ProtectionState state;
        juce::int64 tripTime;
        int repaints;
    };
    // Order matters, as each row is judged against the state left by the previous one. A second
    // trip at 900 repaints because the banner shows the time. The time then stays at 900, so the
    // release repaints for the flip alone, and going from armed to disarmed changes neither.
    const Step steps[] = {
        { ProtectionState::armed, 0, 0 },     { ProtectionState::armed, 0, 0 },     { ProtectionState::tripped, 500, 1 },
        { ProtectionState::tripped, 500, 0 }, { ProtectionState::tripped, 500, 0 }, { ProtectionState::tripped, 900, 1 },
        { ProtectionState::armed, 900, 1 },   { ProtectionState::armed, 900, 0 },   { ProtectionState::disarmed, 900, 0 },
    };

    for (const auto& step : steps)
    {
        model.protection.state = step.state;
        model.protection.tripTime = step.tripTime;
        EXPECT_EQ (wholeRepaintsAfterTick(), step.repaints) << (int) step.state << " at " << step.tripTime;
    }
}

TEST_F (MainViewTest, ComparisonCurveIsDerivedOncePerKey)
{
    select (curveWithRegions());
    model.view.compareRegion = true;
    model.view.listenRegion = "1";
    auto& v = make();

    // Checked before the first tick: the reference is already loaded when the view is constructed.
    ASSERT_NE (v.getCurrentReference(), nullptr);
    EXPECT_EQ (v.getCurrentReference()->id, "ref-1");

    tick();
    // The address serves as the identity of the derived curve. If a tick built the curve again,
    // the pointer compared in the loop below would change.
    const auto* derived = v.getCompareReference().get();
    ASSERT_NE (derived, nullptr);
    EXPECT_NE (derived, v.getCurrentReference().get());
    EXPECT_EQ (v.getTonalView().regionLabel, juce::String::fromUTF8 ("Reference: Verse · 0:05–0:15"));

    // Windows lie wholly within 5..15 s: windows 5 to 12.
    EXPECT_EQ (derived->windowLoudness.size(), 8u);

    for (int i = 0; i < 30; ++i)
    {
        tick();
        ASSERT_EQ (v.getCompareReference().get(), derived) << "tick " << i;
    }

    // The region id belongs to the key, so changing it must produce a different curve at the next
    // tick.
    model.view.listenRegion = "2";
    tick();
    EXPECT_NE (v.getCompareReference().get(), derived);
}

TEST_F (MainViewTest, StartPointComparesToTheEndOfTheTrack)
{
    select (curveWithRegions());
    model.view.compareRegion = true;
    model.view.listenRegion = "2";
    auto& v = make();
    tick();

    const auto& compared = v.getCompareReference();
    ASSERT_NE (compared, nullptr);
    // 20..42 s holds windows 20 to 39.
    EXPECT_EQ (compared->windowLoudness.size(), 20u);
    // Only the ending is compared, which tells the open form "from 0:20" from the "0:05–0:15" form
    // of a span.
    EXPECT_TRUE (v.getTonalView().regionLabel.endsWith ("from 0:20")) << v.getTonalView().regionLabel;

    auto* tag = regionTag();
    ASSERT_NE (tag, nullptr);
    EXPECT_EQ (tag->getTooltip(), "Reference values come from Drop only (from 0:20)");
}

TEST_F (MainViewTest, SwitchingRegionCompareOffRestoresTheWholeTrackAtTheNextTick)
{
    select (curveWithRegions());
    model.view.compareRegion = true;
    model.view.listenRegion = "1";
    auto& v = make();
    tick();
    // Confirms that a separate curve was in use; otherwise the equality checks after switching off
    // would prove nothing.
    ASSERT_NE (v.getCompareReference(), v.getCurrentReference());
    ASSERT_TRUE (v.getTonalView().regionLabel.isNotEmpty());

    model.view.compareRegion = false;
    tick();
    // Both getters must hand back the same object, not an equal copy of the whole track.
    EXPECT_EQ (v.getCompareReference(), v.getCurrentReference());
    EXPECT_EQ (v.getTonalView().regionLabel, "");
    ASSERT_NE (regionTag(), nullptr);
    EXPECT_FALSE (regionTag()->isVisible());

    // A region id that no longer exists does the same.
    model.view.compareRegion = true;
    // The curve has only regions 1 and 2. An unknown id falls back to the whole track although
    // comparing is still switched on.
    model.view.listenRegion = "17";
    tick();
    EXPECT_EQ (v.getCompareReference(), v.getCurrentReference());
    EXPECT_EQ (v.getTonalView().regionLabel, "");
}

TEST_F (MainViewTest, HiddenMetersTakeNoScopeFrames)
{
    model.view.showMeters = false;
    auto& v = make();
    ScopeSnapshot frame;
    frame.count = 10;
    model.pendingScope = frame;
    // Drops the calls made while the view was built, so the counts below cover ticks alone.
    model.clearCalls();

    tick (3);
    EXPECT_EQ (model.count ("takeScopeSnapshot"), 0);
    // A hidden meters view leaves the frame in the model instead of taking and discarding it.
    EXPECT_TRUE (model.pendingScope.has_value());

    model.view.showMeters = true;
    // Applies the changed flag to the layout, so the meters are visible by the time of the next
    // tick.
    v.updateWindowSize();
    tick();
    EXPECT_EQ (model.count ("takeScopeSnapshot"), 1);
    EXPECT_FALSE (model.pendingScope.has_value());
}

TEST_F (MainViewTest, TickReadsSpectrumThenProtectionThenScope)
{
    make();
    model.clearCalls();
    tick();

    const auto spectrum = model.calls.indexOf ("takeSpectrumSnapshot");
    const auto protection = model.calls.indexOf ("getProtectionStatus");
    const auto scope = model.calls.indexOf ("takeScopeSnapshot");
    // indexOf() gives -1 for a call that wasn't made. Once this index is known to be valid, the
    // two comparisons below also prove that the later calls happened.
    ASSERT_GE (spectrum, 0);
    EXPECT_GT (protection, spectrum);
    EXPECT_GT (scope, protection);
    EXPECT_EQ (model.count ("takeSpectrumSnapshot"), 1);
    EXPECT_EQ (model.count ("takeScopeSnapshot"), 1);
    EXPECT_LT (model.calls.indexOf ("readMeters"), spectrum); // the idle poll comes first
}

TEST_F (MainViewTest, DailyCheckIsPostedOnlyWithoutAPendingTour)
{
    // The file this names is the visible sign of a check: it exists afterwards only if one ran.
    const auto marker = updateCheckMarker();

    struct Case
    {
        const char* name;
        bool tourSeen, destroyFirst, expectCheck;
    };
    const Case cases[] = {
        { "tour seen", true, false, true },
        { "tour pending", false, false, false },
        { "destroyed before the message", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both files outlast the view, so each case removes them first. A leftover check marker
        // would look like a new check, and a leftover tour mark would turn the pending case into a
        // seen one.
        marker.deleteFile();
        service().getTourMarks().markerFile (MainView::tourName).deleteFile();

        auto& v = make (c.tourSeen);
        v.getTourOverlay().onFinished = nullptr; // a started tour must not run the check at its end
        // A JUCE component counts as showing only when it is visible and has a window of its own
        // or a parent that is showing.
        v.addToDesktop (0);
        v.setVisible (true);

        // The loop hasn't run yet, so whatever the view posted is still queued and will be
        // delivered after its destruction. From here on v refers to a dead object.
        if (c.destroyFirst)
            view.reset();

        // Posted messages are delivered only in here, which is why the result is read afterwards.
        test::runLoopFor (100);
        EXPECT_EQ (marker.existsAsFile(), c.expectCheck);
        view.reset();
    }
}

} // namespace
} // namespace zizivedi
