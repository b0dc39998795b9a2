/*
 * Runs the watcher and the now-playing queries against fake players, separate processes on a
 * private session bus, and checks what is delivered. A test starts its players, creates a watcher
 * for a target, then runs the message loop until an event arrives or a number of polls has passed.
 * Two views are compared: the watcher's current snapshot, which also turns blank or unknown, and
 * the delivered events, which arrive through the message loop. Changes are made by handing the
 * player a whole new state. The matching rules are also tested alone, with a hand-made process
 * table and no bus.
 */
#include "app/capture/PlayerWatcher.h"
#include "app/capture/MediaSessionWatcher.h"
#include "app/capture/PlayerMatching.h"
#include "app/capture/linux/MprisSessions.h"
#include "library/platform/FileSafety.h"
#include "support/FakeMprisPlayer.h"
#include "support/LibraryServiceFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/Waiting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace zizivedi::app
{
namespace
{

constexpr int waitMs = 20000; // for a condition that a few polls bring about

using test::FakePlayer;
using test::PlayerState;

/** A bus of the test's own and no other: XDG_RUNTIME_DIR points at an empty folder. */
class PlayerWatcherTest : public ::testing::Test
{
protected:
    PlayerWatcherTest()
    {
        (temp / "runtime").createDirectory();
        environment.set ("XDG_RUNTIME_DIR", (temp / "runtime").getFullPathName());
    }

    // A fatal failure here keeps the test body from running, so no test goes on without a bus or a
    // player that can start. Such an assertion returns from its function and could not stand in
    // the constructor.
    void SetUp() override
    {
        ASSERT_TRUE (bus.isRunning()) << bus.error();
        ASSERT_TRUE (FakePlayer::canRun());
    }

    // Returns once the player reports ready, so a query made right afterwards can find it. The
    // check is an EXPECT because a fatal assertion needs a function that returns nothing; a failed
    // start is recorded and the test goes on.
    std::unique_ptr<FakePlayer> startPlayer (const juce::String& name, const PlayerState& state,
                                             const juce::File& interpreter = juce::File ("/usr/bin/python3"))
    {
        auto player = std::make_unique<FakePlayer> (temp.get(), name, state, interpreter);
        EXPECT_TRUE (player->waitUntilReady());
        return player;
    }

    std::unique_ptr<PlayerWatcher> watch (const juce::String& appId = "spotify") { return watch (PlayerTarget::named (appId)); }

    // The callback holds a pointer to the fixture and appends to its list. The watcher therefore
    // has to go before the fixture does, which holds as long as tests keep it in a local variable.
    std::unique_ptr<PlayerWatcher> watch (const PlayerTarget& target)
    {
        return PlayerWatcher::create (target, [this] (const PlayerEvent& e) { delivered.push_back (e); });
    }

    /** Runs the message loop until the player has answered `count` more polls, so that every
        delivery those polls posted has run. */
    void dispatchPolls (const FakePlayer& player, int count)
    {
        // The goal is counted from the polls made so far, so calls can follow one another. A
        // timeout here marks the test as failed but returns only from this helper, not from the
        // test that called it.
        const auto target = player.polls() + count;
        ASSERT_TRUE (test::runLoopUntil ([&] { return player.polls() >= target; }, waitMs));
        test::runLoopFor (20);
    }

    // Members are destroyed in reverse order, so the folder outlasts the bus and the environment
    // that refer to it.
    test::TempFolder temp;
    test::ScopedEnvironment environment;
    test::PrivateSessionBus bus;
    std::vector<PlayerEvent> delivered;
};

// Every player that reports its tracks is followed, not one by name.
TEST (PlayerWatcherCreate, FollowsEveryApplicationItCanMatch)
{
    for (const auto* appId : { "spotify", "Spotify", "vlc", "rhythmbox", "firefox-esr", "chrome" })
        EXPECT_TRUE (PlayerWatcher::follows (appId)) << appId;

    EXPECT_FALSE (PlayerWatcher::follows (""));
    EXPECT_NE (PlayerWatcher::create ("vlc", [] (const PlayerEvent&) {}), nullptr);
    EXPECT_EQ (PlayerWatcher::create ("", [] (const PlayerEvent&) {}), nullptr);
    EXPECT_EQ (PlayerWatcher::create (PlayerTarget {}, [] (const PlayerEvent&) {}), nullptr);

    // A process id alone makes a target that can be followed, even with an empty application id.
    PlayerTarget byProcess;
    byProcess.rootPid = 4242;
    EXPECT_NE (PlayerWatcher::create (byProcess, [] (const PlayerEvent&) {}), nullptr);

    // Lower-cases the name and cuts only the last extension: "my.player.bin" keeps its first dot
    // and becomes "my.player".
    EXPECT_EQ (sessionTarget ("Spotify.exe"), "spotify");
    EXPECT_EQ (sessionTarget ("Spotify"), "spotify");
    EXPECT_EQ (sessionTarget ("my.player.bin"), "my.player");
    EXPECT_EQ (sessionTarget (""), "");
}

TEST_F (PlayerWatcherTest, DeliversPlayPauseStopAndTrackChanges)
{
    PlayerState state;
    state.artist = juce::StringArray ({ "Artist", "Guest" });
    const auto player = startPlayer ("spotify", state);
    const auto watcher = watch ("Spotify");
    ASSERT_NE (watcher, nullptr);

    ASSERT_TRUE (test::runLoopUntil ([&] { return ! delivered.empty(); }, waitMs));
    const auto first = delivered[0];
    EXPECT_EQ (first.state, PlayerEvent::playing);
    EXPECT_EQ (first.title, "One");
    EXPECT_EQ (first.artist, "Artist, Guest");
    EXPECT_EQ (first.album, "Album");
    EXPECT_TRUE (first.trackId.isEmpty());
    EXPECT_EQ (first.source, 0);
    EXPECT_DOUBLE_EQ (first.duration, 180.0);
    // The player is playing, so its position has moved on from 10 s by the time it is read. Only a
    // range can be checked, not an exact value.
    EXPECT_GE (first.position, 10.0);
    EXPECT_LT (first.position, 180.0);
    EXPECT_GT (first.timeMs, 0.0);
    // The event's time comes from the same clock as getMillisecondCounterHiRes, so the two can be
    // compared directly.
    EXPECT_LE (first.timeMs, juce::Time::getMillisecondCounterHiRes());
    EXPECT_EQ (watcher->current().title, "One");

    // Playing on: nothing new.
    dispatchPolls (*player, 4);
    EXPECT_EQ (delivered.size(), 1u);

    struct Change
    {
        const char* name;
        juce::String status;
        juce::String title;
        PlayerEvent::State expected;
    };

    // The rows build on one another on one player. Each differs from the row before in status or
    // in title, so each should cause exactly one delivery, except the last, whose status maps to
    // unknown.
    const Change changes[] = {
        { "pause", "Paused", "One", PlayerEvent::paused },
        { "stop", "Stopped", "One", PlayerEvent::stopped },
        { "play again", "Playing", "One", PlayerEvent::playing },
        { "next track", "Playing", "Two", PlayerEvent::playing },
        { "a status MPRIS does not know", "Buffering", "Two", PlayerEvent::unknown },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        const auto before = delivered.size();
        state.status = change.status;
        state.title = change.title;
        player->set (state);

        // Waits on the snapshot and not on the list, since the unknown state shows up only there.
        // The three further polls that follow would bring out a second delivery of the same
        // change.
        ASSERT_TRUE (test::runLoopUntil (
            [&] { return watcher->current().state == change.expected && watcher->current().title == change.title; }, waitMs));
        dispatchPolls (*player, 3);

        if (change.expected == PlayerEvent::unknown)
        {
            EXPECT_EQ (delivered.size(), before) << "an unknown state is never delivered";
            continue;
        }

        ASSERT_EQ (delivered.size(), before + 1);
        EXPECT_EQ (delivered.back().state, change.expected);
        EXPECT_EQ (delivered.back().title, change.title);
    }

    // The player quits: the snapshot turns blank, and that is not delivered.
    const auto before = delivered.size();
    player->quit();
    ASSERT_TRUE (test::runLoopUntil ([&] { return watcher->current().title.isEmpty(); }, waitMs));
    EXPECT_EQ (watcher->current().state, PlayerEvent::unknown);
    EXPECT_EQ (watcher->current().duration, -1.0);
    // Leaves the loop running for a while after the snapshot has turned blank, so that a wrongly
    // posted delivery would have time to arrive.
    test::runLoopFor (600);
    EXPECT_EQ (delivered.size(), before);
}

TEST_F (PlayerWatcherTest, ASeekIsDeliveredAtMostOnceASecond)
{
    PlayerState state;
    const auto player = startPlayer ("spotify", state);
    const auto watcher = watch();

    ASSERT_TRUE (test::runLoopUntil ([&] { return ! delivered.empty(); }, waitMs));
    // Steady playing must cause no delivery of its own, or the count of two awaited below would
    // not prove that the seek was noticed.
    dispatchPolls (*player, 3);
    ASSERT_EQ (delivered.size(), 1u);

    // A seek forward by 60 s.
    state.positionUs = 70000000;
    player->set (state);
    ASSERT_TRUE (test::runLoopUntil ([&] { return delivered.size() == 2; }, waitMs));
    EXPECT_EQ (delivered[1].state, PlayerEvent::playing);
    EXPECT_EQ (delivered[1].title, "One");
    EXPECT_GE (delivered[1].position, 70.0);

    // A position that runs four times as fast is a jump at every poll: delivered once a second
    // at most.
    state.positionUs = 0;
    state.rate = 4.0;
    player->set (state);
    // Sixteen polls must bring at least two deliveries beyond the first event and the seek, which
    // shows that jumps are limited in rate and not dropped altogether.
    dispatchPolls (*player, 16);
    ASSERT_GE (delivered.size(), 4u);

    // Starts at index 2, so the gap between the seek and the first fast jump is checked as well.
    for (size_t i = 2; i < delivered.size(); ++i)
        EXPECT_GT (delivered[i].timeMs - delivered[i - 1].timeMs, 1000.0) << "delivery " << i;

    // A position stuck at 0 while playing jumps once, then stays where it was expected.
    state.advancing = false;
    player->set (state);
    dispatchPolls (*player, 2);
    // Counted after two polls, when the player already stands still. The one delivery still
    // allowed after this is the jump back to 0, which may come later than the count.
    const auto stuckAt = delivered.size();
    dispatchPolls (*player, 12);
    EXPECT_LE (delivered.size(), stuckAt + 1);

    for (auto i = stuckAt; i < delivered.size(); ++i)
        EXPECT_EQ (delivered[i].position, 0.0);
}

TEST_F (PlayerWatcherTest, TheFirstSessionWithATitleWins)
{
    // The untitled session has a length of 300 s and nothing else to show; the titled one below
    // has no length. The duration of the result thus tells which session each part came from.
    PlayerState untitled;
    untitled.title.reset();
    untitled.artist.reset();
    untitled.album.reset();
    untitled.lengthUs = 300000000;

    PlayerState titled;
    titled.status = "Paused";
    titled.title = juce::String ("Real");
    titled.artist = juce::StringArray ({ "Band" });
    titled.lengthUs.reset();

    struct Case
    {
        const char* name;
        juce::String first, second; // session ids in the order they are read
        bool titledFirst;
    };

    const Case cases[] = {
        { "an empty title, then a titled session", "spotify.a", "spotify.b", false },
        { "a titled session, then one without a title", "spotify.c", "spotify.d", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The list belongs to the fixture and lasts through both cases, so events of the first
        // would otherwise be taken for the second's.
        delivered.clear();
        const auto one = startPlayer (c.first, c.titledFirst ? titled : untitled);
        const auto two = startPlayer (c.second, c.titledFirst ? untitled : titled);
        const auto watcher = watch();

        // In the first case the untitled session is read first and leaves its 300 s, then the
        // titled one supplies the rest without a length to replace it. In the second the titled
        // session comes first and ends the search, so the duration stays at -1.
        ASSERT_TRUE (test::runLoopUntil ([&] { return ! delivered.empty(); }, waitMs));
        const auto& e = delivered[0];
        EXPECT_EQ (e.title, "Real");
        EXPECT_EQ (e.artist, "Band");
        EXPECT_EQ (e.album, "Album");
        EXPECT_EQ (e.state, PlayerEvent::paused);

        // The untitled session's timeline stays when the titled one has none.
        EXPECT_EQ (e.duration, c.titledFirst ? -1.0 : 300.0);
    }
}

TEST_F (PlayerWatcherTest, TimelineValuesOutOfRangeOrOfWrongTypesAreUnknown)
{
    struct Case
    {
        const char* name;
        // Lengths and positions go in as microseconds and come out as seconds, with -1 for
        // unknown: 200000000 becomes 200.0. The type is a D-Bus signature letter: x for a signed
        // and t for an unsigned 64-bit integer, s for a string.
        std::optional<juce::int64> lengthUs;
        juce::String lengthType;
        juce::int64 positionUs;
        double duration, position;
    };

    // Without a usable length the position is unknown too, even if it is valid in itself. With
    // one, a negative position alone becomes -1, and one past the end is cut to the length: 900 s
    // of 200 s gives 200.
    const Case cases[] = {
        { "int64 length", 200000000, "x", 5000000, 200.0, 5.0 },
        { "uint64 length", 200000000, "t", 5000000, 200.0, 5.0 },
        { "length as text", 200000000, "s", 5000000, -1.0, -1.0 },
        { "no length", std::nullopt, "x", 5000000, -1.0, -1.0 },
        { "zero length", 0, "x", 5000000, -1.0, -1.0 },
        { "negative length", -5, "x", 5000000, -1.0, -1.0 },
        { "negative position", 200000000, "x", -3000000, 200.0, -1.0 },
        { "position past the end", 200000000, "x", 900000000, 200.0, 200.0 },
    };

    PlayerState state;
    state.status = "Paused"; // the position stays where it is set
    const auto player = startPlayer ("spotify", state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        state.lengthUs = c.lengthUs;
        state.lengthType = c.lengthType;
        state.positionUs = c.positionUs;
        // The case name serves as the title, so the wait below ends only when the watcher has read
        // this row's values and not those of the row before.
        state.title = juce::String (c.name);
        player->set (state);

        const auto watcher = watch();
        ASSERT_TRUE (test::runLoopUntil ([&] { return watcher->current().title == c.name; }, waitMs));
        const auto e = watcher->current();
        EXPECT_EQ (e.duration, c.duration);
        EXPECT_EQ (e.position, c.position);
        EXPECT_EQ (e.state, PlayerEvent::paused);
    }
}

TEST_F (PlayerWatcherTest, APlayerThatDoesNotAnswerCostsPollsNotTheWatcher)
{
    PlayerState state;
    const auto player = startPlayer ("spotify", state);
    const auto watcher = watch();
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! delivered.empty(); }, waitMs));

    // No answer for 2 s: the polls give up and keep what they saw.
    state.hangMs = 2000;
    state.title = juce::String ("While hung");
    player->set (state);
    dispatchPolls (*player, 3);
    EXPECT_EQ (watcher->current().title, "One");
    EXPECT_EQ (delivered.size(), 1u);
    // A direct query gives up as well and returns an empty text; unlike the watcher, it has no
    // earlier snapshot to fall back on.
    EXPECT_EQ (queryNowPlaying ("spotify"), "");

    state.hangMs = 0;
    state.title = juce::String ("Answers again");
    player->set (state);
    // The second delivery is already the new title, so the one set while the player hung was never
    // delivered.
    ASSERT_TRUE (test::runLoopUntil ([&] { return delivered.size() == 2; }, waitMs));
    EXPECT_EQ (delivered[1].title, "Answers again");
    EXPECT_EQ (fetchNowPlaying ("spotify"), "Artist - Answers again");
}

TEST_F (PlayerWatcherTest, ADeliveryQueuedAtDestructionDoesNothingThreaded)
{
    // The snapshot fills while the message loop stands still, so polling does not depend on the
    // loop; only the delivery does.
    const auto player = startPlayer ("spotify", {});
    auto watcher = watch();

    // The poll that stored the event has posted it; the message loop has not run it yet.
    test::sleepUntil ([&] { return watcher->current().title == "One"; }, waitMs);
    ASSERT_EQ (watcher->current().title, "One");
    watcher.reset();

    // Gives the queued delivery its chance to run after the watcher is gone. It must neither call
    // the callback nor touch the destroyed watcher.
    test::runLoopFor (100);
    EXPECT_TRUE (delivered.empty());
}

TEST_F (PlayerWatcherTest, WithoutItsPlayerTheWatcherStaysBlank)
{
    // This player is playing a titled track by default, so it would be delivered if the watcher
    // for "spotify" took it for its own.
    const auto other = startPlayer ("vlc", {});
    const auto watcher = watch();

    // Its sessions are listed but never read; the watcher keeps a blank snapshot.
    test::runLoopFor (700);
    EXPECT_TRUE (delivered.empty());
    EXPECT_EQ (watcher->current().state, PlayerEvent::unknown);
    EXPECT_TRUE (watcher->current().title.isEmpty());
    EXPECT_EQ (other->polls(), 0);
}

TEST_F (PlayerWatcherTest, NowPlayingOfAnyApplication)
{
    PlayerState withArtist;
    withArtist.title = juce::String ("Title");
    PlayerState withoutArtist;
    withoutArtist.title = juce::String ("Only title");
    withoutArtist.artist.reset();
    PlayerState untitled;
    untitled.title.reset();

    // The part of a bus name after the dot does not hinder a match, and neither do letter case or
    // ".exe" in the request. The text is "artist - title", the title alone without an artist, and
    // empty without a title.
    const auto vlc = startPlayer ("vlc.instance42", withArtist);
    const auto plain = startPlayer ("plainplayer", withoutArtist);
    const auto blank = startPlayer ("silent", untitled);

    EXPECT_EQ (fetchNowPlaying ("vlc"), "Artist - Title");
    EXPECT_EQ (fetchNowPlaying ("VLC.exe"), "Artist - Title");
    EXPECT_EQ (fetchNowPlaying ("PlainPlayer"), "Only title");
    EXPECT_EQ (fetchNowPlaying ("silent"), "");
    EXPECT_EQ (fetchNowPlaying ("absent"), "");
    EXPECT_EQ (fetchNowPlaying (""), "");
}

// Browsers and sandboxed players name their bus after themselves, not after their executable:
// the process that owns the name tells whose player it is.
TEST_F (PlayerWatcherTest, APlayerIsFoundByTheProcessThatOwnsItsName)
{
    PlayerState decoyState;
    decoyState.title = juce::String ("Wrong");
    // The decoy's bus name begins with "chrome" while the real player's does not contain it.
    // Matching by name would thus pick the wrong one, and only the owning process leads to the
    // right one.
    const auto decoy = startPlayer ("chromedecoy", decoyState);
    const auto player = startPlayer ("chromium.instance4242", PlayerState(), FakePlayer::interpreterNamed (temp.get(), "chrome"));
    // Confirms the setup before the matching is tested: the fake player has to run under an
    // executable called "chrome".
    ASSERT_GT (player->processId(), 0);
    ASSERT_EQ (juce::File (platform::executablePath (player->processId())).getFileName(), "chrome");

    PlayerTarget target;
    target.appId = "chrome";
    target.appName = "Google Chrome";
    target.rootPid = player->processId();

    EXPECT_EQ (fetchNowPlaying (target), "Artist - One");
    EXPECT_EQ (fetchNowPlaying ("chrome"), "Artist - Wrong"); // by name alone, only the other one

    const auto watcher = watch (target);
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! delivered.empty(); }, waitMs));
    EXPECT_EQ (delivered[0].title, "One");
    EXPECT_EQ (delivered[0].state, PlayerEvent::playing);
}

TEST_F (PlayerWatcherTest, APlayerIsFoundByItsDesktopEntryOrIdentity)
{
    PlayerState firefox;
    firefox.desktopEntry = juce::String ("firefox-esr");
    firefox.title = juce::String ("From Firefox");
    // This bus name does not contain "firefox-esr", so only the desktop entry can lead to the
    // player.
    const auto browser = startPlayer ("firefox.instance_1_77", firefox);

    PlayerState box;
    box.identity = juce::String ("Music Box");
    box.title = juce::String ("From the box");
    const auto other = startPlayer ("instance9", box);

    EXPECT_EQ (fetchNowPlaying ("firefox-esr"), "Artist - From Firefox");

    PlayerTarget named;
    named.appId = "mbox-bin";
    named.appName = "Music Box";
    EXPECT_EQ (fetchNowPlaying (named), "Artist - From the box");
    // The same player is not found without the application name, since its identity is compared
    // with that name and "mbox-bin" appears nowhere in it.
    EXPECT_EQ (fetchNowPlaying ("mbox-bin"), "");
}

// Players that never answer are asked all at once, so that together they cost the caller one
// timeout, not one each: asked one after another, each would be asked only once the one before
// had timed out.
TEST_F (PlayerWatcherTest, PlayersThatNeverAnswerAreAskedTogether)
{
    PlayerState hung;
    // Ten minutes, far longer than any wait in this test, so these players count as never
    // answering.
    hung.hangMs = 600000;
    std::vector<std::unique_ptr<FakePlayer>> silent;

    for (int i = 0; i < 5; ++i)
        silent.push_back (startPlayer ("hung" + juce::String (i), hung));

    const auto real = startPlayer ("spotify", PlayerState());
    EXPECT_EQ (fetchNowPlaying ("spotify"), "Artist - One");

    std::vector<double> asked;

    for (const auto& player : silent)
    {
        const auto times = player->callTimes ("*");
        // Exactly one call each: a player that did not answer is not asked again within the same
        // query.
        ASSERT_EQ (times.size(), 1u);
        asked.push_back (times.front());
    }

    // Compares the earliest and the latest ask, in seconds. Five players asked in turn would be
    // spread over at least four timeouts; asked together they stay within one.
    const auto [first, last] = std::minmax_element (asked.begin(), asked.end());
    EXPECT_LT (*last - *first, MprisSessions::callTimeoutMs / 1000.0);
}

// A player that never answers is passed over: the one that answers is read, poll after poll.
TEST_F (PlayerWatcherTest, ASilentPlayerDoesNotHideTheRealOne)
{
    PlayerState hung;
    hung.hangMs = 600000;
    hung.title = juce::String ("Never");
    const auto silent = startPlayer ("a_spotify_silent", hung);
    const auto real = startPlayer ("spotify", PlayerState());

    EXPECT_EQ (queryNowPlaying ("spotify"), "Artist - One");

    const auto watcher = watch ("spotify");
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! delivered.empty(); }, waitMs));
    EXPECT_EQ (delivered[0].title, "One");

    // Ten more polls of the real one cost the silent one at most a few asks.
    const auto before = silent->polls();
    dispatchPolls (*real, 10);
    // Asking the silent player at every poll would give about ten asks here, each held up by its
    // timeout.
    EXPECT_LE (silent->polls() - before, 2);
    EXPECT_EQ (watcher->current().title, "One");
}

// A player's announcement of a change brings the poll forward: with polls ten minutes apart,
// the new track is seen only through it.
TEST_F (PlayerWatcherTest, AnAnnouncedChangeIsPolledAtOnce)
{
    PlayerState state;
    state.announce = true;
    const auto player = startPlayer ("rhythmbox", state);
    // Built directly to set the poll interval to 600000 ms. The test waits 20 s at most, so a
    // regular poll at that interval cannot be what brings the delivery.
    MediaSessionWatcher watcher (
        PlayerTarget::named ("rhythmbox"), [this] (const PlayerEvent& e) { delivered.push_back (e); }, MediaSessions::createForSystem(),
        600000);

    // Announced again and again, since the watcher subscribes once it has connected.
    int round = 0;
    ASSERT_TRUE (test::runLoopUntil (
        [&]
        {
            // The condition is checked again and again, and every hundredth check announces a new
            // title: "Two 100", then "Two 200". The number keeps each title different from the
            // last, so each announcement is a real change.
            if (++round % 100 == 0)
            {
                state.title = juce::String ("Two ") + juce::String (round);
                player->set (state);
            }

            return ! delivered.empty();
        },
        waitMs));

    EXPECT_TRUE (delivered[0].title.startsWith ("Two ")) << delivered[0].title;
    EXPECT_EQ (delivered[0].state, PlayerEvent::playing);
}

TEST (PlayerMatching, ByProcessThenDesktopEntryThenName)
{
    // Maps a process id to its parent and name. 102 leads through 101 to 100, the root of the
    // target, while 300 hangs directly under 1 and belongs to another application.
    platform::ProcessTable processes;
    processes[100] = { 1, "chrome" };
    processes[101] = { 100, "chrome" };
    processes[102] = { 101, "chrome" };
    processes[300] = { 1, "other" };

    PlayerTarget chrome;
    chrome.appId = "chrome";
    chrome.appName = "Google Chrome";
    chrome.rootPid = 100;
    // This process is not in the table, so it can match only by being listed here, not through its
    // parents.
    chrome.sessionPids = { 555 };

    PlayerTarget lying = chrome; // a claimed pid of 1 is no root of everything
    lying.rootPid = 1;
    lying.sessionPids = {};

    struct Case
    {
        const char* name;
        const PlayerTarget& target;
        juce::String id;
        int owner;
        juce::String desktopEntry, identity;
        PlayerMatch expected;
    };

    // The rules are tried in order: owner, then desktop entry or identity, then bus name. Rows
    // with the id "x" shut out a match by name, and an owner of 0 means that the process is not
    // known.
    const Case cases[] = {
        { "owned by the root", chrome, "chromium.instance4242", 100, "", "", PlayerMatch::byProcess },
        { "owned by a grandchild", chrome, "chromium.instance4242", 102, "", "", PlayerMatch::byProcess },
        { "owned by a session process", chrome, "chromium.instance555", 555, "", "", PlayerMatch::byProcess },
        { "owned by another", chrome, "chromium.instance300", 300, "", "", PlayerMatch::none },
        { "its desktop entry", chrome, "x", 300, "chrome.desktop", "", PlayerMatch::byDesktopEntry },
        { "its desktop entry, case aside", chrome, "x", 0, "Chrome", "", PlayerMatch::byDesktopEntry },
        { "its identity", chrome, "x", 300, "", "Google Chrome", PlayerMatch::byDesktopEntry },
        { "the old name rule", chrome, "chrome.instance9", 300, "", "", PlayerMatch::byName },
        { "no owner known", chrome, "Chrome", 0, "", "", PlayerMatch::byName },
        { "another's entry", chrome, "x", 300, "firefox-esr", "Firefox", PlayerMatch::none },
        { "pid 1 as the root", lying, "x", 300, "", "", PlayerMatch::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchPlayer (c.target, c.id, c.owner, c.desktopEntry, c.identity, processes), c.expected) << c.name;
}

TEST (PlayerWatcherNoBus, NothingIsFoundAndNothingWaits)
{
    test::TempFolder temp;
    test::ScopedEnvironment environment;
    // Both ways to a session bus are closed: the address is unset and the runtime folder is empty.
    environment.set ("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    environment.set ("XDG_RUNTIME_DIR", temp.get().getFullPathName());

    EXPECT_EQ (fetchNowPlaying ("spotify"), "");

    std::vector<PlayerEvent> delivered;
    // A watcher is created even without a bus; it just keeps its blank snapshot and delivers
    // nothing.
    const auto watcher = PlayerWatcher::create ("spotify", [&] (const PlayerEvent& e) { delivered.push_back (e); });
    test::runLoopFor (600);
    EXPECT_TRUE (delivered.empty());
    EXPECT_EQ (watcher->current().state, PlayerEvent::unknown);
}

} // namespace
} // namespace zizivedi::app
