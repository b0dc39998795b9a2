/*
 * Builds a sidebar over the fixture's library service, calls its mouse and drag handlers directly,
 * and checks what follows in the sidebar, the library and the callbacks. Rows are looked up
 * through buildItems and hit at their centres, so most tests hold no pixel positions; the first
 * one pins the geometry. A drag needs two calls: itemDragMove picks the target and itemDropped
 * uses it. Change broadcasts arrive through the message loop, so tests that count them must let it
 * run.
 */
#include "app/browser/LibrarySidebar.h"
#include "support/BrowserFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

using test::ChangeCounter;
using test::runLoopFor;

// On macOS popupMenuClickModifier also holds the ctrl bit; elsewhere it is the right button alone.
const auto rightClick = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier);

class LibrarySidebarTest : public test::BrowserFixture
{
protected:
    // Must run before itemWithId and release, which dereference the sidebar. A second call would
    // destroy the first sidebar and leave its reference dangling.
    LibrarySidebar& makeSidebar()
    {
        sidebar = std::make_unique<LibrarySidebar> (*service);
        sidebar->setSize (214, 728);
        sidebar->onSelectionChanged = [this] (const juce::String& id) { selections.add (id); };
        sidebar->onNewFolder = [this] { ++newFolderClicks; };
        return *sidebar;
    }

    // Builds the rows afresh on each call, so folders created after the sidebar are found too. New
    // folder has an empty id and is therefore asked for by flag, with the id ignored.
    SidebarItem itemWithId (const juce::String& id, bool newFolder = false)
    {
        for (const auto& item : sidebar->buildItems())
            if (item.isNewFolder == newFolder && (newFolder || item.id == id))
                return item;

        // A fatal ASSERT cannot be used in a function that returns a value, so the test is marked
        // failed and goes on.
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    // Sends only the mouseUp, with no mouseDown before it: the sidebar must act on the release
    // alone.
    void release (const SidebarItem& item, juce::ModifierKeys mods = {})
    {
        sidebar->mouseUp (test::mouseEventAt (*sidebar, item.bounds.getCentre().toFloat(), mods));
    }

    juce::DragAndDropTarget::SourceDetails dragOf (const juce::String& description, juce::Point<int> at)
    {
        return { juce::var (description), &source, at };
    }

    // Members die in reverse order, so without this reset the sidebar would outlive selections and
    // the click counter, which its callbacks reach through this.
    ~LibrarySidebarTest() override { sidebar.reset(); }

    std::unique_ptr<LibrarySidebar> sidebar;
    juce::Component source;
    // Keeps repeats and their order, so announcing the same id twice shows as two entries.
    juce::StringArray selections;
    int newFolderClicks = 0;
};

TEST_F (LibrarySidebarTest, CollectionsThenFoldersEvery36PxThenNewFolder)
{
    // The same sidebar serves before and after the folders are created, so buildItems has to
    // follow the library.
    auto& s = makeSidebar();

    {
        const auto items = s.buildItems();
        ASSERT_EQ (items.size(), 4u);
        EXPECT_EQ (items[3].bounds, juce::Rectangle<int> (10, 182, 194, 32)) << "New folder where the first folder would be";
        EXPECT_TRUE (items[3].isNewFolder);
        EXPECT_EQ (items[3].label, "New folder");
        EXPECT_TRUE (items[3].id.isEmpty());
    }

    // Out of order on purpose: A is not requested itself yet must get a row, and A/B comes after
    // its own child yet must be listed once, above it.
    for (const auto* folder : { "A/B/C", "Z", "A/B" })
        ASSERT_TRUE (service->createFolder (folder));

    struct Expected
    {
        // The id is the whole path and the label its last part. Only y varies between rows; x,
        // width and height are fixed in the check below.
        juce::String id, label;
        int y, depth;
        bool isFolder;
    };

    // Collections start at 44 and folders at 182, both in steps of 36. Z is the fourth folder row,
    // so 182 + 3 * 36 = 290, and New folder follows at 326.
    const Expected expected[] = {
        { collectionAll, "All references", 44, 0, false },
        { collectionRecent, "Recently added", 80, 0, false },
        { collectionCaptured, "Captured", 116, 0, false },
        { "A", "A", 182, 0, true },
        { "A/B", "B", 218, 1, true },
        { "A/B/C", "C", 254, 2, true },
        { "Z", "Z", 290, 0, true },
        { {}, "New folder", 326, 0, false },
    };

    const auto items = s.buildItems();
    // Fatal, because the loop indexes expected with the row number.
    ASSERT_EQ (items.size(), std::size (expected));

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto& e = expected[i];
        EXPECT_EQ (item.id, e.id) << i;
        EXPECT_EQ (item.label, e.label) << i;
        EXPECT_EQ (item.bounds, juce::Rectangle<int> (10, e.y, 194, 32)) << i;
        EXPECT_EQ (item.depth, e.depth) << i;
        EXPECT_EQ (item.isFolder, e.isFolder) << i;

        // Each depth level indents by 14 px. For A/B/C at depth 2 the icon starts at 47.5 and the
        // text at 73, while the text's right edge stays at 195.
        const auto layout = LibrarySidebar::layoutOf (item);
        EXPECT_FLOAT_EQ (layout.icon.getX(), 10.0f + 9.0f + 14.0f * (float) e.depth + 0.5f) << i;
        EXPECT_EQ (layout.text.getX(), 10 + 9 + 14 * e.depth + 16 + 10) << i;
        EXPECT_EQ (layout.text.getRight(), 10 + 194 - 9) << i;
    }

    // Row A covers x 10 to 203 and y 182 to 213; the next row begins at 218.
    EXPECT_EQ (s.itemAt ({ 10, 182 })->id, "A") << "top-left inclusive";
    EXPECT_EQ (s.itemAt ({ 203, 213 })->id, "A");
    EXPECT_FALSE (s.itemAt ({ 100, 214 }).has_value()) << "the 4 px between rows";
    EXPECT_FALSE (s.itemAt ({ 204, 190 }).has_value()) << "right edge exclusive";
    EXPECT_FALSE (s.itemAt ({ 9, 190 }).has_value());
}

TEST_F (LibrarySidebarTest, AFolderCountsItsWholeSubtree)
{
    addReference ("a", "Anthem", "A");
    addReference ("b", "Ballad", "A/B");
    addReference ("c", "Coda", "A/B/C");
    // AB starts with the same letter as A but lies outside it, so a plain prefix match would give
    // A four references instead of three.
    addReference ("d", "Dirge", "AB");
    auto capture = test::makeStoredCurve ("e", "Radio take");
    capture.sourceType = "capture";
    // The old date keeps this one out of Recently added: five references in all, four recent.
    capture.created = "2020-01-01T00:00:00Z";
    writeReference (capture);
    auto& s = makeSidebar();
    // Both ways of counting get the same time, so the limit for recent cannot move between them.
    const auto now = juce::Time::getCurrentTime();

    const std::pair<juce::String, int> counts[] = {
        { collectionAll, 5 }, { collectionRecent, 4 }, { collectionCaptured, 1 }, { "A", 3 }, { "A/B", 2 }, { "A/B/C", 1 }, { "AB", 1 },
    };

    const auto all = countCollections (library().entries, now);

    for (const auto& [id, count] : counts)
    {
        EXPECT_EQ (countInCollection (library().entries, itemWithId (id).id, now), count) << id;
        EXPECT_EQ (all.of (id), count) << id << ", counted in one pass";
    }

    // Ids without references count zero. B is only the last part of A/B, and counts are kept by
    // whole path.
    EXPECT_EQ (all.of ("A/B/C/D"), 0);
    EXPECT_EQ (all.of ("B"), 0);

    // The paint counts what it lists; a picture of it is the scenes' job, here it only must not fail.
    juce::Image image (juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
    juce::Graphics g (image);
    s.paintEntireComponent (g, false);
}

TEST_F (LibrarySidebarTest, ClicksSelectARightClickOnAFolderOpensItsMenuOnly)
{
    ASSERT_TRUE (service->createFolder ("Rock"));
    auto& s = makeSidebar();

    release (itemWithId ("Rock"));
    EXPECT_EQ (s.selectedId, "Rock");
    release (itemWithId (collectionCaptured), rightClick);
    EXPECT_EQ (s.selectedId, collectionCaptured) << "a right click on a collection selects it";
    release (itemWithId (collectionCaptured));
    EXPECT_EQ (selections.joinIntoString ("|"), "Rock|" + collectionCaptured + "|" + collectionCaptured)
        << "announced again when already selected";

    release (itemWithId ("Rock"), rightClick);
    EXPECT_EQ (s.selectedId, collectionCaptured) << "the folder's menu selects nothing";
    EXPECT_EQ (selections.size(), 3);
    // Returns true only if a menu was open, and closes it before the next clicks.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu is open";

    release (itemWithId ({}, true), rightClick);
    release (itemWithId ({}, true));
    EXPECT_EQ (newFolderClicks, 2) << "a right click on New folder acts like a left click";
    EXPECT_EQ (s.selectedId, collectionCaptured);

    // Above the first row, which starts at y 44.
    s.mouseUp (test::mouseEventAt (s, { 100, 10 }));
    EXPECT_EQ (selections.size(), 3) << "outside the rows";

    // Builds the menu without showing it, so its entries can be read directly.
    const auto menu = s.folderMenu ("Rock");
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Show in file manager");
    EXPECT_FALSE (items.next());
}

TEST_F (LibrarySidebarTest, HoverKeys)
{
    ASSERT_TRUE (service->createFolder ("Rock"));
    auto& s = makeSidebar();
    s.mouseMove (test::mouseEventAt (s, itemWithId ({}, true).bounds.getCentre().toFloat()));
    // New folder's id is empty, which already means no hover, so it has a key of its own.
    EXPECT_EQ (s.hoverId, "+");
    s.mouseMove (test::mouseEventAt (s, itemWithId ("Rock").bounds.getCentre().toFloat()));
    EXPECT_EQ (s.hoverId, "Rock");
    // With one folder the last row ends at y 250, so this point is below them all.
    s.mouseMove (test::mouseEventAt (s, { 100, 600 }));
    EXPECT_EQ (s.hoverId, "");
    s.mouseMove (test::mouseEventAt (s, itemWithId (collectionAll).bounds.getCentre().toFloat()));
    s.mouseExit (test::mouseEventAt (s, { -5, 0 }));
    EXPECT_EQ (s.hoverId, "");
}

TEST_F (LibrarySidebarTest, DropsOnAFolderMoveAndBroadcastElsewhereNothing)
{
    ASSERT_TRUE (service->createFolder ("Rock"));
    ASSERT_TRUE (service->createFolder ("Pop"));
    addReference ("a", "Anthem", "Pop");
    auto& s = makeSidebar();
    ChangeCounter changes (*service);
    const auto rock = itemWithId ("Rock").bounds.getCentre();
    const auto pop = itemWithId ("Pop").bounds.getCentre();
    const auto captured = itemWithId (collectionCaptured).bounds.getCentre();

    // The description decides: the prefix must be qlref:, followed by the reference id.
    EXPECT_TRUE (s.isInterestedInDragSource (dragOf ("qlref:a", rock)));
    EXPECT_FALSE (s.isInterestedInDragSource (dragOf ("zizivedi-ref:a", rock)));

    s.itemDragMove (dragOf ("qlref:a", captured));
    EXPECT_EQ (s.dropTargetId, "") << "a collection is no target";
    s.itemDropped (dragOf ("qlref:a", captured));
    // Gives a broadcast time to arrive; without it the zero count below would prove nothing.
    runLoopFor (50);
    EXPECT_EQ (library().find ("a")->folder, "Pop");
    EXPECT_EQ (changes.count, 0);

    s.itemDragMove (dragOf ("qlref:a", itemWithId ({}, true).bounds.getCentre()));
    EXPECT_EQ (s.dropTargetId, "") << "nor is New folder";

    s.itemDragMove (dragOf ("qlref:a", rock));
    EXPECT_EQ (s.dropTargetId, "Rock");
    s.itemDropped (dragOf ("qlref:a", captured)); // the drop goes where the highlight is
    EXPECT_EQ (s.dropTargetId, "");
    EXPECT_EQ (library().find ("a")->folder, "Rock");
    ASSERT_TRUE (changes.waitForMoreThan (0, 2000));

    const auto seen = changes.count;
    s.itemDragMove (dragOf ("qlref:a", rock));
    s.itemDropped (dragOf ("qlref:a", rock));
    EXPECT_EQ (library().find ("a")->folder, "Rock");
    EXPECT_TRUE (changes.waitForMoreThan (seen, 2000)) << "its own folder still broadcasts";

    s.itemDragMove (dragOf ("qlref:a", pop));
    s.itemDragExit (dragOf ("qlref:a", pop));
    EXPECT_EQ (s.dropTargetId, "");
    // The position is over Pop, but itemDragExit cleared the target, so the reference stays put.
    s.itemDropped (dragOf ("qlref:a", pop));
    EXPECT_EQ (library().find ("a")->folder, "Rock") << "after the drag left nothing is targeted";
}

class LibrarySidebarRevealTest : public LibrarySidebarTest
{
protected:
    test::RevealRecorder recorder;
};

TEST_F (LibrarySidebarRevealTest, TheFolderMenuShowsTheFolderThroughTheLauncher)
{
    ASSERT_TRUE (recorder.isReady());
    // If a shell parsed this path, the part in $() would run and leave a file named x. The quotes
    // would also split or change the argument.
    const juce::String hostile ("Live \"$(touch x)\"");
    ASSERT_TRUE (service->createFolder ("Rock/" + hostile));
    auto& s = makeSidebar();

    const auto menu = s.folderMenu ("Rock/" + hostile);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    ASSERT_TRUE (items.getItem().action != nullptr);
    // Runs the entry's action directly, with no menu on screen.
    items.getItem().action();

    // The whole path must arrive as one unchanged argument.
    EXPECT_EQ (recorder.waitForArguments(), juce::StringArray ({ root().getChildFile ("Rock/" + hostile).getFullPathName() }));
    EXPECT_FALSE (root().getChildFile ("x").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists());
}

} // namespace
} // namespace zizivedi::app
