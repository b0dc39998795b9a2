/*
 * Checks how sound streams and media players are turned into a list of applications: which
 * processes are merged, which are left out, how entries are named, drawn and ordered. Most tests
 * build a small process table and a few streams by hand, pass them to buildAudioAppList with a
 * describing function, and compare the entries that come back. Others replace the media session
 * source with a fake that counts its calls, or ask the running system about real processes. The
 * icon cache is one instance shared by the whole program, so tests that depend on its contents
 * clear it first. Icons are made in the background, so a test that looks at them lists once, waits
 * for the cache to be idle and lists again. The last test does the whole job against a sound
 * server with real player processes.
 */
#include "app/capture/AudioApps.h"
#include "app/capture/AppIconCache.h"
#include "app/capture/DesktopEntries.h"
#include "app/capture/MediaSessions.h"
#include "app/capture/PlayerMatching.h"
#include "app/captureview/AudioAppListing.h"

#include "support/PulseAudioRig.h"
#include "support/ScopedEnvironment.h"
#include "support/UserFoldersSandbox.h"
#include "support/Waiting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace zizivedi;
using namespace zizivedi::app;
using platform::AudioStream;
using platform::ProcessTable;

namespace
{
// Only these three fields are set. The names, binary and system sound flag keep their defaults, so
// a test that needs them sets them on the returned copy.
AudioStream stream (int pid, bool active = true, uint32_t index = 0)
{
    AudioStream s;
    s.pid = pid;
    s.active = active;
    s.index = index;
    return s;
}

/** Names each entry after its root's executable, as the platform description would. */
void describeByTable (AudioAppInfo& app, const AudioStream&, const ProcessTable& processes)
{
    // A pid missing from the table leaves appId as it was when passed in, and the name below then
    // becomes that same value.
    if (const auto found = processes.find (app.pid); found != processes.end())
        app.appId = found->second.executable;
    app.name = app.appId;
}

// The pointer goes into the caller's vector, so it is valid only until that vector changes.
// Entries without a process all have pid 0, so they have to be looked up some other way.
const AudioAppInfo* findByPid (const std::vector<AudioAppInfo>& apps, int pid)
{
    const auto found = std::find_if (apps.begin(), apps.end(), [pid] (const AudioAppInfo& a) { return a.pid == pid; });
    return found == apps.end() ? nullptr : &*found;
}

// Data that is empty or can't be decoded gives an invalid image, so callers assert isValid()
// before they read pixels.
juce::Image decodePng (const juce::MemoryBlock& png)
{
    return juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
}

// The directory is created first because the output stream doesn't create missing parents. The
// stream also appends to a file that already exists, so each path should be written once. The
// Graphics object is a temporary, so drawing has finished before the image is encoded.
void writePng (const juce::File& file, juce::Colour colour, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics (image).fillAll (colour);
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

// Folding: up through parents of the same executable (letter case ignored), 32 levels at most.
TEST (AudioApps, FoldsToTheTopmostSameNamedAncestor)
{
    // Each row maps a pid to its parent's pid and its executable name.
    ProcessTable table;
    table[1] = { 0, "systemd" };
    table[100] = { 1, "browser" };
    table[101] = { 100, "Browser" };
    table[102] = { 101, "browser" };
    table[103] = { 101, "renderer" };
    table[200] = { 200, "loop" }; // its own parent
    table[300] = { 999, "orphan" };

    // The top of the chain has pid 1 as its parent, whose name differs, so only the level limit or
    // that change of name can end the climb.
    for (int i = 0; i < 40; ++i) // a chain 40 deep: 1000 <- 1001 <- ... <- 1039
        table[1000 + i] = { i == 0 ? 1 : 1000 + i - 1, "deep" };

    struct Case
    {
        int pid, root;
    };

    // 102 climbs through 101 to 100 and stops because 1 is "systemd". 103 stays put because its
    // parent has another name. 200 must not loop for ever, 300 has a parent that isn't in the
    // table, and 5 isn't in the table itself. 1039 stops after 32 steps at 1007, while 1010 needs
    // just 10 steps to reach 1000.
    const Case cases[] = { { 102, 100 }, { 101, 100 }, { 100, 100 },        { 103, 103 },  { 200, 200 },
                           { 300, 300 }, { 5, 5 },     { 1039, 1039 - 32 }, { 1010, 1000 } };

    for (const auto& c : cases)
        EXPECT_EQ (foldToRoot (c.pid, table), c.root) << c.pid;
}

TEST (AudioApps, EntriesFoldSkipAndCollectTheirProcesses)
{
    ProcessTable table;
    table[10] = { 1, "player" };
    table[11] = { 10, "player" };
    table[20] = { 1, "other" };
    table[30] = { 1, "zizivedi" }; // our own process
    table[31] = { 30, "zizivedi" };
    table[32] = { 30, "helper" };

    // A stream marked as a system sound gives no entry, although its process 20 is an ordinary one
    // that would otherwise be listed.
    auto system = stream (20);
    system.systemSound = true;

    // Nine streams leave two entries. Those of 10 and 11 merge under 10, 20 is a system sound, 30
    // and 31 fold into our own process, and 0 and -4 name neither a process nor a binary. 32
    // stays, because a different executable doesn't fold into ours.
    const std::vector<AudioStream> streams {
        stream (11, false),
        stream (10, true, 1),
        stream (11, true, 2), // a child on two outputs
        system,
        stream (30),
        stream (31),
        stream (32, false),
        stream (0),
        stream (-4),
    };

    const auto apps = buildAudioAppList (streams, table, 30, true, describeByTable);
    ASSERT_EQ (apps.size(), 2u);

    const auto* player = findByPid (apps, 10);
    ASSERT_NE (player, nullptr);
    // Pids are in the order in which their streams first appear, each once: 11 has two streams but
    // is not repeated.
    EXPECT_EQ (player->pids, (std::vector<int> { 11, 10 }));
    EXPECT_EQ (player->sessionPids, player->pids);
    // One active stream is enough: the first stream of 11 is inactive, but two others in the same
    // entry are active.
    EXPECT_TRUE (player->playing);
    EXPECT_EQ (player->name, "player");

    const auto* helper = findByPid (apps, 32); // a child of ours running something else
    ASSERT_NE (helper, nullptr);
    EXPECT_FALSE (helper->playing);
    EXPECT_EQ (apps.back().pid, 32);

    // With false as the fourth argument, entries that aren't playing are dropped, so 32 goes and
    // only the player is left.
    const auto playingOnly = buildAudioAppList (streams, table, 30, false, describeByTable);
    ASSERT_EQ (playingOnly.size(), 1u);
    EXPECT_EQ (playingOnly[0].pid, 10);

    // Without a description: the executable name, else "Process " + pid.
    const auto bare = buildAudioAppList ({ stream (77) }, {}, 30, true, nullptr);
    ASSERT_EQ (bare.size(), 1u);
    EXPECT_EQ (bare[0].name, "Process 77");
}

// A media player listed before it opens a stream: its application, not playing.
TEST (AudioApps, PlayersWithoutAStreamAreListedAsNotPlaying)
{
    ProcessTable table;
    table[1] = { 0, "systemd" };
    table[10] = { 1, "player" };
    table[11] = { 10, "player" }; // owns the bus name, folds into 10
    table[20] = { 1, "browser" };
    table[30] = { 1, "zizivedi" };
    table[40] = { 1, "streaming" };

    const std::vector<AudioStream> streams { stream (40) };
    // Three entries result from these: 11 is listed under its root 10, 20 under itself, and 40
    // already has an entry from its stream. 30 is our own process, 1 is init and 99 isn't in the
    // table, so they add nothing.
    const std::vector<int> players { 11, 20, 30, 40, 1, 99 }; // ours, one with a stream, init, one gone

    const auto apps = buildAudioAppList (streams, table, 30, true, describeByTable, players);
    ASSERT_EQ (apps.size(), 3u);
    EXPECT_EQ (apps[0].pid, 40);
    EXPECT_TRUE (apps[0].playing);

    const auto* player = findByPid (apps, 10);
    ASSERT_NE (player, nullptr);
    EXPECT_FALSE (player->playing);
    EXPECT_EQ (player->name, "player");
    // pids holds processes with streams, so it is empty here. sessionPids keeps the process that
    // owns the bus name, 11, and not the root 10 it was folded into.
    EXPECT_TRUE (player->pids.empty());
    EXPECT_EQ (player->sessionPids, (std::vector<int> { 11 }));
    EXPECT_NE (findByPid (apps, 20), nullptr);

    // A player without a stream counts as not playing, so only 40 remains when such entries are
    // left out.
    EXPECT_EQ (buildAudioAppList (streams, table, 30, false, describeByTable, players).size(), 1u);
}

// Any program can take bus names by the thousand: the listing, made on the message thread every
// second, asks the bus daemon about a bounded number of them.
TEST (AudioApps, PlayerProcessesAreAskedOfABoundedNumberOfNames)
{
    // A fake session source with as many names as the test asks for. It counts how often an owner
    // is requested, which is the cost being limited.
    struct ManyNames : MediaSessions
    {
        int names = 0, asked = 0;

        bool list (juce::StringArray& ids) override
        {
            ids.clear();

            for (int i = 0; i < names; ++i)
                ids.add ("squat" + juce::String (i).paddedLeft ('0', 5));

            return true;
        }

        bool read (const juce::String&, bool, Session&) override { return false; }
        // The comma operator counts the call and then returns a pid made from the name's number:
        // "squat00002" gives 1002. No two names share a pid, so the number of owners can be
        // compared with the number of asks.
        int ownerProcess (const juce::String& id) override { return ++asked, 1000 + id.getTrailingIntValue(); }
        void disconnect() override {}
    };

    // One size below the limit, one exactly at it and one far above, so both sides of the minimum
    // below are used.
    for (const auto names : { 3, MediaSessions::mostNamesAsked, 3000 })
    {
        ManyNames sessions;
        sessions.names = names;
        const auto owners = listMediaPlayerProcesses (sessions);
        const auto expected = std::min (names, MediaSessions::mostNamesAsked);
        EXPECT_EQ (sessions.asked, expected) << names;
        ASSERT_EQ ((int) owners.size(), expected) << names;
        EXPECT_EQ (owners.front(), 1000);
    }
}

// The same names cost the player's matching a bounded number of asks per update, and each
// update asks about names not asked before, so a player among them is found in time.
TEST (AudioApps, PlayerMatchingAsksABoundedNumberOfNewNamesPerUpdate)
{
    // 200 names that don't match come before the wanted one, both in the list and in alphabetical
    // order. No owner process, desktop entry or identity is given for any of them, so the bus name
    // alone can identify the player.
    struct ManyNames : MediaSessions
    {
        int asked = 0, described = 0;

        bool list (juce::StringArray& ids) override
        {
            ids.clear();

            for (int i = 0; i < 200; ++i)
                ids.add ("a" + juce::String (i).paddedLeft ('0', 3));

            ids.add ("spotify");
            return true;
        }

        bool read (const juce::String&, bool, Session&) override { return false; }
        int ownerProcess (const juce::String&) override { return ++asked, 0; }

        bool describe (const juce::String&, juce::String& entry, juce::String& identity) override
        {
            ++described;
            entry.clear();
            identity.clear();
            return true;
        }

        void disconnect() override {}
    };

    ManyNames sessions;
    PlayerCandidates candidates (PlayerTarget::named ("spotify"));
    juce::StringArray ordered;
    int updates = 0;

    // Stops at the first update that finds the player. The cap of 10 keeps the test from running
    // for ever if none does.
    while (ordered.isEmpty() && updates < 10)
    {
        const auto askedBefore = sessions.asked;
        ASSERT_TRUE (candidates.update (sessions, ordered, 0.0));
        ++updates;
        EXPECT_LE (sessions.asked - askedBefore, MediaSessions::mostNamesAsked);
    }

    EXPECT_EQ (ordered, juce::StringArray ("spotify"));
    // 200 + 1 names and 201 asks in total: no name is asked about again in a later update.
    EXPECT_EQ (sessions.asked, 201);
    EXPECT_EQ (sessions.described, 201);
    // If each update but the last asks as many names as it may, four updates fit a limit of 51 to
    // 66: three rounds fall short of 201 and the fourth completes it. A change of mostNamesAsked
    // outside that range changes this number.
    EXPECT_EQ (updates, 4);
}

// A client's own word on its pid holds only when /proc agrees.
TEST (AudioApps, ClaimedProcessesAreCheckedAgainstTheirExecutable)
{
    const auto self = platform::currentProcessId();
    // Just the file name is kept, because a client states its binary without a directory.
    const auto exe = platform::executablePath (self).fromLastOccurrenceOf ("/", false, false);
    ASSERT_TRUE (exe.isNotEmpty());

    EXPECT_TRUE (platform::claimedProcessHolds (self, exe));
    EXPECT_TRUE (platform::claimedProcessHolds (self, {})); // nothing to check it against
    EXPECT_FALSE (platform::claimedProcessHolds (self, "pacat"));
    // Pid 1 is refused even when the claim carries the name taken from its own executable path.
    EXPECT_FALSE (platform::claimedProcessHolds (1, platform::executablePath (1).fromLastOccurrenceOf ("/", false, false)));
    EXPECT_FALSE (platform::claimedProcessHolds (0, exe));
    EXPECT_FALSE (platform::claimedProcessHolds (-3, exe));
    // This number is far above the highest pid Linux can give out, so no process can have it by
    // chance.
    EXPECT_FALSE (platform::claimedProcessHolds (0x3ffffff0, exe)); // no such process

    // Listed under the program it names, by its streams, apart from a process of that program.
    AudioStream lying = stream (0, true, 7);
    lying.binary = "pacat";
    lying.applicationName = "paplay";
    AudioStream again = lying;
    again.index = 8;
    again.active = false;
    AudioStream other = lying;
    other.index = 9;
    other.applicationName = "other";
    ProcessTable table;
    table[10] = { 1, "pacat" };

    // Four streams give three entries. 7 and 8 share binary and application name and become one, 9
    // has another application name, and the stream of process 10 stays apart although its
    // executable is also "pacat".
    const auto apps = buildAudioAppList ({ lying, stream (10), again, other }, table, 30, true, describeByTable);
    ASSERT_EQ (apps.size(), 3u);
    // Looked up by name because two entries have pid 0, and a search by pid would return whichever
    // comes first.
    const auto byStreams = std::find_if (apps.begin(), apps.end(), [] (const AudioAppInfo& a) { return a.name == "paplay"; });
    ASSERT_NE (byStreams, apps.end());
    EXPECT_EQ (byStreams->pid, 0);
    EXPECT_EQ (byStreams->appId, "pacat");
    EXPECT_EQ (byStreams->streams, (std::vector<uint32_t> { 7, 8 }));
    EXPECT_EQ (byStreams->streamApplication, "paplay");
    // Stream 8 is inactive, but 7 is active, and that makes the entry count as playing.
    EXPECT_TRUE (byStreams->playing);
    EXPECT_TRUE (byStreams->sessionPids.empty());
    EXPECT_NE (findByPid (apps, 10), nullptr);
}

// A process that exited is no longer running, even while its parent has not reaped it yet.
TEST (AudioApps, AnExitedProcessIsNotRunningBeforeItIsReaped)
{
    EXPECT_TRUE (platform::processIsRunning (platform::currentProcessId()));
    EXPECT_FALSE (platform::processIsRunning (0));
    EXPECT_FALSE (platform::processIsRunning (0x3ffffff0));

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    // The child leaves through _exit so that it neither runs the test program's exit handlers nor
    // writes out its copy of buffered output.
    if (child == 0)
        ::_exit (0);

    // Exited, not reaped: a zombie.
    ASSERT_TRUE (test::runLoopUntil (
        [&]
        {
            // WNOWAIT only looks, so the child stays a zombie for the checks that follow. With
            // WNOHANG, waitid also returns 0 when the child hasn't exited yet. The zeroed info and
            // the si_pid comparison tell the two cases apart.
            siginfo_t info {};
            return ::waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
        },
        5000));
    EXPECT_EQ (::kill (child, 0), 0); // what a signal check alone would take for a running process
    EXPECT_FALSE (platform::processIsRunning ((int) child));

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_FALSE (platform::processIsRunning ((int) child));
}

TEST (AudioApps, SortsPlayingFirstThenByNaturalNameThenByPid)
{
    struct Entry
    {
        int pid;
        const char* name;
        bool playing;
    };

    // Playing entries come first: "player 2" before "Player 10", as numbers compare by value and
    // letter case is ignored, then "Zed". Of the others, the three spellings of alpha are equal
    // and fall back to pids 4, 5, 6, and "quiet" is last.
    const Entry entries[] = { { 1, "quiet", false }, { 2, "Player 10", true }, { 3, "player 2", true }, { 4, "Alpha", false },
                              { 5, "ALPHA", false }, { 6, "alpha", false },    { 7, "Zed", true } };
    std::vector<AudioAppInfo> apps;

    for (const auto& e : entries)
    {
        AudioAppInfo app;
        app.pid = e.pid;
        app.name = e.name;
        app.playing = e.playing;
        apps.push_back (app);
    }

    sortAudioApps (apps);
    std::vector<int> order;

    for (const auto& app : apps)
        order.push_back (app.pid);

    EXPECT_EQ (order, (std::vector<int> { 3, 2, 7, 4, 5, 6, 1 }));
}

TEST (AudioApps, DesktopEntriesParseNamesIconsAndKeys)
{
    struct Case
    {
        const char* text;
        bool shown;
        const char* name;
        const char* icon;
        const char* keys;
    };

    // The keys are the names by which a process can be matched to its entry. In the second case
    // "env" and "FOO=1" are skipped, so /opt/x/run gives "run", TryExec gives "try", the file name
    // gives "a" and the window class comes last. The last case isn't shown because its Name stands
    // in another group.
    const Case cases[] = {
        { "[Desktop Entry]\nType=Application\nName=Music\nName[de]=Musik\nIcon=music\nExec=/usr/bin/music-player %U\n", true, "Music",
          "music", "music-player,a" },
        { "[Desktop Entry]\nType=Application\nName=Env\nExec=env FOO=1 /opt/x/run --flag\nTryExec=/opt/x/try\nStartupWMClass=XRun\n", true,
          "Env", "", "run,try,a,XRun" },
        { "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=h\n", false, "", "", "" },
        { "[Desktop Entry]\nType=Link\nName=Link\n", false, "", "", "" },
        { "[Other]\nName=Nope\n[Desktop Entry]\nType=Application\nExec=\"/q/quoted name\"\n", false, "", "", "" },
    };

    for (const auto& c : cases)
    {
        DesktopEntries::Entry entry;
        juce::StringArray keys;
        const auto shown = DesktopEntries::parse (c.text, "a.desktop", entry, keys);
        EXPECT_EQ (shown, c.shown) << c.text;

        // Name, icon and keys are compared only for shown entries, so the empty strings in the
        // other cases are never checked.
        if (shown)
        {
            EXPECT_EQ (entry.name, c.name);
            EXPECT_EQ (entry.icon, c.icon);
            EXPECT_EQ (keys.joinIntoString (","), c.keys);
        }
    }
}

// Names and icons come from the desktop entry and the icon theme found through XDG_DATA_DIRS;
// a damaged icon gives no icon; the stream's own name and icon name are the fallbacks.
TEST (AudioApps, DescriptionFromDesktopEntriesAndTheIconTheme)
{
    test::UserFoldersSandbox folders;
    const auto share = folders / "share";
    test::ScopedEnvironment environment;
    environment.set ("XDG_DATA_DIRS", share.getFullPathName());

    share.getChildFile ("applications").createDirectory();
    share.getChildFile ("applications/tool.desktop")
        .replaceWithText ("[Desktop Entry]\nType=Application\nName=  The Tool  \nIcon=tool-icon\nExec=tool-bin %f\n");
    share.getChildFile ("applications/broken.desktop")
        .replaceWithText ("[Desktop Entry]\nType=Application\nName=Broken\nIcon=broken-icon\nExec=broken\n");
    writePng (share.getChildFile ("icons/hicolor/128x128/apps/tool-icon.png"), juce::Colours::red, 128);
    // create() also makes the missing parent directories, which the write that follows needs.
    share.getChildFile ("icons/hicolor/scalable/apps/vector-icon.svg").create();
    share.getChildFile ("icons/hicolor/scalable/apps/vector-icon.svg")
        .replaceWithText (
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#0000ff"/></svg>)");
    share.getChildFile ("icons/hicolor/64x64/apps/broken-icon.png").create();
    share.getChildFile ("icons/hicolor/64x64/apps/broken-icon.png").replaceWithText ("\x89PNG not really");
    // Clears what earlier tests left in the shared cache, so that these icons are made from the
    // files written above.
    AppIconCache::instance().clear();

    ProcessTable table;
    table[50] = { 1, "tool-bin" };
    table[51] = { 1, "broken" };
    table[52] = { 1, "plain" };

    // No desktop entry matches "plain" yet, so this stream's own name, trimmed of its spaces, and
    // its icon name are used.
    auto named = stream (52);
    named.applicationName = " Plain App ";
    named.iconName = "vector-icon";
    // Icons are made in the background: the first listing asks for them, a later one has them.
    buildAudioAppList ({ stream (50), stream (51), named, stream (53) }, table, 1, true, describeAudioApp);
    ASSERT_TRUE (AppIconCache::instance().waitUntilIdle (10000));
    // Our own pid is given as 1, which none of these streams has, so none is left out as ours.
    const auto apps = buildAudioAppList ({ stream (50), stream (51), named, stream (53) }, table, 1, true, describeAudioApp);
    ASSERT_EQ (apps.size(), 4u);

    const auto* tool = findByPid (apps, 50);
    ASSERT_NE (tool, nullptr);
    EXPECT_EQ (tool->name, "The Tool");
    EXPECT_EQ (tool->appId, "tool-bin");
    const auto toolIcon = decodePng (tool->icon);
    ASSERT_TRUE (toolIcon.isValid());
    // The theme file is 128 pixels wide, so this shows that icons are scaled to 64.
    EXPECT_EQ (toolIcon.getWidth(), 64);
    EXPECT_EQ (toolIcon.getHeight(), 64);
    EXPECT_EQ (toolIcon.getPixelAt (32, 32), juce::Colours::red);

    const auto* broken = findByPid (apps, 51);
    ASSERT_NE (broken, nullptr);
    EXPECT_EQ (broken->name, "Broken");
    // The damaged icon affects only the picture: the entry is still listed with its name.
    EXPECT_EQ (broken->icon.getSize(), 0u);

    const auto* plain = findByPid (apps, 52);
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->name, "Plain App");
    // The 16 pixel drawing must come back as a larger bitmap, since the pixel at 32, 32 has to be
    // inside it and fully opaque.
    const auto vector = decodePng (plain->icon);
    ASSERT_TRUE (vector.isValid());
    EXPECT_EQ (vector.getPixelAt (32, 32).getBlue(), 255);
    EXPECT_EQ (vector.getPixelAt (32, 32).getAlpha(), 255);

    const auto* unknown = findByPid (apps, 53); // no such process, no names
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (unknown->name, "Process 53");
    EXPECT_TRUE (unknown->appId.isEmpty());

    // A new entry is seen at the next listing.
    share.getChildFile ("applications/plain.desktop").replaceWithText ("[Desktop Entry]\nType=Application\nName=Plain Entry\nExec=plain\n");
    // The new file's Exec matches process 52, and its name now takes precedence over the stream's
    // "Plain App".
    const auto again = buildAudioAppList ({ named }, table, 1, true, describeAudioApp);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_EQ (again[0].name, "Plain Entry");
}

TEST (AudioApps, IconCacheEmptiesBeforeTheSixtySixthSource)
{
    auto& cache = AppIconCache::instance();
    cache.clear();
    int made = 0;
    // Counts its calls and returns an empty block, which the cache has to store like any other
    // result.
    const auto make = [&made] (const juce::String&)
    {
        ++made;
        return juce::MemoryBlock();
    };

    for (int i = 0; i < 65; ++i)
        cache.get ("icon-" + juce::String (i), make);

    EXPECT_EQ (cache.size(), 65u);
    cache.get ("icon-3", make);
    EXPECT_EQ (made, 65) << "a hit makes nothing, an empty result is cached";

    // The 66th source finds 65 stored. The whole cache is emptied before the new one goes in, so
    // its size becomes 1 and not 66, and "icon-3" is gone too.
    cache.get ("icon-65", make);
    EXPECT_EQ (cache.size(), 1u);
    EXPECT_TRUE (cache.contains ("icon-65"));
    EXPECT_FALSE (cache.contains ("icon-3"));
    // The cache outlives this test, so its empty results are removed for the tests that follow.
    cache.clear();
}

TEST (AudioApps, NoServerGivesAnEmptyListAtOnce)
{
    test::ScopedEnvironment environment;
    // No socket exists at this path, so connecting fails straight away and the limit of 1000 ms
    // below leaves ample room.
    environment.set ("PULSE_SERVER", juce::String ("unix:/nonexistent/zizivedi-no-server"));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (listAudioApps (true).empty());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
}

#if defined(ZIZIVEDI_TEST_PLAYER) && defined(ZIZIVEDI_TEST_CORKED_PLAYER)

// On a real server: a player and its child of the same executable are one entry under the
// parent's pid, named and drawn from a test desktop entry and theme; another executable is its
// own entry; a paused one is not playing and comes last; our own process is never listed.
TEST (AudioAppsRig, ListsFoldedPlayersWithNamesIconsAndStates)
{
    test::PulseAudioRig rig;
    ASSERT_TRUE (rig.isRunning()) << rig.error();
    const auto share = rig.folder().getChildFile ("share");
    test::ScopedEnvironment environment;
    environment.set ("XDG_DATA_DIRS", share.getFullPathName());
    share.getChildFile ("applications").createDirectory();
    share.getChildFile ("applications/zizivedi-player.desktop")
        .replaceWithText ("[Desktop Entry]\nType=Application\nName=Test Player\nIcon=test-player\nExec=ZizivediPlayer %f\n");
    writePng (share.getChildFile ("icons/hicolor/64x64/apps/test-player.png"), juce::Colours::green, 64);
    AppIconCache::instance().clear();

    // A tone of 20 seconds outlasts the 10 seconds for which the poll below may wait.
    const auto file = rig.folder().getChildFile ("tone.wav");
    ASSERT_TRUE (test::makeAudioFile (file, "sine=frequency=440", 20.0, 48000, 2));

    // The shell forks the child player, then becomes the parent player itself.
    test::SpawnedProcess family ({ "sh", "-c", "\"$0\" \"$1\" & exec \"$0\" \"$1\"", ZIZIVEDI_TEST_PLAYER, file.getFullPathName() });
    test::SpawnedProcess otherExecutable ({ "paplay", "--latency-msec=150", file.getFullPathName() });
    test::SpawnedProcess corked ({ ZIZIVEDI_TEST_CORKED_PLAYER });

    std::vector<AudioAppInfo> apps;
    test::sleepUntil (
        [&]
        {
            // Players connect one by one, so early listings may lack an entry or show the family
            // with a single process. Polling goes on until both family processes are there. A
            // timeout isn't checked here but shows up in the assertions after it.
            apps = listAudioApps (true);
            const auto* fam = findByPid (apps, (int) family.pid());
            return apps.size() >= 3 && fam != nullptr && fam->pids.size() == 2;
        },
        10000, 50);

    ASSERT_TRUE (AppIconCache::instance().waitUntilIdle (10000));
    // Listed again because the icons may not have been ready during the poll.
    apps = listAudioApps (true);
    ASSERT_EQ (apps.size(), 3u);
    // exec keeps the shell's pid, so family.pid() is the parent player, and the child forked
    // before it folds into that entry.
    const auto* players = findByPid (apps, (int) family.pid());
    ASSERT_NE (players, nullptr);
    EXPECT_EQ (players->pids.size(), 2u);
    EXPECT_EQ (players->appId, "ZizivediPlayer");
    EXPECT_EQ (players->name, "Test Player");
    EXPECT_TRUE (players->playing);
    const auto icon = decodePng (players->icon);
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getPixelAt (10, 10), juce::Colours::green);

    const auto* paplay = findByPid (apps, (int) otherExecutable.pid());
    ASSERT_NE (paplay, nullptr);
    EXPECT_EQ (paplay->appId, "pacat"); // paplay is a link to pacat: the executable names it
    EXPECT_TRUE (paplay->playing);

    // Entries that aren't playing sort last, so the paused player must be at the back, whatever
    // its name.
    EXPECT_EQ (apps.back().pid, (int) corked.pid());
    EXPECT_FALSE (apps.back().playing);
    EXPECT_EQ (apps.back().appId, "zizivedi-corked-player");

    for (const auto& app : apps)
    {
        EXPECT_NE (app.pid, platform::currentProcessId());
        EXPECT_TRUE (app.appId.isNotEmpty());
        EXPECT_FALSE (app.appId.endsWith (".exe"));
    }

    const auto playing = listAudioApps (false);
    // The family and paplay remain, and the paused player is left out.
    EXPECT_EQ (playing.size(), 2u);
}

#endif
