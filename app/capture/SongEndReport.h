#pragma once

#include "app/capture/SongEndDetector.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zizivedi::app
{

/** Where the capture logs go: $XDG_STATE_HOME (when absolute, else ~/.local/state) / "Vantrell" /
    "Zizivedi" / "Logs". The folder need not exist; the logs create it private (0700). [any thread] */
juce::File captureLogsFolder();

/** The song-end report: "capture-song-end.txt" in the capture logs folder. */
juce::File songEndReportFile();

/** What the report says about the capture besides the detector's log. */
struct SongEndReportFacts
{
    juce::String appId;             ///< the captured application
    double sampleRate = 0.0;        ///< the capture rate
    bool stopWhenTrackEnds = false; ///< the view's toggle when the report is written
    int64_t firstSoundFrame = -1;
    int64_t framesWritten = 0;
    int64_t trimStart = 0;
    int64_t keptEnd = 0;
    int stopReason = 0; ///< a CaptureStopReason
    juce::Time time = juce::Time::getCurrentTime();
};

/** The report's text: a head of three lines, an empty line, then the detector's log, every line
    ended by CR LF. */
juce::String songEndReportText (const SongEndReportFacts& facts, const SongEndDetector& detector);

/** Replaces the report file with the text, UTF-8 without a byte-order mark, creating its folder
    first. False when it cannot be written (nothing else is reported). [message thread] */
bool writeSongEndLog (const SongEndReportFacts& facts, const SongEndDetector& detector);

} // namespace zizivedi::app
