#pragma once

#include "app/capture/CapturePlatform.h"
#include "app/capture/MediaSessions.h"
#include "app/capture/PlayerWatcher.h"

#include <map>

namespace zizivedi::app
{

/** How a media session belongs to the captured application, best first. */
enum class PlayerMatch
{
    byProcess,      ///< its owner is one of the captured processes
    byDesktopEntry, ///< its DesktopEntry or Identity names the application
    byName,         ///< its id contains the application's name (sessionTarget)
    none
};

/** Whether pid is the target's root, one of its session processes or a descendant of the root
    (at most 32 levels up). */
bool isCapturedProcess (const PlayerTarget& target, int pid, const platform::ProcessTable& processes);

/** How the session id, owned by ownerPid (0 unknown) and describing itself by desktopEntry and
    identity, belongs to the target: by its owner process first; else by a desktop entry equal to
    the executable name or an identity equal to the executable or the listed name (letter case
    aside, a trailing ".desktop" dropped); else by the old rule, its id containing the name. */
PlayerMatch matchPlayer (const PlayerTarget& target, const juce::String& id, int ownerPid, const juce::String& desktopEntry,
                         const juce::String& identity, const platform::ProcessTable& processes);

/** The sessions of one target as a poll asks them: matched once per id (while it stays on the
    bus), best match first, then in the service's order. A session that fails to answer is left
    out for silentSkipMs while others are there to ask, so one silent player costs one timeout now
    and then rather than every poll, and never hides the others. [one thread at a time] */
class PlayerCandidates
{
public:
    static constexpr double silentSkipMs = 5000.0;

    explicit PlayerCandidates (PlayerTarget target);

    /** Lists the sessions and returns the matching ones to ask now, best first. False when the
        service cannot be listed. */
    bool update (MediaSessions& sessions, juce::StringArray& ordered, double nowMs);

    /** The session did not answer: pass it over for a while. */
    void markSilent (const juce::String& id, double nowMs);

    /** Forgets every match, as after a lost connection. */
    void clear() { known.clear(); }

private:
    struct Known
    {
        PlayerMatch match = PlayerMatch::none;
        double silentUntilMs = 0.0;
    };

    PlayerTarget target;
    std::map<juce::String, Known> known;
};

} // namespace zizivedi::app
