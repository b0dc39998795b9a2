#pragma once

#include "app/capture/PlayerEvent.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zizivedi::app
{

/** The media sessions in which players publish what they play: on Linux the MPRIS players on the
    D-Bus session bus. Every call is bounded by a short timeout, so a player that does not answer
    costs a poll, not the caller's thread. One thread at a time. */
class MediaSessions
{
public:
    /** How many session names a caller asks about in one go: any program can take names by the
        thousand, and each is a round trip to the service. */
    static constexpr int mostNamesAsked = 64;

    /** What one session publishes. Values the player does not give, or gives with a wrong type or
        out of range, are unknown. */
    struct Session
    {
        PlayerEvent::State state = PlayerEvent::unknown;
        juce::String title, artist, album;
        double duration = -1.0; ///< seconds, above 0; -1 when unknown
        double position = -1.0; ///< seconds, 0 to duration; -1 when unknown or without a duration
    };

    virtual ~MediaSessions() = default;

    /** The ids of the sessions, in a stable order (on Linux the suffix of each
        "org.mpris.MediaPlayer2." bus name). False when the service cannot be reached or the call
        fails. */
    virtual bool list (juce::StringArray& ids) = 0;

    /** Reads one session: its texts, and with withPlayback also its playback state and timeline.
        False when a call fails or times out. */
    virtual bool read (const juce::String& id, bool withPlayback, Session& out) = 0;

    /** The process that owns the session (on Linux the owner of its bus name, as the bus daemon
        knows it); 0 when unknown. */
    virtual int ownerProcess (const juce::String& id)
    {
        juce::ignoreUnused (id);
        return 0;
    }

    /** The player's own names for itself: its desktop entry's file name (without ".desktop") and
        its human-readable identity, each empty when not given. False when the call fails or
        times out. */
    virtual bool describe (const juce::String& id, juce::String& desktopEntry, juce::String& identity)
    {
        juce::ignoreUnused (id);
        desktopEntry.clear();
        identity.clear();
        return true;
    }

    /** What describe() gives for one session. */
    struct Description
    {
        bool answered = false;
        juce::String desktopEntry, identity;
    };

    /** describe() of each id, in the same order. The service's players are asked all at once
        where it can, so players that do not answer cost one timeout together rather than one
        each. */
    virtual std::vector<Description> describeAll (const juce::StringArray& ids)
    {
        std::vector<Description> all ((size_t) ids.size());

        for (int i = 0; i < ids.size(); ++i)
            all[(size_t) i].answered = describe (ids[i], all[(size_t) i].desktopEntry, all[(size_t) i].identity);

        return all;
    }

    /** How many announcements of a change (a player's properties changed, a seek) arrived since
        the last call; never waits. 0 where the service announces nothing. */
    virtual int takeNotices() { return 0; }

    /** Drops the connection to the service; the next call makes a new one. */
    virtual void disconnect() = 0;

    /** The sessions of this system's media-session service. */
    static std::unique_ptr<MediaSessions> createForSystem();
};

} // namespace zizivedi::app
