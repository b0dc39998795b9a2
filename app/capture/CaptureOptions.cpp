/*
 * Maps a stop reason to its message for the user, leaving out the endings that need no
 * explanation.
 */
#include "app/capture/CaptureOptions.h"

namespace zizivedi::app
{

juce::String captureStopText (int reason)
{
    switch ((CaptureStopReason) reason)
    {
        case CaptureStopReason::silence:
            return "The track ended (5 seconds of silence).";
        case CaptureStopReason::appQuit:
            return "The app quit, so the capture stopped. What was captured is kept.";
        case CaptureStopReason::outputChanged:
            return "The audio output changed (device or sample rate), so the capture stopped. What was captured is kept.";
        case CaptureStopReason::diskFull:
            return "The disk is full, so the capture stopped. What was captured is kept.";
        // Named one by one without a default, so compilers can warn when a new reason is not
        // handled.
        case CaptureStopReason::none:
        case CaptureStopReason::stoppedByUser:
        case CaptureStopReason::songEnded:
            break;
    }

    // Values outside the enum, such as 99, match no case and end here too.
    return {};
}

} // namespace zizivedi::app
