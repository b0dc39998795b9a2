/*
 * Drives the references panel through its public methods and checks the rows it lays out, the
 * library it changes and the calls it makes on a fake model. The fixture writes curve files into a
 * library folder and rescans, then builds the panel, so model state that the panel reads at the
 * start has to be set before makePanel. Time passes when a test calls tick() or runs the message
 * loop for a while, which lets analysis jobs, highlights and menus be stepped by hand. Mouse, key
 * and drop events are handed straight to the panel or its content component. A second fixture adds
 * a separate session bus and a recording xdg-open to see how a file is shown on the desktop.
 */
#include "ui/compare/ReferencesPanel.h"
#include "support/ComponentImage.h"
#include "support/FakeDesktop.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/MouseEvents.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSignals.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace zizivedi
{
namespace
{

using Kind = ReferencesPanel::RowKind;
using test::runLoopUntil;

// The bytes go through CharPointer_UTF8 because juce::String expects plain ASCII from an ordinary
// char pointer. The expected texts further down are built from these two strings.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Writes seeded noise at 48 kHz and 24 bits and hands the file back, so a test can create and name
// its input in one expression. The same seed and length describe the same signal, which keeps
// analysis results repeatable.
juce::File writeWav (const juce::File& file, double seconds, std::uint32_t seed)
{
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and don't
    // compile in a function that returns one. A failed write is therefore reported and the test
    // still goes on.
    EXPECT_TRUE (test::writeWav (file, test::pinkNoise (seed, seconds, 48000.0), 48000.0, 24));
    return file;
}

/** A panel on the fake model, over a library of curve files the test writes. */
class ReferencesPanelTest : public ::testing::Test
{
protected:
    // Installed before any test creates the panel, so its components are built and drawn with this
    // look from the start.
    ReferencesPanelTest() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }

    // The order matters. Open menus are dismissed first and get time to close while the panel
    // still exists, then the panel goes, and last the default look is cleared, because the look
    // member is destroyed right after this body and JUCE would keep a pointer to it.
    ~ReferencesPanelTest() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        test::runLoopFor (100); // dismissed menus go asynchronously
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LibraryService& service() { return model.getLibraryService(); }
    const Library& library() { return service().getLibrary(); }
    juce::File root() { return library().root; }

    /** Writes a reference's curve file and rescans. */
    void addReference (const juce::String& id, const juce::String& name, const juce::String& folder = {},
                       const juce::String& colour = "#7D9CFF", double lufs = -14.0, const juce::String& source = {})
    {
        // The id becomes the file name, so writing the same id twice to one folder replaces the
        // file. An empty folder leaves the file directly in the root, and a folder named here
        // needs no addFolder beforehand. Without a source the path points to a place that doesn't
        // exist, which is what makes the row menu disable re-analysis.
        auto curve = test::makeStoredCurve (id, name);
        curve.colour = colour;
        curve.integrated = lufs;
        curve.sourcePath = source.isNotEmpty() ? source : "/nowhere/" + name + ".wav";
        test::writeStoredCurve (root().getChildFile (folder).getChildFile (id + ".zarudor"), curve);
        service().rescanLibrary();
    }

    // A failed ASSERT leaves only this helper, not the calling test, which would carry on without
    // the folder.
    void addFolder (const juce::String& name) { ASSERT_TRUE (service().createFolder (name)); }

    // Turns an id into its current position in the library's entries, or -1 if there is none.
    // Positions can shift with any rescan, so tests look the index up when they need it and don't
    // keep it.
    int indexOf (const juce::String& id)
    {
        for (size_t i = 0; i < library().entries.size(); ++i)
            if (library().entries[i].id == id)
                return (int) i;

        return -1;
    }

    // Builds a new panel and destroys an earlier one, so references returned by a previous call
    // dangle afterwards. The default size is that of the expanded panel; tests of the collapsed
    // strip pass a width of 52. The model is passed twice because it fills two of the
    // constructor's roles.
    ReferencesPanel& makePanel (int width = 248, int height = 636)
    {
        panel = std::make_unique<ReferencesPanel> (model, model, model.getLibraryService());
        panel->setSize (width, height);
        return *panel;
    }

    // Returns copies, so the result survives a rebuild of the panel's rows, but its bounds and
    // entry indices then describe the old layout. Tests fetch the rows again after anything that
    // moves them.
    std::vector<ReferencesPanel::Row> rowsOf (Kind kind)
    {
        std::vector<ReferencesPanel::Row> found;

        for (auto& row : panel->getRows())
            if (row.kind == kind)
                found.push_back (row);

        return found;
    }

    /** Ticks at 30 Hz while delivering messages, until the condition holds. */
    bool tickUntil (const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        // Each round ticks first, then lets messages through for 30 ms and only then asks the
        // condition, so a condition that already holds still costs one tick. The long default
        // limit leaves room for a real audio analysis in the background.
        return runLoopUntil (
            [&]
            {
                panel->tick();
                test::runLoopFor (30);
                return condition();
            },
            timeoutMs);
    }

    // Builds an event in the content component's coordinates, the same ones that Row::bounds()
    // uses, so a row's centre can be passed as it is. The press position is separate from the
    // current one because a drag is measured between the two.
    juce::MouseEvent mouseEvent (juce::Point<int> position, juce::Point<int> pressedAt, juce::ModifierKeys mods = {}, bool dragged = false)
    {
        auto& content = panel->getContent();
        return test::mouseEventAt (content, position.toFloat(), mods, 1, pressedAt.toFloat(), dragged);
    }

    // Calls the handlers directly, with press and release at the same point, so the distance is
    // zero and no drag can start. The release carries the same button as the press.
    void click (juce::Point<int> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& content = panel->getContent();
        content.mouseDown (mouseEvent (position, position, mods));
        content.mouseUp (mouseEvent (position, position, mods));
    }

    // Members are destroyed in reverse order: the panel before the look it is drawn with and
    // before the model it refers to.
    test::FakeEditorModel model;
    ZizivediLookAndFeel look;
    std::unique_ptr<ReferencesPanel> panel;
};

//==================================================================================================
// Rows and layout

TEST_F (ReferencesPanelTest, ExpandedLayoutAtItsDefaultSize)
{
    // The missing row (42 + 6), two references (2 × 46) and two folder headers (2 × 32), less the
    // last gap: 200 px of rows.
    model.referenceId = "gone";
    model.referenceName = "Old mix";
    addReference ("a", "Alpha");
    addReference ("b", "Bravo");
    addFolder ("Live");
    addFolder ("Pop");
    auto& p = makePanel();

    // The panel keeps 12 px at its edges, so 248 - 24 = 224 px remain for header, rows and button.
    // The list begins 8 px below the header, at 12 + 22 + 8 = 42, and the button 6 px below the
    // list, at 42 + 200 + 6 = 248.
    EXPECT_EQ (p.getHeaderArea(), juce::Rectangle<int> (12, 12, 224, 22));
    EXPECT_EQ (p.getCollapseButton().getBounds(), juce::Rectangle<int> (214, 12, 22, 22));
    // The viewport is wider than the rows: it runs from 12 to 247, 1 px short of the panel's edge,
    // while the rows end at 12 + 224 = 236. The 11 px between them belong to the viewport but not
    // to any row.
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (12, 42, 235, 200));
    EXPECT_EQ (p.getContent().getWidth(), 235);
    EXPECT_EQ (p.getContent().getHeight(), 200);
    EXPECT_EQ (p.getAddButton().getBounds(), juce::Rectangle<int> (12, 248, 224, 36));
    EXPECT_TRUE (p.getAddButton().isVisible());
    EXPECT_FALSE (p.getPlusButton().isVisible());

    const auto& rows = p.getRows();
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].kind, Kind::missingReference);
    EXPECT_EQ (rows[0].bounds(), juce::Rectangle<int> (0, 0, 224, 42));
    EXPECT_EQ (rows[1].bounds(), juce::Rectangle<int> (0, 48, 224, 42)) << "the missing row is followed by 6 px";
    EXPECT_EQ (rows[2].bounds(), juce::Rectangle<int> (0, 94, 224, 42));
    EXPECT_EQ (rows[3].kind, Kind::folderHeader);
    EXPECT_EQ (rows[3].bounds(), juce::Rectangle<int> (0, 140, 224, 28));
    EXPECT_EQ (rows[4].folder, "Pop");
}

TEST_F (ReferencesPanelTest, TheListScrollsBeyondItsRoomWhichAMessageShrinksBy70)
{
    struct Case
    {
        int references; // 46 px each, less the last gap
        bool withMessage;
        int viewportHeight;
    };

    // Without a message the list has 636 - 24 - 22 - 8 - 36 - 6 = 540 px. Eleven rows need 11 × 46
    // - 4 = 502 and fit, twelve need 548 and are cut to 540. A message leaves 470: ten rows need
    // 456 and fit, eleven need 502 and are cut.
    const Case cases[] = {
        { 11, false, 502 }, { 12, false, 540 }, { 13, false, 540 }, { 10, true, 456 }, { 11, true, 470 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.references) + (c.withMessage ? " with a message" : ""));

        // Clears the rows of the case before. Only the files are deleted here; the library notices
        // at the rescan inside the first addReference, and each case adds at least ten references.
        // The loop runs over a copy of the entries, so it doesn't depend on the library's own list
        // staying put.
        for (auto& entry : std::vector<Library::Entry> (library().entries))
            ASSERT_TRUE (entry.file.deleteFile());

        for (int i = 0; i < c.references; ++i)
            addReference ("r" + juce::String (i), "Ref " + juce::String (i));

        auto& p = makePanel();

        if (c.withMessage)
        {
            // An import that fails is used to bring up a message. The file lies beside the
            // library's root and not in it, so a rescan doesn't pick it up.
            const auto bad = root().getParentDirectory().getChildFile ("bad.zarudor");
            bad.replaceWithText ("not a curve");
            p.importChosenCurveFile (bad);
            ASSERT_TRUE (p.getMessage().isNotEmpty());
            // Lays the panel out with the message present, before the heights are read.
            p.resized();
        }

        EXPECT_EQ (p.getViewport().getHeight(), c.viewportHeight);
        // The content keeps its full height even where the viewport is cut short; the difference
        // is what can be scrolled.
        EXPECT_EQ (p.getContent().getHeight(), 46 * c.references - 4);
        EXPECT_EQ (p.getAddButton().getY(), 42 + c.viewportHeight + 6);
    }
}

TEST_F (ReferencesPanelTest, FromLibraryAsksTheDesktopsChooserForACurveFile)
{
    addReference ("x", "Exported");
    const auto exported = root().getParentDirectory().getChildFile ("exported.zarudor");
    // Moving the file out and rescanning leaves a valid curve file that the library doesn't know,
    // which is the state a curve from another computer is in.
    ASSERT_TRUE (library().find ("x")->file.moveFileTo (exported));
    service().rescanLibrary();
    ASSERT_EQ (library().find ("x"), nullptr);

    auto& p = makePanel();
    juce::String title, pattern;
    int flags = 0;
    // Stands in for the real dialog: it notes what was asked for and calls done at once with the
    // exported file. The import has thus finished when chooseCurveFile returns, and no message
    // loop is needed.
    p.curveChooser.launch = [&] (const juce::String& t, const juce::File&, const juce::String& w, int f, FileChooserSeam::Done done)
    {
        title = t;
        pattern = w;
        flags = f;
        done (exported);
    };
    p.chooseCurveFile();

    EXPECT_EQ (title, "Import a Zizivedi curve");
    EXPECT_EQ (pattern, "*.zarudor");
    // Tests the one bit, so further flags may be combined with it.
    EXPECT_NE (flags & juce::FileBrowserComponent::openMode, 0);
    EXPECT_NE (library().find ("x"), nullptr);
}

TEST_F (ReferencesPanelTest, CollapsedDotsGroupByFolder)
{
    addReference ("a", "Alpha");
    addReference ("b", "Bravo");
    addReference ("c", "Charlie", "Live");
    model.view.referencesCollapsed = true;
    auto& p = makePanel (52, 636);

    const auto& rows = p.getRows();
    ASSERT_EQ (rows.size(), 3u);
    // Dots are 28 px with 9 px between them, which puts the second at 37. The third would follow
    // at 74, but it belongs to another folder and gets 9 px more, so it sits at 83 and the content
    // ends at 83 + 28 = 111.
    EXPECT_EQ (rows[0].bounds(), juce::Rectangle<int> (12, 0, 28, 28));
    EXPECT_EQ (rows[1].y, 37);
    EXPECT_EQ (rows[2].y, 83) << "9 px between folder groups";
    EXPECT_EQ (p.getContent().getHeight(), 111);
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (0, 48, 51, 111));
    EXPECT_EQ (p.getExpandButton().getBounds(), juce::Rectangle<int> (13, 10, 26, 26));
    // The button is centred, (52 - 30) / 2 = 11, and starts 3 px below the list, at 48 + 111 + 3 =
    // 162.
    EXPECT_EQ (p.getPlusButton().getBounds(), juce::Rectangle<int> (11, 162, 30, 30));
    EXPECT_TRUE (p.getExpandButton().isVisible());
    EXPECT_FALSE (p.getAddButton().isVisible());
}

TEST_F (ReferencesPanelTest, EmptyLibraryReservesRoomForItsText)
{
    auto& p = makePanel();
    EXPECT_TRUE (p.getRows().empty());
    EXPECT_EQ (p.getViewport().getHeight(), 0);
    // With no rows the list is 0 px high, and the button sits at 42 + 0 + 6 = 48.
    EXPECT_EQ (p.getAddButton().getBounds(), juce::Rectangle<int> (12, 48, 224, 36));

    // The reserve is what stops the list: 612 - 22 - 8 - 70 - 42 = 470 px of room.
    const auto job = service().startAnalysis (juce::File ("/nowhere/pending.wav"));
    p.addPendingJob (job);
    // The file doesn't exist, but neither a tick nor the message loop has run since the job was
    // added, so its outcome can't have removed the row yet.
    EXPECT_EQ (rowsOf (Kind::pendingAnalysis).size(), 1u) << "a pending job lifts the empty-library reserve";
}

TEST_F (ReferencesPanelTest, FoldersOpenAndClose)
{
    addReference ("a", "Alpha", "A");
    addFolder ("B");
    auto& p = makePanel();
    const auto closedHeight = p.getContent().getHeight();

    // B is opened while it is empty, so the comparison with the height when both were closed
    // isolates what an open folder adds by itself.
    p.toggleFolder ("B");
    EXPECT_EQ (model.view.openFolders, juce::StringArray ("B"));
    EXPECT_EQ (p.getContent().getHeight(), closedHeight) << "an empty open folder adds nothing";
    EXPECT_TRUE (p.getGuides().empty());

    p.toggleFolder ("A");
    ASSERT_EQ (rowsOf (Kind::reference).size(), 1u);
    // The header takes 28 px and a 4 px gap, so the first child starts at 32. Children are
    // indented by 18, which leaves 224 - 18 = 206 px, and the guide line runs beside them over the
    // same height.
    EXPECT_EQ (rowsOf (Kind::reference)[0].bounds(), juce::Rectangle<int> (18, 32, 206, 42));
    ASSERT_EQ (p.getGuides().size(), 1u);
    EXPECT_EQ (p.getGuides()[0], juce::Rectangle<int> (8, 32, 1, 42));
    // Closed, the two headers end at 60. Open, A's child covers 32 to 74 and B's header follows 8
    // px below it, at 82 and not at 32, so the content grows by 50.
    EXPECT_EQ (p.getContent().getHeight(), closedHeight + 42 + 8);

    // A view can arrive with a folder listed twice. Closing has to remove each copy, because one
    // left over would keep the folder open.
    auto view = model.view;
    view.openFolders = { "A", "B", "A" };
    model.setView (view);
    p.toggleFolder ("A");
    EXPECT_EQ (model.view.openFolders, juce::StringArray ("B")) << "every copy goes";
}

// The panel converts the older form of the setting when it is built: the library's folders A, B
// and C less the closed B give A and C as the open ones. The optional is then cleared, so the
// conversion doesn't run again over later changes.
TEST_F (ReferencesPanelTest, ARestoredClosedFolderListBecomesTheOpenOnes)
{
    addFolder ("A");
    addFolder ("B");
    addFolder ("C");
    model.view.closedFolders = juce::StringArray ("B");
    makePanel();

    EXPECT_EQ (model.view.openFolders, juce::StringArray ("A", "C"));
    EXPECT_FALSE (model.view.closedFolders.has_value());
}

TEST_F (ReferencesPanelTest, ArrowsMoveTheCursorOverVisibleReferencesAndReturnSelects)
{
    addReference ("a", "Alpha");
    addReference ("b", "Bravo");
    addReference ("c", "Hidden", "Closed");
    auto& p = makePanel();

    // Return counts as handled even when there is no cursor. Only keys the panel has no use for,
    // such as the x at the end, come back as false and can go on to other components.
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (model.count ("setReference"), 0) << "return without a cursor selects nothing";

    // With no cursor yet, the first arrow puts it on the first visible reference, whichever
    // direction was pressed.
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.getCursorIndex(), indexOf ("a"));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.getCursorIndex(), indexOf ("a")) << "up on the first row stays";

    // Three steps down from Alpha are more than the list has: the first reaches Bravo and the
    // other two stay there. The cursor is an index into the library's entries and not into the
    // rows, hence the comparison through indexOf.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));

    EXPECT_EQ (p.getCursorIndex(), indexOf ("b")) << "the closed folder's reference is skipped";
    EXPECT_EQ (model.count ("setReference"), 0) << "arrows only move the cursor";

    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (model.referenceId, "b");
    EXPECT_EQ (model.referenceName, "Bravo");
    EXPECT_FALSE (p.keyPressed (juce::KeyPress ('x')));
}

// A tick with nothing pending must not repaint, since ticks go on for as long as the panel is
// open. The repaint count makes this measurable without drawing.
TEST_F (ReferencesPanelTest, IdleTickRepaintsNothing)
{
    addReference ("a", "Alpha");
    auto& p = makePanel();
    const auto before = p.getRepaintCount();

    for (int i = 0; i < 30; ++i)
        p.tick();

    EXPECT_EQ (p.getRepaintCount(), before);
}

TEST_F (ReferencesPanelTest, TheActiveReferenceIsScrolledIntoViewOnce)
{
    // The numbers are padded to two digits so that text order and number order agree and r17
    // really is the row with index 17.
    for (int i = 0; i < 20; ++i)
        addReference ("r" + juce::String (i).paddedLeft ('0', 2), "Ref " + juce::String (i).paddedLeft ('0', 2));

    model.referenceId = "r17";
    auto& p = makePanel();
    // Row 17 at 17 × 46 = 782, 42 high, 6 px below it in a 540 px view.
    EXPECT_EQ (p.getViewport().getViewPositionY(), 782 + 42 + 6 - 540);

    p.getViewport().setViewPosition (0, 0);
    // A new layout must not scroll to the active reference again; otherwise each resize would pull
    // the list away from where the user put it.
    p.resized();
    EXPECT_EQ (p.getViewport().getViewPositionY(), 0) << "the user's own scrolling stays";
}

TEST_F (ReferencesPanelTest, CollapsedArrowsWalkTheDotsAndReturnSelects)
{
    addReference ("a", "Alpha");
    addReference ("b", "Bravo", "F");
    model.view.referencesCollapsed = true;
    auto& p = makePanel (52, 636);

    // The first press sets the cursor on Alpha and the second moves it to Bravo, although folder F
    // isn't open. In the collapsed strip the references of closed folders have dots too, unlike
    // the rows of the expanded list.
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (p.getCursorIndex(), indexOf ("b")) << "dots of closed folders count too";
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (model.referenceId, "b");
}

TEST_F (ReferencesPanelTest, TheChosenCurveIsEmptyForAMissingReference)
{
    addReference ("a", "Alpha");
    model.referenceId = "gone";
    auto& p = makePanel();
    int calls = 0;
    std::shared_ptr<const ReferenceCurve> chosen;
    p.onReferenceChosen = [&] (std::shared_ptr<const ReferenceCurve> curve)
    {
        ++calls;
        chosen = std::move (curve);
    };

    // The callback comes even though the reference isn't in the library; the null curve tells the
    // listener that there is nothing to compare with.
    p.notifyActiveReference();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (chosen, nullptr);

    click (rowsOf (Kind::reference)[0].bounds().getCentre());
    ASSERT_NE (chosen, nullptr);
    EXPECT_EQ (chosen->id, "a");
    // The rows are fetched again because the first click made Alpha active. The missing row above
    // it is gone, and Alpha has moved up from 48 to 0.
    click (rowsOf (Kind::reference)[0].bounds().getCentre());
    EXPECT_EQ (calls, 3) << "selecting the active reference again reloads it";
}

// While the glow is active each tick repaints. The tick that finds a reference in the library ends
// it, and from then on the count has to stay still, as for any idle panel.
TEST_F (ReferencesPanelTest, TheGlowRunsUntilTheLibraryHoldsAReference)
{
    auto& p = makePanel();
    p.startAddPulse();
    const auto before = p.getRepaintCount();
    p.tick();
    EXPECT_TRUE (p.isAddPulseActive());
    EXPECT_GT (p.getRepaintCount(), before);

    addReference ("a", "Alpha");
    p.tick();
    EXPECT_FALSE (p.isAddPulseActive());
    const auto settled = p.getRepaintCount();
    p.tick();
    EXPECT_EQ (p.getRepaintCount(), settled) << "it never restarts by itself";
}

//==================================================================================================
// Jobs

TEST_F (ReferencesPanelTest, APendingRowGivesWayToTheSavedReferenceMadeActive)
{
    addFolder ("Mixes");
    auto& p = makePanel();
    // The folder has to be open, as the pending row is shown inside it and would otherwise not be
    // among the rows.
    p.toggleFolder ("Mixes");
    const auto wav = writeWav (model.getLibraryService().getLibrary().root.getSiblingFile ("in/Song.wav"), 12.0, 1);

    const auto job = service().startAnalysis (wav);
    LibraryService::Commit commit;
    commit.title = "Saved song";
    commit.folder = "Mixes";
    // The commit is requested while the analysis may still be running, and before the panel knows
    // the job. The panel can therefore take the row's folder from the job when it adds the row.
    service().requestCommit (job, commit);
    p.addPendingJob (job);

    const auto pending = rowsOf (Kind::pendingAnalysis);
    ASSERT_EQ (pending.size(), 1u);
    EXPECT_EQ (pending[0].folder, "Mixes");
    EXPECT_EQ (pending[0].x, 18);

    ASSERT_TRUE (tickUntil ([&] { return p.getPendingJobs().empty(); }));
    // The service still answers for the job after the panel has dropped it, and this is where the
    // new reference's id comes from.
    const auto saved = service().jobInfo (job)->referenceId;
    ASSERT_TRUE (saved.isNotEmpty());

    EXPECT_EQ (model.referenceId, saved) << "the commit asked for it to become active";
    EXPECT_EQ (model.referenceName, "Saved song");
    ASSERT_EQ (p.getHighlights().count (saved), 1u);
    // The map holds the time at which each highlight ends, on the clock of
    // getMillisecondCounterHiRes. The check allows at most 1600 ms and needs more than 1000 ms
    // left, so up to 600 ms may pass between the save and this line on a slow machine.
    const auto remaining = p.getHighlights().at (saved) - juce::Time::getMillisecondCounterHiRes();
    EXPECT_GT (remaining, 1000.0);
    EXPECT_LE (remaining, 1600.0);

    EXPECT_TRUE (rowsOf (Kind::pendingAnalysis).empty());
    const auto references = rowsOf (Kind::reference);
    ASSERT_EQ (references.size(), 1u);
    // The row must point to the saved entry: the index is resolved through the library to make
    // sure it isn't left over from before the save.
    EXPECT_EQ (library().entries[(size_t) references[0].entryIndex].id, saved);

    ASSERT_TRUE (tickUntil ([&] { return p.getHighlights().empty(); }, 5000)) << "the highlight ends";
}

// Three seconds of audio make the analysis fail, where the twelve seconds of the neighbouring
// tests succeed. The commit is empty, so the name in the message comes from the file. The panel
// drops the job and keeps the message, and nothing reaches the library.
TEST_F (ReferencesPanelTest, AFailedJobLeavesItsNameAndError)
{
    auto& p = makePanel();
    const auto wav = writeWav (root().getSiblingFile ("in/Short.wav"), 3.0, 2);
    const auto job = service().startAnalysis (wav);
    service().requestCommit (job, {});
    p.addPendingJob (job);

    ASSERT_TRUE (tickUntil ([&] { return p.getPendingJobs().empty(); }));
    const auto info = service().jobInfo (job);
    ASSERT_TRUE (info.has_value());
    ASSERT_TRUE (info->error.isNotEmpty());
    EXPECT_EQ (p.getMessage(), "Short: " + info->error);
    EXPECT_TRUE (library().entries.empty());
}

TEST_F (ReferencesPanelTest, AReanalysisShowsNoRowAndHighlightsOnSave)
{
    const auto wav = writeWav (root().getSiblingFile ("in/Again.wav"), 12.0, 3);
    // The reference needs a source path that exists, because the analysis reads that file again.
    addReference ("r", "Again", {}, "#7D9CFF", -14.0, wav.getFullPathName());
    auto& p = makePanel();

    p.reanalyseReference ("r");
    // The job is tracked like any other, which is how the panel learns that it was saved, but it
    // gets no pending row: its reference is already in the list.
    ASSERT_EQ (p.getPendingJobs().size(), 1u);
    EXPECT_TRUE (rowsOf (Kind::pendingAnalysis).empty());

    ASSERT_TRUE (tickUntil ([&] { return p.getPendingJobs().empty(); }));
    EXPECT_EQ (p.getHighlights().count ("r"), 1u);
    EXPECT_EQ (model.count ("setReference"), 0) << "a re-analysis does not change the active reference";
}

// A cancelled job is no error. Unlike a failed one it disappears at the next tick without leaving
// a message.
TEST_F (ReferencesPanelTest, AJobTheServiceForgetsIsDropped)
{
    auto& p = makePanel();
    const auto wav = writeWav (root().getSiblingFile ("in/Gone.wav"), 12.0, 4);
    const auto job = service().startAnalysis (wav);
    p.addPendingJob (job);
    service().cancelJob (job);

    p.tick();
    EXPECT_TRUE (p.getPendingJobs().empty());
    EXPECT_TRUE (p.getMessage().isEmpty());
}

//==================================================================================================
// Rows: texts, colours and clicks

TEST (ReferenceRows, Initials)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Bass Test-mix", "BT" }, { "_2 live", "2L" }, { "--", "?" },       { "", "?" }, { "one", "O" },
        { "a b c", "AB" },         { "  x__y", "XY" },  { "!bang ok", "O" },
    };

    for (auto& [name, initials] : cases)
        EXPECT_EQ (referenceInitials (name), initials) << name;
}

// Accepted is a hash sign followed by exactly six hex digits, in either case. A missing hash,
// eight digits, five digits and an empty text all give the same fallback colour. Written out
// again, the digits are upper case and the alpha part is left off.
TEST (ReferenceRows, ColourTexts)
{
    const std::pair<const char*, juce::uint32> cases[] = {
        { "#6FD3FF", 0xff6fd3ff },   { "#7d9cff", 0xff7d9cff }, { "6FD3FF", 0xff7d86ff },
        { "#6FD3FF00", 0xff7d86ff }, { "", 0xff7d86ff },        { "#12345", 0xff7d86ff },
    };

    for (auto& [text, argb] : cases)
        EXPECT_EQ (parseReferenceColour (text).getARGB(), argb) << text;

    EXPECT_EQ (referenceColourText (juce::Colour (0xff6fd3ff)), "#6FD3FF");
}

// The duration is rounded to whole seconds before it is split: 187.5 becomes 188, or 3:08, and
// 59.5 becomes 60, which has to carry over to 1:00 and not show as 0:60. Loudness has one decimal,
// and minus infinity shows as a bare minus sign without the unit.
TEST (ReferenceRows, LoudnessAndDuration)
{
    EXPECT_EQ (referenceDetails (-14.24, 187.5), minus + "14.2 LUFS" + dot + "3:08");
    EXPECT_EQ (referenceDetails (-std::numeric_limits<double>::infinity(), 187.4), minus + dot + "3:07");
    EXPECT_EQ (referenceDetails (-9.0, 59.5), minus + "9.0 LUFS" + dot + "1:00");
    EXPECT_EQ (referenceDetails (2.0, 5.0), "2.0 LUFS" + dot + "0:05");
}

TEST_F (ReferencesPanelTest, ClicksSelectToggleOrOpenTheMenu)
{
    model.referenceId = "gone";
    addReference ("a", "Alpha");
    addFolder ("F");
    makePanel();
    auto row = rowsOf (Kind::reference)[0];
    auto middle = row.bounds().getCentre();

    click (rowsOf (Kind::missingReference)[0].bounds().getCentre());
    EXPECT_EQ (model.count ("setReference"), 0) << "the missing row does nothing";

    click (middle);
    EXPECT_EQ (model.referenceId, "a");
    // dismissAllActiveMenus returns whether a menu was open, so the same call serves as the check
    // and as the clean-up.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (rowsOf (Kind::missingReference).empty()) << "the active reference is in the library now";
    // The missing row above has gone, so the reference moved up and the copy taken earlier no
    // longer matches the layout.
    row = rowsOf (Kind::reference)[0];
    middle = row.bounds().getCentre();

    model.clearCalls();
    // The row is 224 px wide, so its menu zone starts at 224 - 28 = 196. The click at 197 falls
    // inside it, and the later one at 195 is just outside and selects.
    click ({ row.x + row.width - 27, middle.y });
    EXPECT_EQ (model.count ("setReference"), 0);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the right-most 28 px open the menu";
    // Dismissed menus close asynchronously. Without this wait the next check could still find the
    // old one.
    test::runLoopFor (100); // the dismissed menu goes

    click ({ row.x + row.width - 29, middle.y });
    EXPECT_EQ (model.count ("setReference"), 1);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    model.clearCalls();
    click (middle, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (model.count ("setReference"), 0);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a right click opens the menu";

    click (rowsOf (Kind::folderHeader)[0].bounds().getCentre());
    EXPECT_EQ (model.view.openFolders, juce::StringArray ("F"));
}

TEST_F (ReferencesPanelTest, APendingRowDoesNothingOnClick)
{
    auto& p = makePanel();
    p.addPendingJob (service().startAnalysis (juce::File ("/nowhere/a.wav")));
    ASSERT_EQ (rowsOf (Kind::pendingAnalysis).size(), 1u);

    click (rowsOf (Kind::pendingAnalysis)[0].bounds().getCentre());
    EXPECT_EQ (model.count ("setReference"), 0);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ReferencesPanelTest, LongNamesGetTooltipsAndEveryDotHasOne)
{
    addReference ("a", "Short");
    addReference ("b", "A very long reference name that cannot possibly fit in the row");
    auto& p = makePanel();
    // Tip zones are collected while the content is painted, because only then is it known whether
    // a name was cut off. Each check therefore needs a rendering first, and the collapsed strip
    // needs its own.
    test::renderComponent (p.getContent(), 1.0f);

    ASSERT_EQ (p.getTipZones().size(), 1u);
    EXPECT_EQ (p.getTipZones()[0].text, "A very long reference name that cannot possibly fit in the row");

    p.setCollapsed (true);
    test::renderComponent (p.getContent(), 1.0f);
    EXPECT_EQ (p.getTipZones().size(), 2u);
}

//==================================================================================================
// Menus and dialogs

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    // The second argument makes the iterator go into submenus too, where the colours and folders
    // may be. The returned pointer belongs to the menu, so the menu must outlive it; callers keep
    // it in a local variable.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();

    return nullptr;
}

// The stored colour is lower case and the palette's first colour is the same one, so the
// comparison has to ignore case for its tick to show. Item ids are the palette index plus one,
// because JUCE reports 0 for a menu closed without a choice.
TEST_F (ReferencesPanelTest, TheColourTickIgnoresCaseAndAChoiceStoresUpperCase)
{
    addReference ("a", "Alpha", {}, "#7d9cff");
    auto& p = makePanel();
    const auto menu = p.buildRowMenu (indexOf ("a"));

    for (size_t i = 0; i < Palette::referenceColourNames.size(); ++i)
    {
        const auto* item = findItem (menu, Palette::referenceColourNames[i]);
        ASSERT_NE (item, nullptr) << Palette::referenceColourNames[i];
        EXPECT_EQ (item->isTicked, i == 0) << Palette::referenceColourNames[i];
        EXPECT_EQ (item->itemID, (int) i + 1);
    }

    // None of these is a colour's id: a closed menu, numbers beyond the palette and a negative
    // value. Each must leave the stored text as it is, including its lower case.
    for (auto dismissed : { 0, 100, 103, 1000, -1 })
    {
        p.applyRowMenuResult ("a", dismissed);
        EXPECT_EQ (library().find ("a")->colour, "#7d9cff") << dismissed;
    }

    // Id 7 is the palette's entry with index 6.
    p.applyRowMenuResult ("a", 7);
    EXPECT_EQ (library().find ("a")->colour, "#6FD3FF");
}

TEST_F (ReferencesPanelTest, RowMenuItemsAndMoves)
{
    const auto wav = writeWav (root().getSiblingFile ("in/Here.wav"), 1.0, 5);
    addReference ("a", "Alpha");
    addReference ("h", "Has source", {}, "#7D9CFF", -14.0, wav.getFullPathName());
    addFolder ("Live");
    addFolder ("Pop");
    auto& p = makePanel();

    const auto menu = p.buildRowMenu (indexOf ("a"));
    EXPECT_NE (findItem (menu, "Show in file manager"), nullptr);
    EXPECT_NE (findItem (menu, "Delete (moves to the Trash)"), nullptr);
    const auto* reanalyse = findItem (menu, "Re-analyze (source file not found)");
    ASSERT_NE (reanalyse, nullptr);
    EXPECT_FALSE (reanalyse->isEnabled);
    // The folder a reference is already in carries the tick and can't be chosen, so a move to the
    // same place is never offered.
    const auto* top = findItem (menu, "Top level");
    ASSERT_NE (top, nullptr);
    EXPECT_TRUE (top->isTicked);
    EXPECT_FALSE (top->isEnabled);

    const auto withSource = p.buildRowMenu (indexOf ("h"));
    ASSERT_NE (findItem (withSource, "Re-analyze"), nullptr);
    EXPECT_TRUE (findItem (withSource, "Re-analyze")->isEnabled);

    // The items carry their own action, so calling it does what a click in the open menu would,
    // without showing one.
    findItem (menu, "Pop")->action();
    EXPECT_EQ (library().find ("a")->folder, "Pop");

    // A built menu is a snapshot. It has to be built again after the move for ticks and enabled
    // states to follow the new folder.
    const auto moved = p.buildRowMenu (indexOf ("a"));
    EXPECT_TRUE (findItem (moved, "Pop")->isTicked);
    EXPECT_FALSE (findItem (moved, "Pop")->isEnabled);
    EXPECT_TRUE (findItem (moved, "Live")->isEnabled);
    findItem (moved, "Top level")->action();
    EXPECT_EQ (library().find ("a")->folder, "");

    p.deleteReference ("a");
    EXPECT_EQ (library().find ("a"), nullptr);
}

// A rescan can remove entries between the moment a row was drawn and the moment its menu is asked
// for. An index outside the entries, above or below, gives an empty menu, and an empty menu isn't
// shown.
TEST_F (ReferencesPanelTest, AStaleEntryIndexDoesNothing)
{
    addReference ("a", "Alpha");
    auto& p = makePanel();
    EXPECT_EQ (p.buildRowMenu (5).getNumItems(), 0);
    EXPECT_EQ (p.buildRowMenu (-1).getNumItems(), 0);
    p.showRowMenu (5, { 10, 10 });
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

// The dialog's result comes first: 0 means dismissed and 1 accepted. The model keeps its own copy
// of the active reference's name, so a rename has to be passed on to it, but only when the renamed
// reference is the active one. Spaces around the new name are trimmed.
TEST_F (ReferencesPanelTest, RenamingTheActiveReferenceUpdatesTheModel)
{
    addReference ("a", "Alpha");
    addReference ("b", "Bravo");
    model.referenceId = "a";
    model.referenceName = "Alpha";
    auto& p = makePanel();

    p.applyRename ("a", 0, "Dismissed");
    EXPECT_EQ (library().find ("a")->name, "Alpha");

    p.applyRename ("b", 1, "Other");
    EXPECT_EQ (library().find ("b")->name, "Other");
    EXPECT_EQ (model.count ("setReference"), 0) << "another reference leaves the model alone";

    p.applyRename ("a", 1, "  New name ");
    EXPECT_EQ (library().find ("a")->name, "New name");
    EXPECT_EQ (model.referenceName, "New name");
}

TEST_F (ReferencesPanelTest, ANewFolderIsListedClosed)
{
    auto& p = makePanel();
    p.applyNewFolder (0, "Dismissed");
    p.applyNewFolder (1, "Trailer");
    EXPECT_EQ (library().folders, juce::StringArray ("Trailer"));
    EXPECT_TRUE (model.view.openFolders.isEmpty());

    // The panel hears of the library's change through the message loop, so it must run before the
    // rows can show the new folder.
    test::runLoopFor (50);
    ASSERT_EQ (rowsOf (Kind::folderHeader).size(), 1u);
}

// An item's text holds its title and its description, separated by a line break. findItem compares
// the whole text, so a change of wording in either part makes this test fail.
TEST_F (ReferencesPanelTest, TheAddMenuReadsNeutrally)
{
    auto& p = makePanel();
    const auto menu = p.buildAddMenu();
    EXPECT_NE (findItem (menu, juce::String (juce::CharPointer_UTF8 ("Audio file\xe2\x80\xa6\nWAV, AIFF, FLAC, MP3, AAC"))), nullptr);
    EXPECT_NE (findItem (menu, juce::String (juce::CharPointer_UTF8 (
                                   "From library\xe2\x80\xa6\nCurve files from another computer or the Zizivedi app"))),
               nullptr);
    EXPECT_NE (findItem (menu, "New folder\nGroup references by genre or project"), nullptr);
}

//==================================================================================================
// Drag and drop

TEST_F (ReferencesPanelTest, DroppedFilesImportCurvesThenOpenTheFirstAudioFile)
{
    test::TempFolder outside;
    // A second library outside the panel's own produces genuine curve files whose ids the panel's
    // library doesn't know yet.
    Library elsewhere (outside.get());
    const auto one = *elsewhere.add (test::makeStoredCurve ("x1", "Import one"), {}, false);
    const auto two = *elsewhere.add (test::makeStoredCurve ("x2", "Import two"), {}, false);
    const auto damaged = outside / "Damaged.zarudor";
    damaged.replaceWithText ("RIFF not really");

    auto& p = makePanel();
    juce::Array<juce::File> analysed;
    p.onAnalyseFile = [&] (const juce::File& file) { analysed.add (file); };

    // The two audio files are never written. The panel goes by the order and the names of the
    // dropped files here and leaves reading them to onAnalyseFile.
    const juce::StringArray files { one.getFullPathName(), two.getFullPathName(), (outside / "Song.WAV").getFullPathName(),
                                    (outside / "Later.flac").getFullPathName() };
    p.filesDropped (files, 0, 0);

    ASSERT_NE (library().find ("x1"), nullptr);
    ASSERT_NE (library().find ("x2"), nullptr);
    EXPECT_EQ (library().find ("x1")->folder, "");
    ASSERT_EQ (analysed.size(), 1) << "Later.flac comes after the first file that is no curve";
    EXPECT_EQ (analysed[0], outside / "Song.WAV");

    // A file that is no curve and no audio is still the one the sheet opens for (it says why it
    // can't be read); what follows it is not looked at.
    const auto three = *elsewhere.add (test::makeStoredCurve ("x3", "Import three"), {}, false);
    analysed.clear();
    p.filesDropped ({ (outside / "notes.txt").getFullPathName(), three.getFullPathName(), (outside / "Song.wav").getFullPathName() }, 0, 0);
    ASSERT_EQ (analysed.size(), 1);
    EXPECT_EQ (analysed[0], outside / "notes.txt");
    EXPECT_EQ (library().find ("x3"), nullptr);

    // What the panel is interested in: the six extensions, in any case.
    const std::pair<juce::StringArray, bool> cases[] = {
        { { "/a/b.WAV" }, true },  { { "/a/b.Aif" }, true },  { { "/a/b.aiff" }, true },
        { { "/a/b.FLAC" }, true }, { { "/a/b.mp3" }, true },  { { "/a/b.ZARUDOR" }, true },
        { { "/a/b.txt" }, false }, { { "/a/b.m4a" }, true },  { { "/a/b.txt", "/a/c.mp3" }, true },
        { { "/a/wav" }, false },   { { "/a/b.MP4" }, true },  { { "/a/b.m4b" }, true },
        { { "/a/b.aac" }, true },  { { "/a/b.ogg" }, false }, { { "/a/b.m4v" }, false },
    };

    // One suitable file is enough for the whole drag, as the pair of b.txt and c.mp3 shows. The
    // last part of "/a/wav" has no dot and so doesn't count as an extension.
    for (auto& [names, interested] : cases)
        EXPECT_EQ (p.isInterestedInFileDrag (names), interested) << names.joinIntoString (" ");

    const auto before = library().entries.size();
    p.filesDropped ({ damaged.getFullPathName() }, 0, 0);
    juce::String reason;
    // The same damaged file is imported into a separate library to learn the reason, so the
    // expected message is compared without repeating its wording here.
    Library check (outside / "check");
    check.importCurveFile (damaged, {}, &reason);
    ASSERT_TRUE (reason.isNotEmpty());
    EXPECT_EQ (p.getMessage(), reason);
    EXPECT_EQ (library().entries.size(), before);
}

// Both curves are imported, and of the two audio files that follow only the first is handed on,
// since the analysis sheet opens for one file at a time.
TEST_F (ReferencesPanelTest, TheFirstAudioFileOnlyIsAnalysed)
{
    test::TempFolder outside;
    Library elsewhere (outside.get());
    const auto one = *elsewhere.add (test::makeStoredCurve ("x1", "Import one"), {}, false);
    const auto two = *elsewhere.add (test::makeStoredCurve ("x2", "Import two"), {}, false);

    auto& p = makePanel();
    juce::Array<juce::File> analysed;
    p.onAnalyseFile = [&] (const juce::File& file) { analysed.add (file); };
    p.filesDropped (
        { one.getFullPathName(), two.getFullPathName(), (outside / "A.wav").getFullPathName(), (outside / "B.mp3").getFullPathName() }, 0,
        0);

    EXPECT_EQ (library().entries.size(), 2u);
    ASSERT_EQ (analysed.size(), 1);
    EXPECT_EQ (analysed[0], outside / "A.wav");
}

TEST_F (ReferencesPanelTest, DropsMoveIntoTheFolderUnderThem)
{
    addReference ("a", "Alpha");
    addReference ("b", "Bravo", "Live");
    addFolder ("Pop");
    // Live must be open for Bravo to have a row. Otherwise the lookup below would find nothing and
    // return the point (0, 0).
    model.view.openFolders = { "Live" };
    auto& p = makePanel();
    juce::Component source;

    auto dropAt = [&] (juce::Point<int> contentPoint, const juce::String& id)
    {
        // Drops arrive in the panel's coordinates and rows are in the content's, so the viewport's
        // position is added. That is enough here because the list is short and not scrolled.
        const auto at = contentPoint + p.getViewport().getPosition();
        p.itemDropped ({ juce::var ("zizivedi-ref:" + id), &source, at });
    };

    auto header = [&] (const juce::String& folder)
    {
        for (auto& row : p.getRows())
            if (row.kind == Kind::folderHeader && row.folder == folder)
                return row.bounds().getCentre();

        return juce::Point<int>();
    };

    auto referenceRow = [&] (const juce::String& id)
    {
        for (auto& row : p.getRows())
            if (row.kind == Kind::reference && library().entries[(size_t) row.entryIndex].id == id)
                return row.bounds().getCentre();

        return juce::Point<int>();
    };

    dropAt (header ("Pop"), "a");
    EXPECT_EQ (library().find ("a")->folder, "Pop");
    // The lookups read their points from the current rows. The move has shifted them, so the panel
    // is laid out again before the next point is taken.
    p.resized();

    dropAt (referenceRow ("b"), "a");
    EXPECT_EQ (library().find ("a")->folder, "Live") << "a row means its folder";
    p.resized();

    // The header's centre is at y = 12 + 11 = 23, so this drop lands at 8, above the header's top
    // edge at 12.
    p.itemDropped ({ juce::var ("zizivedi-ref:a"), &source, p.getHeaderArea().getCentre().translated (0, -15) });
    EXPECT_EQ (library().find ("a")->folder, "") << "6 px above the title still means the top level";
    p.resized();

    p.itemDropped ({ juce::var ("zizivedi-ref:a"), &source, { 100, 600 } });
    EXPECT_EQ (library().find ("a")->folder, "") << "nowhere: nothing";

    EXPECT_TRUE (p.isInterestedInDragSource ({ juce::var ("zizivedi-ref:a"), &source, {} }));
    // The prefix is compared with its case, so a drag from elsewhere with a similar description
    // isn't taken.
    EXPECT_FALSE (p.isInterestedInDragSource ({ juce::var ("Zizivedi-ref:a"), &source, {} }));

    p.itemDragMove ({ juce::var ("zizivedi-ref:a"), &source, header ("Pop") + p.getViewport().getPosition() });
    ASSERT_TRUE (p.getDropFolder().has_value());
    EXPECT_EQ (*p.getDropFolder(), "Pop");
    // The folder marked as the target lasts only while the drag is over the panel; leaving has to
    // clear it, or the mark would stay.
    p.itemDragExit ({ juce::var ("zizivedi-ref:a"), &source, {} });
    EXPECT_FALSE (p.getDropFolder().has_value());
}

/** A drag-and-drop container holding the panel, on the screen. */
struct DragHost : juce::Component, juce::DragAndDropContainer
{
};

// The threshold is the straight distance from the press: (3, 4) is 5 px away and is still a click,
// (6, 0) is 6 px away and starts the drag. From then on the release must not select the row. The
// panel sits in a host because JUCE looks for a drag container among the parents when a drag
// starts.
TEST_F (ReferencesPanelTest, SixPixelsStartADragAndItsReleaseSelectsNothing)
{
    addReference ("a", "Alpha");
    auto& p = makePanel();
    DragHost host;
    host.setBounds (0, 0, 248, 636);
    host.addAndMakeVisible (p);
    host.addToDesktop (0);
    host.setVisible (true);

    auto& content = p.getContent();
    const auto start = rowsOf (Kind::reference)[0].bounds().getCentre();

    content.mouseDown (mouseEvent (start, start));
    content.mouseDrag (mouseEvent (start.translated (3, 4), start, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_FALSE (p.hasDragStarted()) << "5 px";
    content.mouseDrag (mouseEvent (start.translated (6, 0), start, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_TRUE (p.hasDragStarted()) << "6 px";
    content.mouseUp (mouseEvent (start.translated (6, 0), start, {}, true));
    EXPECT_EQ (model.count ("setReference"), 0);

    // Takes the host's window off the desktop before the local host is destroyed, while the panel
    // itself lives on in the fixture.
    host.removeFromDesktop();
}

//==================================================================================================
// Showing a reference's file

/** The panel on a bus of the test's own, with a recording xdg-open first on PATH; the fake file
    manager of the launcher's tests can own the file manager's name on that bus. */
class ReferencesPanelRevealTest : public ReferencesPanelTest
{
protected:
    ReferencesPanelRevealTest()
    {
        (scratch / "runtime").createDirectory();
        environment.set ("XDG_RUNTIME_DIR", (scratch / "runtime").getFullPathName());
        // The folder with the recorder comes first, so it is found before a real xdg-open, and the
        // previous PATH stays behind it for the other programs. The old value is read before the
        // new one is set; if there is none, the usual system folders are used.
        environment.set ("PATH",
                         (scratch / "bin").getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
        test::writeRecorder (scratch / "bin/xdg-open", xdgLog());
    }

    juce::File xdgLog() const { return scratch / "xdg-open.log"; }
    juce::File managerLog() const { return scratch / "file-manager.log"; }

    static bool waitFor (const juce::File& file)
    {
        return runLoopUntil ([&] { return file.existsAsFile(); }, 20000);
    }

    // The temporary folder is declared first and so destroyed last, after the bus and the
    // environment that were set up around it.
    test::TempFolder scratch;
    test::ScopedEnvironment environment;
    test::PrivateSessionBus bus;
};

TEST_F (ReferencesPanelRevealTest, TheFileManagerGetsTheCurveFilesAddress)
{
    ASSERT_TRUE (bus.isRunning()) << bus.error();
    addReference ("a", "Alpha");
    auto& p = makePanel();

    juce::ChildProcess fileManager;
    // The 0 asks for no output streams, as the test reads the log file and not what the process
    // prints.
    ASSERT_TRUE (
        fileManager.start ({ "/usr/bin/python3", juce::File (ZIZIVEDI_TEST_FAKES).getChildFile ("fake_file_manager.py").getFullPathName(),
                             managerLog().getFullPathName(), (scratch / "ready").getFullPathName(), "answer" },
                           0));
    // The ready file tells that the fake has started. Without the wait the call could come too
    // early, find nobody under the file manager's name and take the xdg-open route.
    ASSERT_TRUE (waitFor (scratch / "ready")) << "needs python3-dbus and python3-gi";

    p.revealReference ("a");
    // Waits for the line break and not just for the file, because a half-written line wouldn't
    // parse as JSON.
    ASSERT_TRUE (runLoopUntil ([&] { return managerLog().loadFileAsString().containsChar ('\n'); }, 20000));
    const auto call = juce::JSON::parse (managerLog().loadFileAsString().upToFirstOccurrenceOf ("\n", false, false));
    EXPECT_EQ (call["method"].toString(), "ShowItems");
    EXPECT_EQ (call["uris"][0].toString(), juce::URL (library().find ("a")->file).toString (false));
    EXPECT_EQ (call["paths"][0].toString(), library().find ("a")->file.getFullPathName());
    // The fallback must stay unused when the file manager has answered.
    EXPECT_FALSE (xdgLog().exists());

    fileManager.kill();
}

TEST_F (ReferencesPanelRevealTest, WithoutAFileManagerXdgOpenGetsTheFolderAndNoShellRuns)
{
    ASSERT_TRUE (bus.isRunning()) << bus.error();
    // The folder's name contains a quotation mark and a command substitution. If the path went
    // through a shell, a file named x would be created; passed on as it is, the name is just an
    // ordinary path.
    const juce::String hostile ("a\"$(touch x)");
    addReference ("a", "Alpha");
    addFolder (hostile);
    ASSERT_TRUE (service().move ("a", hostile));
    auto& p = makePanel();

    // No file manager was started on this bus, so the call finds no one and the launcher falls
    // back. xdg-open gets the folder and not the curve file.
    p.revealReference ("a");
    const auto arguments = test::recordedArguments (xdgLog());
    ASSERT_TRUE (arguments.has_value()) << "xdg-open did not run";
    EXPECT_EQ (*arguments, juce::StringArray ({ root().getChildFile (hostile).getFullPathName() })) << "one argument";

    // Leaves a little time for a stray command to do its work before the places where x could turn
    // up are searched: the working directory, the library, the folder itself, the home folder and
    // the scratch folder.
    test::runLoopFor (200);

    for (const auto& folder : { juce::File::getCurrentWorkingDirectory(), root(), root().getChildFile (hostile),
                                juce::File::getSpecialLocation (juce::File::userHomeDirectory), scratch.get() })
        EXPECT_FALSE (folder.getChildFile ("x").exists()) << folder.getFullPathName();
}

} // namespace
} // namespace zizivedi
