#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Shows files in the desktop's file manager and opens web addresses in its browser, without a
    shell: a path or an address reaches the other program as one argument, never as command text,
    so quotes, "$(…)", backticks or newlines in it stay plain characters.

    Each call blocks until the desktop took or refused the request; a file manager that does not
    answer is given up after a few seconds. [any thread] */
struct Launcher
{
    /** Shows a file selected in its folder, or opens a folder, in the file manager.

        Asks the file manager on the D-Bus session bus first (org.freedesktop.FileManager1,
        ShowItems for a file, ShowFolders for a folder, with the item's file:// address). When no
        file manager answers there, runs `xdg-open` found on PATH with the folder (a file's parent
        folder) as its only argument. A session bus is never started for this.

        True when the file manager took the request or xdg-open did not fail; false when the item
        does not exist or neither worked. */
    static bool showInFileManager (const juce::File& item);

    /** As above; on false, reason says why in a few words for a notice ("it no longer exists",
        "no file manager answered and xdg-open isn't installed", xdg-open's exit status). An
        xdg-open that is still running after three seconds counts as having shown the folder. */
    static bool showInFileManager (const juce::File& item, juce::String& reason);

    /** Opens an http or https address with the desktop's default program for it.

        False, with nothing started, for other schemes and for text that is not a valid address
        (spaces or quotes must be percent-encoded); false too when no program is set for the
        scheme or it could not be started. */
    static bool openUrl (const juce::URL& address);

    Launcher() = delete;
};

} // namespace zizivedi
