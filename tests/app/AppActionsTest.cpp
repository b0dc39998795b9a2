/*
 * Drives the application's view through what a user can do with references: delete, export, show,
 * rename, move, recolour, re-analyse and replace. Apart from the first, the tests work on an
 * AppViewOwner with its own library in sandboxed folders. A request for a file chooser is caught
 * in owner.chooser, and the test answers it by calling done, with an empty file for cancel.
 * Dialogs are either ended through exitModalState or skipped by calling the apply methods with the
 * answer. Results are read from the disk, the library and the status text, after running the
 * message loop where work is asynchronous.
 */
#include "app/AppView.h"

#include "library/Utf8.h"
#include "support/AppViewFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedFileSizeLimit.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/NoticeDialog.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zizivedi::app
{
namespace
{

using Item = juce::PopupMenu::Item;

/** The item of a menu (or of one of its submenus) with exactly that text; null when none has it. */
const Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    // The search goes depth first in menu order and tests an item before its submenu. The pointer
    // returned refers into the menu, so it is valid only while that menu lives.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.text == text)
            return &item;

        if (item.subMenu != nullptr)
            if (const auto* inner = findItem (*item.subMenu, text))
                return inner;
    }

    return nullptr;
}

// Lists the top level only, with separators as "---", so that one comparison covers the items,
// their order and their grouping.
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);

    return texts;
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    // cmp exits with 0 only for identical files; a difference gives 1 and a missing file more than
    // 1, so a file that was never written counts as not the same.
    return test::runCommand ({ "cmp", "-s", a.getFullPathName(), b.getFullPathName() }).exitCode == 0;
}

/** The modal alert window on screen, if any. */
juce::AlertWindow* modalAlert()
{
    // Index 0 is the topmost modal component. The cast gives null both when there is none and when
    // it is something other than an alert window.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0));
}

void dismissModal()
{
    // Result 0 is the cancel answer. The loop takes nested dialogs from the top down until none is
    // left.
    while (auto* modal = juce::Component::getCurrentlyModalComponent (0))
        modal->exitModalState (0);

    // The callbacks get their result through the message queue, so they have run only after the
    // loop has had some time.
    test::runLoopFor (30);
}

// Takes juce::String elements so that plain literals and utf8() results can stand in one list.
juce::StringArray strings (std::initializer_list<juce::String> texts)
{
    juce::StringArray result;

    for (const auto& text : texts)
        result.add (text);

    return result;
}

//==================================================================================================
TEST (AppActions, SelectionAfterADelete)
{
    // The list is passed as it was before the delete, with the deleted id still in it. An empty
    // result means that nothing is selected.
    const juce::StringArray listed { "a", "b", "c" };

    struct Case
    {
        juce::StringArray listed;
        juce::String deleted, expected;
    };

    const Case cases[] {
        { listed, "b", "c" }, // middle: the following one
        { listed, "a", "b" }, // first
        { listed, "c", "b" }, // last: the one before
        { { "a" }, "a", "" }, // the only one
        { listed, "x", "" },  // hidden by the filter
        { {}, "a", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AppView::selectionAfterDelete (c.listed, c.deleted), c.expected) << c.deleted;
}

TEST (AppActions, DeleteMovesTheCurveFileToTheTrashWithoutAQuestion)
{
    test::AppViewOwner owner;
    const auto file = owner.store ("r1", "Mix One");
    owner.store ("r2", "Mix Two");
    // Selecting first gives the delete a selection to clear, which the checks on the list and the
    // detail pane rely on.
    owner.view->selectReference ("r1");

    owner.view->deleteReference ("r1");

    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (owner.library().find ("r1"), nullptr);
    EXPECT_NE (owner.library().find ("r2"), nullptr);
    EXPECT_TRUE (owner.sandbox.trashFiles().getChildFile (file.getFileName()).existsAsFile());
    // The desktop trash convention pairs each trashed file with an info file of the same name plus
    // ".trashinfo". File managers read the old location from it, so without it the file could not
    // be restored.
    EXPECT_TRUE (owner.sandbox.folders.dataHome().getChildFile ("Trash/info/" + file.getFileName() + ".trashinfo").existsAsFile());
    EXPECT_EQ (owner.view->getList().getSelectedId(), ""); // not listed (nothing is listed yet): none
    EXPECT_EQ (owner.view->getDetail().getReferenceId(), "");
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());
}

TEST (AppActions, AFailedDeleteKeepsTheFileAndTheSelection)
{
    test::AppViewOwner owner;
    const auto file = owner.store ("r1", "Mix One");
    owner.view->selectReference ("r1");
    // A file where the trash folder should be: nothing can go to the trash.
    ASSERT_TRUE (owner.sandbox.folders.dataHome().createDirectory());
    // A plain file in this place stops the folders below it from being made whatever the user's
    // rights, so the failure also happens when the tests run as root.
    ASSERT_TRUE (owner.sandbox.folders.dataHome().getChildFile ("Trash").replaceWithText ("x"));

    owner.view->deleteReference ("r1");

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (owner.view->getStatusText(), "Couldn't move the curve file to the Trash.");
    // The selection may move on only after the file has really gone; here it must still point at
    // the reference that stayed.
    EXPECT_EQ (owner.view->getList().getSelectedId(), "r1");
}

//==================================================================================================
TEST (AppActions, ExportChooserAsksForACurveFileToSave)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    owner.view->exportCurve ("r1");

    ASSERT_TRUE (owner.chooser.has_value());
    EXPECT_EQ (owner.chooser->title, "Export curve file");
    EXPECT_EQ (owner.chooser->pattern, "*.zarudor");
    // The flags are a bit set that may hold more than these two, so each is masked out rather than
    // comparing the whole value.
    EXPECT_NE (owner.chooser->flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_NE (owner.chooser->flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);

    // Clears the first request; otherwise it would still be there and look like one made for the
    // unknown id.
    owner.chooser.reset();
    owner.view->exportCurve ("gone");
    EXPECT_FALSE (owner.chooser.has_value());
}

TEST (AppActions, ExportProposesTheDesktopFolderWhenThereIsOneElseHome)
{
    struct Case
    {
        const char* userDirs;     ///< user-dirs.dirs, or null for none
        const char* createFolder; ///< below home, or null
        const char* expectedFolder;
    };

    const Case cases[] {
        { nullptr, nullptr, "" },                                                       // no Desktop: home
        { nullptr, "Desktop", "Desktop" },                                              // the default name
        { "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch", "Schreibtisch" }, // a translated one
        { "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", nullptr, "" },                          // named but missing: home
        { "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "Desktop", "" },                        // not the one named: home
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.userDirs != nullptr ? c.userDirs : "(no user-dirs.dirs)") + " / "
                      + (c.createFolder != nullptr ? c.createFolder : "(nothing)"));
        // Each case gets a new sandbox, as a Desktop folder or user-dirs.dirs left by the one
        // before would change the proposal.
        test::AppViewOwner owner;
        const auto home = owner.sandbox.folders.home();
        const auto file = owner.store ("r1", "Mix One");

        if (c.userDirs != nullptr)
        {
            ASSERT_TRUE (owner.sandbox.folders.configHome().createDirectory());
            ASSERT_TRUE (owner.sandbox.folders.configHome().getChildFile ("user-dirs.dirs").replaceWithText (c.userDirs));
        }

        if (c.createFolder != nullptr)
        {
            ASSERT_TRUE (home.getChildFile (c.createFolder).createDirectory());
        }

        owner.view->exportCurve ("r1");
        ASSERT_TRUE (owner.chooser.has_value());
        // An empty expectedFolder stands for the home folder itself.
        const auto folder = juce::String (c.expectedFolder).isEmpty() ? home : home.getChildFile (c.expectedFolder);
        // Only the folder varies between the cases; the proposed name is always that of the curve
        // file in the library.
        EXPECT_EQ (owner.chooser->start.getFullPathName(), folder.getChildFile (file.getFileName()).getFullPathName());
    }
}

TEST (AppActions, ExportProposesTheFolderTheLastExportChose)
{
    test::AppViewOwner owner;
    const auto file = owner.store ("r1", "Mix One");
    const auto elsewhere = owner.files / "Exports";
    ASSERT_TRUE (elsewhere.createDirectory());

    owner.view->exportCurve ("r1");
    ASSERT_TRUE (owner.chooser.has_value());
    // Nothing has been exported yet and this sandbox has no Desktop folder, so the first proposal
    // is home.
    EXPECT_EQ (owner.chooser->start.getParentDirectory(), owner.sandbox.folders.home());
    // The file is saved under another name on purpose: later proposals must take over the folder
    // but go back to the curve file's own name.
    owner.chooser->done (elsewhere.getChildFile ("Renamed.zarudor"));
    ASSERT_TRUE (elsewhere.getChildFile ("Renamed.zarudor").existsAsFile());

    // A cancelled chooser forgets nothing.
    for (const auto cancel : { false, true })
    {
        // With the old request dropped, has_value() below proves that this call made a new one.
        owner.chooser.reset();
        owner.view->exportCurve ("r1");
        ASSERT_TRUE (owner.chooser.has_value());
        EXPECT_EQ (owner.chooser->start, elsewhere.getChildFile (file.getFileName()));

        if (cancel)
            owner.chooser->done ({});
    }

    // A remembered folder that is gone gives way to the default again.
    ASSERT_TRUE (elsewhere.deleteRecursively());
    owner.chooser.reset();
    owner.view->exportCurve ("r1");
    ASSERT_TRUE (owner.chooser.has_value());
    EXPECT_EQ (owner.chooser->start, owner.sandbox.folders.home().getChildFile (file.getFileName()));
}

TEST (AppActions, ExportWritesAByteCopyUnderTheCurveFileExtension)
{
    test::AppViewOwner owner;
    const auto curve = owner.store ("r1", "Mix One");
    const auto out = owner.files.get();

    struct Case
    {
        juce::String chosen, written;
    };

    // An extension that matches in any letter case is kept as typed, and any other is replaced.
    // Whatever follows the last dot counts as the extension, so "Dotted.name" loses its "name".
    const Case cases[] {
        { "Plain", "Plain.zarudor" },
        { "Upper.ZARUDOR", "Upper.ZARUDOR" },
        { "Text.txt", "Text.zarudor" },
        { "Dotted.name", "Dotted.zarudor" },
    };

    for (const auto& c : cases)
    {
        owner.view->exportCurve ("r1");
        ASSERT_TRUE (owner.chooser.has_value());
        // Answering the chooser runs the whole export: the target name is settled, the bytes are
        // copied and the status is set.
        owner.chooser->done (out.getChildFile (c.chosen));

        const auto target = out.getChildFile (c.written);
        EXPECT_TRUE (sameBytes (curve, target)) << c.chosen;
        EXPECT_EQ (owner.view->getStatusText(), "Exported to " + target.getFullPathName());
        // The static helper must give the same name as the export itself, since the question about
        // replacing a file depends on it.
        EXPECT_EQ (AppView::exportTargetFor (out.getChildFile (c.chosen)), target);
    }

    // The name as chosen is never created beside the corrected one.
    EXPECT_FALSE (out.getChildFile ("Text.txt").exists());
}

TEST (AppActions, ExportOntoItsOwnCurveFileOrCancelledDoesNothing)
{
    test::AppViewOwner owner;
    const auto curve = owner.store ("r1", "Mix One");
    const auto before = curve.loadFileAsString();

    owner.view->handleExportTarget (curve, curve);
    // The extension is corrected before the target is compared with the source. Comparing the
    // typed name would miss that both are one file, and the export would go on to write over its
    // own source.
    owner.view->handleExportTarget (curve, curve.withFileExtension ("txt")); // becomes the curve file itself
    // An empty file is what a cancelled chooser hands over.
    owner.view->handleExportTarget (curve, {});

    EXPECT_EQ (curve.loadFileAsString(), before);
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST (AppActions, ExportAsksBeforeReplacingAFileTheChooserNeverNamed)
{
    test::AppViewOwner owner;
    const auto curve = owner.store ("r1", "Mix One");
    const auto existing = owner.files / "Mine.zarudor";

    for (const auto answer : { 0, 1 })
    {
        // Written anew in each round, so that both answers start from the same content.
        ASSERT_TRUE (existing.replaceWithText ("keep me"));
        // "Mine" does not exist, so a chooser has nothing to warn about, but the added extension
        // leads to "Mine.zarudor", which does. That gap is what the view's own question covers.
        owner.view->handleExportTarget (curve, owner.files / "Mine");

        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        EXPECT_NE (dynamic_cast<NoticeDialog*> (dialog), nullptr);
        auto* replace = findDialogButton (*dialog, "Replace");
        ASSERT_NE (replace, nullptr);
        EXPECT_EQ (replace->findColour (juce::TextButton::buttonColourId), juce::Colour (Palette::red));
        EXPECT_EQ (existing.loadFileAsString(), "keep me"); // nothing written before the answer

        // The dialog's buttons end in the handler with the answer.
        dialog->exitModalState (answer);
        // The answer reaches the export through the message queue; checking at once would see the
        // state before it.
        test::runLoopFor (30);
        EXPECT_EQ (modalAlert(), nullptr);

        if (answer == 0)
        {
            EXPECT_EQ (existing.loadFileAsString(), "keep me");
            EXPECT_TRUE (curve.existsAsFile());
            EXPECT_TRUE (owner.view->getStatusText().isEmpty());
        }
        else
        {
            // Answer 1 stands for the Replace button, and the old content is gone completely.
            EXPECT_TRUE (sameBytes (curve, existing));
            EXPECT_EQ (owner.view->getStatusText(), "Exported to " + existing.getFullPathName());
        }
    }

    // Named as typed, the chooser itself warned: no second question.
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    owner.view->handleExportTarget (curve, existing);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (sameBytes (curve, existing));
}

TEST (AppActions, AFailedExportSaysWhy)
{
    test::AppViewOwner owner;
    const auto curve = owner.store ("r1", "Mix One");
    // These two lie in the way of the targets below: a file where a folder is needed, and a folder
    // where the file should go.
    ASSERT_TRUE ((owner.files / "a file").replaceWithText ("x"));
    ASSERT_TRUE ((owner.files / "Taken.zarudor").createDirectory());

    struct Case
    {
        juce::String target, reason;
    };

    // The first two reasons are the system's own texts for a missing path and for a path through a
    // file; the third is the application's wording.
    const Case cases[] {
        { "missing/folder/Out.zarudor", "No such file or directory" },
        { "a file/Out.zarudor", "Not a directory" },
        { "Taken.zarudor", "a folder has that name" },
    };

    for (const auto& c : cases)
    {
        const auto target = owner.files / c.target;
        // Answer 1 goes straight to the writing, past the question, so the error comes from the
        // copy itself.
        owner.view->applyExportAnswer (curve, target, 1);
        EXPECT_EQ (owner.view->getStatusText(), "Couldn't export the curve file to " + target.getFullPathName() + ": " + c.reason + ".");
    }

    {
        // A full disk: writes past 16 bytes fail as they would there.
        test::ScopedFileSizeLimit limit (16);
        // Without an active limit the export would succeed and the checks below would fail for a
        // misleading reason. The limit ends with this block, before anything else has to be
        // written.
        ASSERT_TRUE (limit.isActive());
        owner.view->applyExportAnswer (curve, owner.files / "Full.zarudor", 1);
    }

    EXPECT_EQ (owner.view->getStatusText(),
               "Couldn't export the curve file to " + (owner.files / "Full.zarudor").getFullPathName() + ": File too large.");
    // A write that breaks off midway leaves no partial file under the target name.
    EXPECT_FALSE ((owner.files / "Full.zarudor").exists());

    // The library's file went missing behind the library's back.
    ASSERT_TRUE (curve.deleteFile());
    owner.view->applyExportAnswer (curve, owner.files / "Out.zarudor", 1);
    // When the source is missing the message names the curve file and not the target, as choosing
    // another target would not help.
    EXPECT_EQ (owner.view->getStatusText(), "Couldn't export the curve file: " + curve.getFileName() + " is gone from the library.");
}

//==================================================================================================
TEST (AppActions, ShowingAFileWhereNothingCanShowItSaysSo)
{
    test::AppViewOwner owner;
    const auto curve = owner.store ("r1", "Mix One");
    ASSERT_TRUE (owner.service->createFolder ("Rock"));
    // Lets the view take in the new folder before the sidebar is asked for its menu.
    owner.settle();
    owner.view->selectReference ("r1");

    // No session bus, so no file manager, and no xdg-open on PATH.
    test::ScopedEnvironment environment;
    const auto empty = owner.files / "empty";
    ASSERT_TRUE (empty.createDirectory());
    environment.set ("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Unsetting the bus address is not enough, because D-Bus clients then look for a socket named
    // "bus" in the runtime directory. An empty directory closes that way too.
    environment.set ("XDG_RUNTIME_DIR", empty.getFullPathName());
    environment.set ("PATH", empty.getFullPathName());

    const auto noticeFor = [] (const juce::File& item)
    { return "Couldn't show \"" + item.getFileName() + "\" in a file manager: no file manager answered and xdg-open isn't installed."; };
    // The attempt to show a file ends some time after the call, so the text is polled for up to
    // ten seconds.
    const auto statusBecomes = [&] (const juce::String& text)
    { return test::runLoopUntil ([&] { return owner.view->getStatusText() == text; }, 10000); };

    owner.view->revealReference ("r1");
    EXPECT_TRUE (statusBecomes (noticeFor (curve))) << owner.view->getStatusText();

    // The same notice is expected again. Left in place, the old text would satisfy the next wait
    // at once, even if the button did nothing.
    owner.view->setStatus ({});
    owner.view->getDetail().getShowButton().onClick();
    EXPECT_TRUE (statusBecomes (noticeFor (curve))) << owner.view->getStatusText();

    owner.view->setStatus ({});
    const auto menu = owner.view->getSidebar().folderMenu ("Rock");
    juce::PopupMenu::MenuItemIterator items (menu);
    // The iterator stands before the first item until next() is called. The action run below is
    // thus that of the first entry in the folder's menu.
    ASSERT_TRUE (items.next());
    ASSERT_TRUE (items.getItem().action != nullptr);
    items.getItem().action();
    EXPECT_TRUE (statusBecomes (noticeFor (owner.library().root.getChildFile ("Rock")))) << owner.view->getStatusText();

    auto& sheet = owner.view->getSettingsSheet();
    sheet.getShowButton().onClick();
    // The settings sheet reports the failure in its own error text, and the item it names is the
    // library's root folder.
    EXPECT_TRUE (test::runLoopUntil ([&] { return sheet.getErrorText() == noticeFor (owner.library().root); }, 10000))
        << sheet.getErrorText();
}

//==================================================================================================
TEST (AppActions, RowMenuItemsInOrder)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    const auto menu = owner.view->buildRowMenu ("r1");

    EXPECT_EQ (itemTexts (menu), strings ({ utf8 ("Rename\xe2\x80\xa6"), "Move to folder", "Change color", "---",
                                            "Re-analyze (the original audio can't be found)", utf8 ("Export curve file\xe2\x80\xa6"),
                                            utf8 ("Replace audio\xe2\x80\xa6"), "Show in file manager", "---", "Delete reference" }));
    const auto* reanalyse = findItem (menu, "Re-analyze (the original audio can't be found)");
    ASSERT_NE (reanalyse, nullptr);
    // The reference was stored without the path of an audio file, so the entry stays visible and
    // explains itself but can't be chosen.
    EXPECT_FALSE (reanalyse->isEnabled);

    const auto* remove = findItem (menu, "Delete reference");
    ASSERT_NE (remove, nullptr);
    EXPECT_TRUE (remove->colour.isTransparent()); // the look draws "Delete …" items in its pink
    EXPECT_EQ (remove->shortcutKeyDescription, utf8 ("Ctrl+\xe2\x8c\xab"));
    EXPECT_EQ (findItem (menu, utf8 ("Rename\xe2\x80\xa6"))->shortcutKeyDescription, utf8 ("\xe2\x86\xa9"));

    // An id the library doesn't know gives an empty menu, not a menu of disabled items.
    EXPECT_EQ (owner.view->buildRowMenu ("gone").getNumItems(), 0);
}

TEST (AppActions, ReanalyseIsOfferedWhileTheAudioExists)
{
    test::AppViewOwner owner;
    const auto audio = owner.audio ("song.wav");
    owner.store ("r1", "Mix One", {}, "#E05A5A", audio.getFullPathName());

    const auto menu = owner.view->buildRowMenu ("r1");
    const auto* item = findItem (menu, "Re-analyze");
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->isEnabled);

    owner.view->reanalyzeReference ("r1");
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());
    // The call only queues the work: the job is pending right afterwards and finishes while the
    // message loop runs.
    EXPECT_FALSE (owner.service->pendingCommits().empty());

    // With the audio gone.
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.service->pendingCommits().empty(); }, 60000));
    // The file may go only now that the first job has finished; deleted earlier, it could vanish
    // under a running analysis.
    ASSERT_TRUE (audio.deleteFile());
    owner.view->reanalyzeReference ("r1");
    // The audio is looked for again at each call, so a file that was there when the reference was
    // stored doesn't count.
    EXPECT_EQ (owner.view->getStatusText(), "Re-analyze needs the original audio, and it can't be found.");
}

TEST (AppActions, ColourTicksIgnoreLetterCase)
{
    test::AppViewOwner owner;
    struct Case
    {
        juce::String stored, ticked;
    };

    const Case cases[] { { "#E48FD6", "Pink" }, { "#e48fd6", "Pink" }, { "#6fd3ff", "Sky" }, { "#123456", "" } };
    int n = 0;

    for (const auto& c : cases)
    {
        const auto id = "c" + juce::String (n++);
        owner.store (id, "Colour " + id, {}, c.stored);
        const auto menu = owner.view->buildRowMenu (id);

        for (int i = 0; i < 7; ++i)
        {
            const auto* item = findItem (menu, AppView::referenceColourNames[(size_t) i]);
            ASSERT_NE (item, nullptr);
            // Ids start at 1 because a popup menu returns 0 when it is dismissed; colour i
            // therefore has the id i + 1.
            EXPECT_EQ (item->itemID, i + 1);
            EXPECT_EQ (item->colour, juce::Colour (Palette::referenceColours[(size_t) i]));
            // At most one name can equal the expected one. "#123456" is not in the palette, so its
            // empty expectation leaves every colour without a tick.
            EXPECT_EQ (item->isTicked, c.ticked == item->text) << c.stored << " " << item->text;
        }
    }

    const juce::StringArray stored { "#7D9CFF", "#5FC8B5", "#E48FD6", "#A98BFF", "#E8B468", "#FF8A6B", "#6FD3FF" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (AppView::referenceColourText (i), stored[i]);

    // Result 5 is the colour at index 4, "#E8B468", stored in the capitals of the table above.
    owner.view->applyRowMenuResult ("c3", 5);
    EXPECT_EQ (owner.library().find ("c3")->colour, "#E8B468");
    owner.view->applyRowMenuResult ("c3", 0);
    // Neither 0, a dismissed menu, nor 101, beyond the seven colours, may touch the stored colour.
    owner.view->applyRowMenuResult ("c3", 101);
    EXPECT_EQ (owner.library().find ("c3")->colour, "#E8B468");
}

TEST (AppActions, MoveToFolderStates)
{
    test::AppViewOwner owner;
    ASSERT_TRUE (owner.service->createFolder ("Rock"));
    // This name starts like "Rock" but in lower case, so a tick set by prefix or without regard to
    // case would show up on the wrong folder.
    ASSERT_TRUE (owner.service->createFolder ("rock live"));
    owner.store ("top", "At Top");
    owner.store ("in", "In Rock", "Rock");

    struct Expect
    {
        juce::String item;
        bool enabled, ticked;
    };

    const auto check = [&] (const juce::String& id, std::initializer_list<Expect> expected)
    {
        const auto menu = owner.view->buildRowMenu (id);

        for (const auto& e : expected)
        {
            const auto* item = findItem (menu, e.item);
            ASSERT_NE (item, nullptr) << e.item;
            EXPECT_EQ (item->isEnabled, e.enabled) << id << " " << e.item;
            EXPECT_EQ (item->isTicked, e.ticked) << id << " " << e.item;
        }
    };

    // The folder a reference is already in is ticked and disabled, since moving it there would do
    // nothing; the others are open to choose.
    check ("top", { { "Top level", false, true }, { "Rock", true, false }, { "rock live", true, false } });
    check ("in", { { "Top level", true, false }, { "Rock", false, true }, { "rock live", true, false } });

    // The items act: "rock live" moves the reference there.
    findItem (owner.view->buildRowMenu ("in"), "rock live")->action();
    EXPECT_EQ (owner.library().find ("in")->folder, "rock live");
    // The menu is built again because the move has changed which entry is disabled. As a temporary
    // it lives until the end of the statement, just long enough for its item's action to run.
    findItem (owner.view->buildRowMenu ("in"), "Top level")->action();
    EXPECT_EQ (owner.library().find ("in")->folder, "");
    EXPECT_NE (findItem (owner.view->buildRowMenu ("in"), utf8 ("New folder\xe2\x80\xa6")), nullptr);
}

//==================================================================================================
TEST (AppActions, RenameButtonFollowsTheTypedName)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    owner.view->rename ("r1");

    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    auto* editor = dialog->getTextEditor ("name");
    auto* button = findDialogButton (*dialog, "Rename");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (editor->getText(), "Mix One");

    struct Case
    {
        const char* typed;
        bool enabled;
    };

    // The typed name is trimmed before it is compared. Blanks around the old name therefore change
    // nothing, while a change of letter case alone counts as a new name.
    for (const auto& c : { Case { "Mix One", false }, Case { "  Mix One  ", false }, Case { "mix one", true }, Case { "   ", false },
                           Case { "Mix Two", true } })
    {
        editor->setText (c.typed, true);
        test::runLoopFor (20); // the editor reports its change through the message queue
        EXPECT_EQ (button->isEnabled(), c.enabled) << c.typed;
    }

    // Ends the dialog with 0 while "Mix Two" is still in the editor, so the check below shows that
    // cancelling drops a valid name.
    dismissModal();
    EXPECT_EQ (owner.library().find ("r1")->name, "Mix One");

    owner.view->rename ("gone");
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST (AppActions, RenameAnswers)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    owner.store ("r2", "Mix Two");

    owner.view->applyRename ("r1", 0, "Cancelled");
    // A blank name with a positive answer is treated like a cancel, without an error message.
    owner.view->applyRename ("r1", 1, "   ");
    EXPECT_EQ (owner.library().find ("r1")->name, "Mix One");
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());

    owner.view->applyRename ("r1", 1, "  Better Name ");
    EXPECT_EQ (owner.library().find ("r1")->name, "Better Name");

    // A folder that can't be written: the curve file can't be rewritten.
    const auto root = owner.library().root;
    // The rename has to write in this folder, so taking away its write permission makes it fail.
    ASSERT_TRUE (root.setReadOnly (true));
    owner.view->applyRename ("r1", 1, "Third Name");
    // Given back before the checks, so that a failing one doesn't leave a folder behind that can't
    // be cleaned up.
    root.setReadOnly (false);

    if (getuid() != 0) // root writes anyway
    {
        EXPECT_EQ (owner.view->getStatusText(), "Couldn't rename it: that name may already be used in this folder.");
        // The name in memory must stay with the one on disk: a failed write may not leave the
        // library showing "Third Name".
        EXPECT_EQ (owner.library().find ("r1")->name, "Better Name");
    }
}

TEST (AppActions, NewFolderAnswers)
{
    test::AppViewOwner owner;
    owner.view->newFolder();
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    auto* create = findDialogButton (*dialog, "Create");
    ASSERT_NE (create, nullptr);
    // The dialog opens with no usable name, so there is nothing to create yet.
    EXPECT_FALSE (create->isEnabled());
    dismissModal();

    owner.view->applyNewFolder (1, "   ");
    owner.view->applyNewFolder (0, "Never");
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());
    EXPECT_TRUE (owner.library().folders.isEmpty());

    // Each part of the path is judged, not just its beginning: the first has a leading dot, the
    // second climbs up with "..", and the third is refused for what follows the slash.
    for (const juce::String refused : { ".hidden", "a/../b", "Live/.x" })
    {
        owner.view->applyNewFolder (1, refused);
        EXPECT_EQ (owner.view->getStatusText(), "Couldn't create the folder \"" + refused + "\".");
    }

    // "Live/.x" must be refused as a whole, without leaving "Live" behind.
    EXPECT_TRUE (owner.library().folders.isEmpty());

    owner.view->applyNewFolder (1, "  Trailer ");
    EXPECT_TRUE (owner.library().root.getChildFile ("Trailer").isDirectory());
    // A new folder is opened at once, under its trimmed name, in both the view and the sidebar.
    EXPECT_EQ (owner.view->getCollectionId(), "Trailer");
    EXPECT_EQ (owner.view->getSidebar().selectedId, "Trailer");
}

//==================================================================================================
TEST (AppActions, ReplacementAudioProblemsAreShownAndStartNothing)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    const auto shortFile = owner.audio ("short.wav", 5.0);
    // The extension promises audio but the content is text, so the refusal has to come from
    // reading the file.
    const auto notAudio = owner.files / "notes.wav";
    ASSERT_TRUE (notAudio.replaceWithText ("not audio at all"));

    owner.view->handleReplacementAudio ("r1", shortFile);
    EXPECT_EQ (owner.view->getStatusText(), "This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track.");
    owner.view->handleReplacementAudio ("r1", notAudio);
    // The view passes on the service's own error, so both places word the problem alike.
    EXPECT_EQ (owner.view->getStatusText(), owner.service->describeAudioFile (notAudio).error);
    EXPECT_TRUE (owner.view->getStatusText().startsWith ("This file can't be read as audio."));
    EXPECT_TRUE (owner.service->pendingCommits().empty());

    const auto good = owner.audio ("good.wav");
    owner.view->handleReplacementAudio ("r1", good);
    // One job also shows that the two refused files above left nothing in the queue.
    EXPECT_EQ (owner.service->pendingCommits().size(), 1u);
    ASSERT_TRUE (test::runLoopUntil ([&] { return owner.service->pendingCommits().empty(); }, 60000));
    // The new source path is in the library once the job is committed, while the name the user
    // gave stays.
    EXPECT_EQ (owner.library().find ("r1")->sourcePath, good.getFullPathName());
    EXPECT_EQ (owner.library().find ("r1")->name, "Mix One");
}

TEST (AppActions, ReplaceAudioChooserStartsBesideTheSourceElseInMusic)
{
    test::AppViewOwner owner;
    const auto audio = owner.audio ("song.wav");
    owner.store ("here", "Here", {}, "#E05A5A", audio.getFullPathName());
    owner.store ("gone", "Gone", {}, "#E05A5A", "/nowhere/at/all/song.wav");

    owner.view->replaceAudio ("here");
    ASSERT_TRUE (owner.chooser.has_value());
    EXPECT_EQ (owner.chooser->title, "Replace the audio for \"Here\"");
    EXPECT_EQ (owner.chooser->start, audio.getParentDirectory());
    EXPECT_EQ (owner.chooser->pattern, audioFileWildcard());

    // The request made here takes the place of the one for "here", so the start folder checked
    // next belongs to this call.
    owner.view->replaceAudio ("gone");
    EXPECT_EQ (owner.chooser->start, juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    owner.chooser->done ({}); // cancelled
    EXPECT_TRUE (owner.view->getStatusText().isEmpty());
}

TEST (AppActions, AddMenuAndTheAudioChooser)
{
    test::AppViewOwner owner;
    const auto menu = owner.view->buildAddMenu();
    EXPECT_EQ (itemTexts (menu), strings ({ utf8 ("Audio file\xe2\x80\xa6\nWAV, AIFF, FLAC, MP3, AAC"),
                                            utf8 ("Capture from an app\xe2\x80\xa6\nA music player, a browser, any app"), "---",
                                            "New folder\nGroup references by genre or project" }));

    // The second line of an entry belongs to its text, so the search has to give both lines.
    findItem (menu, utf8 ("Capture from an app\xe2\x80\xa6\nA music player, a browser, any app"))->action();
    EXPECT_EQ (owner.view->getMode(), 1);

    findItem (menu, utf8 ("Audio file\xe2\x80\xa6\nWAV, AIFF, FLAC, MP3, AAC"))->action();
    // Choosing an audio file also leaves the capture mode that the entry before had switched on.
    EXPECT_EQ (owner.view->getMode(), 0);
    ASSERT_TRUE (owner.chooser.has_value());
    EXPECT_EQ (owner.chooser->title, "Choose a reference track");
    EXPECT_EQ (owner.chooser->start, juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    EXPECT_EQ (owner.chooser->pattern, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.mp4;*.m4b;*.aac");

    owner.chooser->done ({});
    // Cancelling the chooser opens no sheet; only a chosen file does.
    EXPECT_FALSE (owner.view->getNewReferenceSheet().isVisible());

    // Opened first so that the new reference sheet has something to close: the two are not shown
    // together.
    owner.view->getSettingsSheet().setVisible (true);
    owner.chooser->done (owner.audio ("song.wav"));
    EXPECT_TRUE (owner.view->getNewReferenceSheet().isVisible());
    EXPECT_FALSE (owner.view->getSettingsSheet().isVisible());
    EXPECT_EQ (owner.view->getNewReferenceSheet().getBounds(), owner.view->getLocalBounds());

    // The sheet's saved job is followed by the view.
    ASSERT_TRUE (owner.view->getNewReferenceSheet().onCommitted);
    // Calls the sheet's callback directly with an arbitrary job number, which shows the hand-over
    // to the view without running an analysis.
    owner.view->getNewReferenceSheet().onCommitted (42);
    EXPECT_EQ (owner.view->getPendingJobs(), std::vector<int> { 42 });
}

} // namespace
} // namespace zizivedi::app

namespace zizivedi::app
{
namespace
{

TEST (AppActions, MenusOpenOnTheDisplayOnlyForKnownReferences)
{
    test::AppViewOwner owner;
    owner.store ("r1", "Mix One");
    // A popup menu needs a window on the display to open over, so the view is made a desktop
    // window of its own and shown.
    owner.view->addToDesktop (0);
    owner.view->setVisible (true);

    // Each menu is dismissed by its case's end; the next case starts with none open.
    struct Case
    {
        const char* what;
        std::function<void()> show;
        bool opens;
    };

    const Case cases[] {
        { "add menu", [&] { owner.view->showAddMenu(); }, true },
        { "unknown reference",
          [&] {
              owner.view->showRowMenu ("gone", { 300, 300 });
          },
          false },
        { "row menu",
          [&] {
              owner.view->showRowMenu ("r1", { 300, 300 });
          },
          true },
    };

    for (const auto& c : cases)
    {
        c.show();
        // dismissAllActiveMenus returns true only if a menu was open, so polling it both detects
        // the menu and closes it. Where none may open, the full 300 ms must pass without one.
        const auto opened = test::runLoopUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, c.opens ? 5000 : 300);
        EXPECT_EQ (opened, c.opens) << c.what;
        // Gives the dismissed menu time to report its result, so that a late callback doesn't fall
        // into the next case.
        test::runLoopFor (100);
    }

    EXPECT_EQ (owner.library().find ("r1")->colour, "#E05A5A"); // a dismissed menu changes nothing
}

} // namespace
} // namespace zizivedi::app
