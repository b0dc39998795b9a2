/*
 * Runs a ReferenceList over the fixture's service and checks its rows, filters, sorting,
 * scrolling, clicks and drags. Tests put references or pending analyses into the service, build
 * the list, send mouse events straight to its rows component and compare the rows with the ids
 * that the list's callbacks recorded. The list takes in library changes when it is rebuilt or its
 * filter is set, and by itself while it follows running jobs. Only the last test goes through a
 * real window, because a drag needs a mouse source that is down.
 */
#include "app/browser/ReferenceList.h"
#include "support/BrowserFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

using test::runLoopFor;
using test::runLoopUntil;

const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

/** A list at its size in the app window, over the sandboxed service. */
class ReferenceListTest : public test::BrowserFixture
{
protected:
    // The callbacks are in place before the first rebuild. References added before this call are
    // listed at once; those added later need a rebuild or a new filter.
    ReferenceList& makeList (int width = 404, int height = 600)
    {
        list = std::make_unique<ReferenceList> (*service);
        list->setSize (width, height);
        list->onSelectionChanged = [this] (const juce::String& id) { announced.add (id); };
        // The recorders keep only the ids, so the tests see which row was meant but not where the
        // menu was asked for.
        list->onRowMenu = [this] (const juce::String& id, juce::Point<int>) { menus.add (id); };
        list->onRename = [this] (const juce::String& id) { renames.add (id); };
        list->rebuild();
        return *list;
    }

    // Names in the order shown, pending rows included, so an index found here is also a row index.
    juce::StringArray rowNames() const // NOLINT
    {
        juce::StringArray names;

        for (const auto& row : list->getRows())
            names.add (row.name);

        return names;
    }

    /** A point in the middle of row i of the rows component. */
    static juce::Point<int> rowCentre (int i) { return { 100, 54 * i + 6 + 26 }; }

    // Calls the rows component directly, with no window or real mouse state behind it. The point
    // is in the component's own coordinates, before any scrolling.
    void press (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& rows = list->getRowsComponent();
        rows.mouseDown (test::mouseEventAt (rows, at.toFloat(), mods));
    }

    // Sends the drag alone, so a press at the starting point has to come first.
    void drag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& rows = list->getRowsComponent();
        rows.mouseDrag (test::mouseEventAt (rows, to.toFloat(), mods, 1, from.toFloat(), true));
    }

    // The list was handed the service by reference, so it goes before the base class destructor
    // runs.
    ~ReferenceListTest() override { list.reset(); }

    std::unique_ptr<ReferenceList> list;
    juce::StringArray announced, menus, renames;
};

//==================================================================================================

TEST_F (ReferenceListTest, PendingRowsFollowTheirFolderNotItsParentsAndSearchesTheirTitle)
{
    ASSERT_TRUE (service->createFolder ("Rock/Live"));
    addReference ("a", "Anthem", "Rock/Live");
    // The job is bound for Rock/Live and stays pending while the table below runs, so the filters
    // are tried on a row that has no stored reference yet.
    const auto job = startPendingJob ("New master", "Rock/Live");
    auto& l = makeList();

    struct Case
    {
        juce::String collection, search;
        bool pendingShown;
    };

    // Without a search the row shows in All, Recent and exactly its own folder, not in the parent
    // Rock. With a search the collection no longer matters: "MASTER" finds it even under Rock,
    // since case is ignored. The text is matched as typed, so the double space in "new  master"
    // and the trailing space in "master " match nothing.
    const Case cases[] = {
        { collectionAll, {}, true },
        { collectionRecent, {}, true },
        { "Rock/Live", {}, true },
        { "Rock", {}, false },
        { collectionCaptured, {}, false },
        { collectionCaptured, "master", true },
        { "Rock", "MASTER", true },
        { collectionAll, "anthem", false },
        { collectionAll, "new  master", false },
        { collectionAll, "master ", false },
    };

    for (const auto& c : cases)
    {
        l.setFilter (c.collection, c.search);
        // A pending row has no id yet and stands before the stored references, so an empty id in
        // front gives it away. The emptiness check comes first, as front needs a row.
        const auto shown = ! l.getRows().empty() && l.getRows().front().id.isEmpty();
        EXPECT_EQ (shown, c.pendingShown) << c.collection << " / \"" << c.search << "\"";

        if (shown)
        {
            const auto& first = l.getRows().front();
            EXPECT_EQ (first.name, "New master");
            EXPECT_EQ (first.colour, "#5FC8B5");
            EXPECT_TRUE (first.isAnalysing());
            // Nothing has been measured yet, so the loudness is minus infinity.
            EXPECT_EQ (first.loudness, -std::numeric_limits<double>::infinity());
        }
    }

    // The last filter hides the pending row, yet the list keeps following the job; otherwise it
    // would miss the end of the analysis.
    EXPECT_TRUE (l.isFollowingJobs()) << "10 Hz while analyses run";
    EXPECT_TRUE (service->jobInfo (job).has_value());

    // Once the analysis ends the row gives way to the stored reference.
    l.setFilter (collectionAll, {});
    // No rebuild is called here: the list has to notice the end by itself, fill in the stored
    // reference and stop its timer. The 60 seconds are an upper limit.
    ASSERT_TRUE (runLoopUntil ([&] { return l.getRows().size() == 2 && l.getRows()[0].id.isNotEmpty() && ! l.isFollowingJobs(); }, 60000));
    EXPECT_TRUE (rowNames().contains ("New master"));
}

TEST_F (ReferenceListTest, APendingRowWithoutTitleTakesTheJobsNameAndCounts)
{
    const auto audio = writeWav ("Bounce 3");
    const auto job = service->startAnalysis (audio);
    // The commit is left without a title, so the row falls back to the job's name, taken from the
    // file "Bounce 3".
    LibraryService::Commit commit;
    service->requestCommit (job, commit);
    auto& l = makeList();

    ASSERT_EQ (l.getRows().size(), 1u);
    EXPECT_EQ (l.getRows()[0].name, "Bounce 3");
    EXPECT_EQ (l.countText(), "1 reference");
    addReference ("a", "Anthem");
    l.rebuild();
    // The pending analysis counts as a reference in the total, but visibleIds leaves it out
    // because it has no id to select.
    EXPECT_EQ (l.countText(), "2 references");
    EXPECT_TRUE (l.visibleIds() == juce::StringArray ({ "a" }));

    // The pending row is on top and Anthem below it, so all three gestures hit the row without an
    // id.
    press (rowCentre (0));
    press (rowCentre (0), juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier);
    list->getRowsComponent().mouseDoubleClick (test::mouseEventAt (list->getRowsComponent(), rowCentre (0).toFloat()));
    EXPECT_TRUE (announced.isEmpty()) << "a pending row neither selects";
    EXPECT_TRUE (menus.isEmpty()) << "nor opens a menu";
    EXPECT_TRUE (renames.isEmpty()) << "nor renames";
    EXPECT_TRUE (l.getSelectedId().isEmpty());
}

TEST_F (ReferenceListTest, AReanalysisShowsItsProgressOnItsOwnRow)
{
    auto curve = test::makeStoredCurve ("a", "Anthem");
    // The stored source path must name a real file, because the analysis reads the audio from
    // there again.
    curve.sourcePath = writeWav ("Anthem source").getFullPathName();
    writeReference (curve);
    addReference ("b", "Ballad");
    auto& l = makeList();
    // Selected before the job starts, to see that the selection outlasts the analysis.
    l.setSelected ("a");

    const auto job = service->reanalyse ("a");
    ASSERT_GT (job, 0);
    l.rebuild();

    ASSERT_EQ (l.getRows().size(), 2u) << "no second row";
    // Found by name, so the check does not depend on the sort order.
    const auto& row = l.getRows()[(size_t) rowNames().indexOf ("Anthem")];
    EXPECT_EQ (row.id, "a");
    EXPECT_TRUE (row.isAnalysing());
    EXPECT_EQ (l.visibleIds(), juce::StringArray ({ "b" })) << "not selectable by keyboard";

    const auto index = rowNames().indexOf ("Anthem");
    // Cleared so that only the click below can put anything in it.
    announced.clear();
    press (rowCentre (index));
    EXPECT_TRUE (announced.isEmpty()) << "nor by click";
    EXPECT_EQ (l.getSelectedId(), "a") << "but stays selected";

    EXPECT_EQ (ReferenceList::progressText (0.42), "Analyzing" + ellipsis + " 42%");
    EXPECT_EQ (ReferenceList::progressText (0.0), "Analyzing" + ellipsis + " 0%");
    // The percentage is rounded: 0.995 is 99.5 percent and shows as 100.
    EXPECT_EQ (ReferenceList::progressText (0.995), "Analyzing" + ellipsis + " 100%");

    // A finished job may still be listed or may already be gone, and either one ends the wait.
    ASSERT_TRUE (runLoopUntil ([&] { return ! service->jobInfo (job).has_value() || service->jobInfo (job)->finished; }, 60000));
    // The rebuild ends the row's progress display and makes it selectable again, so both ids are
    // back.
    l.rebuild();
    EXPECT_FALSE (l.getRows()[(size_t) rowNames().indexOf ("Anthem")].isAnalysing());
    EXPECT_EQ (l.visibleIds().size(), 2);
}

TEST_F (ReferenceListTest, TitlesCountsAndEmptyTexts)
{
    auto& l = makeList();
    EXPECT_EQ (l.titleText(), "All references");
    EXPECT_EQ (l.countText(), "0 references");
    EXPECT_EQ (l.emptyText(), "No references here yet.");
    // Captured has its own empty text, which explains how to fill it; folders share the general
    // one.
    l.setFilter (collectionCaptured, {});
    EXPECT_EQ (l.titleText(), "Captured");
    EXPECT_EQ (l.emptyText(), "Nothing captured yet. Use Capture to record a track playing in another app.");
    // A folder's title is the last part of its path. The folder was never created here, so a
    // filter naming an unknown folder simply gives an empty list.
    l.setFilter ("Rock/Live", {});
    EXPECT_EQ (l.titleText(), "Live");
    EXPECT_EQ (l.emptyText(), "No references here yet.");
    // A search takes over both the title and the empty text, whatever the collection. The text is
    // neither trimmed nor escaped, so even three spaces count as a search.
    l.setFilter (collectionCaptured, "  Night \"mix\" ");
    EXPECT_EQ (l.titleText(), "Search results");
    EXPECT_EQ (l.emptyText(), "No reference matches \"  Night \"mix\" \".") << "quoted exactly as typed";
    l.setFilter (collectionAll, "   ");
    EXPECT_EQ (l.titleText(), "Search results") << "even for spaces";

    addReference ("a", "Anthem");
    // Setting the filter brings in the reference just added without a separate rebuild.
    l.setFilter (collectionAll, "");
    EXPECT_EQ (l.countText(), "1 reference");
}

TEST_F (ReferenceListTest, SubtitlesAndTheSortBox)
{
    // The three references differ in age, loudness and length, so every sort order has a definite
    // result. The capture is the newest, Ballad is 10 seconds older and Anthem dates from 2020.
    auto capture = test::makeStoredCurve ("c", "Radio take");
    capture.sourceType = "capture";
    capture.sourceApp = "Radio Player";
    capture.created = juce::Time::getCurrentTime().toISO8601 (true);
    capture.integrated = -20.0;
    capture.durationSeconds = 30.0;
    writeReference (capture, "Rock/Live");
    addReference ("a", "Anthem", {}, -8.0, 100.0, "2020-05-01T10:00:00Z");
    addReference ("b", "Ballad", {}, -12.0, 300.0, (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10)).toISO8601 (true));
    auto& l = makeList();

    EXPECT_EQ (rowNames(), juce::StringArray ({ "Radio take", "Ballad", "Anthem" })) << "newest first: " << rowNames().joinIntoString ("|");
    // A subtitle gives the source, the folder and the day. A capture names its app where a file
    // says "File", and a reference outside any folder says "Top level".
    EXPECT_EQ (l.getRows()[0].subtitle, "Radio Player" + dot + "Rock/Live" + dot + "Today");
    EXPECT_TRUE (l.getRows()[0].isCapture);
    EXPECT_EQ (l.getRows()[2].subtitle, "File" + dot + "Top level" + dot + "May 1, 2020");

    auto& box = l.getSortBox();
    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (0), "Recently added");
    EXPECT_EQ (box.getItemId (3), 4);
    EXPECT_EQ (box.getSelectedId(), 1);

    // Item 2 sorts by name, 3 by loudness from the loudest (-8, -12, -20), 4 by length from the
    // longest (300, 100, 30) and 1 by age from the newest.
    const std::pair<int, juce::StringArray> orders[] = {
        { 2, { "Anthem", "Ballad", "Radio take" } },
        { 3, { "Anthem", "Ballad", "Radio take" } },
        { 4, { "Ballad", "Anthem", "Radio take" } },
        { 1, { "Radio take", "Ballad", "Anthem" } },
    };

    for (const auto& [item, names] : orders)
    {
        box.setSelectedId (item, juce::sendNotificationSync);
        // Item ids start at 1 and the sort order at 0, so the two must stay in the same sequence.
        EXPECT_EQ ((int) l.getSortOrder(), item - 1);
        EXPECT_EQ (rowNames(), names) << item;
    }

    box.setSelectedId (2, juce::sendNotificationSync);
    // Under the name order the renamed Anthem has to move from first to last at the next rebuild.
    ASSERT_TRUE (service->rename ("a", "Zulu"));
    l.rebuild();
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Ballad", "Radio take", "Zulu" })) << "a renamed library is ordered afresh";
}

TEST_F (ReferenceListTest, SelectingScrollsTheRowSixPixelsInsideTheView)
{
    // All creation times are equal, so the name order chosen below is what makes a row's index
    // predictable.
    for (int i = 0; i < 20; ++i)
        addReference ("r" + juce::String (i).paddedLeft ('0', 2), "Track " + juce::String (i), {}, -14.0, 100.0, "2026-01-01T00:00:00Z");

    auto& l = makeList();
    l.getSortBox().setSelectedId (2, juce::sendNotificationSync); // by name: Track 0 … Track 19
    auto& view = l.getViewport();
    const auto h = view.getViewHeight();
    // 600 minus these three heights leaves a view of 474 px. Twenty rows at 54 px each plus 6 px
    // above and below make 1092, so the list has to scroll.
    ASSERT_EQ (h, 600 - 48 - 24 - 54);
    ASSERT_EQ (l.getRowsComponent().getHeight(), 54 * 20 + 12);

    struct Case
    {
        int row, expectedPosition;
        const char* what;
    };

    // The cases build on each other, as each starts where the last one left the view. Row 15 ends
    // at 54 * 15 + 58 = 868; with 6 px to spare that is 874, and less the view height of 474 the
    // position is 400. Row 2 then lies above and gives 108. Row 5 spans 276 to 328, inside 108 to
    // 582, so nothing moves.
    const Case cases[] = {
        { 15, 54 * 15 + 64 - h, "below: its bottom 6 px above the view's" },
        { 2, 54 * 2, "above: its top 6 px below the view's" },
        { 5, 54 * 2, "visible: stays" },
        { 19, 54 * 19 + 64 - h, "the last" },
    };

    for (const auto& c : cases)
    {
        l.setSelected (l.getRows()[(size_t) c.row].id);
        EXPECT_EQ (view.getViewPositionY(), c.expectedPosition) << c.what;
    }

    EXPECT_TRUE (announced.isEmpty()) << "setSelected notifies nobody";
}

TEST_F (ReferenceListTest, TheHitTestLeavesMarginsAndGapsEmpty)
{
    addReference ("a", "Anthem");
    addReference ("b", "Ballad");
    auto& l = makeList();
    auto& rows = l.getRowsComponent();
    const auto w = rows.getWidth();

    // A row is 52 px high in a step of 54: the first covers y 6 to 57, the gap 58 and 59, and the
    // second starts at 60. Sideways, x from 8 to w - 9 counts. Margins, gaps and the space below
    // the last row all give -1, so a press there hits no row.
    const std::pair<juce::Point<int>, int> cases[] = {
        { { 7, 30 }, -1 },   { { 8, 30 }, 0 },     { { w - 9, 30 }, 0 }, { { w - 8, 30 }, -1 }, { { 100, 5 }, -1 },
        { { 100, 6 }, 0 },   { { 100, 57 }, 0 },   { { 100, 58 }, -1 },  { { 100, 59 }, -1 },   { { 100, 60 }, 1 },
        { { 100, 111 }, 1 }, { { 100, 112 }, -1 }, { { 100, 500 }, -1 },
    };

    for (const auto& [point, row] : cases)
        EXPECT_EQ (rows.rowAt (point), row) << point.toString();
}

TEST_F (ReferenceListTest, ClicksSelectTheRightButtonOpensTheMenuAndDoubleClicksRename)
{
    // The dates fix the order: Anthem is newer and stands first.
    addReference ("a", "Anthem", {}, -14.0, 100.0, "2026-01-02T00:00:00Z");
    addReference ("b", "Ballad", {}, -14.0, 100.0, "2026-01-01T00:00:00Z");
    auto& l = makeList();

    press (rowCentre (1));
    EXPECT_EQ (l.getSelectedId(), "b");
    EXPECT_EQ (announced, juce::StringArray ({ "b" }));
    // The right button's press carries the popup flag too. It selects the row and announces that
    // before asking for the menu, so whoever opens the menu already finds the right reference
    // selected.
    press (rowCentre (0), juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier);
    EXPECT_EQ (l.getSelectedId(), "a") << "the menu's row is selected first";
    EXPECT_EQ (announced, juce::StringArray ({ "b", "a" }));
    EXPECT_EQ (menus, juce::StringArray ({ "a" }));
    press ({ 100, 58 });
    EXPECT_EQ (announced.size(), 2) << "the gap";

    // Sent without a press, so the rename goes by the row under the pointer: b is reported
    // although a is still selected.
    l.getRowsComponent().mouseDoubleClick (test::mouseEventAt (l.getRowsComponent(), rowCentre (1).toFloat()));
    EXPECT_EQ (renames, juce::StringArray ({ "b" }));
}

TEST_F (ReferenceListTest, UpAndDownWalkTheVisibleReferences)
{
    addReference ("a", "Anthem", {}, -14.0, 100.0, "2026-01-03T00:00:00Z");
    addReference ("b", "Ballad", {}, -14.0, 100.0, "2026-01-02T00:00:00Z");
    addReference ("c", "Coda", {}, -14.0, 100.0, "2026-01-01T00:00:00Z");
    auto& l = makeList();

    struct Case
    {
        juce::String selectedBefore;
        int step;
        juce::String expected;
    };

    // With nothing selected, or an id that is not listed, a step down takes the first row and a
    // step of -1 or 0 takes the last. From a listed row the walk stops at the ends instead of
    // wrapping round.
    const Case cases[] = {
        { {}, -1, "c" }, { {}, 1, "a" },  { {}, 0, "c" },  { "a", -1, "a" },
        { "a", 1, "b" }, { "c", 1, "c" }, { "b", 0, "b" }, { "gone", 1, "a" },
    };

    for (const auto& c : cases)
    {
        // This accepts an id that is not in the list, such as "gone", and records nothing, so the
        // announcements below come from the step alone.
        l.setSelected (c.selectedBefore);
        announced.clear();
        l.selectAdjacent (c.step);
        EXPECT_EQ (l.getSelectedId(), c.expected) << c.selectedBefore << " " << c.step;
        EXPECT_EQ (announced, juce::StringArray ({ c.expected })) << "announced even when unchanged";
    }

    // An empty list has nothing to step to and must stay silent.
    l.setFilter ("Nowhere", {});
    announced.clear();
    l.selectAdjacent (1);
    EXPECT_TRUE (announced.isEmpty());
}

//==================================================================================================
// Dragging a reference

/** The container the list sits in, as in the app window; records the drags it starts. */
struct DragHost : juce::Component, juce::DragAndDropContainer
{
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        // The description is what a drop target receives, so it is what must identify the
        // reference.
        descriptions.add (details.description.toString());
    }

    juce::StringArray descriptions;
};

TEST_F (ReferenceListTest, DragsStartAfterSixPixelsWithTheLeftButtonAndCarryTheId)
{
    addReference ("ref-a", "Anthem", {}, -14.0, 100.0, "2026-01-02T00:00:00Z");
    addReference ("ref-b", "Ballad", {}, -14.0, 100.0, "2026-01-01T00:00:00Z");
    // The pending row takes the top place and moves the references down by one: row 1 is ref-a.
    startPendingJob ("Pending");
    auto& l = makeList();
    DragHost host;
    host.setBounds (0, 0, 404, 600);
    // JUCE looks for the drag container among a component's parents, so the list has to sit inside
    // the host.
    host.addAndMakeVisible (l);
    auto& rows = l.getRowsComponent();

    const auto start = rowCentre (1);
    press (start);
    // 3 across and 4 down are a distance of 5, one short of the threshold; it is measured along
    // the line, not per axis.
    drag (start, start.translated (3, 4));
    EXPECT_FALSE (rows.dragStarted) << "5 px";
    // Far enough this time, so only the button keeps the drag from starting.
    drag (start, start.translated (0, 6), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (rows.dragStarted) << "the right button";
    press (rowCentre (0));
    drag (rowCentre (0), rowCentre (0).translated (0, 20));
    EXPECT_FALSE (rows.dragStarted) << "a pending row";

    // A real drag through the window, so the mouse source is down while the drag starts.
    host.addToDesktop (0);
    host.setVisible (true);
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);
    // The window counts from the host's corner, while the rows component has its own origin inside
    // the list.
    const auto inPeer = [&] (juce::Point<int> p) { return host.getLocalPoint (&rows, p).toFloat(); };
    const auto send = [&] (juce::Point<int> p, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer (p), mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // Lets the messages of one event be handled before the next is sent.
        runLoopFor (20);
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // First a move without a button, then the press, then moves with the button held: the window
    // tells them apart by the change in the button state.
    send (start, {});
    send (start, left);
    send (start.translated (2, 3), left);
    EXPECT_TRUE (host.descriptions.isEmpty());
    // Exactly 6 px are enough to start the drag.
    send (start.translated (6, 0), left);
    EXPECT_EQ (host.descriptions, juce::StringArray ({ "qlref:ref-a" })) << "row 1, below the pending row";
    // Releases the button where nothing accepts the drop. The press that began it has also
    // selected the row.
    send (start.translated (6, 0), {});
    EXPECT_EQ (l.getSelectedId(), "ref-a");

    // The refused drag's image flies back to the list on a window of its own: let it land.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    runLoopUntil ([&] { return ! animator.isAnimating(); }, 5000);
    // If the 5 seconds ran out, this stops what is still flying, without moving it to its end
    // position.
    animator.cancelAllAnimations (false);
    runLoopFor (50);
    // Closes the window while the list in it still exists.
    host.removeFromDesktop();
}

} // namespace
} // namespace zizivedi::app
