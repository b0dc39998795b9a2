#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** The user's folders as the XDG base-directory and user-dirs conventions place them.
    Resolved on every call from the environment, so a test that points HOME and the XDG
    variables elsewhere sees its own folders. [any thread] */
struct UserFolders
{
    /** $HOME, or the password database's home when HOME is unset or not absolute. */
    static juce::File home();

    /** $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. */
    static juce::File configHome();

    /** $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. */
    static juce::File dataHome();

    /** The music folder: XDG_MUSIC_DIR of $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an
        absolute path), else ~/Music. The folder need not exist. */
    static juce::File music();

    /** The desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, as for music(), else ~/Desktop.
        The folder need not exist. */
    static juce::File desktop();

    /** Where the settings file and the markers live: configHome() / "Vantrell" / "Zizivedi". */
    static juce::File settingsFolder();

    /** The older settings folder: configHome() / "Application Support" / "Zizivedi". */
    static juce::File legacySettingsFolder();

    UserFolders() = delete;
};

} // namespace zizivedi
