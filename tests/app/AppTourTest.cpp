/*
 * Puts an AppView on the desktop and runs the message loop to check when the first-start tour
 * appears, what holds it back and when it counts as seen. The tests that depend on timing build a
 * TourOwner, which prepares the settings folder first and then lets the view start by itself. They
 * read the outcome from the view and from two files in that folder, the tour's marker and the
 * update check's marker. The last two tests take the shared AppViewOwner instead and check the
 * tour's steps and the sheets without waiting.
 */
#include "app/AppView.h"

#include "support/AppViewFixture.h"
#include "support/ScopedEnvironment.h"
#include "ui/common/UpdateCheck.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

/** An app view on the display, as the window shows it, whose update checks can reach only a
    port on 127.0.0.1 that nothing listens on; the daily check's marker starts 40 hours old. */
struct TourOwner
{
    // Everything the view looks up at start has to be in place before it is built, so the
    // environment, the server override and the marker files come first and the service and view
    // last.
    explicit TourOwner (bool tourSeen)
    {
        // With a proxy left in the environment, a request could go to that proxy instead of
        // failing at the closed local port.
        for (const auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
            environment.set (name, std::nullopt);
        environment.set ("no_proxy", juce::String ("127.0.0.1"));
        UpdateFeed::setServerOverride ("http://127.0.0.1:9");

        settingsFolder().createDirectory();
        if (tourSeen)
            settingsFolder().getChildFile (".tour-app").replaceWithText ("1");

        updateCheckMarker().replaceWithText (juce::String (staleTime));
        service = LibraryService::instance();
        view = std::make_unique<AppView> (*service);
        view->setLookAndFeel (&look);
        view->addToDesktop (0);
        // The tour starts only in a view that is showing, which takes both a place on the desktop
        // and visibility.
        view->setVisible (true);
    }

    // The view holds a reference to the service, so it goes before the shared pointer is released.
    // The look and feel is detached while both it and the view still exist.
    ~TourOwner()
    {
        stopUpdateChecks();
        UpdateFeed::setServerOverride ({});
        view->setLookAndFeel (nullptr);
        view = nullptr;
        service = nullptr;
    }

    juce::File settingsFolder() const { return sandbox.settingsFile().getParentDirectory(); }
    bool tourMarked() const { return settingsFolder().getChildFile (".tour-app").existsAsFile(); }
    /** True once the daily check ran: it rewrites its marker with the current time. */
    bool dailyCheckRan() const { return updateCheckMarker().loadFileAsString().getLargeIntValue() != staleTime; }

    // Counted in milliseconds since 1970: 10^12 ms are 10^9 s, which falls in September 2001. A
    // marker with any other content counts as rewritten, and so does a missing file, because it
    // reads as 0.
    static constexpr juce::int64 staleTime = 1000000000000; // 2001

    test::ServiceSandbox sandbox;
    test::ScopedEnvironment environment;
    std::shared_ptr<LibraryService> service;
    ZizivediLookAndFeel look;
    std::unique_ptr<AppView> view;
};

// While the tour is on screen the daily check is held back, so its marker must still be stale.
// Skipping ends the tour, and that both writes the tour's marker and lets the check run.
TEST (AppTour, AFirstStartShowsTheTourAndChecksForUpdatesOnlyWhenItEnds)
{
    TourOwner owner (false);
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.view->getTourOverlay().isVisible(); }, 5000));
    EXPECT_EQ (owner.view->getTourOverlay().stepCount(), 3);
    EXPECT_FALSE (owner.view->isWaitingForTour());
    EXPECT_FALSE (owner.dailyCheckRan());
    EXPECT_EQ (owner.view->getTourOverlay().getBounds(), owner.view->getLocalBounds());

    // JUCE delivers a triggered click as a posted message, so the press takes effect only while
    // the loop runs below.
    owner.view->getTourOverlay().skipButton().triggerClick();
    test::runLoopFor (50);
    EXPECT_FALSE (owner.view->getTourOverlay().isVisible());
    EXPECT_TRUE (owner.tourMarked()); // the press counts as seen
    EXPECT_TRUE (owner.dailyCheckRan());
}

TEST (AppTour, ASeenTourChecksForUpdatesAtStartAndNeverWaits)
{
    TourOwner owner (true);
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.dailyCheckRan(); }, 5000));
    EXPECT_FALSE (owner.view->isWaitingForTour());
    // The check has already run by now; the extra 300 ms would reveal a tour that came up late.
    test::runLoopFor (300);
    EXPECT_FALSE (owner.view->getTourOverlay().isVisible());
}

// Puts three obstacles in the way one after another, an open sheet, a modal dialog and a hidden
// window. Each must leave the tour waiting rather than drop it, so that it still appears once the
// last one is gone.
TEST (AppTour, WaitsForSheetsDialogsAndAHiddenWindow)
{
    TourOwner owner (false);
    auto& view = *owner.view;

    view.getSettingsSheet().setVisible (true);
    view.handleStartUp (true);
    test::runLoopFor (600);
    EXPECT_TRUE (view.isWaitingForTour());
    EXPECT_FALSE (view.getTourOverlay().isVisible());
    view.getSettingsSheet().setVisible (false);

    // Nothing here owns the dialog: the last argument of enterModalState tells JUCE to delete it
    // when it is dismissed. That happens from the message loop, hence the short run after
    // exitModalState.
    auto* dialog = new juce::AlertWindow ("Modal", {}, juce::MessageBoxIconType::NoIcon, &view);
    dialog->enterModalState (true, nullptr, true);
    // Asks directly instead of waiting for the view's own next attempt, so the refusal is certain
    // to come from the dialog.
    view.maybeStartTour();
    EXPECT_TRUE (view.isWaitingForTour());
    dialog->exitModalState (0);
    test::runLoopFor (30);

    view.setVisible (false); // as minimised: not showing
    view.maybeStartTour();
    EXPECT_TRUE (view.isWaitingForTour());
    EXPECT_FALSE (view.getTourOverlay().isVisible());

    // Leaves the library while the window is hidden, so the final check can tell that the tour
    // itself switched back to mode 0.
    view.setMode (1);
    view.setVisible (true);
    // No call to maybeStartTour this time: the waiting view has to notice by itself that it is
    // showing again.
    ASSERT_TRUE (test::runLoopUntil ([&] { return view.getTourOverlay().isVisible(); }, 5000));
    EXPECT_FALSE (view.isWaitingForTour());
    EXPECT_EQ (view.getMode(), 0); // back to the library
}

TEST (AppTour, ATourSeenMeanwhileIsSkippedWithoutAnUpdateCheck)
{
    TourOwner owner (false);
    // The view was built without a marker and so has a tour ahead of it. The mark is set before
    // the loop has run, and the view must look again at the moment it would start.
    owner.service->getTourMarks().markSeen ("app");
    test::runLoopFor (600);
    EXPECT_FALSE (owner.view->isWaitingForTour());
    EXPECT_FALSE (owner.view->getTourOverlay().isVisible());
    EXPECT_FALSE (owner.dailyCheckRan());
}

TEST (AppTour, ThreeSecondsOnScreenCountAsSeen)
{
    TourOwner owner (false);
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.view->getTourOverlay().isVisible(); }, 5000));
    // One second is well below the limit, so the marker must not exist yet; the wait that follows
    // allows ample time for the rest.
    test::runLoopFor (1000);
    EXPECT_FALSE (owner.tourMarked());
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.tourMarked(); }, 5000));
    EXPECT_EQ (owner.settingsFolder().getChildFile (".tour-app").loadFileAsString(), "1");
}

TEST (AppTour, QuittingWithinThreeSecondsShowsItAgain)
{
    TourOwner owner (false);
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.view->getTourOverlay().isVisible(); }, 5000));
    // Destroys only the view and keeps the sandbox and service, as a restart by the same user
    // would find them. Without a marker on disk, the second view has to show the tour again.
    owner.view->setLookAndFeel (nullptr);
    owner.view = nullptr; // the program quits
    EXPECT_FALSE (owner.tourMarked());

    owner.view = std::make_unique<AppView> (*owner.service);
    owner.view->setLookAndFeel (&owner.look);
    owner.view->addToDesktop (0);
    owner.view->setVisible (true);
    EXPECT_TRUE (test::runLoopUntil ([&] { return owner.view->getTourOverlay().isVisible(); }, 5000));
}

TEST (AppTour, StepsAndTheirTargets)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    const auto steps = view.tourSteps();
    ASSERT_EQ (steps.size(), 3u);
    EXPECT_EQ (steps[0].title, "Welcome to Zizivedi");
    // The first step has an empty target function, so it points at no part of the view.
    EXPECT_FALSE (steps[0].target);
    EXPECT_EQ (steps[1].title, "Add a Reference");
    EXPECT_EQ (steps[1].text, "Add an audio file or drop one on the library. Zizivedi analyzes it and saves its curve.");
    EXPECT_EQ (steps[1].target(), view.getAddButton().getBounds());
    EXPECT_EQ (steps[2].title, "Capture from an App");
    EXPECT_TRUE (steps[2].text.endsWith ("Note: Captured audio is not saved on your computer for future use."));

    // The last step's target is the right half of the mode switch, with the width halved in whole
    // pixels. For x 100 and width 245 the left half takes 122, so the target starts at 222 and
    // gets the remaining 123. A width of 1 gives 0 and 1, which keeps the target from being empty.
    struct Case
    {
        juce::Rectangle<int> switchBounds, target;
    };

    for (const auto& c : { Case { { 100, 11, 244, 30 }, { 222, 11, 122, 30 } }, Case { { 100, 11, 245, 30 }, { 222, 11, 123, 30 } },
                           Case { { 10, 5, 1, 20 }, { 10, 5, 1, 20 } }, Case { { 10, 5, 0, 20 }, { 10, 5, 0, 20 } } })
    {
        // The target is worked out when it is called, so the steps fetched earlier follow the new
        // bounds.
        view.getModeSwitch().setBounds (c.switchBounds);
        EXPECT_EQ (steps[2].target(), c.target) << c.switchBounds.toString();
    }
}

TEST (AppTour, SettingsAndAboutSheets)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    view.setBounds (0, 0, 1240, 780);
    // A deliberately wrong size shows that showSettings lays the sheet out over the whole view
    // each time it opens.
    view.getSettingsSheet().setBounds (0, 0, 10, 10);
    view.showSettings();
    EXPECT_TRUE (view.getSettingsSheet().isVisible());
    EXPECT_EQ (view.getSettingsSheet().getBounds(), view.getLocalBounds());
    view.getSettingsSheet().onClose();
    EXPECT_FALSE (view.getSettingsSheet().isVisible());

    EXPECT_TRUE (view.getAboutSheet().onCheckForUpdates);
}

} // namespace
} // namespace zizivedi::app
