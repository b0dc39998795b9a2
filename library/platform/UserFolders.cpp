#include "library/platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace zizivedi
{

namespace
{
/** The variable's value when it holds an absolute path; relative values are invalid by the
    base-directory convention and are ignored. */
juce::String absolutePathFromEnvironment (const char* name)
{
    if (const auto* value = std::getenv (name))
    {
        const auto path = juce::String::fromUTF8 (value);

        if (path.startsWithChar ('/'))
            return path;
    }

    return {};
}

juce::File fromEnvironmentOr (const char* name, const juce::String& pathBelowHome)
{
    const auto path = absolutePathFromEnvironment (name);
    return path.isNotEmpty() ? juce::File (path) : UserFolders::home().getChildFile (pathBelowHome);
}

/** The value of one line of user-dirs.dirs, `XDG_MUSIC_DIR="$HOME/Music"`, as an absolute path;
    empty when the line holds something else. */
juce::String userDirValue (const juce::String& line, const juce::String& key)
{
    const auto trimmed = line.trim();

    if (! trimmed.startsWith (key))
        return {};

    const auto rest = trimmed.substring (key.length()).trimStart();

    if (! rest.startsWithChar ('='))
        return {};

    const auto value = rest.substring (1).trim().unquoted();
    const juce::String homeVariable ("$HOME");

    if (value == homeVariable || value == homeVariable + "/")
        return {}; // a disabled folder points at home itself

    if (value.startsWith (homeVariable + "/"))
        return UserFolders::home().getFullPathName() + value.substring (homeVariable.length());

    return value.startsWithChar ('/') ? value : juce::String();
}
/** A folder of user-dirs.dirs by its key, else the folder of that name in home. */
juce::File userDir (const juce::String& key, const juce::String& nameBelowHome)
{
    juce::StringArray lines;
    UserFolders::configHome().getChildFile ("user-dirs.dirs").readLines (lines);

    for (const auto& line : lines)
    {
        const auto value = userDirValue (line, key);

        if (value.isNotEmpty())
            return juce::File (value);
    }

    return UserFolders::home().getChildFile (nameBelowHome);
}
} // namespace

juce::File UserFolders::home()
{
    const auto path = absolutePathFromEnvironment ("HOME");

    if (path.isNotEmpty())
        return juce::File (path);

    if (const auto* entry = getpwuid (getuid()))
        if (entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
            return juce::File (juce::String::fromUTF8 (entry->pw_dir));

    return juce::File ("/");
}

juce::File UserFolders::configHome()
{
    return fromEnvironmentOr ("XDG_CONFIG_HOME", ".config");
}

juce::File UserFolders::dataHome()
{
    return fromEnvironmentOr ("XDG_DATA_HOME", ".local/share");
}

juce::File UserFolders::music()
{
    return userDir ("XDG_MUSIC_DIR", "Music");
}

juce::File UserFolders::desktop()
{
    return userDir ("XDG_DESKTOP_DIR", "Desktop");
}

juce::File UserFolders::settingsFolder()
{
    return configHome().getChildFile ("Vantrell").getChildFile ("Zizivedi");
}

juce::File UserFolders::legacySettingsFolder()
{
    return configHome().getChildFile ("Application Support").getChildFile ("Zizivedi");
}

} // namespace zizivedi
