/*
 * Checks how the application view answers commands, key presses and dropped files, each time
 * against a library filled by the test itself. The command tests call the view's command target
 * methods directly and compare the answers with commandTable, which holds the expected ids, names,
 * keys and states in one place. Two tests build the real main window through WindowOwner instead,
 * because there a key has to travel from the window's peer through keyboard focus to the view or
 * the command manager. The drop tests hand the view lists of paths and then look at the library,
 * the new-reference sheet and the status text to see what became of each file.
 */
#include "app/AppCommand.h"
#include "app/AppConstants.h"
#include "app/AppView.h"
#include "app/MainWindow.h"

#include "library/Utf8.h"
#include "support/AppViewFixture.h"
#include "ui/common/UpdateCheck.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

// Asks the view afresh on each call, so the result reflects its mode, selection and sheets at that
// moment. A new info starts with no flags set, which reads as enabled and unticked until the view
// says otherwise.
juce::ApplicationCommandInfo infoFor (AppView& view, AppCommand command)
{
    juce::ApplicationCommandInfo info ((juce::CommandID) command);
    view.getCommandInfo ((juce::CommandID) command, info);
    return info;
}

// JUCE stores the negative: a command is enabled when the disabled bit is absent.
bool isEnabled (const juce::ApplicationCommandInfo& info)
{
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

bool isTicked (const juce::ApplicationCommandInfo& info)
{
    return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
}

/** The states in which the commands are asked. */
enum State
{
    // The values index the enabled and ticked arrays of each table row, and the names array in the
    // state test, so the order here must match the column order there.
    withSelection,
    captureMode,
    sheetOpen,
    noSelection,
    sourceMissing,
    // Sizes those arrays and ends the state loop, so it has to stay last.
    stateCount
};

// What the view should report for one command. The flags are kept per State: for Re-analyze,
// enabled is { 1, 0, 0, 0, 0 }, so it is available with a selection but not once the audio is
// missing.
struct CommandRow
{
    AppCommand command;
    const char* name;
    const char* category;
    // A default-constructed key press, written {} in the table, means the command has no shortcut.
    juce::KeyPress key;
    bool enabled[stateCount];
    bool ticked[stateCount];
};

// JUCE maps this to Ctrl on Windows and Linux and to Command on macOS, so the table holds for each
// platform.
constexpr auto ctrl = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;

// Enabled and ticked per state: with a selection, capture mode, a sheet open, no selection,
// the selected reference's audio missing.
const CommandRow commandTable[] {
    { AppCommand::addAudioFile, "Add Audio File\xe2\x80\xa6", "File", { 'o', ctrl, 0 }, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::captureFromApp, "Capture from an App\xe2\x80\xa6", "File", {}, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::showLibrary, "Library", "View", { '1', ctrl, 0 }, { 1, 1, 1, 1, 1 }, { 1, 0, 1, 1, 1 } },
    { AppCommand::showCapture, "Capture", "View", { '2', ctrl, 0 }, { 1, 1, 1, 1, 1 }, { 0, 1, 0, 0, 0 } },
    { AppCommand::newFolder, "New Folder\xe2\x80\xa6", "File", { 'n', ctrl | shift, 0 }, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::settings, "Settings\xe2\x80\xa6", "App", { ',', ctrl, 0 }, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::rename, "Rename\xe2\x80\xa6", "Reference", {}, { 1, 0, 0, 0, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::deleteReference,
      "Delete Reference",
      "Reference",
      { juce::KeyPress::backspaceKey, ctrl, 0 },
      { 1, 0, 0, 0, 1 },
      { 0, 0, 0, 0, 0 } },
    { AppCommand::showInFileManager, "Show in file manager", "Reference", { 'r', ctrl | shift, 0 }, { 1, 0, 0, 0, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::exportCurveFile, "Export Curve File\xe2\x80\xa6", "Reference", { 'e', ctrl, 0 }, { 1, 0, 0, 0, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::reanalyze, "Re-analyze", "Reference", {}, { 1, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::replaceAudio, "Replace Audio\xe2\x80\xa6", "Reference", {}, { 1, 0, 0, 0, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::find, "Find", "View", { 'f', ctrl, 0 }, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 } },
    { AppCommand::about, "About Zizivedi", "App", {}, { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 } },
};

// Pins the numeric ids as well as the order. A command added, removed or moved needs the same
// change in commandTable, since the two are compared index by index.
TEST (AppCommand, TheFourteenCommandsInOrder)
{
    test::AppViewOwner owner;
    juce::Array<juce::CommandID> ids;
    owner.view->getAllCommands (ids);

    // Has to stop the test on failure, because the loop uses the same index into commandTable and
    // a longer list would read past its end.
    ASSERT_EQ (ids.size(), 14);

    for (int i = 0; i < ids.size(); ++i)
    {
        // The ids run without gaps from 0x2001 for the first row to 0x200E for the fourteenth.
        EXPECT_EQ (ids[i], 0x2001 + i);
        EXPECT_EQ (ids[i], (juce::CommandID) commandTable[i].command);
    }

    // 0x2000 and 0x200F lie just outside the range on either side. The marker name shows that the
    // view leaves the info alone for an id that isn't its own.
    juce::ApplicationCommandInfo untouched (0x2000);
    untouched.shortName = "kept";
    owner.view->getCommandInfo (0x2000, untouched);
    owner.view->getCommandInfo (0x200F, untouched);
    EXPECT_EQ (untouched.shortName, "kept");

    // Returning false tells JUCE that this target didn't handle the command.
    juce::ApplicationCommandTarget::InvocationInfo other (0x200F);
    EXPECT_FALSE (owner.view->perform (other));
}

TEST (AppCommand, NamesCategoriesAndKeys)
{
    test::AppViewOwner owner;

    for (const auto& row : commandTable)
    {
        const auto info = infoFor (*owner.view, row.command);
        EXPECT_EQ (info.shortName, utf8 (row.name));
        EXPECT_EQ (info.description, "");
        EXPECT_EQ (info.categoryName, row.category);

        // Find expects exactly one key press, Ctrl+F, while Rename has an empty key and must
        // report none at all.
        if (row.key.isValid())
        {
            ASSERT_EQ (info.defaultKeypresses.size(), 1) << row.name;
            EXPECT_EQ (info.defaultKeypresses[0], row.key) << row.name;
        }
        else
        {
            EXPECT_TRUE (info.defaultKeypresses.isEmpty()) << row.name;
        }
    }
}

// Walks the whole table once per state. The only difference between the two stored references is
// that "with" has an audio file on disk and "without" has none.
TEST (AppCommand, EnabledAndTickedInEachState)
{
    test::AppViewOwner owner;
    const auto audio = owner.audio ("song.wav");
    owner.store ("with", "With Audio", {}, "#E05A5A", audio.getFullPathName());
    owner.store ("without", "Without Audio");
    auto& view = *owner.view;

    const char* names[] { "with a selection", "capture mode", "a sheet open", "no selection", "source missing" };

    for (int state = 0; state < stateCount; ++state)
    {
        // Mode, sheet and selection are all set on every pass, so nothing carries over from the
        // state before.
        view.setMode (state == captureMode ? 1 : 0);
        view.getSettingsSheet().setVisible (state == sheetOpen);
        // The first three states all select "with". The reference commands that are off in capture
        // mode or behind a sheet are therefore off for that reason and not for want of a
        // selection.
        view.selectReference (state == noSelection ? "" : state == sourceMissing ? "without" : "with");

        for (const auto& row : commandTable)
        {
            const auto info = infoFor (view, row.command);
            EXPECT_EQ (isEnabled (info), row.enabled[state]) << utf8 (row.name) << " with " << names[state];
            EXPECT_EQ (isTicked (info), row.ticked[state]) << utf8 (row.name) << " with " << names[state];
        }
    }

    // The about and new-reference sheets count as sheets too.
    view.getSettingsSheet().setVisible (false);
    view.setMode (0);
    // The loop ends on "without". A valid selection in library mode is restored so that the open
    // sheet is the only thing left that can disable Rename.
    view.selectReference ("with");
    view.getAboutSheet().setVisible (true);
    EXPECT_FALSE (isEnabled (infoFor (view, AppCommand::rename)));
}

// Runs the commands in sequence on one view, so each step starts from the mode and sheets the
// previous one left. Delete comes last because the earlier steps need the reference.
TEST (AppCommand, PerformRunsTheActions)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    auto& view = *owner.view;
    view.selectReference ("r1");

    const auto perform = [&] (AppCommand command)
    {
        juce::ApplicationCommandTarget::InvocationInfo info ((juce::CommandID) command);
        return view.perform (info);
    };

    EXPECT_TRUE (perform (AppCommand::showCapture));
    EXPECT_EQ (view.getMode(), 1);
    EXPECT_TRUE (perform (AppCommand::showLibrary));
    EXPECT_EQ (view.getMode(), 0);
    EXPECT_TRUE (perform (AppCommand::captureFromApp));
    EXPECT_EQ (view.getMode(), 1);

    EXPECT_TRUE (perform (AppCommand::addAudioFile));
    EXPECT_EQ (view.getMode(), 0);
    // The fixture records the file chooser request here; it must hold a value before its title is
    // read.
    ASSERT_TRUE (owner.chooser.has_value());
    EXPECT_EQ (owner.chooser->title, "Choose a reference track");

    EXPECT_TRUE (perform (AppCommand::exportCurveFile));
    EXPECT_EQ (owner.chooser->title, "Export curve file");
    EXPECT_TRUE (perform (AppCommand::replaceAudio));
    EXPECT_EQ (owner.chooser->title, "Replace the audio for \"Mix One\"");

    // "r1" was stored without audio, so the command counts as handled but only reports why it
    // can't run.
    EXPECT_TRUE (perform (AppCommand::reanalyze));
    EXPECT_EQ (view.getStatusText(), "Re-analyze needs the original audio, and it can't be found.");

    EXPECT_TRUE (perform (AppCommand::settings));
    EXPECT_TRUE (view.getSettingsSheet().isVisible());
    EXPECT_EQ (view.getSettingsSheet().getBounds(), view.getLocalBounds());
    // The sheet is hidden again because an open sheet disables the reference commands that follow.
    view.getSettingsSheet().setVisible (false);

    EXPECT_TRUE (perform (AppCommand::about));
    EXPECT_TRUE (view.getAboutSheet().isVisible());
    view.getAboutSheet().setVisible (false);

    // Starting from capture mode shows that Find switches back to the library, which is also the
    // mode the delete below needs.
    view.setMode (1);
    EXPECT_TRUE (perform (AppCommand::find));
    EXPECT_EQ (view.getMode(), 0);

    EXPECT_TRUE (perform (AppCommand::deleteReference));
    EXPECT_EQ (owner.library().find ("r1"), nullptr);
}

// Covers the keys the view handles itself, outside the command table. They must match without
// modifiers, so Shift+Up is turned down although Up is taken.
TEST (AppCommand, PlainKeysOfTheView)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    auto& view = *owner.view;

    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey), enter (juce::KeyPress::returnKey);

    EXPECT_TRUE (view.keyPressed (up));
    EXPECT_TRUE (view.keyPressed (down));
    EXPECT_FALSE (view.keyPressed (enter)); // nothing selected
    EXPECT_FALSE (view.keyPressed ({ juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0 }));
    EXPECT_FALSE (view.keyPressed ({ 'a', 0, 'a' }));

    view.selectReference ("r1");
    EXPECT_TRUE (view.keyPressed (enter));
    // Index 0 is the frontmost modal component, which should be the rename dialog that Enter has
    // just opened.
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Rename");
    // JUCE finishes a modal dismissal on the message loop, so the loop has to run before the test
    // goes on.
    dialog->exitModalState (0);
    test::runLoopFor (30);

    view.setMode (1);
    EXPECT_FALSE (view.keyPressed (up));
    EXPECT_FALSE (view.keyPressed (enter));
    view.setMode (0);
    view.getSettingsSheet().setVisible (true);
    EXPECT_FALSE (view.keyPressed (down));
}

/** The app's window on the test's display, its commands registered as the app registers them. */
struct WindowOwner
{
    WindowOwner()
    {
        // Neither the tour (which would take the keys) nor an update check (the network) may start.
        const auto settingsFolder = sandbox.settingsFile().getParentDirectory();
        // The folder must exist before the marker files can be written, and both markers must be
        // in place before the window is constructed.
        settingsFolder.createDirectory();
        settingsFolder.getChildFile (".tour-app").replaceWithText ("1");
        updateCheckMarker().replaceWithText (juce::String (juce::Time::currentTimeMillis()));
        service = LibraryService::instance();
        window = std::make_unique<MainWindow> (*service, commands, state);
    }

    ~WindowOwner()
    {
        // The window was built on a reference to the service, so it goes first. The sandbox and
        // the temporary folder are members and outlive both.
        window = nullptr;
        service = nullptr;
    }

    /** A key as the window's peer receives it from the display. */
    void press (const juce::KeyPress& key)
    {
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE (window->getPeer(), nullptr);
        window->getPeer()->handleKeyPress (key);
        test::runLoopFor (30);
    }

    AppView& view() { return window->getAppView(); }

    // The declaration order matters: state takes its path from files, and window is given commands
    // and state, so it is declared after them and destroyed before them.
    test::ServiceSandbox sandbox;
    test::TempFolder files;
    std::shared_ptr<LibraryService> service;
    juce::ApplicationCommandManager commands;
    juce::PropertiesFile state { files / "window.xml", {} };
    std::unique_ptr<MainWindow> window;
};

TEST (AppCommand, KeysReachTheCommandsThroughTheWindow)
{
    WindowOwner owner;
    auto& view = owner.view();
    // The curve is written straight into the library folder, so the service learns of it only
    // through the rescan. Selecting "r1" has to wait until then.
    test::writeStoredCurve (owner.service->getLibrary().fileFor ("Mix One", {}), test::makeStoredCurve ("r1", "Mix One"));
    owner.service->rescanLibrary();
    view.selectReference ("r1");
    ASSERT_TRUE (test::runLoopUntil ([&] { return view.hasKeyboardFocus (true); }, 5000));

    owner.press ({ '2', ctrl, 0 });
    EXPECT_EQ (view.getMode(), 1);
    owner.press ({ '1', ctrl, 0 });
    EXPECT_EQ (view.getMode(), 0);

    // Ctrl+Backspace while typing a search deletes a word of it, not the reference.
    owner.press ({ 'f', ctrl, 0 });
    auto& search = view.getSearchField();
    ASSERT_TRUE (test::runLoopUntil ([&] { return search.hasKeyboardFocus (true); }, 5000));
    search.setText ("mix one", false);
    // Puts the caret behind "one", so that Ctrl+Backspace has a word to delete.
    search.moveCaretToEnd();
    owner.press ({ juce::KeyPress::backspaceKey, ctrl, 0 });
    EXPECT_NE (owner.service->getLibrary().find ("r1"), nullptr);
    EXPECT_EQ (view.getList().getSelectedId(), "r1");

    // The command's own guard holds even when the key reaches it.
    juce::ApplicationCommandTarget::InvocationInfo info ((juce::CommandID) AppCommand::deleteReference);
    // True means handled, not deleted: with the focus still in the search field the command does
    // nothing and the reference stays.
    EXPECT_TRUE (view.perform (info));
    EXPECT_NE (owner.service->getLibrary().find ("r1"), nullptr);

    view.grabKeyboardFocus();
    // Passing false asks for focus on the view itself, not on a child such as the search field.
    // Only then does the same key delete the reference.
    ASSERT_TRUE (test::runLoopUntil ([&] { return view.hasKeyboardFocus (false); }, 5000));
    owner.press ({ juce::KeyPress::backspaceKey, ctrl, 0 });
    EXPECT_EQ (owner.service->getLibrary().find ("r1"), nullptr);

    owner.press ({ ',', ctrl, 0 });
    EXPECT_TRUE (view.getSettingsSheet().isVisible());
}

// Without a window manager X gives the window its focus late, and the window takes it itself.
TEST (AppCommand, TheWindowsOwnFocusGoesOnToTheView)
{
    WindowOwner owner;
    auto& view = owner.view();
    ASSERT_TRUE (test::runLoopUntil ([&] { return view.hasKeyboardFocus (true); }, 5000));

    owner.window->grabKeyboardFocus();
    test::runLoopFor (30);
    EXPECT_TRUE (view.hasKeyboardFocus (true)) << "the window kept the focus";

    // Keys the view answers itself reach it: Down selects the first reference.
    test::writeStoredCurve (owner.service->getLibrary().fileFor ("Mix One", {}), test::makeStoredCurve ("r1", "Mix One"));
    owner.service->rescanLibrary();
    // The list may follow the rescan late, and Down needs a row to select.
    ASSERT_TRUE (test::runLoopUntil ([&] { return view.getList().getRowCount() == 1; }, 5000));
    owner.window->grabKeyboardFocus();
    owner.press (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (view.getList().getSelectedId(), "r1");
}

//==================================================================================================
/** A curve file outside the library, as another machine would have exported it. */
juce::File exportedCurve (const juce::File& folder, const juce::String& fileName, const juce::String& id)
{
    // The name is built from the id, so "ca" becomes "Curve ca", the name that shows up in the
    // duplicate message.
    return test::writeStoredCurve (folder.getChildFile (fileName), test::makeStoredCurve (id, "Curve " + id));
}

juce::StringArray paths (std::initializer_list<juce::File> files)
{
    juce::StringArray result;

    for (const auto& file : files)
        result.add (file.getFullPathName());

    return result;
}

// The paths are plain strings and no such files are created, so the extension decides. One
// suitable file is enough for the whole drag, as with x.txt beside y.wav, and an empty list is
// refused.
TEST (AppDrops, InterestedInAudioAndCurveFilesInAnyCase)
{
    test::AppViewOwner owner;

    struct Case
    {
        juce::StringArray files;
        bool interested;
    };

    const Case cases[] {
        { { "/a/song.wav" }, true },     { { "/a/song.AIFF" }, true },         { { "/a/song.aif" }, true },
        { { "/a/song.Flac" }, true },    { { "/a/song.mp3" }, true },          { { "/a/curve.ZARUDOR" }, true },
        { { "/a/notes.txt" }, false },   { { "/a/song.m4a" }, true },          { { "/a/book.M4B" }, true },
        { { "/a/video.mp4" }, true },    { { "/a/podcast.aac" }, true },       { { "/a/song.ogg" }, false },
        { { "/a/noextension" }, false }, { { "/a/x.txt", "/a/y.wav" }, true }, { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (owner.view->isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");
}

// The files are taken in list order: both curves are imported, then the audio file opens the
// sheet. With no folder selected the curves land in the root, whose folder name is empty.
TEST (AppDrops, CurvesBeforeAnAudioFileAreImportedAndTheSheetOpens)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    const auto a = exportedCurve (owner.files.get(), "a.zarudor", "ca");
    const auto b = exportedCurve (owner.files.get(), "b.ZARUDOR", "cb");
    const auto song = owner.audio ("song.wav");

    view.fileDragEnter (paths ({ a, b, song }), 0, 0);
    EXPECT_TRUE (view.isDropHighlighted());
    view.filesDropped (paths ({ a, b, song }), 10, 10);

    EXPECT_FALSE (view.isDropHighlighted());
    EXPECT_NE (owner.library().find ("ca"), nullptr);
    EXPECT_NE (owner.library().find ("cb"), nullptr); // upper-case extension
    EXPECT_EQ (owner.library().find ("ca")->folder, "");
    EXPECT_TRUE (view.getNewReferenceSheet().isVisible());
    EXPECT_TRUE (view.getStatusText().isEmpty());
}

// The reverse order: the audio file ends the handling of the drop, so the curve behind it is never
// imported.
TEST (AppDrops, AnAudioFileFirstIgnoresTheRest)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    const auto a = exportedCurve (owner.files.get(), "a.zarudor", "ca");
    const auto song = owner.audio ("song.wav");

    view.filesDropped (paths ({ song, a }), 0, 0);
    EXPECT_TRUE (view.getNewReferenceSheet().isVisible());
    EXPECT_EQ (owner.library().find ("ca"), nullptr);
}

TEST (AppDrops, CurvesGoIntoTheSelectedFolderOrTheRootForACollection)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    ASSERT_TRUE (owner.service->createFolder ("Rock"));

    struct Case
    {
        juce::String collection, folder;
    };

    const Case cases[] { { "Rock", "Rock" }, { collectionRecent, "" }, { collectionCaptured, "" }, { collectionAll, "" } };
    int n = 0;

    for (const auto& c : cases)
    {
        // Calls the sidebar's callback directly, as a click on that collection would.
        view.getSidebar().onSelectionChanged (c.collection);
        ASSERT_EQ (view.getCollectionId(), c.collection);
        // Gives "drop0", "drop1" and so on. Each pass needs its own curve, since one already in
        // the library is refused.
        const auto id = "drop" + juce::String (n++);
        view.filesDropped (paths ({ exportedCurve (owner.files.get(), id + ".zarudor", id) }), 0, 0);

        const auto* entry = owner.library().find (id);
        ASSERT_NE (entry, nullptr) << id;
        EXPECT_EQ (entry->folder, c.folder) << id;
    }
}

TEST (AppDrops, AFailedImportShowsTheServicesTextAndTheOthersStillCome)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    const auto a = exportedCurve (owner.files.get(), "a.zarudor", "ca");
    view.filesDropped (paths ({ a }), 0, 0);
    ASSERT_NE (owner.library().find ("ca"), nullptr);

    juce::String expected;
    // Adding the same curve again through the service yields the exact error text, which the view
    // must then show unchanged.
    EXPECT_FALSE (owner.service->addCurveFile (a, {}, &expected).has_value());
    ASSERT_EQ (expected, "\"Curve ca\" is already in the library.");

    const auto b = exportedCurve (owner.files.get(), "b.zarudor", "cb");
    view.filesDropped (paths ({ a, b }), 0, 0);
    EXPECT_EQ (view.getStatusText(), expected);
    // The message has only just been set, so its countdown still stands at the full value.
    EXPECT_EQ (view.getStatusTicks(), AppView::statusTicksShown);
    EXPECT_NE (owner.library().find ("cb"), nullptr);
}

TEST (AppDrops, WhileTheSheetIsOpenOnlyTheHighlightClears)
{
    test::AppViewOwner owner;
    auto& view = *owner.view;
    view.openNewReference (owner.audio ("song.wav"));
    ASSERT_TRUE (view.getNewReferenceSheet().isVisible());

    const auto a = exportedCurve (owner.files.get(), "a.zarudor", "ca");
    view.fileDragEnter (paths ({ a }), 0, 0);
    // The drop is discarded without a message, but it still has to end the drag, or the highlight
    // could stay on behind the sheet.
    view.filesDropped (paths ({ a }), 0, 0);

    EXPECT_FALSE (view.isDropHighlighted());
    EXPECT_EQ (owner.library().find ("ca"), nullptr);
    EXPECT_TRUE (view.getStatusText().isEmpty());
}

} // namespace
} // namespace zizivedi::app
