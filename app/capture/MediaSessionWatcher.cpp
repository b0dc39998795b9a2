#include "app/capture/MediaSessionWatcher.h"

#include "library/platform/ThreadName.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>

namespace zizivedi::app
{

MediaSessionWatcher::MediaSessionWatcher (const juce::String& targetName, Callback callbackToUse,
                                          std::unique_ptr<MediaSessions> sessionsToUse)
    : target (targetName)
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

bool MediaSessionWatcher::poll (PlayerEvent& event)
{
    if (target.isEmpty())
        return true;

    juce::StringArray ids;

    if (! sessions->list (ids))
        return false;

    for (const auto& id : ids)
    {
        if (! id.toLowerCase().contains (target))
            continue;

        MediaSessions::Session session;

        if (! sessions->read (id, true, session))
            return false;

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

    return true;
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

        if (! poll (event))
        {
            sessions->disconnect();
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
    return appId.equalsIgnoreCase ("spotify");
}

std::unique_ptr<PlayerWatcher> PlayerWatcher::create (const juce::String& appId, Callback callbackToUse)
{
    if (! follows (appId))
        return {};

    return std::make_unique<MediaSessionWatcher> (sessionTarget (appId), std::move (callbackToUse), MediaSessions::createForSystem());
}

juce::String queryNowPlaying (const juce::String& appId)
{
    const auto target = sessionTarget (appId);

    if (target.isEmpty())
        return {};

    const auto sessions = MediaSessions::createForSystem();
    juce::StringArray ids;

    if (! sessions->list (ids))
        return {};

    for (const auto& id : ids)
    {
        MediaSessions::Session session;

        if (! id.toLowerCase().contains (target))
            continue;

        if (! sessions->read (id, false, session))
            return {};

        if (session.title.isNotEmpty())
            return session.artist.isEmpty() ? session.title : session.artist + " - " + session.title;
    }

    return {};
}

juce::String fetchNowPlaying (const juce::String& appId)
{
    juce::String result;
    std::thread query ([&result, appId] { result = queryNowPlaying (appId); });
    query.join();
    return result;
}

} // namespace zizivedi::app
