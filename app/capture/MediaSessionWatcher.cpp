/*
 * A background thread polls a player's media sessions, compares each observation with the one
 * before and posts the differences to the message thread. run() holds the loop: it waits, has
 * poll() fill a fresh event, stores that event for current() and then decides whether it is news.
 * The mutex guards only the stop flag and the snapshot, while the sessions and candidates belong
 * to the thread once it runs. The free functions at the end make a single query with the same
 * matching and no watcher.
 */
#include "app/capture/MediaSessionWatcher.h"

#include "library/platform/ThreadName.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace zizivedi::app
{

MediaSessionWatcher::MediaSessionWatcher (const PlayerTarget& targetToUse, Callback callbackToUse,
                                          std::unique_ptr<MediaSessions> sessionsToUse, int intervalMsToUse)
    : candidates (targetToUse)
    , intervalMs (std::max (1, intervalMsToUse))
    , callback (std::make_shared<Callback> (std::move (callbackToUse)))
    , sessions (std::move (sessionsToUse))
{
    // Started in the body, when all members are constructed, because run() uses them at once.
    thread = std::thread ([this] { run(); });
}

MediaSessionWatcher::~MediaSessionWatcher()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopRequested = true;
    }

    // The flag was set under the mutex, so the thread can't miss this wake-up between its check
    // and its wait. The callback goes only after the join, since run() still makes weak pointers
    // from it.
    wakeUp.notify_all();
    thread.join();
    callback.reset();
}

PlayerEvent MediaSessionWatcher::current() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return snapshot;
}

MediaSessionWatcher::Poll MediaSessionWatcher::poll (PlayerEvent& event)
{
    juce::StringArray ids;

    if (! candidates.update (*sessions, ids, event.timeMs))
        return Poll::failed;

    // An empty list counts as an answer: the event stays blank and replaces the snapshot, so a
    // closed player's title disappears from current(). If sessions exist but none answers, the
    // result is noAnswer and the old snapshot stays.
    auto answered = ids.isEmpty();

    for (const auto& id : ids)
    {
        MediaSessions::Session session;

        if (! sessions->read (id, true, session))
        {
            // The clock is read again because the failed call may have used up a whole timeout;
            // the pause then counts from its end.
            candidates.markSilent (id, juce::Time::getMillisecondCounterHiRes());
            continue;
        }

        answered = true;
        event.title = session.title;
        event.artist = session.artist;
        event.album = session.album;
        event.state = session.state;

        // Duration and position are taken together, as a session without a duration has no known
        // position.
        if (session.duration > 0.0)
        {
            event.duration = session.duration;
            event.position = session.position;
        }

        if (event.title.isNotEmpty())
            break;
    }

    return answered ? Poll::answered : Poll::noAnswer;
}

void MediaSessionWatcher::run()
{
    nameCurrentThread ("Zizivedi player watcher");

    PlayerEvent last;
    double lastJumpMs = 0.0, lastPollMs = 0.0;

    for (;;)
    {
        // Until the interval is over, or a player announced a change (not sooner than the
        // spacing after the last poll).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (intervalMs);
        auto stop = false;

        for (;;)
        {
            // Announcements don't signal wakeUp, so the wait is cut into slices of 25 ms with a
            // look at takeNotices() after each. The minimum keeps the last slice from running past
            // the deadline.
            const auto slice = std::min (deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds (noticeCheckMs));

            {
                std::unique_lock<std::mutex> lock (mutex);

                // The predicate makes this true only for a requested stop, not for a timeout or a
                // spurious wake-up.
                if (wakeUp.wait_until (lock, slice, [this] { return stopRequested; }))
                {
                    stop = true;
                    break;
                }
            }

            if (std::chrono::steady_clock::now() >= deadline)
                break;

            if (sessions->takeNotices() > 0)
            {
                // If the last poll began 20 ms ago, this sleeps for 30 ms; after 80 ms the result
                // is negative and the poll starts at once.
                const auto waitMs = earlyPollSpacingMs - (juce::Time::getMillisecondCounterHiRes() - lastPollMs);

                if (waitMs > 0.0)
                    std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (waitMs));

                break;
            }
        }

        if (stop)
            break;

        lastPollMs = juce::Time::getMillisecondCounterHiRes();

        PlayerEvent event;
        event.timeMs = juce::Time::getMillisecondCounterHiRes();

        // Without an answer, last and the snapshot stay as they were, so the next comparison spans
        // the gap.
        if (const auto result = poll (event); result != Poll::answered)
        {
            if (result == Poll::failed)
            {
                sessions->disconnect();
                candidates.clear();
            }

            continue;
        }

        auto news = event.state != last.state || event.title != last.title || event.artist != last.artist || event.album != last.album;

        // Position matters only if nothing else changed and both positions are known. From 10.0 s
        // at 1000 ms, a poll at 1250 ms expects 10.25 s: 10.6 passes as drift, 42.0 is a jump.
        if (! news && event.state == PlayerEvent::playing && event.position >= 0.0 && last.position >= 0.0)
        {
            const auto expected = last.position + (event.timeMs - last.timeMs) / 1000.0;

            // A jump within a second of the last reported one is dropped rather than delayed,
            // because last moves on with it; current() still shows it.
            if (std::abs (event.position - expected) > jumpSeconds && event.timeMs - lastJumpMs > jumpSpacingMs)
            {
                news = true;
                lastJumpMs = event.timeMs;
            }
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Stored before the callback is posted, so current() is never older than the event
            // being delivered.
            snapshot = event;
        }

        last = event;

        // An unknown state isn't delivered but is kept in last, so a player that returns differs
        // from it and is news.
        if (news && event.state != PlayerEvent::unknown)
        {
            juce::MessageManager::callAsync (
                [weak = std::weak_ptr<Callback> (callback), event]
                {
                    if (const auto strong = weak.lock(); strong != nullptr && *strong)
                        (*strong) (event);
                });
        }
    }

    // Released on the thread that used the connection, not on the destructor's.
    sessions.reset();
}

//==================================================================================================
juce::String sessionTarget (const juce::String& appId)
{
    // "Player.exe" becomes "player"; a name without a dot is kept whole.
    return appId.upToLastOccurrenceOf (".", false, false).toLowerCase();
}

bool PlayerWatcher::follows (const juce::String& appId)
{
    return appId.isNotEmpty();
}

std::unique_ptr<PlayerWatcher> PlayerWatcher::create (const PlayerTarget& target, Callback callbackToUse)
{
    if (target.appId.isEmpty() && target.rootPid <= 0)
        return {};

    return std::make_unique<MediaSessionWatcher> (target, std::move (callbackToUse), MediaSessions::createForSystem());
}

std::unique_ptr<PlayerWatcher> PlayerWatcher::create (const juce::String& appId, Callback callbackToUse)
{
    return create (PlayerTarget::named (appId), std::move (callbackToUse));
}

juce::String queryNowPlaying (const PlayerTarget& target)
{
    if (target.appId.isEmpty() && target.rootPid <= 0)
        return {};

    // This call has its own connection and its own matches, so it shares nothing with a running
    // watcher.
    const auto sessions = MediaSessions::createForSystem();
    PlayerCandidates candidates (target);
    juce::StringArray ids;

    if (! candidates.update (*sessions, ids, juce::Time::getMillisecondCounterHiRes()))
        return {};

    for (const auto& id : ids)
    {
        MediaSessions::Session session;

        if (sessions->read (id, false, session) && session.title.isNotEmpty())
            return session.artist.isEmpty() ? session.title : session.artist + " - " + session.title;
    }

    return {};
}

juce::String queryNowPlaying (const juce::String& appId)
{
    return queryNowPlaying (PlayerTarget::named (appId));
}

juce::String fetchNowPlaying (const PlayerTarget& target)
{
    juce::String result;
    // The reference to result stays valid because the thread is joined before this function
    // returns.
    std::thread query ([&result, target] { result = queryNowPlaying (target); });
    query.join();
    return result;
}

juce::String fetchNowPlaying (const juce::String& appId)
{
    return fetchNowPlaying (PlayerTarget::named (appId));
}

} // namespace zizivedi::app
