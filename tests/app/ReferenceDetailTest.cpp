/*
 * Drives a ReferenceDetail pane over the fixture's service and checks its tilt choice, comparison,
 * facts, statistics, layout and drawing. The fixture tests put references and settings into the
 * service, build the pane, select a reference by id, act through the child controls and then read
 * back the controls, the settings file or the drawn result. The pane takes the stored tilt when it
 * is built, so settings must be in place before that, while later changes to the library reach it
 * through refresh. The static text and colour helpers are called without a pane, and the last test
 * paints a LoudnessGraph on its own.
 */
#include "app/browser/ReferenceDetail.h"
#include "app/browser/LoudnessGraph.h"
#include "support/BrowserFixture.h"
#include "support/ComponentImage.h"
#include "support/MouseEvents.h"
#include "support/RecordingGraphicsContext.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

using test::runLoopFor;
using test::runLoopUntil;

// The bytes go through CharPointer_UTF8 because juce::String expects plain ASCII from an ordinary
// char pointer.
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
// This is U+2212, not the ASCII hyphen, so expected values written with "-" would not compare
// equal.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds a JSON-like object for the service's display defaults; a key left out of the list is
// truly absent from the object, which is not the same as a key with a void value.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // DynamicObject is reference counted: the var returned below takes hold of it, so nothing here
    // deletes it.
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

class ReferenceDetailTest : public test::BrowserFixture
{
protected:
    // Each call replaces the pane, so a reference returned by an earlier call dangles afterwards.
    // A pane made after a settings change starts from the new settings.
    ReferenceDetail& makeDetail()
    {
        detail = std::make_unique<ReferenceDetail> (*service);
        detail->setSize (622, 728);
        return *detail;
    }

    // Texts in box order, so index 0 is "None" and an item's id is its index here plus one.
    juce::StringArray compareItems()
    {
        juce::StringArray items;
        auto& box = detail->getCompareBox();

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    }

    void clickTilt (int segment) { clickTiltOf (*detail, segment); }

    // Sends only the release, at the centre of the segment, with no press before it. The index is
    // not checked and must be 0, 1 or 2, for a tilt of 0, 3 or 4.5.
    static void clickTiltOf (ReferenceDetail& d, int segment)
    {
        auto& control = d.getTiltControl();
        const auto at = control.segmentBounds()[(size_t) segment].getCentre();
        control.mouseUp (test::mouseEventAt (control, at));
    }

    // Parses the file afresh on each call, so a polling loop sees a delayed write as soon as it
    // lands.
    juce::var settingsOnDisk() const { return juce::JSON::parse (folders.settingsFile().loadFileAsString()); }

    // The pane was handed the fixture's service by reference, so it goes here, before the base
    // class destructor runs.
    ~ReferenceDetailTest() override { detail.reset(); }

    std::unique_ptr<ReferenceDetail> detail;
};

TEST_F (ReferenceDetailTest, TheStoredTiltSnapsToAChoice)
{
    // The choices are 0, 3 and 4.5, and the nearest wins. 3.7 is 0.7 from 3 and 0.8 from 4.5, so
    // it becomes 3; the midpoints 1.5 and 3.75 go to the higher choice. A missing tilt and the
    // text "3" both give 4.5, since only a number counts.
    const std::pair<juce::var, int> cases[] = {
        { 1.4, 0 }, { 1.5, 1 }, { 3.7, 1 }, { 3.75, 2 }, { 6.0, 2 }, { 0.0, 0 }, { juce::var(), 2 }, { "3", 2 },
    };

    for (const auto& [tilt, segment] : cases)
    {
        // The void case stands for settings without a tilt key, so the key is left out altogether.
        service->setDisplayDefaults (tilt.isVoid() ? object ({ { "smoothingOctaves", 1.0 } })
                                                   : object ({ { "tilt", tilt }, { "smoothingOctaves", 1.0 } }));
        auto& d = makeDetail();
        EXPECT_EQ (d.getTiltControl().selected, segment) << tilt.toString();
        EXPECT_EQ (d.getTilt(), segment == 0 ? 0.0 : segment == 1 ? 3.0 : 4.5) << tilt.toString();
        EXPECT_EQ (d.getCurvePlot().getTilt(), d.getTilt());
        EXPECT_EQ (d.getCurvePlot().getSmoothing(), 1.0) << "the stored smoothing as it is";
    }

    // NaN has no nearest choice and gets the same 4.5 as a missing value.
    EXPECT_EQ (ReferenceDetail::snappedTilt (std::numeric_limits<double>::quiet_NaN()), 4.5);
}

TEST_F (ReferenceDetailTest, AChosenTiltIsSavedWithEveryOtherKeyKept)
{
    // The folder has to exist before the settings text can be written into it.
    folders.settingsFile().getParentDirectory().createDirectory();
    folders.settingsFile().replaceWithText (
        R"({ "someoneElses": 7, "displayDefaults": { "smoothingOctaves": 1.0, "tilt": 4.5, "futureKey": "kept" } })");
    service->timerCallback(); // the poll reads the file
    // Stops the test if the poll did not take the file: the checks below need the service to start
    // from these values, not from its own defaults.
    ASSERT_EQ ((double) service->getSettings().displayDefaults["smoothingOctaves"], 1.0);
    addReference ("a", "Anthem");
    auto& d = makeDetail();
    d.setReference ("a");
    ASSERT_EQ (d.getTiltControl().selected, 2);

    const auto before = folders.settingsFile().loadFileAsString();
    clickTilt (2);
    // Longer than the 400 ms that a save is held back, so a write caused by clicking the already
    // selected segment would have landed by now.
    runLoopFor (700);
    EXPECT_EQ (folders.settingsFile().loadFileAsString(), before) << "the stored tilt writes nothing";

    clickTilt (0);
    // The pane and its plot change at once; only the write waits. The file is compared before the
    // message loop runs again, so no timer can have fired in between.
    EXPECT_EQ (d.getTilt(), 0.0);
    EXPECT_EQ (d.getCurvePlot().getTilt(), 0.0);
    EXPECT_EQ (folders.settingsFile().loadFileAsString(), before) << "not before 400 ms";
    ASSERT_TRUE (runLoopUntil ([&] { return (double) settingsOnDisk()["displayDefaults"]["tilt"] == 0.0; }, 3000));

    // Saving merges into what is stored: keys the application does not know survive both at the
    // top level and inside displayDefaults.
    const auto saved = settingsOnDisk();
    EXPECT_EQ ((int) saved["someoneElses"], 7);
    EXPECT_EQ ((double) saved["displayDefaults"]["smoothingOctaves"], 1.0);
    EXPECT_EQ (saved["displayDefaults"]["futureKey"].toString(), "kept");
    EXPECT_TRUE (saved["displayDefaults"].hasProperty ("meterScale")) << "every view key is written";

    // A second choice after a finished save must start a save of its own.
    clickTilt (1);
    ASSERT_TRUE (runLoopUntil ([&] { return (double) settingsOnDisk()["displayDefaults"]["tilt"] == 3.0; }, 3000));
}

TEST_F (ReferenceDetailTest, TheCompareBoxOffersTheOthersInNaturalOrder)
{
    // Names compare without regard to case and with their digits read as numbers, so "track 2"
    // comes before "Track 10". Bravo is the shown reference and is left out, although it sits in a
    // folder and the others do not.
    addReference ("t10", "Track 10");
    addReference ("t2", "track 2");
    addReference ("b", "Bravo", "Sub");
    addReference ("a", "alpha");
    auto& d = makeDetail();
    d.setReference ("b");

    EXPECT_EQ (compareItems(), juce::StringArray ({ "None", "alpha", "track 2", "Track 10" }));
    // Ids start at 1 because a JUCE combo box uses 0 for no selection. "None" is 1, alpha 2, track
    // 2 is 3 and Track 10 is 4.
    EXPECT_EQ (d.getCompareBox().getSelectedId(), 1);
    EXPECT_EQ (d.getCompareBox().getItemId (1), 2);

    // The synchronous notification runs the box's handler before the call returns, so the pane can
    // be checked on the next line.
    d.getCompareBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (d.getCompareId(), "t10");
    EXPECT_EQ (d.getCurvePlot().getComparisonName(), "Track 10");
    EXPECT_NE (d.getCurvePlot().getComparison(), nullptr);

    // The comparison is held by reference id, not by name or box position, so it survives a
    // rename, and the refresh brings the new name to both the box and the plot.
    ASSERT_TRUE (service->rename ("t10", "Track 11"));
    d.refresh();
    EXPECT_EQ (d.getCompareId(), "t10") << "a refresh keeps it";
    EXPECT_EQ (d.getCompareBox().getText(), "Track 11");
    EXPECT_EQ (d.getCurvePlot().getComparisonName(), "Track 11");

    d.setReference ("b");
    EXPECT_EQ (d.getCompareId(), "t10") << "the same reference keeps it";

    // Once the compared id no longer exists, the refresh falls back to "None" and the plot must
    // let go of its curve as well.
    ASSERT_TRUE (service->remove ("t10"));
    d.refresh();
    EXPECT_EQ (d.getCompareId(), "") << "the compared one is gone";
    EXPECT_EQ (d.getCompareBox().getSelectedId(), 1);
    EXPECT_EQ (d.getCurvePlot().getComparison(), nullptr);

    d.getCompareBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (d.getCompareId(), "a");
    // Switching also rebuilds the choices: track 2 is now the shown reference and drops out, while
    // Bravo comes back in.
    d.setReference ("t2");
    EXPECT_EQ (d.getCompareId(), "") << "another reference resets it";
    EXPECT_EQ (compareItems(), juce::StringArray ({ "None", "alpha", "Bravo" }));

    d.getCompareBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (d.getCompareId(), "");
}

TEST_F (ReferenceDetailTest, ALibraryOfOneOffersOnlyNone)
{
    addReference ("a", "Anthem");
    auto& d = makeDetail();
    d.setReference ("a");
    EXPECT_EQ (compareItems(), juce::StringArray ({ "None" }));
}

TEST (ReferenceDetail, ComparisonsCloseToTheBandsHueAreAmber)
{
    // The flags run parallel to Palette::referenceColours, so changing the order or number of
    // colours there means changing them here too. A true entry marks a colour that is replaced by
    // amber.
    const bool amber[] = { true, false, false, true, false, false, false };

    for (size_t i = 0; i < Palette::referenceColours.size(); ++i)
    {
        const auto colour = Palette::referenceColours[i];
        // The false leaves out the alpha digits, giving the "#RRGGBB" form that comparisonColour
        // reads.
        const auto hex = "#" + colour.toDisplayString (false);
        EXPECT_EQ (ReferenceDetail::comparisonColour (hex), amber[i] ? Palette::amber : colour) << Palette::referenceColourNames[i];
    }

    EXPECT_EQ (ReferenceDetail::comparisonColour (""), Palette::amber) << "the band's own colour";
}

TEST (ReferenceDetail, FactsLines)
{
    // The current time is passed in, so "Today" and "Yesterday" do not depend on the clock. JUCE
    // counts months from 0, so 4 is May.
    const auto now = juce::Time (2026, 4, 12, 15, 0, 0, 0, true);
    Library::Entry file;
    file.sourceType = "file";
    file.durationSeconds = 221.0;
    file.created = juce::Time (2026, 4, 12, 9, 0, 0, 0, true).toISO8601 (true);
    ReferenceCurve curve;
    // Only the part after the last dot is the extension, so "Final.v2.wav" gives WAV.
    curve.sourcePath = "/music/Mixes/Final.v2.wav";
    curve.sampleRate = 44100.0;
    curve.channels = 2;

    // 221 seconds are 3 minutes and 41 seconds. Two channels are the normal case and go
    // unmentioned; one channel adds "mono" below.
    EXPECT_EQ (ReferenceDetail::factsLine (file, curve, now), "WAV" + dot + "44.1 kHz" + dot + "3:41" + dot + "Added Today");

    curve.channels = 1;
    curve.sampleRate = 48000.0;
    curve.sourcePath = "/music/take..flac";
    // Without a creation date the "Added" part goes together with its separator.
    file.created.clear();
    EXPECT_EQ (ReferenceDetail::factsLine (file, curve, now), "FLAC" + dot + "48 kHz" + dot + "mono" + dot + "3:41");

    curve.channels = 2;
    // The dot here belongs to a folder, so the file has no extension. An empty format and a zero
    // rate leave their places empty but keep the separators, unlike the missing date.
    curve.sourcePath = "/music/v1.2/README";
    curve.sampleRate = 0.0;
    EXPECT_EQ (ReferenceDetail::factsLine (file, curve, now), dot + dot + "3:41") << "no extension, no rate";

    // A capture names its app where a file names its format, and its single channel is not
    // mentioned.
    auto capture = file;
    capture.sourceType = "capture";
    capture.sourceApp = "Radio Player";
    capture.durationSeconds = 192.0;
    // The capture is only 19 hours older than now but lies on the previous calendar day, and the
    // day decides the wording.
    capture.created = juce::Time (2026, 4, 11, 20, 0, 0, 0, true).toISO8601 (true);
    curve.sampleRate = 48000.0;
    curve.channels = 1;
    EXPECT_EQ (ReferenceDetail::factsLine (capture, curve, now),
               "Captured from Radio Player" + dot + "48 kHz" + dot + "3:12" + dot + "Added Yesterday");
}

TEST (ReferenceDetail, StatisticsTiles)
{
    ReferenceCurve curve;
    // Values are rounded to one decimal: -9.04 shows as 9.0 and -7.25 as 7.3, each after a real
    // minus sign. NaN, minus infinity and -200 show a dash, while the unit stays.
    curve.integrated = -9.04;
    curve.lra = std::numeric_limits<double>::quiet_NaN();
    curve.maxShortTerm = -7.25;
    curve.maxMomentary = -200.0;
    curve.truePeakMax = -1.0;
    curve.plr = -inf;

    auto tiles = ReferenceDetail::tiles (curve);
    const juce::String labels[] = { "Integrated", "LRA", "Max short-term", "Max momentary", "True peak max", "PLR" };
    const juce::String units[] = { "LUFS", "LU", "LUFS", "LUFS", "dBTP", "dB" };
    const juce::String values[] = { minus + "9.0", dash, minus + "7.3", dash, minus + "1.0", dash };

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ (tiles[i].label, labels[i]);
        EXPECT_EQ (tiles[i].unit, units[i]);
        EXPECT_EQ (tiles[i].value, values[i]) << labels[i] << ": never \"nan\" or \"-inf\"";
    }

    EXPECT_EQ (tiles[0].colour, Palette::amber);
    EXPECT_EQ (tiles[4].colour, Palette::textPrimary) << "-1.0 dBTP is no over";

    // Red starts above -1.0, so -0.9 is just over the limit.
    curve.truePeakMax = -0.9;
    curve.lra = 6.26;
    curve.plr = 8.96;
    tiles = ReferenceDetail::tiles (curve);
    EXPECT_EQ (tiles[4].colour, Palette::red);
    EXPECT_EQ (tiles[1].value, "6.3");
    EXPECT_EQ (tiles[5].value, "9.0");
}

TEST_F (ReferenceDetailTest, AnUnreadableCurveBehavesLikeNoSelection)
{
    auto& d = makeDetail();
    // Refreshing before anything is selected must be harmless and leave the plot hidden.
    d.refresh();
    EXPECT_FALSE (d.getCurvePlot().isVisible());

    addReference ("a", "Anthem");
    addReference ("b", "Bravo");
    // The rescan keeps the damaged reference in the library, so finding its id is not proof that
    // its curve can be shown; the pane must handle the failed load itself.
    test::damageWindowData (library().find ("b")->file);
    service->rescanLibrary();
    ASSERT_NE (library().find ("b"), nullptr) << "still listed";

    d.setReference ("a");
    EXPECT_EQ (d.getReferenceId(), "a");
    EXPECT_TRUE (d.getCurvePlot().isVisible());
    EXPECT_TRUE (d.getShowButton().isVisible());
    EXPECT_NE (d.getLoudnessGraph().getCurve(), nullptr);

    // Coming from a readable reference, a failed load must clear what was shown before: the id
    // becomes empty, the controls hide and the graph drops its curve. An unknown id ends the same
    // way.
    d.setReference ("b");
    EXPECT_EQ (d.getReferenceId(), "");
    EXPECT_FALSE (d.getCurvePlot().isVisible());
    EXPECT_FALSE (d.getCompareBox().isVisible());
    EXPECT_FALSE (d.getMoreActionsButton().isVisible());
    EXPECT_EQ (d.getLoudnessGraph().getCurve(), nullptr);

    d.setReference ("nowhere");
    EXPECT_EQ (d.getReferenceId(), "");
}

/** The pane drawn as a window draws it (through its cached background) after a change looks as a
    pane made afresh in the same state: a background kept from before the change would show. */
TEST_F (ReferenceDetailTest, ChangesRedrawTheCachedBackgroundWhereItShows)
{
    addReference ("a", "Anthem", {}, -9.0);
    addReference ("b", "Bravo", {}, -23.0);

    // Both scales are drawn, so the cached background is also checked at two pixels per unit.
    for (const auto scale : { 1.0f, 2.0f })
    {
        // The previous scale left the tilt at 0, so the third segment is clicked to start each
        // round from 4.5.
        clickTiltOf (makeDetail(), 2);
        auto& d = *detail;
        juce::Component window, freshWindow;
        window.setSize (642, 748);
        freshWindow.setSize (642, 748);
        window.addAndMakeVisible (d);
        d.setTopLeftPosition (10, 10);

        // Draws the long-lived pane and a new one at the same place in equal windows and counts
        // the pixels that differ. Drawing at every step also fills the cache with the current
        // state, which is what the next change has to invalidate.
        const auto expectAsFresh = [&] (const char* step, const std::function<void (ReferenceDetail&)>& setUp)
        {
            const auto shown = test::renderComponent (window, scale);
            ReferenceDetail fresh (*service);
            fresh.setBounds (d.getBounds());
            freshWindow.addAndMakeVisible (fresh);
            // Runs once the new pane has its bounds and parent, so it is set up under the same
            // conditions as the other.
            setUp (fresh);
            const auto expected = test::renderComponent (freshWindow, scale);
            // Leaves the window empty for the next step's pane.
            freshWindow.removeChildComponent (&fresh);
            auto differing = 0;

            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                    differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0) << step << " at scale " << scale;
        };

        expectAsFresh ("nothing selected", [] (ReferenceDetail&) {});
        d.setReference ("a");
        expectAsFresh ("a reference", [] (ReferenceDetail& f) { f.setReference ("a"); });
        d.setReference ("b");
        expectAsFresh ("another reference", [] (ReferenceDetail& f) { f.setReference ("b"); });
        clickTilt (0); // moves the level axis
        // The new pane needs no click, since it takes the tilt just chosen from the service.
        expectAsFresh ("another tilt", [] (ReferenceDetail& f) { f.setReference ("b"); });
        d.getCompareBox().setSelectedId (2, juce::sendNotificationSync);
        expectAsFresh ("a comparison",
                       [] (ReferenceDetail& f)
                       {
                           f.setReference ("b");
                           f.getCompareBox().setSelectedId (2, juce::sendNotificationSync);
                       });
        d.setReference ({});
        expectAsFresh ("no reference again", [] (ReferenceDetail& f) { f.setReference ({}); });
        // The pane belongs to the fixture and outlives this window, which ends with the loop
        // round.
        window.removeChildComponent (&d);
    }
}

TEST_F (ReferenceDetailTest, LayoutAndMoreActions)
{
    addReference ("a", "Anthem");
    auto& d = makeDetail();
    d.setReference ("a");

    // The pane is 622 wide and keeps 20 px free at the right: 574 + 28 = 602. The show button ends
    // at 566, 8 px before this one.
    EXPECT_EQ (d.getMoreActionsButton().getBounds(), juce::Rectangle<int> (574, 16, 28, 28));
    EXPECT_EQ (d.getShowButton().getBounds(), juce::Rectangle<int> (436, 16, 130, 30));
    const auto plot = d.getCurvePlot().getBounds();
    // Position and size are written as sums of the layout's steps; they come to 32, 116, 558 and
    // 232.
    EXPECT_EQ (plot, juce::Rectangle<int> (32, 16 + 50 + 10 + 10 + 30, 582 - 24, 282 - 20 - 30));
    EXPECT_EQ (d.getTiltControl().getRight(), 602 - 12);
    EXPECT_EQ (d.getCompareBox().getRight(), d.getTiltControl().getX() - 36);
    EXPECT_EQ (d.getCompareBox().getWidth(), 180);
    EXPECT_EQ (d.getLoudnessGraph().getBounds(), juce::Rectangle<int> (32, 358 + 12 + 76 + 12 + 10 + 28, 558, 728 - 16 - 458 - 20 - 28));

    juce::Point<int> asked;
    // The handler gets screen coordinates, the bottom left corner of the button, so a menu can
    // open right beneath it.
    d.onMoreActions = [&] (juce::Point<int> p) { asked = p; };
    d.getMoreActionsButton().onClick();
    const auto screen = d.getMoreActionsButton().getScreenBounds();
    EXPECT_EQ (asked, juce::Point<int> (screen.getX(), screen.getBottom()));
}

TEST_F (ReferenceDetailTest, TheFactsLineIsWholeWhereTheHeaderHasRoomForIt)
{
    // A long folder name leaves the facts less room than the title has, but the row beneath the
    // buttons holds them.
    addReference ("a", "Anthem", "Mastering references for the winter album");
    auto& d = makeDetail();
    d.setReference ("a");
    const auto* entry = service->getLibrary().find ("a");
    ASSERT_NE (entry, nullptr);

    // paint draws the pane itself and not its children, so the recorded texts are the pane's own.
    test::RecordingGraphicsContext recorder;
    juce::Graphics g (recorder);
    d.paint (g);

    const auto facts = recorder.texts();
    const auto line = std::find_if (facts.begin(), facts.end(), [] (const auto& t) { return t.text.contains ("Added"); });
    ASSERT_NE (line, facts.end());
    // U+2026 is the ellipsis that a shortened text would carry.
    EXPECT_FALSE (line->text.contains (juce::String::charToString (0x2026))) << line->text;
    EXPECT_TRUE (line->text.endsWith ("Today")) << line->text;
    EXPECT_LE (line->right(), (float) d.getWidth());
}

class ReferenceDetailRevealTest : public ReferenceDetailTest
{
protected:
    test::RevealRecorder recorder;
};

TEST_F (ReferenceDetailRevealTest, TheButtonShowsTheCurveFileThroughTheLauncher)
{
    ASSERT_TRUE (recorder.isReady());
    // The name holds a space, quotes and a shell substitution. It must reach the launcher as one
    // argument, unchanged and never expanded.
    const juce::String hostile ("It's \"$(touch x)\"");
    ASSERT_TRUE (service->createFolder (hostile));
    addReference ("a", "Anthem", hostile);
    auto& d = makeDetail();
    d.setReference ("a");
    EXPECT_EQ (d.getShowButton().getButtonText(), "Show in file manager");

    d.getShowButton().onClick();
    EXPECT_EQ (recorder.waitForArguments(), juce::StringArray ({ root().getChildFile (hostile).getFullPathName() }))
        << "without a file manager on the bus, xdg-open gets the file's folder";
    EXPECT_FALSE (root().getChildFile (hostile).getChildFile ("x").exists());
}

// The last time label sits at the plot's right end, 4 px from the edge: it is placed whole.
TEST (LoudnessGraphLabels, TheLastTimeLabelIsWholeInsideTheGraph)
{
    // From half a minute to more than an hour, so both short and long time scales are laid out.
    for (const auto seconds : { 30.0, 200.0, 4520.0 })
    {
        auto curve = std::make_shared<ReferenceCurve>();
        curve->durationSeconds = seconds;
        LoudnessGraph graph;
        // The width is the one the pane gives its graph.
        graph.setBounds (0, 0, 558, 160);
        graph.setCurve (curve);

        test::RecordingGraphicsContext recorder;
        juce::Graphics g (recorder);
        graph.paint (g);

        const auto texts = recorder.texts();
        // Without any text the loop below would pass without checking a thing.
        ASSERT_FALSE (texts.empty()) << seconds;
        // The 0.01 px allow for float rounding at the right edge; the left edge is held to exactly
        // 0.
        for (const auto& text : texts)
            EXPECT_TRUE (text.left() >= 0.0f && text.right() <= (float) graph.getWidth() + 0.01f) << text.text << " at " << seconds << " s";
    }
}

} // namespace
} // namespace zizivedi::app
