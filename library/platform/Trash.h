#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Moving files to the desktop's trash, where the user can restore them.

    Follows the freedesktop.org trash convention: an item on the same file system as the user's
    home trash ($XDG_DATA_HOME/Trash) goes there; an item on another file system goes to the
    trash at the top of that file system ($topdir/.Trash/$uid when an administrator set up a
    sticky .Trash there, else $topdir/.Trash-$uid). Each trashed item is a file in "files" with a
    restore record of the same name plus ".trashinfo" in "info" (original path and deletion
    date). Missing trash folders are created. Nothing is ever overwritten, and an item that cannot
    be trashed stays where it was. [any thread] */
struct Trash
{
    /** Moves a file, folder or symbolic link to the trash. True when it was moved or when
        nothing exists at that path; false when it stays where it was. */
    static bool moveToTrash (const juce::File& item);

    /** The user's home trash: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash). */
    static juce::File homeTrash();

    /** Moves the item into the given trash folder (creating its "files" and "info" folders when
        missing) under a name not yet used there, writing its restore record with pathForRecord as
        the original path. False, with the item left in place, when the trash folder cannot be
        prepared or the item cannot be moved into it (as across file systems). */
    static bool moveInto (const juce::File& item, const juce::File& trashFolder, const juce::String& pathForRecord);

    /** The restore record's text for an original path and a deletion time (local time). */
    static juce::String trashInfoText (const juce::String& pathForRecord, juce::Time deletedAt);

    Trash() = delete;
};

} // namespace zizivedi
