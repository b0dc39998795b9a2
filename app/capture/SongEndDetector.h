#pragma once

#include "app/capture/CaptureClock.h"
#include "app/capture/PlayerEvent.h"

#include <cstdint>

namespace zizivedi::app
{

/** Finds the frame at which the captured song ended from what a media player reports: a change
    of track, or a stop, more than two seconds after the capture's first loud frame. When the
    report comes within two seconds of where the track's duration and position said it would end,
    that prediction is taken, so the end is found even when the next song follows without a gap.
    Keeps a log of every event it saw. Plain object for the message thread. */
class SongEndDetector
{
public:
    SongEndDetector() = default;

    /** Forgets everything (blank track, no frames, empty log) and takes the capture's rate. */
    void reset (double sampleRate);

    /** Feeds one event observed at the given capture frame; firstSoundFrame is the capture's
        first loud frame, -1 while there is none. Once the end is found, events are ignored. */
    void update (const PlayerEvent& event, int64_t frame, int64_t firstSoundFrame);

    /** Whether the event is about the remembered track: an empty title on either side counts as
        the same; otherwise title and artist must match, and the albums too when both are known. */
    bool isSameTrack (const PlayerEvent& event) const;

    /** Takes what the event adds to the remembered track: its state and time, and its title with
        the artist, album and duration when it has them. */
    void remember (const PlayerEvent& event);

    double getSampleRate() const noexcept { return sampleRate; }

    /** The remembered track; its position is never filled. */
    const PlayerEvent& getLast() const noexcept { return last; }

    /** The frame at which the current track will end by its duration and position; -1 when none. */
    int64_t getPredictedEndFrame() const noexcept { return predictedEndFrame; }

    /** The frame of the report that revealed the end; -1 until then. */
    int64_t getReportedEndFrame() const noexcept { return reportedEndFrame; }

    /** The end of the song; -1 until found, then fixed until the next reset. */
    int64_t getEndFrame() const noexcept { return endFrame; }

    /** One line per event since the reset and one for the end found, each ended by a line feed. */
    const juce::String& getLog() const noexcept { return log; }

private:
    double sampleRate = 48000.0;
    PlayerEvent last;
    int64_t predictedEndFrame = -1;
    int64_t reportedEndFrame = -1;
    int64_t endFrame = -1;
    juce::String log;
};

/** The capture frame at a time on juce::Time::getMillisecondCounterHiRes, from the capture
    clock's latest stamp and the capture rate. 0 when the stamp cannot be read, no packet has
    arrived yet or the rate is not positive; never negative. [any thread but the clock's writer] */
int64_t frameAtTime (const CaptureClock& clock, double sampleRate, double timeMs);

} // namespace zizivedi::app
