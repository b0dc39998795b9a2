#include "app/capture/MediaSessionWatcher.h"

#include "library/platform/ThreadName.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>

namespace zizivedi::app
{

MediaSessionWatcher::MediaSessionWatcher (const PlayerTarget& targetToUse, Callback callbackToUse,
                                          std::unique_ptr<MediaSessions> sessionsToUse)
    : candidates (targetToUse)
    , callback (std::make_shared<Callback> (std::move (callbackToUse)))
    , sessions (std::move (sessionsToUse))
{
    thread = std::thread ([this] { run(); });
}

MediaSessionWatcher::~MediaSessionWatcher()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopRequested = true;
    }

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

    auto answered = ids.isEmpty();

    for (const auto& id : ids)
    {
        MediaSessions::Session session;

        if (! sessions->read (id, true, session))
        {
            candidates.markSilent (id, juce::Time::getMillisecondCounterHiRes());
            continue;
        }

        answered = true;
        event.title = session.title;
        event.artist = session.artist;
        event.album = session.album;
        event.state = session.state;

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
    double lastJumpMs = 0.0;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (pollIntervalMs);

            if (wakeUp.wait_until (lock, deadline, [this] { return stopRequested; }))
                break;
        }

        PlayerEvent event;
        event.timeMs = juce::Time::getMillisecondCounterHiRes();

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

        if (! news && event.state == PlayerEvent::playing && event.position >= 0.0 && last.position >= 0.0)
        {
            const auto expected = last.position + (event.timeMs - last.timeMs) / 1000.0;

            if (std::abs (event.position - expected) > jumpSeconds && event.timeMs - lastJumpMs > jumpSpacingMs)
            {
                news = true;
                lastJumpMs = event.timeMs;
            }
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            snapshot = event;
        }

        last = event;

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

    sessions.reset();
}

//==================================================================================================
juce::String sessionTarget (const juce::String& appId)
{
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
    std::thread query ([&result, target] { result = queryNowPlaying (target); });
    query.join();
    return result;
}

juce::String fetchNowPlaying (const juce::String& appId)
{
    return fetchNowPlaying (PlayerTarget::named (appId));
}

} // namespace zizivedi::app
