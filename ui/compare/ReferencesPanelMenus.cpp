/*
 * Turns menu choices, dialog answers and drops into calls on the library service, and follows
 * library changes with service.sendChangeMessage. Menus, choosers and dialogs open asynchronously
 * and hold the panel by weak reference, so their answers arrive later in separate apply, move or
 * import methods that need no window. A row drag starts from the pressedIndex set on mouse down,
 * carries the reference's id as text and ends in itemDropped, where dropFolderAt picks the folder
 * from the row under the pointer. dropFolder and dragOver hold the state of a drag over the panel
 * and are cleared when it leaves or drops.
 */
#include "ui/compare/ReferencesPanel.h"

#include "library/AudioFileReader.h"
#include "library/Utf8.h"
#include "library/platform/Launcher.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi
{

namespace
{
// Marks a drag as one of this panel's rows. startRowDrag puts it before the id,
// isInterestedInDragSource tests for it and itemDropped strips it, so all three must use the same
// text.
const juce::String dragPrefix ("zizivedi-ref:");
const juce::String audioExtensions (AudioFileReader::fileExtensions);
// Must stay below audioExtensions, because globals in one source file are initialised in the order
// they are defined. The semicolon keeps the list in the form hasFileExtension splits.
const juce::String importableExtensions (audioExtensions + ";zarudor");
// In pixels from the press: a movement of 5 is still a click, one of 6 starts a drag.
constexpr int dragThreshold = 6;

// Ids of the row menu's items with actions of their own, apart from the colours' 1 to 7.
enum RowMenuId
{
    renameId = 100,
    topLevelId,
    revealId,
    reanalyseId,
    deleteId,
    // Stays the last and highest id because the folders count up from it without a limit: the
    // folder at index 2 gets 1002.
    firstFolderId = 1000
};
} // namespace

juce::PopupMenu ReferencesPanel::buildAddMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, utf8 ("Audio file\xe2\x80\xa6\nWAV, AIFF, FLAC, MP3, AAC"), true, false);
    menu.addItem (2, utf8 ("From library\xe2\x80\xa6\nCurve files from another computer or the Zizivedi app"), true, false);
    menu.addSeparator();
    menu.addItem (3, "New folder\nGroup references by genre or project", true, false);
    return menu;
}

void ReferencesPanel::showAddMenu (juce::Component& button)
{
    // Both buttons lead here, and the strip is opened first so that the menu belongs to the full
    // panel.
    if (isCollapsed())
        setCollapsed (false);

    // The menu outlives this call and the panel may be destroyed while it is open; the weak
    // reference then reads as null and the answer is dropped.
    juce::WeakReference<ReferencesPanel> self (this);
    buildAddMenu().showMenuAsync (juce::PopupMenu::Options()
                                      .withTargetComponent (&button)
                                      .withMinimumWidth (juce::jmax (180, addButton.getWidth()))
                                      .withStandardItemHeight (30),
                                  [self] (int result)
                                  {
                                      if (self == nullptr)
                                          return;

                                      // A dismissed menu gives 0, which matches no branch. The
                                      // numbers are the item ids set in buildAddMenu and must
                                      // change together with them.
                                      if (result == 1 && self->onChooseFile)
                                          self->onChooseFile();
                                      else if (result == 2)
                                          self->chooseCurveFile();
                                      else if (result == 3)
                                          self->showNewFolderDialog();
                                  });
}

void ReferencesPanel::chooseCurveFile()
{
    juce::WeakReference<ReferencesPanel> self (this);
    curveChooser.run ("Import a Zizivedi curve", juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.zarudor",
                      juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                      [self] (const juce::File& chosen)
                      {
                          if (self != nullptr)
                              self->importChosenCurveFile (chosen);
                      });
}

void ReferencesPanel::importChosenCurveFile (const juce::File& curveFile)
{
    // An empty file means that nothing was chosen, so neither message nor the library is touched.
    if (curveFile == juce::File())
        return;

    juce::String error;

    if (! service.addCurveFile (curveFile, {}, &error).has_value())
        message = error;

    // Sent after a failed import too, since nothing else here announces that message has changed.
    service.sendChangeMessage();
}

void ReferencesPanel::showNewFolderDialog()
{
    auto* window = new juce::AlertWindow ("New folder", "Group references by genre or project.", juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&getLookAndFeel());
    window->setOpaque (false);
    window->addTextEditor ("name", {}, {}, false);
    addDialogButtons (*window, "Create", false, "name", {});
    styleDialogEditor (*window, "name", "Folder name, e.g. Trailer");

    juce::WeakReference<ReferencesPanel> self (this);
    // Guards the window separately from the panel: the callback reads the text editor, so it needs
    // both to be alive.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // The last argument lets JUCE delete the window once it is dismissed, which is why the pointer
    // from new is not kept or deleted here.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [self, safeWindow] (int result)
                                 {
                                     if (self != nullptr && safeWindow != nullptr)
                                         self->applyNewFolder (result, safeWindow->getTextEditorContents ("name"));
                                 }),
                             true);
}

void ReferencesPanel::applyNewFolder (int result, const juce::String& typedName)
{
    // The order of the test matters: a cancelled dialog must not reach createFolder, and a name
    // the service turns down sends no change message.
    if (result == 1 && service.createFolder (typedName))
        service.sendChangeMessage();
}

//==================================================================================================

juce::PopupMenu ReferencesPanel::buildRowMenu (int entryIndex)
{
    juce::PopupMenu menu;
    const auto* found = entryAt (entryIndex);

    if (found == nullptr)
        return menu;

    // A copy, because the pointer leads into the library's entries and the menu's actions run long
    // after this call, when those may have changed.
    const auto entry = *found;
    const auto id = entry.id;
    menu.setLookAndFeel (&getLookAndFeel());
    juce::WeakReference<ReferencesPanel> self (this);

    // Wraps an action so that it runs only while the panel still exists. The returned lambda holds
    // the weak reference and a copy of the action, and hands the live panel in as an argument, so
    // no action captures this.
    auto withSelf = [self] (std::function<void (ReferencesPanel&)> action)
    {
        return [self, action]
        {
            if (self != nullptr)
                action (*self);
        };
    };

    menu.addItem (juce::PopupMenu::Item (utf8 ("Rename\xe2\x80\xa6"))
                      .setID (renameId)
                      .setAction (withSelf ([entryIndex] (ReferencesPanel& p) { p.renameEntry (entryIndex); })));

    juce::PopupMenu colours;
    colours.setLookAndFeel (&getLookAndFeel());

    // Colour items carry no action; their id comes back as the menu's result and
    // applyRowMenuResult acts on it. Ids start at 1 because 0 is the result of a dismissed menu,
    // so the colour at index 2 has id 3.
    for (size_t i = 0; i < Palette::referenceColours.size(); ++i)
    {
        const auto colour = Palette::referenceColours[i];
        colours.addItem (juce::PopupMenu::Item (Palette::referenceColourNames[i])
                             .setID ((int) i + 1)
                             .setColour (colour)
                             .setTicked (referenceColourText (colour).equalsIgnoreCase (entry.colour)));
    }

    menu.addSubMenu ("Change color", colours);

    juce::PopupMenu folders;
    folders.setLookAndFeel (&getLookAndFeel());
    // An entry at the top level has an empty folder, so this item is then ticked and disabled;
    // otherwise it moves the entry by passing an empty folder name.
    folders.addItem (juce::PopupMenu::Item ("Top level")
                         .setID (topLevelId)
                         .setEnabled (entry.folder.isNotEmpty())
                         .setTicked (entry.folder.isEmpty())
                         .setAction (withSelf ([id] (ReferencesPanel& p) { p.moveReference (id, {}); })));

    const auto& names = service.getLibrary().folders;

    for (int i = 0; i < names.size(); ++i)
    {
        // Copied by value for the lambda, because names refers to the library's own list, which
        // may change before the item is clicked.
        const auto folder = names[i];
        folders.addItem (juce::PopupMenu::Item (folder)
                             .setID (firstFolderId + i)
                             .setEnabled (folder != entry.folder)
                             .setTicked (folder == entry.folder)
                             .setAction (withSelf ([id, folder] (ReferencesPanel& p) { p.moveReference (id, folder); })));
    }

    menu.addSubMenu ("Move to folder", folders);

    menu.addItem (juce::PopupMenu::Item ("Show in file manager")
                      .setID (revealId)
                      .setAction (withSelf ([id] (ReferencesPanel& p) { p.revealReference (id); })));

    // The absolute path test comes before the File is built, since juce::File expects an absolute
    // path and asserts on others in debug builds. existsAsFile also turns down a directory. The
    // check is made when the menu is built, not when the item is clicked.
    const auto hasSource = entry.sourcePath.isNotEmpty() && juce::File::isAbsolutePath (entry.sourcePath)
                           && juce::File (entry.sourcePath).existsAsFile();
    menu.addItem (juce::PopupMenu::Item (hasSource ? "Re-analyze" : "Re-analyze (source file not found)")
                      .setID (reanalyseId)
                      .setEnabled (hasSource)
                      .setAction (withSelf ([id] (ReferencesPanel& p) { p.reanalyseReference (id); })));

    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Delete (moves to the Trash)")
                      .setID (deleteId)
                      .setAction (withSelf ([id] (ReferencesPanel& p) { p.deleteReference (id); })));
    return menu;
}

void ReferencesPanel::showRowMenu (int entryIndex, juce::Point<int> position)
{
    const auto* entry = entryAt (entryIndex);

    if (entry == nullptr)
        return;

    // Copied before the menu opens: the position in the library may point to another entry by the
    // time an answer comes, while the id still names this one.
    const auto id = entry->id;
    // A one-pixel target area in screen coordinates places the menu at the pointer instead of
    // beside the whole list.
    const auto screen = content.localPointToGlobal (position);
    juce::WeakReference<ReferencesPanel> self (this);
    buildRowMenu (entryIndex)
        .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 1, 1 }),
                        [self, id] (int result)
                        {
                            if (self != nullptr)
                                self->applyRowMenuResult (id, result);
                        });
}

void ReferencesPanel::applyRowMenuResult (const juce::String& id, int result)
{
    // Drops 0 from a dismissed menu and the ids from 100 up, whose items bring their own actions.
    // The bounds also keep the index below valid: result 1 reads colour 0.
    if (result < 1 || result > (int) Palette::referenceColours.size())
        return;

    service.setColour (id, referenceColourText (Palette::referenceColours[(size_t) result - 1]));
    service.sendChangeMessage();
}

void ReferencesPanel::moveReference (const juce::String& id, const juce::String& folder)
{
    service.move (id, folder);
    service.sendChangeMessage();
}

void ReferencesPanel::deleteReference (const juce::String& id)
{
    service.remove (id);
    service.sendChangeMessage();
}

void ReferencesPanel::revealReference (const juce::String& id)
{
    // Only the File is copied into the thread's lambda; the entry pointer stays on the message
    // thread, where the library may change under it.
    const auto* entry = service.getLibrary().find (id);

    if (entry == nullptr)
        return;

    // The file manager may take seconds to answer; the message thread never waits for it.
    juce::Thread::launch ([file = entry->file] { Launcher::showInFileManager (file); });
}

void ReferencesPanel::reanalyseReference (const juce::String& id)
{
    // Job id 0 means that no analysis was started, so no pending row is added for it.
    if (const auto jobId = service.reanalyse (id); jobId != 0)
        addPendingJob (jobId);
}

void ReferencesPanel::renameEntry (int entryIndex)
{
    const auto* found = entryAt (entryIndex);

    if (found == nullptr)
        return;

    const auto entry = *found;
    auto* window = new juce::AlertWindow ("Rename", {}, juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&getLookAndFeel());
    window->setOpaque (false);
    window->addTextEditor ("name", entry.name, {}, false);
    addDialogButtons (*window, "Rename", false, "name", entry.name);
    styleDialogEditor (*window, "name", {});

    juce::WeakReference<ReferencesPanel> self (this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [self, safeWindow, id = entry.id] (int result)
                                 {
                                     if (self != nullptr && safeWindow != nullptr)
                                         self->applyRename (id, result, safeWindow->getTextEditorContents ("name"));
                                 }),
                             true);
}

void ReferencesPanel::applyRename (const juce::String& id, int result, const juce::String& typedName)
{
    // Nothing is sent when the dialog was cancelled or the service refused the name.
    if (result != 1 || ! service.rename (id, typedName))
        return;

    // The choice keeps its own copy of the active reference's name, so it has to be updated after
    // a rename. The name is read back from the library, so the choice gets what was stored and not
    // the raw typed text.
    if (choice.getReferenceId() == id)
        if (const auto* entry = service.getLibrary().find (id))
            choice.setReference (id, entry->name);

    service.sendChangeMessage();
}

//==================================================================================================

void ReferencesPanel::startRowDrag (const juce::MouseEvent& e)
{
    const auto* entry = entryAt (pressedIndex);

    // Mouse drag events keep coming while the button is held. dragStarted lets only the first one
    // past the threshold start a drag, and pressedIndex is -1 when the press was not on a
    // reference row.
    if (pressedIndex == -1 || entry == nullptr || dragStarted || e.getDistanceFromDragStart() < dragThreshold)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    // Leaves dragStarted false, so without a drag container the release still counts as a click.
    if (container == nullptr)
        return;

    // Also tells handleRowClick to ignore the mouse up that ends this drag.
    dragStarted = true;

    // Created cleared, so the corners outside the rounded rectangle stay transparent. The inner
    // block ends the Graphics before the image is handed over.
    juce::Image image (juce::Image::ARGB, 160, 28, true);
    {
        juce::Graphics g (image);
        g.setColour (Palette::popup.withAlpha (0.9f));
        g.fillRoundedRectangle (0.0f, 0.0f, 160.0f, 28.0f, 6.0f);
        g.setColour (Palette::textPrimary);
        g.setFont (Fonts::get (12.0f, 500, 0.0f));
        g.drawFittedText (entry->name, { 10, 0, 145, 28 }, juce::Justification::centredLeft, 1);
    }

    // The last argument keeps the drag inside the application's own windows.
    container->startDragging (dragPrefix + entry->id, &content, juce::ScaledImage (image, 1.0), false);
}

bool ReferencesPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (dragPrefix);
}

void ReferencesPanel::itemDragMove (const SourceDetails& details)
{
    dragOver = true;
    dragPosition = details.localPosition;
    // Worked out anew on each move, so the highlighted folder follows the pointer; over a place
    // that takes no drop it becomes empty and no header is lit.
    dropFolder = dropFolderAt (dragPosition);
    repaintAll();
}

void ReferencesPanel::itemDragExit (const SourceDetails&)
{
    dropFolder.reset();
    dragOver = false;
    repaintAll();
}

void ReferencesPanel::itemDropped (const SourceDetails& details)
{
    // Taken from the drop's own position, not from the dropFolder of the last move, which is then
    // cleared so that the final repaint shows no highlight.
    const auto folder = dropFolderAt (details.localPosition);
    dropFolder.reset();
    dragOver = false;

    // An optional without a value means no drop target, while an empty string means the top level,
    // so has_value must be tested and not the text. With the prefix removed, a description of
    // dragPrefix plus "abc" gives the id "abc".
    if (folder.has_value())
        if (service.move (details.description.toString().fromFirstOccurrenceOf (dragPrefix, false, false), *folder))
            service.sendChangeMessage();

    repaintAll();
}

std::optional<juce::String> ReferencesPanel::dropFolderAt (juce::Point<int> position)
{
    // The title counts as the top level, with 6 pixels added above and below to make it easier to
    // hit.
    if (position.x >= headerArea.getX() && position.x < headerArea.getRight() && position.y >= headerArea.getY() - 6
        && position.y < headerArea.getBottom() + 6)
        return juce::String();

    if (! viewport.getBounds().contains (position))
        return std::nullopt;

    // Goes from panel to content coordinates: with the viewport at (0, 40) scrolled down by 100,
    // the panel point (10, 50) becomes (10, 110).
    const auto* row = rowAt (position - viewport.getPosition() + viewport.getViewPosition());

    if (row == nullptr || (row->kind != RowKind::folderHeader && row->kind != RowKind::reference))
        return std::nullopt;

    if (row->kind == RowKind::folderHeader)
        return row->folder;

    // Dropping on a reference means dropping into the folder it lies in, which is empty for a
    // top-level one. A stale index gives no target.
    const auto* entry = entryAt (row->entryIndex);
    return entry != nullptr ? std::optional<juce::String> (entry->folder) : std::nullopt;
}

bool ReferencesPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One suitable file is enough to accept the whole drag, so filesDropped may also be handed
    // files of other kinds.
    for (auto& path : files)
        if (juce::File (path).hasFileExtension (importableExtensions))
            return true;

    return false;
}

void ReferencesPanel::filesDropped (const juce::StringArray& files, int, int)
{
    for (auto& path : files)
    {
        const juce::File file (path);

        // Curve files are imported one after another until the first file of another kind, which
        // goes to onAnalyseFile and ends the loop. Dropping a curve, a WAV and a second curve in
        // that order imports the first curve and opens the WAV.
        if (file.hasFileExtension ("zarudor"))
        {
            juce::String error;

            if (! service.addCurveFile (file, {}, &error).has_value())
                message = error;

            service.sendChangeMessage();
        }
        else if (onAnalyseFile)
        {
            // Any other file goes to the sheet, which says when it is no audio it can read.
            onAnalyseFile (file);
            return;
        }
    }
}

} // namespace zizivedi
