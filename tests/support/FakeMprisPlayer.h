#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zizivedi::test
{

/** What a fake MPRIS player reports; see tests/fakes/fake_mpris_player.py. */
struct PlayerState
{
    juce::String status = "Playing";
    std::optional<juce::String> title = juce::String ("One");
    std::optional<juce::StringArray> artist = juce::StringArray ({ "Artist" });
    std::optional<juce::String> album = juce::String ("Album");
    std::optional<juce::int64> lengthUs = 180000000;
    juce::String lengthType = "x";
    juce::int64 positionUs = 10000000;
    std::optional<double> positionAtMs; ///< when positionUs holds, on juce::Time::getMillisecondCounterHiRes
    bool advancing = true;
    double rate = 1.0; ///< how fast the position runs while playing
    int hangMs = 0;
    std::optional<juce::String> identity, desktopEntry; ///< the root interface's properties
    juce::StringArray play;                             ///< a child the player starts once (a program and its arguments)
    bool announce = false;                              ///< changes are announced with PropertiesChanged

    juce::String toJson() const;
};

/** One MPRIS player on the session bus ("org.mpris.MediaPlayer2." + name), run by
    fake_mpris_player.py with Debian's /usr/bin/python3 (which has the dbus and gi modules) until it
    quits or goes. Its files live in the given folder. The interpreter may be a copy of
    /usr/bin/python3 under another name, so the player's process has that name. */
class FakePlayer
{
public:
    FakePlayer (const juce::File& folder, const juce::String& name, const PlayerState& state,
                const juce::File& interpreter = juce::File ("/usr/bin/python3"));
    ~FakePlayer() { quit(); }

    /** Whether the fake can run here at all. */
    static bool canRun();

    /** Ends the player: its name leaves the bus. */
    void quit();

    /** Waits up to 20 s for the player to own its name. */
    bool waitUntilReady();

    /** Replaces what the player reports, whole (a failure fails the test). */
    void set (const PlayerState& state);

    /** Polls that reached the player so far: each asks for the metadata first, once. */
    int polls() const;

    /** When each read of the property reached the player (seconds of the system's monotonic
        clock, as the player saw them); "*" for the reads of all properties at once. */
    std::vector<double> callTimes (const juce::String& property) const;

    /** The player's process, once it is ready; 0 before. */
    int processId() const;

    /** A copy of /usr/bin/python3 named name in folder, for a player whose process has that name. */
    static juce::File interpreterNamed (const juce::File& folder, const juce::String& name);

private:
    juce::File stateFile, ready, calls;
    juce::ChildProcess process;
    bool started = false;
    JUCE_DECLARE_NON_COPYABLE (FakePlayer)
};

} // namespace zizivedi::test
