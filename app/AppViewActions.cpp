// The app view's operations on references and folders: menus, dialogs, choosers and their answers.

#include "app/AppView.h"

#include "app/RevealInFileManager.h"
#include "library/platform/FileSafety.h"
#include "library/platform/UserFolders.h"
#include "ui/common/ChooserMemory.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/NoticeDialog.h"
#include "ui/common/Palette.h"

namespace zizivedi::app
{

namespace
{
// Given without a dot, a form that both JUCE calls in exportTargetFor accept.
constexpr const char* curveExtension = "zarudor";
// Key of the remembered export folder: exportCurve stores under it and exportFolder looks it up,
// so both need the same text.
constexpr const char* exportPurpose = "export";

/** Larger than any curve file the library writes; a bigger one is not copied. */
constexpr size_t maxCurveFileBytes = (size_t) 256 << 20;

/** Why the library's own curve file could not be read, in words for the status line. */
juce::String readFailureText (const juce::File& file, FileSafety::ReadResult result)
{
    switch (result)
    {
        case FileSafety::ReadResult::notRegular:
            return file.getFileName() + " isn't a regular file";
        case FileSafety::ReadResult::tooLarge:
            return file.getFileName() + " is too large";
        case FileSafety::ReadResult::ok:
        case FileSafety::ReadResult::cannotOpen:
            break;
    }

    // A failed open doesn't tell whether the file is unreadable or missing, so the disk is asked
    // again to pick the wording.
    return file.existsAsFile() ? "couldn't read " + file.getFileName() : file.getFileName() + " is gone from the library";
}

/** Runs an action on the view when it still exists. */
template <typename Action>
auto withView (AppView& view, Action action)
{
    // Menu actions run after the menu has closed, when the view may be gone; the weak reference is
    // null by then and the action is skipped.
    return [self = juce::WeakReference<AppView> (&view), action]
    {
        if (self != nullptr)
            action (*self);
    };
}

// Sets just the text drawn beside the item. The keys themselves work elsewhere: Return in
// keyPressed, Ctrl+Backspace through the deleteReference command.
juce::PopupMenu::Item withShortcut (juce::PopupMenu::Item item, const juce::String& shortcut)
{
    item.shortcutKeyDescription = shortcut;
    return item;
}

/** Puts a dialog made by the view into the modal state; its answer goes to onAnswer, with the
    typed name, while the view exists. The window deletes itself when dismissed. */
void runNameDialog (AppView& view, std::unique_ptr<juce::AlertWindow> dialog,
                    std::function<void (AppView&, int, const juce::String&)> onAnswer)
{
    juce::WeakReference<AppView> self (&view);
    // The callback reads the typed name out of the window, so it needs the window alive as well as
    // the view.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (dialog.get());
    // release() hands the window to JUCE's modal handling: the final true makes it delete the
    // window after dismissal, so keeping the unique_ptr would delete it twice.
    dialog.release()->enterModalState (true,
                                       juce::ModalCallbackFunction::create (
                                           [self, safeWindow, onAnswer = std::move (onAnswer)] (int result)
                                           {
                                               if (self != nullptr && safeWindow != nullptr)
                                                   onAnswer (*self, result, safeWindow->getTextEditorContents ("name"));
                                           }),
                                       true);
}
} // namespace

// Runs parallel to Palette::referenceColours: position i names the colour at position i, and i + 1
// is its id in the row menu. Reordering one list without the other would mislabel the colours.
const std::array<const char*, 7> AppView::referenceColourNames { "Periwinkle", "Teal", "Pink", "Violet", "Amber", "Coral", "Sky" };

juce::String AppView::referenceColourText (int index)
{
    // toDisplayString (false) drops the alpha, so 0xff12ab34 becomes "#12AB34". buildRowMenu
    // compares an entry's stored colour with this text to place the tick. The index counts from 0
    // and isn't checked here.
    return "#" + juce::Colour (Palette::referenceColours[(size_t) index]).toDisplayString (false).toUpperCase();
}

//==================================================================================================
juce::PopupMenu AppView::buildAddMenu()
{
    // Each item carries its own action, so showAddMenu needs no result callback and the ids aren't
    // read back.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Audio file\xe2\x80\xa6\nWAV, AIFF, FLAC, MP3, AAC"))
                      .setID (1)
                      .setAction (withView (*this, [] (AppView& v) { v.chooseAudioFile(); })));
    menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Capture from an app\xe2\x80\xa6\nA music player, a browser, any app"))
                      .setID (2)
                      .setAction (withView (*this, [] (AppView& v) { v.setMode (1); })));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("New folder\nGroup references by genre or project")
                      .setID (3)
                      .setAction (withView (*this, [] (AppView& v) { v.newFolder(); })));
    return menu;
}

void AppView::showAddMenu()
{
    buildAddMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&addButton).withMinimumWidth (250).withStandardItemHeight (30));
}

void AppView::chooseAudioFile()
{
    setMode (0);
    juce::WeakReference<AppView> self (this);
    chooser.run ("Choose a reference track", juce::File::getSpecialLocation (juce::File::userMusicDirectory), audioFileWildcard(),
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                 [self] (const juce::File& chosen)
                 {
                     if (self != nullptr)
                         self->handleChosenAudioFile (chosen);
                 });
}

void AppView::handleChosenAudioFile (const juce::File& audio)
{
    // An empty File stands for no choice, so a cancelled chooser changes nothing beyond the mode
    // that chooseAudioFile has set.
    if (audio != juce::File())
        openNewReference (audio);
}

void AppView::openNewReference (const juce::File& audio)
{
    setMode (0);
    // The sheet keeps its callbacks between uses, so all three are set before it opens; a leftover
    // from another use would run in this one.
    newReferenceSheet.onPrepareCommit = nullptr;
    newReferenceSheet.onCancelled = nullptr;
    // The job id is in pendingJobs before the list is rebuilt and the timer starts. The bare this
    // relies on the sheet not outliving the view.
    newReferenceSheet.onCommitted = [this] (int jobId)
    {
        pendingJobs.push_back (jobId);
        list.rebuild();
        startTimer (timerIntervalMs);
    };

    settingsSheet.setVisible (false);
    newReferenceSheet.setBounds (getLocalBounds());
    newReferenceSheet.openForFile (audio);
}

//==================================================================================================
std::unique_ptr<juce::AlertWindow> AppView::makeNameDialog (const juce::String& title, const juce::String& message,
                                                            const juce::String& okText, const juce::String& current,
                                                            const juce::String& placeholder)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&getLookAndFeel());
    window->setOpaque (false);
    // runNameDialog reads the text back under this same key, "name"; with a different key here the
    // answer would get an empty string.
    window->addTextEditor ("name", current, {}, false);
    addDialogButtons (*window, okText, false, "name", current);
    styleDialogEditor (*window, "name", placeholder);
    return window;
}

std::unique_ptr<juce::AlertWindow> AppView::makeNewFolderDialog()
{
    return makeNameDialog ("New folder", "Group references by genre or project.", "Create", {}, "Folder name, e.g. Trailer");
}

std::unique_ptr<juce::AlertWindow> AppView::makeRenameDialog (const juce::String& currentName)
{
    return makeNameDialog ("Rename", {}, "Rename", currentName, {});
}

std::unique_ptr<NoticeDialog> AppView::makeReplaceQuestion (const juce::File& target)
{
    auto dialog = std::make_unique<NoticeDialog> ("Replace \"" + target.getFileName() + "\"?",
                                                  "A file of that name already exists in \"" + target.getParentDirectory().getFileName()
                                                      + "\". Replacing it overwrites its contents.",
                                                  juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->setOpaque (false);
    addDialogButtons (*dialog, "Replace", true, {}, {});
    return dialog;
}

void AppView::newFolder()
{
    runNameDialog (*this, makeNewFolderDialog(),
                   [] (AppView& v, int result, const juce::String& name) { v.applyNewFolder (result, name); });
}

void AppView::applyNewFolder (int result, const juce::String& typedName)
{
    const auto name = typedName.trim();

    // Result 1 is the confirming button. Names are trimmed first: "  Trailer " creates "Trailer",
    // while a name made of spaces is empty and ends here without a message.
    if (result != 1 || name.isEmpty())
        return;

    if (! service.createFolder (name))
    {
        setStatus ("Couldn't create the folder \"" + name + "\".");
        return;
    }

    // The selected folder is held in three places that must agree: collectionId, the sidebar's
    // selectedId and the list's filter. collectionId also decides where filesDropped puts curve
    // files, so later drops land in the new folder.
    collectionId = name;
    sidebar.selectedId = name;
    sidebar.repaint();
    list.setFilter (name, {});
}

void AppView::rename (const juce::String& id)
{
    const auto* entry = service.getLibrary().find (id);

    if (entry == nullptr)
        return;

    // Captures the id, not the entry pointer: the library may change while the dialog is open, and
    // applyRename looks the id up again.
    runNameDialog (*this, makeRenameDialog (entry->name),
                   [id] (AppView& v, int result, const juce::String& name) { v.applyRename (id, result, name); });
}

void AppView::applyRename (const juce::String& id, int result, const juce::String& typedName)
{
    const auto name = typedName.trim();

    if (result != 1 || name.isEmpty() || service.getLibrary().find (id) == nullptr)
        return;

    if (! service.rename (id, name))
        setStatus ("Couldn't rename it: that name may already be used in this folder.");
}

//==================================================================================================
juce::String AppView::selectionAfterDelete (const juce::StringArray& listed, const juce::String& deleted)
{
    // Picks the neighbour below, or the one above when the last row goes. In {a, b, c}, deleting b
    // gives c; deleting c finds at = 2, and 3 < 3 fails, so it gives b. An id that isn't listed,
    // or one that is the sole row, gives an empty id.
    const auto at = listed.indexOf (deleted);

    if (at < 0 || listed.size() == 1)
        return {};

    return at + 1 < listed.size() ? listed[at + 1] : listed[at - 1];
}

void AppView::deleteReference (const juce::String& id)
{
    if (service.getLibrary().find (id) == nullptr)
        return;

    // Worked out before the removal, while the id still has a position among the visible rows;
    // afterwards its neighbours couldn't be found.
    const auto next = selectionAfterDelete (list.visibleIds(), id);

    if (! service.remove (id))
    {
        setStatus ("Couldn't move the curve file to the Trash.");
        return;
    }

    list.setSelected (next);
    detail.setReference (next);
}

//==================================================================================================
juce::File AppView::exportTargetFor (const juce::File& chosen)
{
    // hasFileExtension ignores case, so "kick.ZARUDOR" stays as typed. Otherwise the extension is
    // added or replaced: "kick" and "kick.txt" both become "kick.zarudor".
    if (chosen.hasFileExtension (curveExtension))
        return chosen;

    return chosen.withFileExtension (curveExtension);
}

void AppView::exportCurve (const juce::String& id)
{
    const auto* entry = service.getLibrary().find (id);

    if (entry == nullptr)
        return;

    // Copied out because the entry pointer may go stale before the chooser answers.
    const auto curveFile = entry->file;
    const auto proposed = exportFolder().getChildFile (curveFile.getFileName());
    juce::WeakReference<AppView> self (this);

    chooser.run ("Export curve file", proposed, "*.zarudor",
                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting,
                 [self, curveFile] (const juce::File& chosen)
                 {
                     ChooserMemory::remember (exportPurpose, chosen);

                     if (self != nullptr)
                         self->handleExportTarget (curveFile, chosen);
                 });
}

juce::File AppView::exportFolder()
{
    // The first folder that still exists wins: the remembered one, then the desktop, with home as
    // the last resort. A remembered folder can have been deleted or unmounted since, hence the
    // isDirectory check.
    if (const auto remembered = ChooserMemory::folderFor (exportPurpose); remembered.isDirectory())
        return remembered;

    if (const auto desktop = UserFolders::desktop(); desktop.isDirectory())
        return desktop;

    return UserFolders::home();
}

void AppView::handleExportTarget (const juce::File& curveFile, const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto target = exportTargetFor (chosen);

    // Exporting a curve onto itself would only rewrite the library's own file with its own bytes,
    // so nothing happens.
    if (target == curveFile)
        return;

    // The chooser's overwrite warning was about the name as typed, not the one with ".zarudor".
    if (target != chosen && target.exists())
    {
        juce::WeakReference<AppView> self (this);
        // Typing "kick" while "kick.zarudor" exists leads here; typing "kick.zarudor" doesn't,
        // since chosen and target are then equal and the chooser has already warned. release() is
        // needed because the unique_ptr is a temporary that would delete the dialog at the end of
        // this statement.
        makeReplaceQuestion (target).release()->showModal (this,
                                                           [self, curveFile, target] (int result)
                                                           {
                                                               if (self != nullptr)
                                                                   self->applyExportAnswer (curveFile, target, result);
                                                           });
        return;
    }

    applyExportAnswer (curveFile, target, 1);
}

void AppView::applyExportAnswer (const juce::File& curveFile, const juce::File& target, int result)
{
    if (result != 1 || target == curveFile)
        return;

    juce::MemoryBlock bytes;

    // The whole curve is read into memory before the target is touched, so a read failure leaves
    // an existing target as it was. The limit passed for the read is 256 << 20 = 268,435,456
    // bytes.
    if (const auto read = FileSafety::readRegularFile (curveFile, maxCurveFileBytes, bytes); read != FileSafety::ReadResult::ok)
    {
        setStatus ("Couldn't export the curve file: " + readFailureText (curveFile, read) + ".");
        return;
    }

    // This wording is for a target that is a directory: the && then skips replaceWithData, the one
    // call that is handed reason and could change it.
    juce::String reason = "a folder has that name";

    if (! target.isDirectory() && FileSafety::replaceWithData (target, bytes.getData(), bytes.getSize(), reason))
        setStatus ("Exported to " + target.getFullPathName());
    else
        setStatus ("Couldn't export the curve file to " + target.getFullPathName() + ": " + reason + ".");
}

//==================================================================================================
void AppView::replaceAudio (const juce::String& id)
{
    const auto* entry = service.getLibrary().find (id);

    if (entry == nullptr)
        return;

    auto start = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // juce::File expects an absolute path and asserts on a relative one, so the text is tested
    // before a File is built from it. An empty path fails the test too and keeps the music folder.
    if (juce::File::isAbsolutePath (entry->sourcePath))
        if (const auto folder = juce::File (entry->sourcePath).getParentDirectory(); folder.isDirectory())
            start = folder;

    juce::WeakReference<AppView> self (this);
    chooser.run ("Replace the audio for \"" + entry->name + "\"", start, audioFileWildcard(),
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                 [self, id] (const juce::File& chosen)
                 {
                     if (self != nullptr)
                         self->handleReplacementAudio (id, chosen);
                 });
}

void AppView::handleReplacementAudio (const juce::String& id, const juce::File& audio)
{
    if (audio == juce::File() || service.getLibrary().find (id) == nullptr)
        return;

    // Checked before reanalyse, so that a file that can't be used gets its specific error and
    // starts no job.
    if (const auto info = service.describeAudioFile (audio); info.error.isNotEmpty())
    {
        setStatus (info.error);
        return;
    }

    if (service.reanalyse (id, audio) == 0)
        setStatus ("Couldn't start analysing that file.");

    list.rebuild();
}

void AppView::reanalyzeReference (const juce::String& id)
{
    // Passing no file asks for the original audio, so 0 is reported here as that audio missing,
    // unlike in handleReplacementAudio.
    if (service.reanalyse (id) == 0)
        setStatus ("Re-analyze needs the original audio, and it can't be found.");

    list.rebuild();
}

void AppView::revealReference (const juce::String& id)
{
    const auto* entry = service.getLibrary().find (id);

    if (entry == nullptr)
        return;

    revealInFileManager (entry->file, *this, [this] (const juce::String& notice) { setStatus (notice); });
}

//==================================================================================================
juce::PopupMenu AppView::buildRowMenu (const juce::String& id)
{
    juce::PopupMenu menu;
    const auto* found = service.getLibrary().find (id);

    if (found == nullptr)
        return menu;

    const auto entry = *found;
    auto& look = getLookAndFeel();
    menu.setLookAndFeel (&look);

    menu.addItem (withShortcut (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Rename\xe2\x80\xa6"))
                                    .setID (101)
                                    .setAction (withView (*this, [id] (AppView& v) { v.rename (id); })),
                                juce::CharPointer_UTF8 ("\xe2\x86\xa9")));

    juce::PopupMenu folders;
    folders.setLookAndFeel (&look);
    // An empty folder name is the top level. The present location is ticked and disabled, so the
    // menu can't move a reference to where it already is.
    folders.addItem (juce::PopupMenu::Item ("Top level")
                         .setID (201)
                         .setEnabled (entry.folder.isNotEmpty())
                         .setTicked (entry.folder.isEmpty())
                         .setAction (withView (*this, [id] (AppView& v) { v.service.move (id, {}); })));

    // Folder ids count up from 202, so three folders get 202, 203 and 204. They have to stay clear
    // of the colour ids 1 to 7, the ones applyRowMenuResult acts on.
    int folderItem = 202;

    for (const auto& folder : service.getLibrary().folders)
        folders.addItem (juce::PopupMenu::Item (folder)
                             .setID (folderItem++)
                             .setEnabled (folder != entry.folder)
                             .setTicked (folder == entry.folder)
                             .setAction (withView (*this, [id, folder] (AppView& v) { v.service.move (id, folder); })));

    folders.addSeparator();
    folders.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("New folder\xe2\x80\xa6"))
                         .setID (199)
                         .setAction (withView (*this, [] (AppView& v) { v.newFolder(); })));
    menu.addSubMenu ("Move to folder", folders);

    juce::PopupMenu colours;
    colours.setLookAndFeel (&look);

    // Colour items have no action; their id comes back through applyRowMenuResult instead. Ids
    // start at 1 because JUCE returns 0 for a dismissed menu: "Teal" is index 1 and gets id 2.
    for (int i = 0; i < (int) referenceColourNames.size(); ++i)
        colours.addColouredItem (i + 1, referenceColourNames[(size_t) i], juce::Colour (Palette::referenceColours[(size_t) i]), true,
                                 entry.colour.equalsIgnoreCase (referenceColourText (i)));

    menu.addSubMenu ("Change color", colours);
    menu.addSeparator();

    // The same source test as the Re-analyze command makes in getCommandInfo, so the two agree;
    // here it also selects the title that explains a disabled item.
    const auto hasSource = LibraryService::sourceFileOf (entry) != juce::File();
    menu.addItem (juce::PopupMenu::Item (hasSource ? "Re-analyze" : "Re-analyze (the original audio can't be found)")
                      .setID (102)
                      .setEnabled (hasSource)
                      .setAction (withView (*this, [id] (AppView& v) { v.reanalyzeReference (id); })));
    menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Export curve file\xe2\x80\xa6"))
                      .setID (103)
                      .setAction (withView (*this, [id] (AppView& v) { v.exportCurve (id); })));
    menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Replace audio\xe2\x80\xa6"))
                      .setID (104)
                      .setAction (withView (*this, [id] (AppView& v) { v.replaceAudio (id); })));
    menu.addItem (juce::PopupMenu::Item ("Show in file manager")
                      .setID (105)
                      .setAction (withView (*this, [id] (AppView& v) { v.revealReference (id); })));
    menu.addSeparator();
    // The look draws items whose title begins with "Delete " in the destructive pink (FF8FA6); an
    // item colour of its own would add a colour swatch.
    menu.addItem (withShortcut (
        juce::PopupMenu::Item ("Delete reference").setID (106).setAction (withView (*this, [id] (AppView& v) { v.deleteReference (id); })),
        juce::CharPointer_UTF8 ("Ctrl+\xe2\x8c\xab")));
    return menu;
}

void AppView::applyRowMenuResult (const juce::String& id, int result)
{
    // Undoes the + 1 of the colour menu: 2 becomes index 1, "Teal". Results such as 101 or 202
    // belong to items whose action does the work, and 0 to a dismissed menu, so they pass without
    // effect.
    if (result >= 1 && result <= (int) referenceColourNames.size())
        service.setColour (id, referenceColourText (result - 1));
}

void AppView::showRowMenu (const juce::String& id, juce::Point<int> screenPosition)
{
    auto menu = buildRowMenu (id);

    if (menu.getNumItems() == 0)
        return;

    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }).withMinimumWidth (210),
        [self = juce::WeakReference<AppView> (this), id] (int result)
        {
            if (self != nullptr)
                self->applyRowMenuResult (id, result);
        });
}

} // namespace zizivedi::app
