#pragma once

#include "app/capture/MediaSessions.h"

namespace zizivedi::app
{

/** The MPRIS 2 players on the D-Bus session bus, through a connection of our own (GIO's GDBus).
    Sessions are the bus names "org.mpris.MediaPlayer2.*", their ids the part after that prefix,
    sorted. A read asks the player's properties "Metadata" (xesam:title, xesam:artist joined by
    ", ", xesam:album, mpris:length in microseconds), "PlaybackStatus" and "Position" (microseconds,
    asked each time since players do not signal it). A session's owner is the bus daemon's answer
    to GetConnectionUnixProcessID for its name; its description the root interface's DesktopEntry
    and Identity, which describeAll asks of every player at once. The connection subscribes to
    every player's PropertiesChanged (of the player interface) and Seeked on a main context of its
    own, which takeNotices runs without waiting. Every call, and connecting, gives up after
    callTimeoutMs. */
class MprisSessions : public MediaSessions
{
public:
    static constexpr int callTimeoutMs = 200;

    MprisSessions();
    ~MprisSessions() override;

    bool list (juce::StringArray& ids) override;
    bool read (const juce::String& id, bool withPlayback, Session& out) override;
    int ownerProcess (const juce::String& id) override;
    bool describe (const juce::String& id, juce::String& desktopEntry, juce::String& identity) override;
    std::vector<Description> describeAll (const juce::StringArray& ids) override;
    int takeNotices() override;
    void disconnect() override;

private:
    struct Bus;
    std::unique_ptr<Bus> bus;
    JUCE_DECLARE_NON_COPYABLE (MprisSessions)
};

} // namespace zizivedi::app
