/*
 * Builds an AppView without a window and checks its layout, modes, status line, job following and
 * drawing. With no window to drive it, the tests call the view's handlers directly, such as
 * mouseUp, timerCallback and the file drag methods, and run the message loop only where a result
 * arrives later. Saves go through the real service: a test starts an analysis, requests a commit
 * and lets ViewOwner::follow wait until the view has dropped the job. Each ViewOwner has its own
 * sandbox, so no stored reference carries over from one test to the next.
 */
#include "app/AppView.h"

#include "app/AppConstants.h"
#include "support/ComponentImage.h"
#include "support/LibraryServiceFixture.h"
#include "support/MouseEvents.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

/** An app view without a window, on the real service of a sandboxed user. */
struct ViewOwner
{
    // The view is laid out by an explicit resized(), since no window sets its size.
    ViewOwner()
    {
        service = LibraryService::instance();
        view = std::make_unique<AppView> (*service);
        view->setLookAndFeel (&look);
        view->resized();
    }

    // The view refers to both the look and the service, so it is detached from the first and
    // destroyed before the second is released.
    ~ViewOwner()
    {
        view->setLookAndFeel (nullptr);
        view = nullptr;
        service = nullptr;
    }

    // Writes the curve straight into the library's folder, bypassing the service, so a rescan is
    // needed before the service knows of it.
    void store (const juce::String& id, const juce::String& name)
    {
        test::writeStoredCurve (service->getLibrary().fileFor (name, {}), test::makeStoredCurve (id, name));
        service->rescanLibrary();
    }

    /** Follows a job as a saved capture is followed, until the view lets it go. */
    bool follow (int jobId)
    {
        // Returns false when the view still holds a job after 60 seconds. An empty list means only
        // that the job has ended: a failed one is let go as well, so callers check the outcome
        // themselves.
        view->getCaptureView().onCaptureSaved (jobId);
        return test::runLoopUntil ([&] { return view->getPendingJobs().empty(); }, 60000);
    }

    test::ServiceSandbox sandbox;
    test::TempFolder files;
    std::shared_ptr<LibraryService> service;
    ZizivediLookAndFeel look;
    std::unique_ptr<AppView> view;
};

// The header is 52 high and its controls are centred in it: 28 high at y 12, 30 at 11, 32 at 10.
// The brand's text sets where the mode switch begins, while the other controls are placed from the
// right edge inwards.
TEST (AppView, LaysTheHeaderAndColumnsOutAtItsDesignSize)
{
    ViewOwner owner;
    auto& view = *owner.view;
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 1240, 780));
    EXPECT_EQ (view.getHeaderArea(), juce::Rectangle<int> (0, 0, 1240, 52));

    // The two text widths are rounded differently: the brand's is cut to whole pixels, the
    // button's is rounded up so that its label fits.
    const auto brand = (int) textWidth (Fonts::get (14.0f, 700, 0.0f), "Zizivedi") + 53;
    const auto pill = (int) std::ceil (textWidth (Fonts::get (12.5f, 600, 0.0f), "Add reference")) + 46;
    EXPECT_EQ (view.getAddButton().idealWidth(), pill);

    EXPECT_EQ (view.getModeSwitch().getBounds(), juce::Rectangle<int> (16 + brand, 11, 244, 30));
    EXPECT_EQ (view.getSettingsButton().getBounds(), juce::Rectangle<int> (1198, 12, 28, 28));
    // Counted leftwards from the settings button at 1198: a gap of 12, the button's own width,
    // another gap of 12, then the 220 of the search field.
    EXPECT_EQ (view.getAddButton().getBounds(), juce::Rectangle<int> (1198 - 12 - pill, 10, pill, 32));
    EXPECT_EQ (view.getSearchArea(), juce::Rectangle<int> (1198 - 12 - pill - 12 - 220, 10, 220, 32));
    EXPECT_EQ (view.getSearchField().getBounds(), view.getSearchArea());

    // The three columns fill the body without a gap: 214 + 404 = 618, and 618 + 622 = 1240. The
    // capture view takes the same body, 52 + 728 = 780, since only one mode shows at a time.
    EXPECT_EQ (view.getSidebar().getBounds(), juce::Rectangle<int> (0, 52, 214, 728));
    EXPECT_EQ (view.getList().getBounds(), juce::Rectangle<int> (214, 52, 404, 728));
    EXPECT_EQ (view.getDetail().getBounds(), juce::Rectangle<int> (618, 52, 622, 728));
    EXPECT_EQ (view.getCaptureView().getBounds(), juce::Rectangle<int> (0, 52, 1240, 728));
    EXPECT_EQ (view.getAboutArea(), juce::Rectangle<int> (8, 0, 150, 52));

    for (auto* sheet :
         std::initializer_list<juce::Component*> { &view.getSettingsSheet(), &view.getNewReferenceSheet(), &view.getAboutSheet() })
    {
        EXPECT_EQ (sheet->getBounds(), view.getLocalBounds());
        EXPECT_FALSE (sheet->isVisible());
    }

    EXPECT_EQ (view.getSettingsButton().getTooltip(), "Settings");
    EXPECT_TRUE ((bool) view.getSearchField().getProperties()["pill"]);
    EXPECT_EQ (view.getSearchField().getTextToShowWhenEmpty(), "Search references");
    EXPECT_FALSE (view.isSheetOpen());
}

TEST (AppView, ModesShowTheirPanels)
{
    ViewOwner owner;
    auto& view = *owner.view;
    EXPECT_EQ (view.getMode(), 0);
    EXPECT_EQ (view.getCollectionId(), collectionAll);

    // The view starts in mode 0, so the sequence covers a switch to capture, one back, and a
    // second one after the panels have been hidden and shown again.
    for (const auto m : { 1, 0, 1 })
    {
        view.setMode (m);
        EXPECT_EQ (view.getMode(), m);
        EXPECT_EQ (view.getModeSwitch().selected, m);
        EXPECT_EQ (view.getSidebar().isVisible(), m == 0);
        EXPECT_EQ (view.getList().isVisible(), m == 0);
        EXPECT_EQ (view.getDetail().isVisible(), m == 0);
        EXPECT_EQ (view.getCaptureView().isVisible(), m == 1);
        EXPECT_TRUE (view.getModeSwitch().isVisible());
    }

    // The switch is 244 wide, so its halves meet at 122: x 10 lies in the left one and x 200 in
    // the right one.
    view.getModeSwitch().mouseUp (test::mouseEventAt (view.getModeSwitch(), { 10.0f, 15.0f }));
    EXPECT_EQ (view.getMode(), 0);
    view.getModeSwitch().mouseUp (test::mouseEventAt (view.getModeSwitch(), { 200.0f, 15.0f }));
    EXPECT_EQ (view.getMode(), 1);
}

TEST (AppView, TypingInTheSearchFieldReturnsToTheLibrary)
{
    ViewOwner owner;
    owner.store ("a", "Alpha");
    owner.store ("b", "Beta");
    auto& view = *owner.view;
    view.setMode (1);

    // The second argument makes the field send its change message, which arrives from the message
    // loop.
    view.getSearchField().setText ("alp", true);
    EXPECT_TRUE (test::runLoopUntil ([&] { return view.getMode() == 0; }, 5000));
    EXPECT_FALSE (view.getList().visibleIds().contains ("b"));

    // Escape clears the text, and the view takes the keys again.
    view.getSearchField().onEscapeKey();
    EXPECT_TRUE (view.getSearchField().getText().isEmpty());
}

// At 250 ms a tick, 24 ticks keep a status up for 6 seconds. The callbacks are made by hand and
// the loop is never run, so no real tick can disturb the count.
TEST (AppView, AStatusShowsForTwentyFourTicksAndANewerOneReplacesIt)
{
    ViewOwner owner;
    auto& view = *owner.view;

    view.setStatus ("First");
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 250);

    // Stops one tick short: 23 calls bring the count from 24 to 1, and the timer must still be
    // running.
    for (int tick = 1; tick < 24; ++tick)
        view.timerCallback();
    EXPECT_EQ (view.getStatusTicks(), 1);
    EXPECT_TRUE (view.isTimerRunning());

    // The newer status starts again from 24 and does not inherit the single tick left of the
    // first.
    view.setStatus ("Second");
    EXPECT_EQ (view.getStatusText(), "Second");
    EXPECT_EQ (view.getStatusTicks(), 24);

    for (int tick = 0; tick < 24; ++tick)
        view.timerCallback();
    EXPECT_EQ (view.getStatusTicks(), 0);
    EXPECT_FALSE (view.isTimerRunning());
}

TEST (AppView, AboutAreaOpensTheAboutSheet)
{
    ViewOwner owner;
    auto& view = *owner.view;

    // The about area spans x 8 to 158 of the header, so 300 misses it and 60 hits it.
    view.mouseUp (test::mouseEventAt (view, { 300.0f, 26.0f }));
    EXPECT_FALSE (view.getAboutSheet().isVisible());

    view.mouseUp (test::mouseEventAt (view, { 60.0f, 26.0f }));
    EXPECT_TRUE (view.getAboutSheet().isVisible());
    EXPECT_TRUE (view.isSheetOpen());
    EXPECT_EQ (view.getAboutSheet().getBounds(), view.getLocalBounds());
}

//==================================================================================================
juce::File noiseFile (const juce::File& file, const juce::String& source)
{
    // The source is in ffmpeg's filter syntax and can be silence as well as noise. A failure marks
    // the test but still returns the file, so the analysis after it would fail too.
    EXPECT_TRUE (test::makeAudioFile (file, source, 12.0, 44100, 2)) << file.getFullPathName();
    return file;
}

TEST (AppView, AFailedAnalysisIsReportedWithItsTitle)
{
    ViewOwner owner;
    const auto silent = noiseFile (owner.files / "Silence.wav", "anullsrc=channel_layout=stereo");
    const auto job = owner.service->startAnalysis (silent);
    LibraryService::Commit commit;
    commit.title = "Quiet one";
    // The commit is requested although the analysis will fail, because the title in the message
    // comes from it.
    owner.service->requestCommit (job, commit);

    ASSERT_TRUE (owner.follow (job));
    EXPECT_EQ (owner.view->getStatusText(), "Couldn't add \"Quiet one\": This file is mostly silent.");
    // A new status starts with 24 ticks, and a few may pass while the loop still runs, so any
    // count from 21 up is accepted.
    EXPECT_EQ (owner.view->getStatusTicks() > 20, true);
}

// Runs the same save twice in a fresh sandbox, with and without the wish to reveal. Without it,
// the mode and the selection must stay as the user left them.
TEST (AppView, ASaveThatAsksToRevealSelectsTheNewReference)
{
    for (const auto reveal : { true, false })
    {
        ViewOwner owner;
        owner.store ("old", "Older");
        auto& view = *owner.view;
        view.selectReference ("old");
        // Starts from the capture mode with an older reference selected, so a reveal shows both as
        // a change of mode and as a change of selection.
        view.setMode (1);

        const auto job = owner.service->startAnalysis (noiseFile (owner.files / "Noise.wav", "anoisesrc=color=pink:seed=3"));
        LibraryService::Commit commit;
        commit.title = "Pink";
        commit.reveal = reveal;
        owner.service->requestCommit (job, commit);

        ASSERT_TRUE (owner.follow (job)) << reveal;
        const auto info = owner.service->jobInfo (job);
        ASSERT_TRUE (info.has_value());
        ASSERT_TRUE (info->committed) << info->error;

        EXPECT_TRUE (view.getStatusText().isEmpty());
        EXPECT_EQ (view.getMode(), reveal ? 0 : 1);
        EXPECT_EQ (view.getList().getSelectedId(), reveal ? info->referenceId : juce::String ("old"));
        EXPECT_EQ (view.getDetail().getReferenceId(), reveal ? info->referenceId : juce::String ("old"));
        // With no job to follow and no status to count down, the view has no reason to keep its
        // timer.
        EXPECT_FALSE (view.isTimerRunning());
    }
}

// The service never handed out this id, so it has nothing to report on it. One tick must drop the
// job without a message, or the timer would run on for good.
TEST (AppView, AJobTheServiceForgotIsDropped)
{
    ViewOwner owner;
    owner.view->getCaptureView().onCaptureSaved (4711);
    EXPECT_TRUE (owner.view->isTimerRunning());
    owner.view->timerCallback();
    EXPECT_TRUE (owner.view->getPendingJobs().empty());
    EXPECT_FALSE (owner.view->isTimerRunning());
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());
}

//==================================================================================================
TEST (AppView, DrawsTheHeaderTheStatusBoxAndTheDropHighlight)
{
    ViewOwner owner;
    auto& view = *owner.view;

    const auto plain = test::renderComponent (view, 1.0f);
    const auto bodyPixel = plain.getPixelAt (700, 400);
    // The header ends at y 52, so y 5 lies inside it and y 60 below it.
    EXPECT_LT (plain.getPixelAt (700, 5).getBrightness(), plain.getPixelAt (700, 60).getBrightness()); // the header's shade
    // Compares the header's last row with itself made opaque, which holds only if it is already
    // opaque.
    EXPECT_EQ (plain.getPixelAt (700, 51), plain.getPixelAt (700, 51).withAlpha ((juce::uint8) 255));

    // A long status is cut, with an ellipsis, inside a box of at most width − 80 = 1160 px:
    // x 40 to 1200, its text 16 px inside.
    view.setStatus (juce::String::repeatedString ("A very long status message ", 20));
    const auto status = test::renderComponent (view, 1.0f);
    const auto boxTop = 780 - 56;
    // The columns at 38 and 1202 lie two pixels outside the box and must look as they did without
    // a status.
    EXPECT_EQ (status.getPixelAt (38, boxTop + 17), plain.getPixelAt (38, boxTop + 17));
    EXPECT_EQ (status.getPixelAt (1202, boxTop + 17), plain.getPixelAt (1202, boxTop + 17));
    // The box starts at 40 and its text at 56, so 46 shows the bare fill.
    const auto boxFill = status.getPixelAt (46, boxTop + 17);
    EXPECT_NE (boxFill, plain.getPixelAt (46, boxTop + 17));

    // The text may use x 56 to 1184. The columns 50 and 55 lie left of it, 1185 and 1190 right of
    // it, so text that is not cut in time would colour the last two. Each row is compared with its
    // own fill, since the gradient changes with y.
    for (int y = boxTop + 6; y < boxTop + 28; ++y)
        for (const auto x : { 50, 55, 1185, 1190 })
        {
            // No text in the margins: only the box over the faint gradient behind it.
            const auto fill = status.getPixelAt (46, y), pixel = status.getPixelAt (x, y);
            EXPECT_NEAR (pixel.getRed(), fill.getRed(), 2) << x << ", " << y;
            EXPECT_NEAR (pixel.getBlue(), fill.getBlue(), 2) << x << ", " << y;
        }

    // One usable file among those dragged is enough, and the case of its extension does not
    // matter.
    EXPECT_TRUE (view.isInterestedInFileDrag ({ "/a/readme.txt", "/a/Song.FLAC" }));
    EXPECT_TRUE (view.isInterestedInFileDrag ({ "/a/curve.ZARUDOR" }));
    EXPECT_FALSE (view.isInterestedInFileDrag ({ "/a/readme.txt", "/a/song.ogg" }));

    view.fileDragEnter ({ "/a/Song.wav" }, 10, 10);
    EXPECT_TRUE (view.isDropHighlighted());
    const auto highlighted = test::renderComponent (view, 1.0f).getPixelAt (700, 400);
    EXPECT_GT (highlighted.getBlue(), bodyPixel.getBlue());
    // Dropping also has to end the highlight, as no separate exit call is made here.
    view.filesDropped ({ "/a/Song.wav" }, 10, 10);
    EXPECT_FALSE (view.isDropHighlighted());
}

} // namespace
} // namespace zizivedi::app
