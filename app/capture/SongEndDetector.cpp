/*
 * Decides at which capture frame a song ended from a run of player events, each paired with the
 * frame at which it was seen. update logs the event, compares it with the track held in last, and
 * either fixes the end or merges the event through remember and works out a new predicted end. A
 * found end stays until reset, so a detector needs a reset before it can serve another capture.
 * frameAtTime shares no state with the detector; it turns a clock time into such a frame.
 */
#include "app/capture/SongEndDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zizivedi::app
{

namespace
{
const char* stateWord (PlayerEvent::State state)
{
    switch (state)
    {
        case PlayerEvent::playing:
            return "playing";
        case PlayerEvent::paused:
            return "paused";
        case PlayerEvent::stopped:
            return "stopped";
        case PlayerEvent::unknown:
            break;
    }

    return "unknown";
}

juce::String logLine (const PlayerEvent& event, int64_t frame)
{
    return "frame " + juce::String (frame) + ": " + stateWord (event.state) + " \"" + event.displayName() + "\" id " + event.trackId
           + " duration " + juce::String (event.duration, 3) + " position " + juce::String (event.position, 3) + "\n";
}
} // namespace

void SongEndDetector::reset (double rate)
{
    last = {};
    predictedEndFrame = reportedEndFrame = endFrame = -1;
    log.clear();
    sampleRate = rate;
}

void SongEndDetector::update (const PlayerEvent& event, int64_t frame, int64_t firstSoundFrame)
{
    const auto twoSeconds = (int64_t) std::llround (2.0 * sampleRate);
    log += logLine (event, frame);

    if (endFrame != -1 || event.state == PlayerEvent::unknown)
        return;

    const auto previous = last.state;
    // With no known state remembered yet this is false, so the first usable event takes the
    // clearing branch below and cannot end a song.
    const auto same = previous != PlayerEvent::unknown && isSameTrack (event);

    // A pause never ends the song; a new track or a stop does, once two seconds of sound are in.
    if (firstSoundFrame >= 0 && previous != PlayerEvent::unknown && frame > firstSoundFrame + twoSeconds
        && (! same || event.state == PlayerEvent::stopped))
    {
        reportedEndFrame = frame;

        // At 48000 Hz the window is 96000 frames: a report at 9650000 with a prediction of 9600000
        // is 50000 off, so endFrame becomes 9600000 while reportedEndFrame keeps 9650000.
        if (predictedEndFrame >= 0 && std::llabs (frame - predictedEndFrame) <= twoSeconds)
            frame = predictedEndFrame;

        endFrame = frame;
        log += "  -> song ended at frame " + juce::String (endFrame) + " (reported " + juce::String (reportedEndFrame) + ", predicted "
               + juce::String (predictedEndFrame) + ")\n";
        return;
    }

    if (! same)
    {
        // remember overwrites just the fields an event fills, so without this the old song's
        // duration would give the new one a false prediction.
        last = {};
        predictedEndFrame = -1;
    }

    remember (event);

    // Playing at frame 480000, 48000 Hz, duration 200 s and position 10 s predicts 480000 + 190 *
    // 48000 = 9600000. A playing event without a position keeps the earlier prediction.
    if (event.state != PlayerEvent::playing)
        predictedEndFrame = -1;
    else if (event.position >= 0.0 && last.duration > 0.0)
        predictedEndFrame = frame + (int64_t) std::llround (std::max (0.0, last.duration - event.position) * sampleRate);
}

bool SongEndDetector::isSameTrack (const PlayerEvent& event) const
{
    if (last.title.isEmpty() || event.title.isEmpty())
        return true;

    if (last.title != event.title || last.artist != event.artist)
        return false;

    if (last.album.isNotEmpty() && event.album.isNotEmpty())
        return last.album == event.album;

    return true;
}

void SongEndDetector::remember (const PlayerEvent& event)
{
    last.state = event.state;

    if (event.title.isNotEmpty())
    {
        last.title = event.title;
        last.artist = event.artist;
    }

    if (event.album.isNotEmpty())
        last.album = event.album;

    if (event.duration > 0.0)
        last.duration = event.duration;

    last.timeMs = event.timeMs;
}

int64_t frameAtTime (const CaptureClock& clock, double sampleRate, double timeMs)
{
    CaptureClockStamp stamp;

    if (! clock.read (stamp) || stamp.timeMs <= 0.0 || sampleRate <= 0.0)
        return 0;

    // A stamp of 48000 frames at 1000 ms puts 1500 ms at 24000 + 48000 = 72000, at 48000 Hz.
    const auto frame = std::llround ((timeMs - stamp.timeMs) * sampleRate / 1000.0) + stamp.frames;
    return frame < 1 ? 0 : (int64_t) frame;
}

} // namespace zizivedi::app
