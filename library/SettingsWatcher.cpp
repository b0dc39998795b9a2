#include "library/SettingsWatcher.h"

#include "library/platform/FileStamp.h"

#include <iostream>

namespace zizivedi
{
namespace
{
constexpr int displayDefaultsDelayMs = 400;

/** Tells the user's terminal and the program's log. */
void tell (const juce::String& text)
{
    std::cerr << text << std::endl;

    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (text);
}

/** True when the document names a folder under the key that is no usable (absolute) path: the
    text was not taken, and the folder stays as it was. */
bool namesUnusableFolder (const juce::var& document, const char* key)
{
    const auto* object = document.getDynamicObject();

    if (object == nullptr || ! object->hasProperty (key))
        return false;

    const auto path = object->getProperty (key).toString();
    return path.isNotEmpty() && ! juce::File::isAbsolutePath (path);
}
} // namespace

SettingsWatcher::SettingsWatcher()
    : settings (Settings::load())
    , displayTimer ([this] { flushDisplayDefaults(); })
    , settingsStamp (fileStamp (Settings::file()))
{
    juce::String problem;

    if (! Settings::readFrom (Settings::file(), &problem))
        report ("the settings file " + Settings::file().getFullPathName().quoted() + " could not be used (" + problem
                + "); the defaults are used until it is mended.");
}

SettingsWatcher::~SettingsWatcher()
{
    flushDisplayDefaults();
}

SettingsWatcher::PollResult SettingsWatcher::poll()
{
    const auto stamp = fileStamp (Settings::file());

    if (stamp == settingsStamp)
        return PollResult::unchanged;

    // Someone else wrote (or deleted) the settings file.
    settingsStamp = stamp;
    juce::String problem;
    auto loaded = Settings::readFrom (Settings::file(), &problem);

    if (! loaded)
    {
        // A hand edit under way or a file half synced: the settings in use stay until the file
        // is mended (its next write is a new stamp).
        report ("the settings file " + Settings::file().getFullPathName().quoted() + " could not be used (" + problem
                + "); the settings in use are kept.");
        return PollResult::unchanged;
    }

    if (namesUnusableFolder (loaded->document, "libraryFolder"))
    {
        report ("the settings file names the library folder " + loaded->document["libraryFolder"].toString().quoted()
                + ", which is no full path; the library stays in " + settings.libraryFolder.getFullPathName().quoted() + ".");
        loaded->libraryFolder = settings.libraryFolder;
    }
    else
    {
        reported.clear();
    }

    if (namesUnusableFolder (loaded->document, "capturesFolder"))
        loaded->capturesFolder = settings.capturesFolder;

    const bool folderChanged = loaded->libraryFolder != settings.libraryFolder;
    settings = std::move (*loaded);

    // Display defaults not yet written stay the current ones until their flush.
    if (! pendingDisplayDefaults.isVoid())
        settings.displayDefaults = pendingDisplayDefaults;

    return folderChanged ? PollResult::folderChanged : PollResult::reloaded;
}

void SettingsWatcher::report (const juce::String& problem)
{
    // Once for as long as the same problem lasts.
    if (problem == reported)
        return;

    reported = problem;
    tell ("Zizivedi: " + problem);
}

bool SettingsWatcher::apply (const Settings& newSettings)
{
    // Only what the caller changed in the settings in use goes over the file as it is now: the
    // other program's saves since the last poll stay.
    const auto previous = settings;
    Settings written;

    // A failed save is not reported: the values still apply in this process.
    if (newSettings.saveChangesTo (Settings::file(), previous, written))
        settings = std::move (written);
    else
        settings = newSettings;

    if (! pendingDisplayDefaults.isVoid())
        settings.displayDefaults = pendingDisplayDefaults;

    settingsStamp = fileStamp (Settings::file());
    return settings.libraryFolder != previous.libraryFolder;
}

void SettingsWatcher::setDisplayDefaults (const juce::var& view)
{
    settings.displayDefaults = view;
    pendingDisplayDefaults = view;
    displayTimer.start (displayDefaultsDelayMs);
}

void SettingsWatcher::flushDisplayDefaults()
{
    displayTimer.stop();

    if (pendingDisplayDefaults.isVoid())
        return;

    // Into the file as it is now, so keys the other program saved meanwhile survive; into the
    // settings in use when the file cannot be read. The stamp is left alone: the next poll
    // reloads this write like anyone else's.
    auto onDisk = Settings::readFrom (Settings::file(), nullptr).value_or (settings);
    onDisk.displayDefaults = pendingDisplayDefaults;
    pendingDisplayDefaults = juce::var();
    onDisk.save();
}

} // namespace zizivedi
