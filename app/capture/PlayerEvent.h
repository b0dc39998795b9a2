#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zizivedi::app
{

/** One observation of a media player. A default-constructed event is blank: state unknown,
    empty texts, source 0, duration and position -1, time 0. */
struct PlayerEvent
{
    enum State : int32_t
    {
        unknown = 0,
        playing = 1,
        paused = 2,
        stopped = 3
    };

    State state = unknown;
    juce::String trackId;   ///< left empty by the media-session watcher
    juce::String title;     ///< empty when unknown
    juce::String artist;    ///< empty when unknown
    juce::String album;     ///< empty when unknown
    int32_t source = 0;     ///< the kind of source; 0 for the media-session watcher
    double duration = -1.0; ///< track length in seconds; -1 when unknown
    double position = -1.0; ///< playback position in seconds; -1 when unknown
    double timeMs = 0.0;    ///< when observed, on juce::Time::getMillisecondCounterHiRes (the capture clock's time base)

    /** "artist - title", or the title alone when the artist is empty. */
    juce::String displayName() const { return artist.isEmpty() ? title : artist + " - " + title; }
};

} // namespace zizivedi::app
