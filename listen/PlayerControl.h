#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zizivedi
{

/** Where the reference player starts and what it plays: a start position, and a region that may
    loop. A plain value, copied whole. */
struct PlayRequest
{
    double position = 0.0;    ///< seconds in the file where playback starts
    double regionStart = 0.0; ///< seconds
    double regionEnd = -1.0;  ///< seconds; -1 when there is no region (play to the end of the file)
    bool loop = false;        ///< repeat the region
};

/** The commands the listen controller gives the reference player, and the one state it reads
    back. ReferencePlayer implements it; tests put a recording double in its place.
    [message thread] */
class PlayerControl
{
public:
    /** The player's states. */
    enum State : std::int32_t
    {
        stopped = 0,    ///< no file
        loading = 1,    ///< a load is under way
        ready = 2,      ///< the file is open
        missing = 3,    ///< the path names no existing file
        unreadable = 4, ///< no reader, or a rate or length of 0 or less
    };

    virtual ~PlayerControl() = default;

    /** Opens an audio file and starts it as the request says; replaces any pending command. */
    virtual void load (const juce::String& path, const PlayRequest& request) = 0;

    /** Stops playback and closes the file. */
    virtual void stop() = 0;

    /** Starts the open file (or the pending load) at the request's position and region. */
    virtual void playFrom (const PlayRequest& request) = 0;

    /** Changes only the region and loop flag of what plays; the position goes on. */
    virtual void setRegion (const PlayRequest& request) = 0;

    /** One of State. [any thread] */
    virtual std::int32_t getState() const = 0;
};

} // namespace zizivedi
