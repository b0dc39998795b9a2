/*
 * Decides which media sessions belong to the captured application and in what order to ask them.
 * matchPlayer() ranks one session, trying process ancestry through isCapturedProcess() before any
 * name. PlayerCandidates::update() lists the sessions, matches only ids it hasn't seen, remembers
 * the results and builds the order from them. markSilent() feeds failed reads back into that
 * memory, which the next update() takes into account.
 */
#include "app/capture/PlayerMatching.h"

#include <algorithm>
#include <vector>

namespace zizivedi::app
{

namespace
{
// The limit also ends the walk if the parents in the table form a loop.
constexpr int maxParentLevels = 32;

juce::String withoutDesktopSuffix (const juce::String& name)
{
    const auto trimmed = name.trim();
    return trimmed.endsWithIgnoreCase (".desktop") ? trimmed.dropLastCharacters (8) : trimmed;
}
} // namespace

PlayerTarget PlayerTarget::named (const juce::String& appId)
{
    PlayerTarget target;
    target.appId = appId;
    return target;
}

bool isCapturedProcess (const PlayerTarget& target, int pid, const platform::ProcessTable& processes)
{
    // An unknown owner is 0, and so is an unset rootPid; without this check the two would match.
    if (pid <= 0)
        return false;

    if (pid == target.rootPid || std::find (target.sessionPids.begin(), target.sessionPids.end(), pid) != target.sessionPids.end())
        return true;

    // With no root there is no tree to search, and process 1 is an ancestor of nearly everything.
    if (target.rootPid <= 1)
        return false;

    auto current = pid;

    for (int level = 0; level < maxParentLevels; ++level)
    {
        const auto entry = processes.find (current);

        // The walk gives up at a process missing from the table, at the top of the tree or at one
        // that is its own parent.
        if (entry == processes.end() || entry->second.parent <= 1 || entry->second.parent == current)
            return false;

        current = entry->second.parent;

        if (current == target.rootPid)
            return true;
    }

    return false;
}

PlayerMatch matchPlayer (const PlayerTarget& target, const juce::String& id, int ownerPid, const juce::String& desktopEntry,
                         const juce::String& identity, const platform::ProcessTable& processes)
{
    if (isCapturedProcess (target, ownerPid, processes))
        return PlayerMatch::byProcess;

    const auto entry = withoutDesktopSuffix (desktopEntry);
    const auto self = identity.trim();

    // A session that describes nothing has empty texts, which would equal an empty appId, hence
    // the first condition.
    if (target.appId.isNotEmpty() && (entry.equalsIgnoreCase (target.appId) || self.equalsIgnoreCase (target.appId)))
        return PlayerMatch::byDesktopEntry;

    if (self.isNotEmpty() && self.equalsIgnoreCase (target.appName.trim()))
        return PlayerMatch::byDesktopEntry;

    const auto name = sessionTarget (target.appId);

    // An empty name is contained in every id, so it must not get this far. "Player.exe" is
    // searched as "player" and matches an id such as "player.instance42".
    if (name.isNotEmpty() && id.toLowerCase().contains (name))
        return PlayerMatch::byName;

    return PlayerMatch::none;
}

//==================================================================================================
PlayerCandidates::PlayerCandidates (PlayerTarget targetToUse)
    : target (std::move (targetToUse))
{
}

bool PlayerCandidates::update (MediaSessions& sessions, juce::StringArray& ordered, double nowMs)
{
    ordered.clear();
    juce::StringArray ids;

    if (! sessions.list (ids))
        return false;

    // Gone ones are forgotten, so a name taken again is matched again.
    for (auto it = known.begin(); it != known.end();)
        it = ids.contains (it->first) ? std::next (it) : known.erase (it);

    platform::ProcessTable processes;
    auto processesRead = false;
    juce::StringArray toDescribe;
    std::vector<int> owners;

    int asked = 0;

    for (const auto& id : ids)
    {
        if (known.count (id) != 0)
            continue;

        // Only new ids count. Of 100 new ones, 64 are matched now and stored, even as none, so the
        // next update reaches the other 36.
        if (++asked > MediaSessions::mostNamesAsked) // the rest in later updates
            break;

        // Read at most once per update, and only when a new id meets a target that has a root.
        if (! processesRead && target.rootPid > 0)
        {
            processes = platform::readProcessTable();
            processesRead = true;
        }

        const auto owner = sessions.ownerProcess (id);

        // This is already the best rank, so the player needn't be asked to describe itself.
        if (isCapturedProcess (target, owner, processes))
        {
            known[id].match = PlayerMatch::byProcess;
            continue;
        }

        toDescribe.add (id);
        // Kept in step with toDescribe, so one index serves both lists below.
        owners.push_back (owner);
    }

    // All at once: players that do not answer cost one timeout together.
    const auto descriptions = sessions.describeAll (toDescribe);

    for (int i = 0; i < toDescribe.size(); ++i)
    {
        const auto& id = toDescribe[i];
        // A list shorter than the request counts as no answer for the rest.
        const auto description = (size_t) i < descriptions.size() ? descriptions[(size_t) i] : MediaSessions::Description();
        Known facts;

        if (! description.answered)
            facts.silentUntilMs = nowMs + silentSkipMs;

        facts.match = matchPlayer (target, id, owners[(size_t) i], description.desktopEntry, description.identity, processes);
        known[id] = facts;
    }

    // Silent ones only when no other is left to ask.
    for (const auto askSilent : { false, true })
    {
        // Rank is the outer loop and ids the inner one, which keeps the service's order within a
        // rank; sessions ranked none are never added. At 4000 ms, a session silent until 6000 ms
        // waits for the second pass.
        for (const auto rank : { PlayerMatch::byProcess, PlayerMatch::byDesktopEntry, PlayerMatch::byName })
            for (const auto& id : ids)
                if (const auto facts = known.find (id);
                    facts != known.end() && facts->second.match == rank && (facts->second.silentUntilMs > nowMs) == askSilent)
                    ordered.add (id);

        if (! ordered.isEmpty())
            break;
    }

    return true;
}

void PlayerCandidates::markSilent (const juce::String& id, double nowMs)
{
    // Only the time changes; the match found earlier is kept.
    known[id].silentUntilMs = nowMs + silentSkipMs;
}

} // namespace zizivedi::app
