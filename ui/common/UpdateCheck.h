#pragma once

#include "library/VersionFeedFetch.h"
#include "ui/common/NoticeDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zizivedi
{

/** The feed's address, fetch and reader are in library/VersionFeedFetch and library/VersionFeed. */
namespace UpdateFeed
{
/** Automatic checks run at most once in this many seconds (20 hours). */
constexpr double dailyIntervalSeconds = 72000.0;

/** Replaces the way the download page is opened; null restores Launcher::openUrl. */
void setPageOpener (std::function<void (const juce::String& address)> opener);
} // namespace UpdateFeed

/** A manual check: runUpdateCheck (parent, runningVersion, true). [message thread] */
void checkForUpdatesNow (juce::Component* parent, const juce::String& runningVersion);

/** The automatic check: runs runUpdateCheck (…, false) when shouldRunDailyCheck allows it with
    the marker beside the settings file and the current time. [message thread] */
void checkForUpdatesDaily (juce::Component* parent, const juce::String& runningVersion);

/** Starts one check and returns at once. The feed is fetched on a thread of its own; the result
    comes back on the message thread and shows a NoticeDialog over parent when the feed has a
    newer version, or, for a manual check, whatever it found. Dropped when a check is already
    running in this process, and the result is dropped when parent is null or was deleted
    meanwhile. [message thread] */
void runUpdateCheck (juce::Component* parent, const juce::String& runningVersion, bool manual);

/** True while a check started by runUpdateCheck has not reported back. [any thread] */
bool isUpdateCheckRunning() noexcept;

/** Cancels every fetch in progress, waits for the check threads to end and drops their results.
    Runs by itself when JUCE shuts down (the app quits, the host unloads the plug-in); a check
    may be started again afterwards. [message thread] */
void stopUpdateChecks();

/** ".update-check" in the settings folder, beside Settings::file(). */
juce::File updateCheckMarker();

/** Whether the automatic check may run at `now`: false when the marker exists, holds a time
    (milliseconds since 1970, decimal) less than 20 hours before now, and not after now. When it
    returns true the marker has been rewritten with now (a failed write is ignored). */
bool shouldRunDailyCheck (const juce::File& marker, juce::Time now);

/** The dialog a check shows for a result: the newer version with "Cancel" and "Download" (1),
    else, for a manual check only, "up to date" or "couldn't check" with "OK". Null when an
    automatic check has nothing to say. Built in parent's look; not shown yet. */
std::unique_ptr<NoticeDialog> makeUpdateDialog (juce::Component* parent, const juce::String& runningVersion, bool manual,
                                                const UpdateInfo& info);

} // namespace zizivedi
