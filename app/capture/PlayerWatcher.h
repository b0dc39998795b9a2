#pragma once

#include "app/capture/PlayerEvent.h"

#include <functional>
#include <memory>

namespace zizivedi::app
{

/** Follows what a media player plays while the app captures it: its state, track and position,
    read from the system's media sessions. Changes reach the callback on the message thread. */
class PlayerWatcher
{
public:
    using Callback = std::function<void (const PlayerEvent&)>;

    virtual ~PlayerWatcher() = default;

    /** The latest observation; blank before the first. [any thread] */
    virtual PlayerEvent current() const = 0;

    /** A watcher that starts polling at once, for an application the watcher follows (by its
        executable name, letter case aside: "spotify"); null for every other application. The
        callback is called on the message thread with every change of state or track, and with a
        jump of the position. */
    static std::unique_ptr<PlayerWatcher> create (const juce::String& appId, Callback callback);

    /** Whether create() makes a watcher for the application. */
    static bool follows (const juce::String& appId);
};

/** What the application's media session says it plays: "artist - title", the title alone
    without an artist, or empty when no session of the application has a title or the service
    fails. Sessions count when their id, lower-cased, contains appId up to its last "." in lower
    case. Blocks for the calls to the service, each bounded by its timeout. [any thread] */
juce::String queryNowPlaying (const juce::String& appId);

/** queryNowPlaying() on a thread of its own, joined at once, so the caller's thread keeps no
    state of the service. [message thread] */
juce::String fetchNowPlaying (const juce::String& appId);

/** The application's name as its sessions are matched: up to the last ".", lower-cased. */
juce::String sessionTarget (const juce::String& appId);

} // namespace zizivedi::app
