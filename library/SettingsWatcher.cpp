#include "library/SettingsWatcher.h"

#include "library/platform/FileStamp.h"

namespace zizivedi
{
namespace
{
constexpr int displayDefaultsDelayMs = 400;
} // namespace

SettingsWatcher::SettingsWatcher()
    : settings (Settings::load())
    , displayTimer ([this] { flushDisplayDefaults(); })
    , settingsStamp (fileStamp (Settings::file()))
{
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
    auto loaded = Settings::load();
    const bool folderChanged = loaded.libraryFolder != settings.libraryFolder;
    settings = std::move (loaded);

    // Display defaults not yet written stay the current ones until their flush.
    if (! pendingDisplayDefaults.isVoid())
        settings.displayDefaults = pendingDisplayDefaults;

    return folderChanged ? PollResult::folderChanged : PollResult::reloaded;
}

bool SettingsWatcher::apply (const Settings& newSettings)
{
    const bool folderChanged = newSettings.libraryFolder != settings.libraryFolder;
    settings = newSettings;
    settings.save(); // a failed save is not reported: the values still apply in this process
    settingsStamp = fileStamp (Settings::file());
    return folderChanged;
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

    // Into the file as it is now, so keys the other program saved meanwhile survive. The stamp
    // is left alone: the next poll reloads this write like anyone else's.
    auto onDisk = Settings::load();
    onDisk.displayDefaults = pendingDisplayDefaults;
    pendingDisplayDefaults = juce::var();
    onDisk.save();
}

} // namespace zizivedi
