/*
 * Pure helper functions for the capture screen: they decide when silence may end a recording,
 * smooth the level meters, build the status and notice texts, fill in the save sheet's details and
 * compute the layout. The functions keep no state of their own, since callers pass in what they
 * need and take back a value, and updateLevelHolds changes only the holds it is given. Times
 * arrive either as frame counts, divided by a sample rate, or as millisecond stamps, and a
 * negative frame number means that the frame is not known.
 */
#include "app/captureview/CaptureViewRules.h"

#include "library/TextMarks.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
using marks::ellipsis;
using marks::minusSign;
const juce::String& middleDot = marks::separator;

juce::String wholeDb (double value)
{
    // Rounding comes before the sign test, so -0.4 gives "0" rather than a negative zero, and
    // -47.6 gives 48 behind minusSign.
    const auto rounded = juce::roundToInt (value);
    return rounded < 0 ? minusSign + juce::String (-rounded) : juce::String (rounded);
}
} // namespace

// Decides whether silence alone may stop the capture. A known end frame or a player that isn't
// playing permits it at once. While the player still plays, silence may be a quiet passage, so the
// predicted end has to be passed first.
bool silenceStopPermitted (int64_t endFrame, int64_t predictedEndFrame, bool playerPlaying, int64_t framesWritten,
                           double detectorRate) noexcept
{
    if (endFrame >= 0 || ! playerPlaying)
        return true;

    if (predictedEndFrame < 0)
        return false;

    // Strictly more than five seconds beyond the prediction: at 48000 Hz, over 240000 frames.
    // framesWritten and predictedEndFrame must both count at detectorRate.
    return framesWritten > predictedEndFrame + (int64_t) std::llround (detectorRate * 5.0);
}

// Each hold jumps to a louder input at once and otherwise drops by a fixed step per call, so the
// fall speed depends on how often this is called.
void updateLevelHolds (LevelHolds& holds, const MeterReadings& readings) noexcept
{
    // The order matters: the loop gives the first two entries the peak fall and the last two the
    // RMS fall.
    const std::array<float, 4> inputs { readings.left.peak, readings.right.peak, readings.left.rms, readings.right.rms };

    for (size_t i = 0; i < holds.size(); ++i)
    {
        // NaN has to be caught before the comparison, because std::max would hand it through and
        // the hold would then sink without limit. With the floor as input, a hold that slips below
        // it is lifted back on the next call.
        const auto input = std::isnan (inputs[i]) ? levelHoldFloor : std::max (inputs[i], levelHoldFloor);

        if (holds[i] < input)
            holds[i] = input;
        else
            holds[i] -= i < 2 ? peakHoldFall : rmsHoldFall;
    }
}

float clampCorrelation (float correlation) noexcept
{
    // jlimit compares and would let NaN through, so it is turned into 0 first.
    return std::isnan (correlation) ? 0.0f : juce::jlimit (-1.0f, 1.0f, correlation);
}

// Drops fractions and shows hours only when there are any: 65.9 gives "1:05" and 3725 gives
// "1:02:05". Negative, infinite and NaN input gives "0:00".
juce::String formatCaptureTime (double seconds)
{
    const auto total = std::isfinite (seconds) && seconds > 0.0 ? (int64_t) std::floor (seconds) : (int64_t) 0;
    const auto hours = total / 3600, minutes = (total / 60) % 60, secs = total % 60;
    const auto two = [] (int64_t v) { return juce::String (v).paddedLeft ('0', 2); };

    if (hours > 0)
        return juce::String (hours) + ":" + two (minutes) + ":" + two (secs);

    return juce::String (minutes) + ":" + two (secs);
}

double leadingSilenceSeconds (double elapsedSeconds, double captureStartMs, double liveStartMs) noexcept
{
    auto seconds = elapsedSeconds;

    // Both stamps must be set, as zero means unset. With 2.0 s elapsed and stamps of 1000 and 4500
    // ms, the result is 3.5 s.
    if (captureStartMs > 0.0 && liveStartMs > 0.0)
        seconds = std::max (seconds, (liveStartMs - captureStartMs) / 1000.0);

    return seconds;
}

NewReferenceSheet::CaptureDetails makeCaptureDetails (const CaptureEnd& end)
{
    NewReferenceSheet::CaptureDetails details;
    // A missing rate becomes 1, which keeps the divisions below from dividing by zero.
    const auto rate = end.sampleRate > 0.0 ? end.sampleRate : 1.0;
    details.sourceApp = end.appName;
    details.icon = end.appIcon;
    // At 48000 Hz with trimStart 96000, keptEnd 960000 and framesWritten 1008000, this gives 18 s
    // kept and 1 s cut from the end, with at least 2 s cut from the start when trimming.
    details.keptSeconds = (double) (end.keptEnd - end.trimStart) / rate;
    details.trimmedStartSeconds = end.trimming ? std::max (leadingSilenceSeconds (end.elapsedSeconds, end.captureStartMs, end.liveStartMs),
                                                           (double) end.trimStart / rate)
                                               : 0.0;
    details.trimmedEndSeconds = (double) (end.framesWritten - end.keptEnd) / rate;
    details.name = end.captureName.isNotEmpty() ? end.captureName : "Capture " + end.now.formatted ("%Y-%m-%d %H.%M");
    details.note = end.stopNote;
    return details;
}

juce::String captureStatusText (const CaptureStatus& status)
{
    switch (status.state)
    {
        case CaptureViewState::idle:
            // A shown notice takes precedence over the hint to pick an app.
            if (status.noticeShown)
                return "Ready.";
            if (! status.selectionListed)
                return "Pick an app that's playing.";
            return "Ready to capture " + status.appName + ". Press record, then start the track.";

        case CaptureViewState::armed:
            return "Waiting for sound" + ellipsis + " Start the track in " + status.appName + ".";

        case CaptureViewState::live:
        {
            auto text = "Recording from " + status.appName;

            // Anything shorter would show as 0.0 at one decimal.
            if (status.trimming && status.leadingSilenceSeconds >= 0.05)
                text << middleDot << juce::String (status.leadingSilenceSeconds, 1) << " s of silence trimmed";

            // The countdown starts after one second without sound, so short gaps don't make it
            // flicker, and it stays hidden while silence may not stop the capture.
            if (status.stopAtEnd && status.silenceStopAllowed && status.secondsSinceSound > 1.0)
                text << middleDot << "stops in " << juce::String (std::max (5.0 - status.secondsSinceSound, 0.0), 0) << " s";

            return text;
        }

        case CaptureViewState::preparing:
            return "Preparing the capture" + ellipsis;
        case CaptureViewState::saving:
            return "Save the capture, or discard it.";
    }

    return {};
}

juce::String nothingCapturedNotice (const juce::String& appName, double thresholdDb)
{
    return "Nothing was captured: " + appName + " never played above " + wholeDb (thresholdDb)
           + " dBFS. Start the track, then press record again.";
}

juce::String playerHintFor (const juce::String& appId, bool streamingReminder)
{
    // The reminder names Spotify's own settings, so it is for Spotify alone (as "spotify" here).
    if (streamingReminder && appId.equalsIgnoreCase ("spotify"))
        return "<b>Before capturing from Spotify:</b> turn off audio normalization and set Spotify's own volume to 100%, so the "
               "level matches the release.";

    return {};
}

// Splits a hint into its bold lead and the rest, which keeps its leading space. Text before the
// opening tag is dropped, and without that tag both parts are empty.
std::pair<juce::String, juce::String> splitHint (const juce::String& hint)
{
    const auto afterOpen = hint.fromFirstOccurrenceOf ("<b>", false, false);
    return { afterOpen.upToFirstOccurrenceOf ("</b>", false, false), afterOpen.fromFirstOccurrenceOf ("</b>", false, false) };
}

// Carves areas off the edges of shrinking rectangles, so the order of the removals sets the
// positions, and a small view leaves later areas smaller or empty.
CaptureLayout layOutCaptureView (int width, int height, int numRows, int numToggles, bool noticeShown)
{
    CaptureLayout l;
    width = std::max (width, 0);
    height = std::max (height, 0);

    juce::Rectangle<int> all (0, 0, width, height);
    l.leftColumn = all.removeFromLeft (CaptureLayout::leftWidth);
    l.rightColumn = all.removeFromRight (CaptureLayout::rightWidth);
    l.centreArea = all;

    auto left = l.leftColumn.reduced (14, 16);
    left.removeFromTop (22);
    // Keeps at least 48 px, so the list area has room even with no rows.
    l.listArea = left.removeFromTop (std::max (48, CaptureLayout::rowPitch * std::max (numRows, 0)));

    // Rows are placed by pitch rather than cut from the column, so they keep their full height and
    // can reach past listArea in a short view.
    for (int i = 0; i < numRows; ++i)
        l.rows.emplace_back (left.getX(), l.listArea.getY() + CaptureLayout::rowPitch * i, left.getWidth(), CaptureLayout::rowHeight);

    left.removeFromTop (14);
    l.optionsHeadingArea = left.removeFromTop (22);

    for (int i = 0; i < numToggles; ++i)
    {
        l.toggles.push_back (left.removeFromTop (26));
        left.removeFromTop (4);
    }

    l.hintArea = left.removeFromBottom (116);

    auto centre = l.centreArea.reduced (18, 16);
    l.headerArea = centre.removeFromTop (60);
    l.recordButton = { l.headerArea.getX(), l.headerArea.getY() + 2, 56, 56 };
    l.headerTextArea = l.headerArea.withTrimmedLeft (70);
    centre.removeFromTop (12);

    if (noticeShown)
    {
        l.noticeArea = centre.removeFromTop (78);

        if (! l.noticeArea.isEmpty())
            centre.removeFromTop (12);
    }

    // Without a notice, noticeArea is empty at the origin and the button lands at negative
    // coordinates, outside the view.
    l.settingsButton = { l.noticeArea.getRight() - 170, l.noticeArea.getBottom() - 38, 156, 28 };
    l.bodyArea = centre;
    l.curvePlot = l.bodyArea.withTrimmedLeft (12).withTrimmedRight (12).withTrimmedTop (40).withTrimmedBottom (10);

    auto right = l.rightColumn.reduced (14, 16);
    right.removeFromTop (22);
    l.tilesArea = right.removeFromTop (136);
    right.removeFromTop (10);
    // Taken from the bottom before the bars, which get whatever height remains between the tiles
    // and this area.
    l.correlationArea = right.removeFromBottom (64);
    right.removeFromBottom (10);
    l.barsArea = right;
    return l;
}

} // namespace zizivedi::app
