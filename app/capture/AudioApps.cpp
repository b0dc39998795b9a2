/*
 * Turns the sound server's streams and the process table into one sorted list of applications.
 * Streams with a process id are grouped by the root that process folds to, those without one by
 * the binary and application name they give, and running media players can add entries that have
 * no stream. The caller's describe function fills in each new entry, and fallbacks supply a name
 * where it left none. The grouping works on the facts passed to it; listAudioApps gathers them
 * from the system.
 */
#include "app/capture/AudioApps.h"

#include "app/capture/DesktopEntries.h"
#include "app/capture/MediaSessions.h"

#include <algorithm>
#include <map>

namespace zizivedi::app
{

namespace
{
constexpr int maxFoldLevels = 32;
constexpr int serverTimeoutMs = 1000;

void appendOnce (std::vector<int>& ids, int id)
{
    if (std::find (ids.begin(), ids.end(), id) == ids.end())
        ids.push_back (id);
}
} // namespace

int foldToRoot (int pid, const platform::ProcessTable& processes)
{
    auto current = pid;

    // If 300 and its parent 200 run the same executable and 200's parent runs another, 300 folds
    // to 200. A pid missing from the table is its own root. The level limit ends the walk even if
    // parent links form a loop.
    for (int level = 0; level < maxFoldLevels; ++level)
    {
        const auto self = processes.find (current);

        if (self == processes.end())
            break;

        const auto parent = processes.find (self->second.parent);

        if (parent == processes.end() || parent->first == current || ! parent->second.executable.equalsIgnoreCase (self->second.executable))
            break;

        current = parent->first;
    }

    return current;
}

void sortAudioApps (std::vector<AudioAppInfo>& apps)
{
    std::stable_sort (apps.begin(), apps.end(),
                      [] (const AudioAppInfo& a, const AudioAppInfo& b)
                      {
                          // When just one of the two plays, it goes first; names decide only
                          // between entries in the same state.
                          if (a.playing != b.playing)
                              return a.playing;

                          return a.name.compareNatural (b.name, false) < 0;
                      });
}

std::vector<AudioAppInfo> buildAudioAppList (const std::vector<platform::AudioStream>& streams, const platform::ProcessTable& processes,
                                             int ownPid, bool includeInactive, const DescribeAudioApp& describe,
                                             const std::vector<int>& playerProcesses)
{
    // Ordered maps make the result repeatable: roots come out by ascending pid, and the stable
    // sort keeps that order for equal names.
    std::map<int, AudioAppInfo> byRoot;
    std::map<juce::String, AudioAppInfo> byProgram; // streams without a process that holds

    for (const auto& stream : streams)
    {
        if (stream.systemSound || stream.pid == ownPid)
            continue;

        if (stream.pid <= 0)
        {
            // Listed under the program it names, captured by its streams, never as a process.
            if (stream.binary.isEmpty() && stream.applicationName.trim().isEmpty())
                continue;

            // The line break keeps the two parts apart, so "ab" with "c" and "a" with "bc" get
            // different keys.
            auto& app = byProgram[stream.binary + "\n" + stream.applicationName];
            app.playing = app.playing || stream.active;

            // An empty stream list marks a new entry, so this block has to run before the index is
            // added below.
            if (app.streams.empty())
            {
                app.streamBinary = stream.binary;
                app.streamApplication = stream.applicationName;

                if (describe)
                    describe (app, stream, processes);

                if (app.appId.isEmpty())
                    app.appId = stream.binary;

                if (app.name.isEmpty())
                    app.name = stream.applicationName.trim().isNotEmpty() ? stream.applicationName.trim() : stream.binary;
            }

            app.streams.push_back (stream.index);
            continue;
        }

        const auto root = foldToRoot (stream.pid, processes);

        // Checked again after folding, because a child process running our executable has a
        // different pid but folds into ours.
        if (root == ownPid)
            continue;

        auto& app = byRoot[root];
        appendOnce (app.sessionPids, stream.pid);
        appendOnce (app.pids, stream.pid);
        app.playing = app.playing || stream.active;

        // A new entry still has pid 0, so describing happens for its first stream. The pid is set
        // beforehand because describe may look the root up by it, as nameAudioApp does.
        if (app.pid == 0)
        {
            app.pid = root;

            if (describe)
                describe (app, stream, processes);

            if (app.name.isEmpty())
                app.name = app.appId.isNotEmpty() ? app.appId : "Process " + juce::String (root);
        }
    }

    // Players that have not opened a stream yet (many open it on the first play).
    for (const auto owner : includeInactive ? playerProcesses : std::vector<int>())
    {
        // A player whose process is not in the table is skipped, since there is nothing to fold or
        // name it by.
        if (owner <= 1 || owner == ownPid || processes.count (owner) == 0)
            continue;

        const auto root = foldToRoot (owner, processes);

        // An application already listed through a stream, or through an earlier player with the
        // same root, keeps its entry unchanged.
        if (root == ownPid || byRoot.count (root) != 0)
            continue;

        auto& app = byRoot[root];
        app.pid = root;
        appendOnce (app.sessionPids, owner);
        // There is no real stream to describe from, so a blank one carrying just the owner's pid
        // stands in; its other fields keep their defaults.
        platform::AudioStream none;
        none.pid = owner;

        if (describe)
            describe (app, none, processes);

        if (app.name.isEmpty())
            app.name = app.appId.isNotEmpty() ? app.appId : "Process " + juce::String (root);
    }

    std::vector<AudioAppInfo> apps;

    // Filtering waits until all streams are merged, because a paused stream may be followed by a
    // playing one of the same application.
    for (auto& [root, app] : byRoot)
        if (includeInactive || app.playing)
            apps.push_back (std::move (app));

    for (auto& [program, app] : byProgram)
        if (includeInactive || app.playing)
            apps.push_back (std::move (app));

    sortAudioApps (apps);
    return apps;
}

juce::String nameAudioApp (AudioAppInfo& app, const platform::AudioStream& stream, const platform::ProcessTable& processes)
{
    // The executable name is sought in the process table, then in the process's path
    // ("/usr/bin/foo" gives "foo"), then in the stream's binary. With pid 0 the first two are
    // passed over.
    if (const auto root = processes.find (app.pid); app.pid > 0 && root != processes.end())
        app.appId = root->second.executable;

    if (app.appId.isEmpty() && app.pid > 0)
        app.appId = platform::executablePath (app.pid).fromLastOccurrenceOf ("/", false, false);

    if (app.appId.isEmpty())
        app.appId = stream.binary;

    const auto* entry = DesktopEntries::find (app.appId);
    // Overwrites any earlier name; an entry whose name is blank after trimming falls through to
    // the stream's name.
    app.name = entry != nullptr ? entry->name.trim() : juce::String();

    if (app.name.isEmpty())
        app.name = stream.applicationName.trim();

    if (app.name.isEmpty())
        app.name = app.appId;

    return entry != nullptr && entry->icon.isNotEmpty() ? entry->icon : stream.iconName;
}

std::vector<int> listMediaPlayerProcesses()
{
    return listMediaPlayerProcesses (*MediaSessions::createForSystem());
}

std::vector<int> listMediaPlayerProcesses (MediaSessions& sessions)
{
    std::vector<int> owners;
    juce::StringArray ids;

    if (! sessions.list (ids))
        return owners;

    // Each name costs a separate owner query, so the cap bounds the number of queries. A process
    // owning several names is listed once.
    for (int i = 0; i < std::min (ids.size(), MediaSessions::mostNamesAsked); ++i)
        if (const auto pid = sessions.ownerProcess (ids[i]); pid > 0)
            appendOnce (owners, pid);

    return owners;
}

std::vector<AudioAppInfo> listAudioApps (bool includeInactive, const DescribeAudioApp& describe)
{
    std::vector<platform::AudioStream> streams;

    if (! platform::listAudioStreams (streams, serverTimeoutMs))
        return {};

    const auto players = includeInactive ? listMediaPlayerProcesses() : std::vector<int>();

    // Returns before the process table is read, as there would be nothing to group.
    if (streams.empty() && players.empty())
        return {};

    return buildAudioAppList (streams, platform::readProcessTable(), platform::currentProcessId(), includeInactive, describe, players);
}

} // namespace zizivedi::app
