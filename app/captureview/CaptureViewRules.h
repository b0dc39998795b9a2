#pragma once

#include "analysis/MeterReadings.h"
#include "ui/common/NewReferenceSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zizivedi::app
{

/** The capture screen's states. */
enum class CaptureViewState : int
{
    idle = 0,      ///< no capture; rows can be clicked and the options changed
    armed = 1,     ///< a capture runs with trimming on and nothing above the threshold yet
    live = 2,      ///< a capture runs and keeps audio
    preparing = 3, ///< the capture ended; its kept part is being copied
    saving = 4     ///< the new-reference sheet is open for the finished capture
};

constexpr bool isCapturing (CaptureViewState state) noexcept
{
    return state == CaptureViewState::armed || state == CaptureViewState::live;
}

//==================================================================================================
// Rules

/** Whether a quiet passage may end the capture: always, except while no song end was found
    (endFrame < 0) and the player last said it plays; then only once more than 5 s of the
    detector's rate have been written past the predicted end, and never without a prediction. */
bool silenceStopPermitted (int64_t endFrame, int64_t predictedEndFrame, bool playerPlaying, int64_t framesWritten,
                           double detectorRate) noexcept;

/** The falling level holds, in dB: peak L, peak R, RMS L, RMS R. */
using LevelHolds = std::array<float, 4>;

constexpr float levelHoldStart = -100.0f;
constexpr float levelHoldFloor = -70.0f;
constexpr float peakHoldFall = 0.8f; ///< dB a tick
constexpr float rmsHoldFall = 0.5f;  ///< dB a tick

/** One tick of the holds: each input (from the readings, raised to at least -70) replaces a hold
    below it; a hold at or above it falls by 0.8 dB (peaks) or 0.5 dB (RMS). */
void updateLevelHolds (LevelHolds& holds, const MeterReadings& readings) noexcept;

/** The correlation as the bar draws it: limited to -1 ... +1, and 0 when not a number. */
float clampCorrelation (float correlation) noexcept;

/** The header's time: m:ss below an hour, h:mm:ss from an hour on, floored to whole seconds;
    negative and non-finite values read 0:00. */
juce::String formatCaptureTime (double seconds);

/** Seconds of silence before the kept audio: the larger of the session's trimmed seconds and the
    wait from the capture's start to the start of the kept audio (when both times are above 0). */
double leadingSilenceSeconds (double elapsedSeconds, double captureStartMs, double liveStartMs) noexcept;

/** What a finished capture hands the save sheet, from the session's figures. */
struct CaptureEnd
{
    juce::String appName;
    juce::Image appIcon;
    double sampleRate = 0.0;
    int64_t trimStart = 0, keptEnd = 0, framesWritten = 0;
    double elapsedSeconds = 0.0;
    double captureStartMs = 0.0, liveStartMs = 0.0;
    bool trimming = true;
    juce::String captureName; ///< "artist - title" from the player; empty when none is known
    juce::String stopNote;    ///< the stop reason's text for the reasons that carry one
    juce::Time now;           ///< names an unnamed capture
};

NewReferenceSheet::CaptureDetails makeCaptureDetails (const CaptureEnd& end);

/** The header's status line. */
struct CaptureStatus
{
    CaptureViewState state = CaptureViewState::idle;
    bool noticeShown = false;
    bool selectionListed = false;
    juce::String appName; ///< the captured app, or in idle the selected row's name
    bool trimming = true;
    double leadingSilenceSeconds = 0.0;
    bool stopAtEnd = false;
    bool silenceStopAllowed = true;
    double secondsSinceSound = 0.0;
};

juce::String captureStatusText (const CaptureStatus& status);

/** The notice of a capture that kept nothing, quoting the threshold with 0 decimals. */
juce::String nothingCapturedNotice (const juce::String& appName, double thresholdDb);

/** The hint shown before capturing from a streaming player whose own normalisation or volume
    changes the level; empty for other apps and with the reminder off. */
juce::String playerHintFor (const juce::String& appId, bool streamingReminder);

/** The hint split at its tags: the bold part between <b> and </b>, then what follows. */
std::pair<juce::String, juce::String> splitHint (const juce::String& hint);

namespace captureTexts
{
inline const juce::String noApps = "No app is playing audio. Start a track in a music player or a browser.";
inline const juce::String copyFailed = "Couldn't prepare the captured audio (is the disk full?).";
inline const juce::String startTip = "Start capture";
inline const juce::String stopTip = "Stop capture";
inline const juce::String stopAtEndTip = "Stops where the song ends in players that report their tracks, such as Spotify, Rhythmbox, "
                                         "VLC, Firefox and Chromium, even when the next song follows without a gap. With other apps, "
                                         "stops after 5 seconds of silence.";
} // namespace captureTexts

//==================================================================================================
// Layout

/** The areas of the capture screen for a given size, in the view's pixels. */
struct CaptureLayout
{
    static constexpr int leftWidth = 262;
    static constexpr int rightWidth = 300;
    static constexpr int rowPitch = 50;
    static constexpr int rowHeight = 46;

    juce::Rectangle<int> leftColumn, centreArea, rightColumn, listArea, optionsHeadingArea, hintArea, headerArea, headerTextArea,
        noticeArea, bodyArea, tilesArea, barsArea, correlationArea;
    juce::Rectangle<int> recordButton, settingsButton, curvePlot;
    std::vector<juce::Rectangle<int>> rows;    ///< one per app row, at the 50-pixel pitch whether or not it fits
    std::vector<juce::Rectangle<int>> toggles; ///< one per visible option, in order
};

CaptureLayout layOutCaptureView (int width, int height, int numRows, int numToggles, bool noticeShown);

} // namespace zizivedi::app
