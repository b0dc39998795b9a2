#pragma once

#include "app/capture/PlayerEvent.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace zizivedi::app
{

/** The application whose media players are followed: its executable name, the name it is listed
    under (its desktop entry's Name when it has one), and its processes as the capture gathers
    them (the root, the root's descendants and the processes of its streams). A plain value. */
struct PlayerTarget
{
    juce::String appId, appName;
    int rootPid = 0;
    std::vector<int> sessionPids;

    /** A target known by its executable name alone. */
    static PlayerTarget named (const juce::String& appId);
};

/** Follows what a media player plays while the app captures it: its state, track and position,
    read from the system's media sessions. Changes reach the callback on the message thread. */
class PlayerWatcher
{
public:
    using Callback = std::function<void (const PlayerEvent&)>;

    virtual ~PlayerWatcher() = default;

    /** The latest observation; blank before the first. [any thread] */
    virtual PlayerEvent current() const = 0;

    /** A watcher that starts polling at once, following the players of the target (see
        matchPlayer); null for a target without an executable name or a process. The callback is
        called on the message thread with every change of state or track, and with a jump of the
        position. */
    static std::unique_ptr<PlayerWatcher> create (const PlayerTarget& target, Callback callback);
    static std::unique_ptr<PlayerWatcher> create (const juce::String& appId, Callback callback);

    /** Whether create() makes a watcher for an application of that executable name. */
    static bool follows (const juce::String& appId);
};

/** What the application's media player says it plays: "artist - title", the title alone
    without an artist, or empty when no player of the application has a title or the service
    fails. Players are asked best match first (see matchPlayer); one that does not answer is
    passed over. Blocks for the calls to the service, each bounded by its timeout. [any thread] */
juce::String queryNowPlaying (const PlayerTarget& target);
juce::String queryNowPlaying (const juce::String& appId);

/** queryNowPlaying() on a thread of its own, joined at once, so the caller's thread keeps no
    state of the service. [message thread] */
juce::String fetchNowPlaying (const PlayerTarget& target);
juce::String fetchNowPlaying (const juce::String& appId);

/** The application's name as its sessions are matched: up to the last ".", lower-cased. */
juce::String sessionTarget (const juce::String& appId);

} // namespace zizivedi::app
