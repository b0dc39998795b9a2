/*
 * Drives a real capture view with its save sheet and library service, in two ways. The first tests
 * give it a fixed list of apps, change that list, click rows or force states through the test
 * access, and then compare selection, repaints or rendered pixels. The tests at the end exist only
 * when a helper player is compiled in; they record that player through a PulseAudio rig and follow
 * the view from armed through live, preparing and saving back to idle. Those run the message loop
 * while they wait, because the view advances there and not inside the calls.
 */
#include "app/captureview/CaptureView.h"
#include "app/capture/CaptureFolder.h"

#include "support/CaptureViewTestAccess.h"
#include "support/ComponentImage.h"
#include "support/LibraryServiceFixture.h"
#include "support/MouseEvents.h"
#include "support/PulseAudioRig.h"
#include "support/RepaintLog.h"
#include "support/TestSignals.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace zizivedi;
using namespace zizivedi::app;

namespace
{
// Builds a listed app whose single process is also its single audio session. An empty appId makes
// the view key the row by its name, and the default pid 0 stands for no process, which a capture
// refuses.
AudioAppInfo appInfo (const juce::String& name, const juce::String& appId, bool playing, int pid = 0)
{
    AudioAppInfo app;
    app.name = name;
    app.appId = appId;
    app.playing = playing;
    app.pid = pid;
    app.pids = { pid };
    app.sessionPids = { pid };
    return app;
}

/** A capture screen in a parent with the shared sheet, on the real service of a sandboxed user. */
struct ViewOwner
{
    // The sandbox member is already constructed when this body runs, so the service is created
    // inside it. The view and the sheet are added hidden; showWith or setVisible shows the view
    // later, once a test has set up its list.
    ViewOwner()
    {
        service = LibraryService::instance();
        sheet = std::make_unique<NewReferenceSheet> (*service, "Select it in the library when ready");
        view = std::make_unique<CaptureView> (*service, *sheet);
        parent.setLookAndFeel (&look);
        parent.setSize (1240, 728);
        parent.addChildComponent (*view);
        parent.addChildComponent (*sheet);
        view->setBounds (parent.getLocalBounds());
    }

    // Takes things down in reverse: the view was given references to the sheet and the service, so
    // it goes first. The service is let go here, before the sandbox member is destroyed.
    ~ViewOwner()
    {
        view = nullptr;
        sheet = nullptr;
        parent.setLookAndFeel (nullptr);
        service = nullptr;
    }

    /** Shows the view on a fixed list of apps. */
    void showWith (std::vector<AudioAppInfo> apps)
    {
        // The replacement lister hands out a copy of this member on each call, so a test changes
        // owner.listed and calls refreshApps to act out a new listing. It is installed before the
        // view is shown, so that showing it already uses the fixed list.
        listed = std::move (apps);
        view->listApps = [this] (bool) { return listed; };
        view->setVisible (true);
    }

    // Stays the first member: members are constructed in this order and destroyed in the opposite
    // one, so the sandbox outlives everything that works inside it.
    test::ServiceSandbox sandbox;
    std::shared_ptr<LibraryService> service;
    ZizivediLookAndFeel look;
    juce::Component parent;
    std::unique_ptr<NewReferenceSheet> sheet;
    std::unique_ptr<CaptureView> view;
    std::vector<AudioAppInfo> listed;
};

// Writes a stereo file of silence, a 997 Hz tone and silence again, with the right channel at half
// the level of the left. Since ASSERT_TRUE returns from the function it stands in, this has to
// return void, and a failed write ends the helper but not the calling test.
void writeTone (const juce::File& file, double rate, double leadSeconds, double toneSeconds, double tailSeconds, float amplitude = 0.25f)
{
    const auto lead = (int) (leadSeconds * rate), tone = (int) (toneSeconds * rate), tail = (int) (tailSeconds * rate);
    juce::AudioBuffer<float> samples (2, lead + tone + tail);
    samples.clear();

    for (int i = 0; i < tone; ++i)
    {
        // Counting from i + 1 makes the first tone sample non-zero, so the sound begins exactly at
        // frame lead.
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (i + 1) / rate);
        samples.setSample (0, lead + i, v);
        samples.setSample (1, lead + i, 0.5f * v);
    }

    ASSERT_TRUE (test::writeWav (file, samples, rate, 32));
}
} // namespace

TEST (CaptureView, ANewViewEmptiesTheCaptureFolder)
{
    // The first view empties the folder when it is built, so the leftover file has to be planted
    // after that. The second view then finds it and removes the folder as a whole.
    ViewOwner owner;
    const auto folder = owner.view->getCaptureFolder();
    EXPECT_EQ (folder, captureFolder());
    ASSERT_TRUE (prepareCaptureFolder (folder));
    ASSERT_TRUE (folder.getChildFile ("capture (3).wav").create());

    CaptureView another (*owner.service, *owner.sheet);
    EXPECT_FALSE (folder.exists());
}

TEST (CaptureView, SelectionFollowsTheListAndEnablesRecord)
{
    // Walks through the rule for the selection: a listed app that plays is picked when the current
    // selection is not in the list, and otherwise the selection stays. Record is enabled only
    // while the selected app is listed.
    ViewOwner owner;
    auto& view = *owner.view;
    owner.showWith ({});
    EXPECT_FALSE (view.getRecordButton().isEnabled());
    EXPECT_TRUE (view.getSelectedKey().isEmpty());

    // The first app plays: it becomes the selection.
    owner.listed = { appInfo ("Alpha", "alpha", true), appInfo ("Beta", "", false) };
    view.refreshApps();
    EXPECT_EQ (view.getSelectedKey(), "alpha");
    EXPECT_TRUE (view.getRecordButton().isEnabled());

    // A click on the second row (keyed by its name) selects it.
    const auto second = view.getRows()[1].bounds;
    // Row bounds are in the view's own coordinates, so the centre of the row can be passed
    // directly as the mouse position.
    view.mouseUp (test::mouseEventAt (view, second.getCentre().toFloat()));
    EXPECT_EQ (view.getSelectedKey(), "Beta");

    // Gone from the list while the first does not play: the selection stays, record is disabled.
    owner.listed = { appInfo ("Alpha", "alpha", false) };
    view.refreshApps();
    EXPECT_EQ (view.getSelectedKey(), "Beta");
    EXPECT_FALSE (view.getRecordButton().isEnabled());

    // ... until the first one plays.
    owner.listed[0].playing = true;
    view.refreshApps();
    EXPECT_EQ (view.getSelectedKey(), "alpha");
    EXPECT_TRUE (view.getRecordButton().isEnabled());
}

// Two instances of one program are two rows with one key: the one clicked is selected, drawn
// and recorded, also after the list is asked again.
TEST (CaptureView, OfTwoInstancesOfAProgramTheOneClickedIsSelected)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.parent.setVisible (true);
    // Both rows share the key "player", so getSelectedKey could not tell them apart; the pid of
    // the selected app is what the assertions compare.
    owner.showWith ({ appInfo ("Player", "player", true, 41), appInfo ("Player", "player", true, 42) });
    view.refreshApps();
    ASSERT_NE (view.selectedApp(), nullptr);
    EXPECT_EQ (view.selectedApp()->info.pid, 41);

    const auto second = view.getRows()[1].bounds;
    view.mouseUp (test::mouseEventAt (view, second.getCentre().toFloat()));
    // Listing again after the click shows that the choice survives: a lookup by key alone would
    // fall back to the first row, pid 41.
    view.refreshApps();
    ASSERT_NE (view.selectedApp(), nullptr);
    EXPECT_EQ (view.selectedApp()->info.pid, 42);

    // Only the clicked row is drawn selected: its fill differs from the other's.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto first = view.getRows()[0].bounds;
    // Reads the colour 3 pixels in from the left edge of a row at half its height, to sample the
    // row's fill.
    const auto probe = [&] (juce::Rectangle<int> r) { return image.getPixelAt (r.getX() + 3, r.getCentreY()); };
    EXPECT_NE (probe (first), probe (second));

    // The instance that went away leaves the selection to the other one of the program.
    owner.listed.pop_back();
    view.refreshApps();
    ASSERT_NE (view.selectedApp(), nullptr);
    EXPECT_EQ (view.selectedApp()->info.pid, 41);
}

// Icons are made in the background, so an app can be listed before its icon is ready: the icon
// shows at the listing that brings it.
TEST (CaptureView, AnIconThatArrivesLaterIsShown)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.showWith ({ appInfo ("Alpha", "alpha", true) });
    EXPECT_FALSE (CaptureViewTestAccess::iconOf (view, "alpha").isValid());

    juce::Image red (juce::Image::ARGB, 64, 64, true);
    juce::Graphics (red).fillAll (juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (red, png));
    // The icon is handed over as PNG bytes, and it is the one field that differs from the earlier
    // listing. A comparison of listings that left out the icon would take this one as unchanged
    // and never show it.
    owner.listed[0].icon = png.getMemoryBlock();
    view.refreshApps();

    const auto icon = CaptureViewTestAccess::iconOf (view, "alpha");
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getPixelAt (32, 32), juce::Colours::red);
}

// The listing is asked for every second: one that shows the same lays out and draws nothing.
TEST (CaptureView, AnUnchangedListingRepaintsNothing)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.parent.setVisible (true);
    owner.showWith ({ appInfo ("Alpha", "alpha", true, 41), appInfo ("Beta", "beta", false, 42) });
    // Lets the view settle before the log is attached, so the layout and painting of the first
    // listing are not counted.
    view.refreshApps();
    const auto bounds = view.getRows()[1].bounds;
    ASSERT_FALSE (bounds.isEmpty());

    test::RepaintLog log (view);
    view.refreshApps();
    view.refreshApps();
    EXPECT_EQ (log.count(), 0);
    EXPECT_EQ (view.getRows()[1].bounds, bounds);
    EXPECT_EQ (view.getSelectedKey(), "alpha");

    struct Case
    {
        const char* what;
        std::function<void (std::vector<AudioAppInfo>&)> change;
    };

    // The changes pile up on one list: the row that goes is the Gamma added just before, and the
    // swap then puts Beta first. Each one touches something different, so a field left out of the
    // view's comparison shows up under its own text.
    const Case cases[] = {
        { "a row starts playing", [] (auto& apps) { apps[1].playing = true; } },
        { "a row's name changes", [] (auto& apps) { apps[0].name = "Alpha Player"; } },
        { "a row's processes change", [] (auto& apps) { apps[1].pids.push_back (43); } },
        { "a row's streams change", [] (auto& apps) { apps[1].streams.push_back (7); } },
        { "a row comes", [] (auto& apps) { apps.push_back (appInfo ("Gamma", "gamma", false, 44)); } },
        { "a row goes", [] (auto& apps) { apps.pop_back(); } },
        { "the rows swap", [] (auto& apps) { std::swap (apps[0], apps[1]); } },
    };

    for (const auto& c : cases)
    {
        c.change (owner.listed);
        // Drops whatever the previous case logged, so the count belongs to this change alone.
        log.clear();
        view.refreshApps();
        EXPECT_GT (log.count(), 0) << c.what;
        EXPECT_EQ (view.getRows().size(), owner.listed.size()) << c.what;
        EXPECT_EQ (view.getRows()[0].info.name, owner.listed[0].name) << c.what;

        log.clear();
        // The same list once more: the view must have stored the changed listing as its new basis,
        // or it would repaint at every later request.
        view.refreshApps();
        EXPECT_EQ (log.count(), 0) << c.what << ", then listed again";
    }
}

TEST (CaptureView, RecordWhilePreparingOrSavingDoesNothing)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.showWith ({ appInfo ("Alpha", "alpha", true, 1) });

    for (const auto state : { CaptureView::State::preparing, CaptureView::State::saving })
    {
        // The state is forced, because these two states are normally passed through only around a
        // real capture. A session that is still null after toggleRecord proves that no capture was
        // started.
        CaptureViewTestAccess::setState (view, state);
        EXPECT_FALSE (view.getRecordButton().isEnabled());
        EXPECT_FALSE (view.getTrimToggle().isEnabled());
        view.toggleRecord();
        EXPECT_EQ (view.getState(), state);
        EXPECT_EQ (view.getSession(), nullptr);
    }
}

TEST (CaptureView, AFailedStartShowsItsTextAndLeavesNoFile)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.showWith ({ appInfo ("Ghost", "ghost", true, 0) }); // no process: the capture refuses it
    // The start fails inside this call, so everything can be checked at once without running the
    // message loop: back to idle, no session, a notice with room in the layout, and no partly
    // written file.
    view.toggleRecord();

    EXPECT_EQ (view.getState(), CaptureView::State::idle);
    EXPECT_TRUE (view.getNotice().isNotEmpty());
    EXPECT_EQ (view.getSession(), nullptr);
    EXPECT_FALSE (view.getLayout().noticeArea.isEmpty());
    EXPECT_TRUE (view.getCaptureFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST (CaptureView, CutNamesShowAsTooltips)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.showWith (
        { appInfo ("Short", "short", true), appInfo ("A player with a very long name that cannot fit in the row", "long", false) });
    test::renderComponent (view, 1.0f);
    const auto& zones = CaptureViewTestAccess::tipZones (view);
    // The short name fits its row and gets no zone, so exactly one is expected, and its centre
    // must lie in the second row.
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0].text, "A player with a very long name that cannot fit in the row");
    EXPECT_TRUE (view.getRows()[1].bounds.toFloat().contains (zones[0].area.getCentre()));
}

/** Pixels of a region of the image that differ between two pictures of the same size. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    // Counts with image pixels, so a region taken from the layout fits only pictures rendered at
    // scale 1.
    auto count = 0;

    for (auto y = region.getY(); y < region.getBottom(); ++y)
        for (auto x = region.getX(); x < region.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

/** Pixels of a region that something was drawn on (the view leaves its background clear). */
int paintedPixels (const juce::Image& image, juce::Rectangle<int> region)
{
    auto count = 0;

    // Alpha runs from 0 to 255; the limit of 40 leaves out very faint pixels such as the soft
    // edges of glyphs.
    for (auto y = region.getY(); y < region.getBottom(); ++y)
        for (auto x = region.getX(); x < region.getRight(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 40 ? 1 : 0;

    return count;
}

TEST (CaptureView, DiscardLeavesTheScreenAsItWasBeforeTheCapture)
{
    ViewOwner owner;
    auto& view = *owner.view;
    owner.showWith ({ appInfo ("Alpha", "alpha", true, 1) });
    // Takes a comparable picture: with the timer stopped and the tick set back to 0, nothing that
    // depends on time can differ between two renderings, and any differing pixel comes from the
    // view's state.
    const auto picture = [&]
    {
        view.stopTimer();
        CaptureViewTestAccess::setTick (view, 0);
        return test::renderComponent (view, 1.0f);
    };
    const auto before = picture();

    // A finished take: lit meters, peak bars and a curve, then the save sheet.
    MeterReadings meters;
    meters.integrated = -21.7f;
    meters.shortTerm = -20.1f;
    meters.momentary = -19.4f;
    meters.truePeakMax = -0.4f;
    meters.left.peak = meters.right.peak = -3.0f;
    meters.left.rms = meters.right.rms = -12.0f;
    meters.blockCount = 900;
    SpectrumSnapshot snapshot;
    snapshot.hasRange = 1;
    snapshot.windowCount = 6;
    snapshot.current.fill (-20.0f);
    snapshot.lower.fill (-24.0f);
    snapshot.upper.fill (-16.0f);

    // Puts the view in the state a capture leaves behind without recording anything. The app, live
    // state, meters and snapshot are set before the sheet opens, as a real take would have them by
    // then.
    CaptureViewTestAccess::setCaptureApp (view, "Alpha", "alpha", "A Song");
    CaptureViewTestAccess::setState (view, CaptureView::State::live);
    CaptureViewTestAccess::setMeters (view, meters);
    CaptureViewTestAccess::setSnapshot (view, snapshot);
    // A real file is needed, since Discard has to delete it; its 12 s match the keptSeconds given
    // to the sheet below.
    const auto kept = owner.sandbox.folders.root().getChildFile ("kept.wav");
    writeTone (kept, 48000.0, 0.0, 12.0, 0.0);
    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Alpha";
    details.keptSeconds = 12.0;
    details.name = "A Song";
    CaptureViewTestAccess::openSaveSheet (view, kept, details);
    ASSERT_TRUE (owner.sheet->isVisible());
    const auto saving = picture();

    const auto& layout = view.getLayout();
    // Proves that the take changed each area in the first place. Without these checks, the zero
    // differences after the discard would also hold for a view that never drew the take.
    ASSERT_GT (differingPixels (before, saving, layout.tilesArea), 100) << "the take shows on the level tiles";
    ASSERT_GT (differingPixels (before, saving, layout.barsArea), 100) << "the take lights the peak bars";
    ASSERT_GT (differingPixels (before, saving, layout.bodyArea), 100) << "the take's curve shows";

    // Calls the handler directly. triggerClick would only post a message, and the state checked on
    // the next line would still be the old one.
    owner.sheet->getCancelButton().onClick(); // Discard
    EXPECT_EQ (view.getState(), CaptureView::State::idle);
    EXPECT_FALSE (kept.exists());
    const auto after = picture();

    EXPECT_EQ (differingPixels (before, after, layout.tilesArea), 0) << "the levels are dashes again";
    EXPECT_EQ (differingPixels (before, after, layout.barsArea), 0) << "the peak and RMS bars are dark";
    EXPECT_EQ (differingPixels (before, after, layout.bodyArea), 0) << "the curve is gone";
    EXPECT_EQ (differingPixels (before, after, view.getLocalBounds()), 0);

    // Updating a hold floors its input at -70, so merely letting the levels fall never brings one
    // down to -100; that takes a reset.
    for (const auto hold : CaptureViewTestAccess::levelHolds (view))
        EXPECT_LE (hold, -100.0f);
}

TEST (CaptureView, AStatusTooLongForItsRowWrapsOntoASecondLine)
{
    const juce::String longName ("Firefox: a browser window whose title names a long live album and its version");

    // Runs both ways, so the check can fail in either direction: a short name must leave the
    // second line empty, and the long one must reach it. Each name gets a fresh view.
    for (const auto& [name, wraps] : { std::pair<juce::String, bool> { "Alpha", false }, { longName, true } })
    {
        SCOPED_TRACE (name);
        ViewOwner owner;
        auto& view = *owner.view;
        owner.showWith ({ appInfo (name, "app", true, 1) });
        view.stopTimer();
        const auto image = test::renderComponent (view, 1.0f);

        // Below the first line's glyphs and above the header's end: only a second line reaches here.
        const auto& h = view.getLayout().headerTextArea;
        // A strip 6 pixels high that starts 50 below the top of the header text. At this size the
        // text area is 60 high, so the strip ends 4 pixels above its bottom.
        const juce::Rectangle<int> secondLine (h.getX(), h.getY() + 34 + 16, h.getWidth(), 6);
        EXPECT_EQ (paintedPixels (image, secondLine) > 20, wraps) << paintedPixels (image, secondLine);
    }
}

#ifdef ZIZIVEDI_TEST_PLAYER

namespace
{
/** The rig, a file for the helper player and a view that lists the real applications. */
struct RigOwner : ViewOwner
{
    // Starts the player on the file and waits up to 10 s for the view to select it. The view is
    // shown without showWith, so its own lister stays in place and finds the player through the
    // rig. The listing is refreshed on each try, because the player's stream takes a while to
    // appear.
    bool startPlayer (const juce::File& file)
    {
        player.start ({ ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });
        view->setVisible (true);
        return test::runLoopUntil (
            [&]
            {
                view->refreshApps();
                return view->getSelectedKey() == "ZizivediPlayer";
            },
            10000);
    }

    // Runs the message loop until the view reaches the state or the time is up. A plain sleep
    // would hold up the very loop on which the view moves on. The state has to be one that lasts,
    // as a short one can pass between two looks.
    bool waitForState (CaptureView::State state, int timeoutMs)
    {
        return test::runLoopUntil ([&] { return view->getState() == state; }, timeoutMs);
    }

    // The rig comes before the player, so the player is destroyed first and the rig it plays into
    // after it. Both go before the view, which belongs to the base.
    test::PulseAudioRig rig;
    test::SpawnedProcess player;
};
} // namespace

TEST (CaptureViewRig, RecordStopAndDiscard)
{
    RigOwner owner;
    ASSERT_TRUE (owner.rig.isRunning()) << owner.rig.error();
    const auto file = owner.rig.folder().getChildFile ("tone.wav");
    // The 1 s of silence gives the test time to press record before the sound, and the 6 s tail
    // leaves room to stop by hand while the player still runs.
    writeTone (file, 48000.0, 1.0, 3.0, 6.0);
    auto& view = *owner.view;
    ASSERT_TRUE (owner.startPlayer (file));

    view.toggleRecord();
    ASSERT_EQ (view.getState(), CaptureView::State::armed) << view.getNotice();
    ASSERT_TRUE (owner.waitForState (CaptureView::State::live, 10000));
    EXPECT_FALSE (view.getTrimToggle().isEnabled());

    // Stop in the silent tail, while the player still runs: the kept part is the audible 3 s.
    ASSERT_TRUE (test::runLoopUntil ([&] { return view.getSession() != nullptr && view.getSession()->secondsSinceSound() > 0.8; }, 10000));
    ASSERT_TRUE (owner.player.isRunning());
    view.toggleRecord();
    // Stopping leads to preparing within the call itself; the save sheet follows later from the
    // message loop, hence the wait.
    EXPECT_EQ (view.getState(), CaptureView::State::preparing);
    ASSERT_TRUE (owner.waitForState (CaptureView::State::saving, 10000));

    ASSERT_TRUE (owner.sheet->isVisible());
    const auto& details = owner.sheet->getCaptureDetails();
    ASSERT_TRUE (details.has_value());
    EXPECT_EQ (details->sourceApp, "ZizivediPlayer");
    EXPECT_NEAR (details->keptSeconds, 3.0, 0.1);
    EXPECT_TRUE (details->note.isEmpty()); // a user stop carries no note
    // Has a lower bound only: the player was already running when record was pressed, so an
    // unknown part of its 1 s lead had passed.
    EXPECT_GT (details->trimmedStartSeconds, 0.5);

    const auto kept = view.getKeptFile();
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (kept.getParentDirectory().getFullPathName(), view.getCaptureFolder().getFullPathName());
    EXPECT_EQ (owner.sheet->getCancelButton().getButtonText(), "Discard");

    // triggerClick works through a posted message, so the loop has to run before the view is idle
    // and the file is gone.
    owner.sheet->getCancelButton().triggerClick();
    test::runLoopUntil ([&] { return view.getState() == CaptureView::State::idle; }, 2000);
    EXPECT_EQ (view.getState(), CaptureView::State::idle);
    EXPECT_FALSE (kept.exists());
    EXPECT_TRUE (view.getCaptureFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST (CaptureViewRig, SaveListsTheCaptureAndDeletesTheKeptFileAfterTheJob)
{
    RigOwner owner;
    ASSERT_TRUE (owner.rig.isRunning()) << owner.rig.error();
    const auto file = owner.rig.folder().getChildFile ("long tone.wav");
    writeTone (file, 48000.0, 0.5, 11.0, 0.5);
    auto& view = *owner.view;
    // 0 means that nothing has been saved yet; the callback replaces it with the id of the job,
    // which the waits below look for.
    int savedJob = 0;
    view.onCaptureSaved = [&] (int id) { savedJob = id; };
    ASSERT_TRUE (owner.startPlayer (file));

    view.toggleRecord();
    ASSERT_TRUE (owner.waitForState (CaptureView::State::live, 10000));
    // Lets the whole file play out, about 12 s, so the complete 11 s tone is captured before the
    // stop.
    ASSERT_NE (owner.player.waitForExit (20000), -1);
    test::runLoopFor (300);
    // Should the capture have ended by itself when the player exited, this call changes nothing,
    // because record is ignored while preparing and saving.
    view.toggleRecord();
    ASSERT_TRUE (owner.waitForState (CaptureView::State::saving, 10000));
    // The path is noted before the save, since the view is idle again afterwards and the test
    // still has to watch this file.
    const auto kept = view.getKeptFile();

    owner.sheet->getAddButton().triggerClick();
    ASSERT_TRUE (test::runLoopUntil ([&] { return savedJob != 0; }, 5000));
    EXPECT_EQ (view.getState(), CaptureView::State::idle);

    ASSERT_TRUE (test::runLoopUntil (
        [&]
        {
            // A job that the service no longer knows counts as done too, so the wait can't hang on
            // one that was dropped between two looks.
            const auto info = owner.service->jobInfo (savedJob);
            return ! info.has_value() || info->finished;
        },
        60000));

    const auto& entries = owner.service->getLibrary().entries;
    // Looks for the entry by its source app, a field that marks it as captured, and so needs
    // neither its name nor its place in the library.
    const auto captured = std::find_if (entries.begin(), entries.end(), [] (const Library::Entry& e) { return e.sourceApp.isNotEmpty(); });
    ASSERT_NE (captured, entries.end());
    EXPECT_EQ (captured->sourceApp, "ZizivediPlayer");

    // Saving only hands the file to a job, so the view keeps track of it and deletes it later on a
    // tick of its own. The loop has to run for that, and the list of kept files must end up empty
    // too.
    EXPECT_TRUE (test::runLoopUntil ([&] { return ! kept.exists(); }, 3000)); // within 15 ticks
    EXPECT_TRUE (view.getKeptFiles().empty());
}

TEST (CaptureViewRig, AQuittingPlayerGivesTheAppQuitNote)
{
    RigOwner owner;
    ASSERT_TRUE (owner.rig.isRunning()) << owner.rig.error();
    const auto file = owner.rig.folder().getChildFile ("tone.wav");
    // With a tone of 20 s the player can't reach the end of its file before the test stops it.
    writeTone (file, 48000.0, 0.2, 20.0, 0.0);
    auto& view = *owner.view;
    ASSERT_TRUE (owner.startPlayer (file));

    view.toggleRecord();
    ASSERT_TRUE (owner.waitForState (CaptureView::State::live, 10000));
    test::runLoopFor (1500);
    owner.player.stop (0);
    // Nobody presses record a second time: the view has to notice that the app is gone and reach
    // the save sheet by itself.
    ASSERT_TRUE (owner.waitForState (CaptureView::State::saving, 15000)) << (int) view.getState();

    const auto& details = owner.sheet->getCaptureDetails();
    ASSERT_TRUE (details.has_value());
    EXPECT_EQ (details->note, CaptureSession::reasonText ((int) CaptureStopReason::appQuit));
    // Guards the comparison above, which would also hold if both texts were empty.
    EXPECT_TRUE (details->note.isNotEmpty());
    owner.sheet->getCancelButton().triggerClick();
}

TEST (CaptureViewRig, NothingAboveTheThresholdKeepsNothing)
{
    RigOwner owner;
    ASSERT_TRUE (owner.rig.isRunning()) << owner.rig.error();
    const auto file = owner.rig.folder().getChildFile ("quiet.wav");
    // The level is 20 * log10(0.0005), about -66 dBFS. The file is audio all the same, so the
    // player is listed and can be recorded, but the capture never goes live.
    writeTone (file, 48000.0, 0.0, 6.0, 0.0, 0.0005f); // -66 dBFS: below -60
    auto& view = *owner.view;
    ASSERT_TRUE (owner.startPlayer (file));

    view.toggleRecord();
    ASSERT_EQ (view.getState(), CaptureView::State::armed);
    // The quiet tone plays for 1.5 s in which the view must stay armed, which shows that sound
    // below the threshold does not start a take.
    test::runLoopFor (1500);
    EXPECT_EQ (view.getState(), CaptureView::State::armed);
    view.toggleRecord();

    // With nothing to keep, the stop goes straight from armed to idle within the call, skipping
    // preparing and saving. It leaves a notice in place of the sheet and removes the recorded
    // file.
    EXPECT_EQ (view.getState(), CaptureView::State::idle);
    EXPECT_EQ (view.getNotice(), juce::String::fromUTF8 ("Nothing was captured: ZizivediPlayer never played above \xe2\x88\x92"
                                                         "60 dBFS. Start the track, then press record again."));
    EXPECT_TRUE (view.getCaptureFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

#endif
