/*
 * Runs the whole AppView over references stored in a sandboxed library and checks that the
 * sidebar, list and detail pane stay in step when the library, the search or the clock changes.
 * Tests add their folders and references first and build the view afterwards, so that it finds
 * them at start. Changes made through the service reach the view later, from the message loop,
 * which is why the tests wait for a result before they compare the rest. Two tests also render the
 * view to check its pixels and how often the detail pane's cached image is drawn.
 */
#include "app/AppView.h"
#include "support/BrowserFixture.h"
#include "support/ComponentImage.h"
#include "ui/common/CachedPanelImage.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

using test::runLoopUntil;

/** The app view over the real sidebar, list and detail pane. */
class AppViewBrowserTest : public test::BrowserFixture
{
protected:
    // The view has no window to size it, so resized() is called by hand to lay out its children.
    // Call this after the references are stored; the first one listed is then selected.
    AppView& makeView()
    {
        view = std::make_unique<AppView> (*service);
        view->setLookAndFeel (&look);
        view->resized();
        return *view;
    }

    // Acts as a click in the sidebar would. The selection is set before the callback, so a handler
    // that reads it back sees the new id.
    void chooseCollection (const juce::String& id)
    {
        view->getSidebar().selectedId = id;
        view->getSidebar().onSelectionChanged (id);
    }

    // Runs before the fixture's own destructor, so the view is gone while the service and look it
    // refers to still exist. The view is null when a test stops before makeView().
    ~AppViewBrowserTest() override
    {
        if (view != nullptr)
            view->setLookAndFeel (nullptr);

        view.reset();
    }

    std::unique_ptr<AppView> view;
};

// Two things hide the new reference: the chosen collection is Rock while it goes into Pop, and the
// search for "Anth" does not match "Pink take". Revealing it therefore has to reset both.
TEST_F (AppViewBrowserTest, ARevealedSaveIntoAFolderNotShownShowsEverythingAndSelectsIt)
{
    ASSERT_TRUE (service->createFolder ("Rock"));
    ASSERT_TRUE (service->createFolder ("Pop"));
    addReference ("a", "Anthem", "Rock");
    auto& v = makeView();
    chooseCollection ("Rock");
    v.getSearchField().setText ("Anth", true);
    ASSERT_TRUE (runLoopUntil ([&] { return v.getList().getSearchText() == "Anth"; }, 5000)) << "the text change arrives";
    ASSERT_EQ (v.getList().visibleIds(), juce::StringArray ({ "a" }));

    const auto job = service->startAnalysis (writeWav ("Pink take"));
    LibraryService::Commit commit;
    commit.title = "Pink take";
    commit.folder = "Pop";
    commit.reveal = true;
    service->requestCommit (job, commit);
    // Hands the job to the view, which follows it until it is committed or has failed. The long
    // limit leaves room for a real analysis of the audio file.
    v.getCaptureView().onCaptureSaved (job);
    ASSERT_TRUE (runLoopUntil ([&] { return v.getPendingJobs().empty(); }, 60000));

    const auto info = service->jobInfo (job);
    ASSERT_TRUE (info.has_value() && info->committed) << (info.has_value() ? info->error : "no job");
    EXPECT_EQ (v.getCollectionId(), collectionAll);
    EXPECT_EQ (v.getSidebar().selectedId, collectionAll);
    EXPECT_EQ (v.getSearchField().getText(), "");
    EXPECT_EQ (v.getList().getCollectionId(), collectionAll);
    EXPECT_EQ (v.getList().getSearchText(), "");
    EXPECT_EQ (v.getList().getSelectedId(), info->referenceId);
    EXPECT_EQ (v.getDetail().getReferenceId(), info->referenceId);
    EXPECT_TRUE (v.getList().visibleIds().contains (info->referenceId));
}

TEST_F (AppViewBrowserTest, AChangeThatRemovesTheSelectionSelectsTheFirstListed)
{
    // The dates make the order certain: the list shows the newest first, so a, b, c.
    addReference ("a", "Anthem", {}, -14.0, 100.0, "2026-01-03T00:00:00Z");
    addReference ("b", "Ballad", {}, -14.0, 100.0, "2026-01-02T00:00:00Z");
    addReference ("c", "Coda", {}, -14.0, 100.0, "2026-01-01T00:00:00Z");
    auto& v = makeView();
    EXPECT_EQ (v.getList().getSelectedId(), "a") << "the first listed at start";

    v.selectReference ("b");
    ASSERT_EQ (v.getDetail().getReferenceId(), "b");
    ASSERT_TRUE (service->remove ("b"));
    // Waits only for the selection to leave "b", so that a wrong successor fails the next check at
    // once instead of running into the time limit.
    ASSERT_TRUE (runLoopUntil ([&] { return v.getList().getSelectedId() != "b"; }, 5000));
    EXPECT_EQ (v.getList().getSelectedId(), "a");
    EXPECT_EQ (v.getDetail().getReferenceId(), "a");
    EXPECT_EQ (v.getList().visibleIds(), juce::StringArray ({ "a", "c" }));

    // With nothing left to select, the list's selection and the detail pane's reference both
    // become empty and the plot is hidden.
    ASSERT_TRUE (service->remove ("a"));
    ASSERT_TRUE (service->remove ("c"));
    ASSERT_TRUE (runLoopUntil ([&] { return v.getList().getSelectedId().isEmpty(); }, 5000));
    EXPECT_EQ (v.getDetail().getReferenceId(), "");
    EXPECT_FALSE (v.getDetail().getCurvePlot().isVisible());
}

TEST_F (AppViewBrowserTest, TheLibraryModeCoversEveryPixelAtAnyScaleAndItsCachedPanelsDrawAsFresh)
{
    ASSERT_TRUE (service->createFolder ("Rock"));
    addReference ("a", "Anthem", "Rock");
    addReference ("b", "Ballad");
    auto& v = makeView();
    v.selectReference ("a");

    // Fractional scales put panel edges between pixels: the sidebar ends at x 214, which is 241.82
    // at a scale of 1.13. Two neighbours that each cover part of that pixel would leave it
    // translucent, and the alpha count would find it.
    for (const auto scale : { 1.0f, 2.0f, 1.13f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto first = test::renderComponent (v, scale);
        auto uncovered = 0;

        for (int y = 0; y < first.getHeight(); ++y)
            for (int x = 0; x < first.getWidth(); ++x)
                uncovered += first.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;

        EXPECT_EQ (uncovered, 0) << "no seams between the panels and the window";

        // Everything drawn afresh looks as the window repainted over the panels' images.
        for (auto* panel : std::initializer_list<juce::Component*> { &v.getSidebar(), &v.getList(), &v.getDetail() })
            panel->repaint();

        // The repaints above invalidated the cached images, so this rendering draws the panels
        // anew while the first one could reuse them.
        const auto fresh = test::renderComponent (v, scale);
        auto differing = 0;

        for (int y = 0; y < first.getHeight(); ++y)
            for (int x = 0; x < first.getWidth(); ++x)
                differing += first.getPixelAt (x, y) != fresh.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}

// Ballad was added 14 days less 30 seconds before now. One second later it still counts as
// recently added, and one minute later it is 30 seconds past the limit.
TEST_F (AppViewBrowserTest, TheLibraryFollowsANewDayAndReferencesAgeingOutOfRecentlyAdded)
{
    const auto now = juce::Time::getCurrentTime();
    addReference ("a", "Anthem");
    addReference ("b", "Ballad", {}, -14.0, 200.0,
                  (now - juce::RelativeTime::days (14) + juce::RelativeTime::seconds (30)).toISO8601 (true));
    auto& v = makeView();
    v.selectReference ("a");
    // Gives the view its starting time, so that the later calls are measured against it.
    v.followClock (now);

    // The detail pane's image is drawn again only after a refresh.
    auto* cache = dynamic_cast<CachedPanelImage*> (v.getDetail().getCachedComponentImage());
    ASSERT_NE (cache, nullptr);
    // The first rendering uses up any repaint that is still due, so the difference in the count
    // comes from followClock alone.
    const auto drawsAfter = [&] (juce::Time t)
    {
        test::renderComponent (v, 1.0f);
        const auto before = cache->getRenderCount();
        v.followClock (t);
        test::renderComponent (v, 1.0f);
        return cache->getRenderCount() - before;
    };

    EXPECT_EQ (drawsAfter (now + juce::RelativeTime::seconds (1)), 0) << "nothing has changed";
    EXPECT_EQ (drawsAfter (now + juce::RelativeTime::minutes (1)), 1) << "Ballad has left Recently added";
    EXPECT_EQ (v.getDetail().getReferenceId(), "a");
    // Ballad left a minute earlier, and that must not cause a second refresh.
    EXPECT_EQ (drawsAfter (now + juce::RelativeTime::minutes (2)), 0);
    EXPECT_EQ (drawsAfter (now + juce::RelativeTime::days (1)), 1) << "a new day";
}

} // namespace
} // namespace zizivedi::app
