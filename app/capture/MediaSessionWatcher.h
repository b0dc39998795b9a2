#pragma once

#include "app/capture/MediaSessions.h"
#include "app/capture/PlayerMatching.h"
#include "app/capture/PlayerWatcher.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zizivedi::app
{

/** The player watcher over the system's media sessions: a thread that polls the sessions of one
    player every 250 ms and posts what changed to the message thread.

    A poll reads the target's sessions (PlayerCandidates: best match first, silent ones passed
    over), in order, until one has a title (a later session overwrites what an earlier one without
    a title gave); a session that does not answer is passed over, not the poll. The observation is news
    when its state or one of its texts changed, or, while it plays on, when its position is more
    than 0.5 s away from where the last poll's position would have run to (at most once a
    second). A player's announcement of a change (PropertiesChanged, Seeked) brings the next poll
    forward. News with a known state goes to the callback through MessageManager::callAsync with
    a weak pointer, so a delivery that runs after the watcher is gone does nothing. A failing poll
    is dropped with the connection and tried again at the next one. */
class MediaSessionWatcher : public PlayerWatcher
{
public:
    static constexpr int pollIntervalMs = 250;
    static constexpr int noticeCheckMs = 25;           ///< how often announced changes are looked for
    static constexpr double earlyPollSpacingMs = 50.0; ///< announcements poll at most this often
    static constexpr double jumpSeconds = 0.5;
    static constexpr double jumpSpacingMs = 1000.0;

    /** Starts the polling thread for the target's players: a poll every intervalMs, and one
        sooner when a player announces a change (MediaSessions::takeNotices). */
    MediaSessionWatcher (const PlayerTarget& target, Callback callback, std::unique_ptr<MediaSessions> sessions,
                         int intervalMs = pollIntervalMs);

    /** Stops and joins the polling thread; afterwards no callback runs. Not from that thread. */
    ~MediaSessionWatcher() override;

    PlayerEvent current() const override;

private:
    enum class Poll
    {
        answered,
        noAnswer, ///< no session answered: what was seen stands
        failed    ///< the service could not be listed
    };

    void run();
    Poll poll (PlayerEvent& event);

    PlayerCandidates candidates; // the polling thread's
    const int intervalMs;
    std::shared_ptr<Callback> callback;
    std::unique_ptr<MediaSessions> sessions; // the polling thread's

    mutable std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopRequested = false; // under mutex
    PlayerEvent snapshot;       // under mutex

    std::thread thread;
    JUCE_DECLARE_NON_COPYABLE (MediaSessionWatcher)
};

} // namespace zizivedi::app
