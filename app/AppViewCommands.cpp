// The app view's application commands, its own keys and the files dropped on it.

#include "app/AppView.h"

#include "app/AppConstants.h"

namespace zizivedi::app
{

namespace
{
bool isCollection (const juce::String& id)
{
    // The marker is the character with code 1, not the digit: "1980s" is a folder name. The empty
    // id isn't a collection either, so filesDropped passes it on as the top level.
    return id.isNotEmpty() && id[0] == 1;
}

juce::String extensionOf (const juce::String& path)
{
    // getFileExtension keeps the dot, so "Mix.WAV" gives "WAV" only after the trim. Case is left
    // alone; filesDropped compares ignoring it.
    return juce::File (path).getFileExtension().trimCharactersAtStart (".");
}
} // namespace

const Library::Entry* AppView::activeReference() const
{
    // Null whenever the library isn't in front or a sheet is open, which disables the reference
    // commands in getCommandInfo.
    if (mode != 0 || isSheetOpen())
        return nullptr;

    return service.getLibrary().find (list.getSelectedId());
}

void AppView::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto id = firstAppCommand; id <= lastAppCommand; ++id)
        commands.add (id);
}

void AppView::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // Keeps the subtraction that indexes rows within the table.
    if (id < firstAppCommand || id > lastAppCommand)
        return;

    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto* active = activeReference();
    const auto hasActive = active != nullptr;

    struct Row
    {
        const char* name;
        const char* category;
        int key;
        int modifiers;
        bool enabled;
        bool ticked;
    };

    // A row's position is its command's offset from firstAppCommand, so the rows must stay in id
    // order and cover the ids up to lastAppCommand. Key 0 means no shortcut. The Re-analyze row
    // dereferences active only behind hasActive &&, which keeps a null pointer from being read.
    const Row rows[] {
        { "Add Audio File\xe2\x80\xa6", "File", 'o', ctrl, true, false },
        { "Capture from an App\xe2\x80\xa6", "File", 0, 0, true, false },
        { "Library", "View", '1', ctrl, true, mode == 0 },
        { "Capture", "View", '2', ctrl, true, mode == 1 },
        { "New Folder\xe2\x80\xa6", "File", 'n', ctrl | juce::ModifierKeys::shiftModifier, true, false },
        { "Settings\xe2\x80\xa6", "App", ',', ctrl, true, false },
        { "Rename\xe2\x80\xa6", "Reference", 0, 0, hasActive, false },
        { "Delete Reference", "Reference", juce::KeyPress::backspaceKey, ctrl, hasActive, false },
        { "Show in file manager", "Reference", 'r', ctrl | juce::ModifierKeys::shiftModifier, hasActive, false },
        { "Export Curve File\xe2\x80\xa6", "Reference", 'e', ctrl, hasActive, false },
        { "Re-analyze", "Reference", 0, 0, hasActive && LibraryService::sourceFileOf (*active) != juce::File(), false },
        { "Replace Audio\xe2\x80\xa6", "Reference", 0, 0, hasActive, false },
        { "Find", "View", 'f', ctrl, true, false },
        { "About Zizivedi", "App", 0, 0, true, false },
    };

    const auto& row = rows[id - firstAppCommand];
    info.setInfo (juce::CharPointer_UTF8 (row.name), {}, row.category, 0);
    info.setActive (row.enabled);
    info.setTicked (row.ticked);

    if (row.key != 0)
        info.addDefaultKeypress (row.key, row.modifiers);
}

bool AppView::perform (const InvocationInfo& invocation)
{
    const auto id = list.getSelectedId();

    switch ((AppCommand) invocation.commandID)
    {
        case AppCommand::addAudioFile:
            chooseAudioFile();
            return true;
        case AppCommand::captureFromApp:
            setMode (1);
            return true;
        case AppCommand::showLibrary:
            setMode (0);
            return true;
        case AppCommand::showCapture:
            setMode (1);
            return true;
        case AppCommand::newFolder:
            newFolder();
            return true;
        case AppCommand::settings:
            showSettings();
            return true;
        case AppCommand::rename:
            rename (id);
            return true;
        case AppCommand::deleteReference:
            // Ctrl+Backspace deletes a word while typing a search, never the reference.
            if (! search.hasKeyboardFocus (true))
                deleteReference (id);
            // True even when the search box has the focus: the command counts as handled.
            return true;
        case AppCommand::showInFileManager:
            revealReference (id);
            return true;
        case AppCommand::exportCurveFile:
            exportCurve (id);
            return true;
        case AppCommand::reanalyze:
            reanalyzeReference (id);
            return true;
        case AppCommand::replaceAudio:
            replaceAudio (id);
            return true;
        case AppCommand::find:
            // JUCE gives the keyboard focus only to a component that is showing, so the library
            // comes to the front before the search box asks for it.
            setMode (0);
            search.grabKeyboardFocus();
            search.selectAll();
            return true;
        case AppCommand::about:
            showAbout();
            return true;
    }

    return false;
}

//==================================================================================================
bool AppView::keyPressed (const juce::KeyPress& key)
{
    if (isSheetOpen() || mode != 0)
        return false;

    const auto mods = key.getModifiers();

    // Keys with a modifier are left to the command shortcuts, so Ctrl+Up or Shift+Return isn't
    // taken for the plain key. False passes the key on.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        list.selectAdjacent (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }

    // Without a selection there is nothing to rename, and Return passes on.
    if (code == juce::KeyPress::returnKey && list.getSelectedId().isNotEmpty())
    {
        rename (list.getSelectedId());
        return true;
    }

    return false;
}

//==================================================================================================
void AppView::filesDropped (const juce::StringArray& files, int, int)
{
    // Cleared ahead of the early return below, or the highlight would stay after a drop that is
    // ignored.
    dropHighlight = false;
    repaint();

    if (newReferenceSheet.isVisible())
        return;

    juce::StringArray audio;
    audio.addTokens (audioExtensions, ";", {});

    for (const auto& path : files)
    {
        const auto extension = extensionOf (path);

        if (extension.equalsIgnoreCase ("zarudor"))
        {
            // A collection isn't a folder that can hold files, so the curve then goes to the top
            // level, the empty folder name.
            const auto folder = isCollection (collectionId) ? juce::String() : collectionId;
            juce::String error;

            // A failed file reports its error and the loop goes on with the rest.
            if (! service.addCurveFile (juce::File (path), folder, &error).has_value())
                setStatus (error);
        }
        else if (audio.contains (extension, true))
        {
            // The sheet takes one file, so the first audio file ends the loop: in a drop of
            // a.zarudor, b.wav and c.wav, a is added, b opens the sheet and c is left.
            openNewReference (juce::File (path));
            return;
        }
    }
}

} // namespace zizivedi::app
