#pragma once

#include "library/CallbackTimer.h"
#include "library/Settings.h"

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** The shared settings as this process sees them, kept in step with "settings.json", which the
    other program may rewrite at any time.

    It remembers the file's stamp as it last read or wrote it; poll() compares the stamp on disk
    with it and reloads the file when someone else changed (or deleted) it. Its own writes through
    apply() refresh the stamp, so they do not come back as a change. Display defaults are written
    apart from the rest, once per pause of at least 400 ms in their changes, into the file as it is
    on disk at that moment; such a write is not stamped, so the next poll reloads it like anyone
    else's. Pending display defaults are written on destruction. [message thread] */
class SettingsWatcher
{
public:
    /** What poll() found. */
    enum class PollResult
    {
        unchanged,    ///< the file's stamp is the one last read or written
        reloaded,     ///< the file was reloaded; the library folder stayed
        folderChanged ///< the file was reloaded and names another library folder
    };

    /** Reads the settings file and stamps it. */
    SettingsWatcher();

    /** Writes pending display defaults. */
    ~SettingsWatcher();

    /** The current settings, pending display defaults included. */
    const Settings& current() const noexcept { return settings; }

    /** Reloads the file when its stamp differs from the one last read or written (a missing file
        stamps as the empty text and loads as the defaults). A file that is there but cannot be
        used (damaged, too large, blank, no regular file) changes nothing: the last good settings
        stay, and the problem is told once on stderr and to the current juce::Logger. So does a
        library folder that is no full path: the folder in use stays. Pending display defaults
        stay the current ones until they are written. */
    PollResult poll();

    /** Saves the fields in which the new settings differ from the current ones over the file as
        it is now, and takes what the file then holds as the current settings: fields the caller
        did not change, and whatever the other program saved since the last poll, stay. A failed
        save is not reported: the new values still apply in this process. The stamp is refreshed
        so the next poll sees no change. True when the library folder differs from the previous
        one. */
    bool apply (const Settings& newSettings);

    /** Stores the default view (the View's JSON form) and writes it 400 ms after the last of a
        run of calls. */
    void setDisplayDefaults (const juce::var& view);

    /** Writes pending display defaults at once into the file as it is on disk now, keeping the
        other keys as the file holds them; the current settings and the stamp stay. Does nothing
        when none are pending. */
    void flushDisplayDefaults();

private:
    void report (const juce::String& problem);

    Settings settings;
    juce::var pendingDisplayDefaults; ///< void when nothing is pending
    CallbackTimer displayTimer;
    juce::String settingsStamp;
    juce::String reported; ///< the problem last told, until the file reads well again

    JUCE_DECLARE_NON_COPYABLE (SettingsWatcher)
};

} // namespace zizivedi
