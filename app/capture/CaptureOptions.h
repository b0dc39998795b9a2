#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** Why a capture ended. Reasons from silence on are final; a user stop can still turn into
    diskFull when the last write fails. */
enum class CaptureStopReason : int
{
    none = 0,
    stoppedByUser = 1,
    silence = 2,       ///< the silence rule fired
    songEnded = 3,     ///< the song-end frame was reached
    appQuit = 4,       ///< every captured process has exited
    outputChanged = 5, ///< the backend failed: the output device or its format changed
    diskFull = 6       ///< a write failed, or the free space fell below the disk threshold
};

/** The sentence that tells the user why a capture stopped, for a reason given as its int value;
    empty for none, a user stop, a song end and any unknown value. */
juce::String captureStopText (int reason);

/** What a capture is asked to do; copied by the session at start. */
struct CaptureOptions
{
    double thresholdDb = -60.0;     ///< a frame is loud when either channel's magnitude exceeds 10^(thresholdDb / 20)
    bool trimSilence = true;        ///< keep only the first to the last loud frame; otherwise the whole capture
    bool stopWhenTrackEnds = false; ///< enables the silence rule
    double silenceSeconds = 5.0;    ///< the silence that ends the capture
};

} // namespace zizivedi::app
