/*
 * Writes a plain-text account of one song-end decision, made of the capture's facts and the
 * detector's log, over the previous report. writeSongEndLog finds the path below the user's state
 * folder, prepares that folder, builds the whole text in memory and then replaces the file in one
 * call.
 */
#include "app/capture/SongEndReport.h"

#include "app/capture/CaptureFolder.h"
#include "app/capture/CaptureOptions.h"
#include "library/platform/FileSafety.h"
#include "library/platform/UserFolders.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
const char* stopWords (int reason)
{
    // The facts carry the reason as a plain int, so default also takes numbers that match no
    // enumerator.
    switch ((CaptureStopReason) reason)
    {
        case CaptureStopReason::stoppedByUser:
            return "by the user";
        case CaptureStopReason::silence:
            return "5 s of silence";
        case CaptureStopReason::songEnded:
            return "song ended";
        default:
            return "other";
    }
}
} // namespace

juce::File captureLogsFolder()
{
    const auto state = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // An unset or relative value falls back to the home folder, because juce::File expects an
    // absolute path.
    const auto stateHome = juce::File::isAbsolutePath (state) ? juce::File (state) : UserFolders::home().getChildFile (".local/state");
    return stateHome.getChildFile ("Vantrell").getChildFile ("Zizivedi").getChildFile ("Logs");
}

juce::File songEndReportFile()
{
    return captureLogsFolder().getChildFile ("capture-song-end.txt");
}

juce::String songEndReportText (const SongEndReportFacts& facts, const SongEndDetector& detector)
{
    // Rounded to whole hertz for the report, so 47999.6 reads as 48000.
    const auto rate = juce::String ((juce::int64) std::llround (facts.sampleRate));

    juce::String text;
    text << "Zizivedi song-end detection, " << facts.time.toString (true, true, true, false) << "\n"
         << "source " << facts.appId << ", " << rate << " Hz, stop when the track ends " << (facts.stopWhenTrackEnds ? "on" : "off") << "\n"
         << "first sound at frame " << juce::String (facts.firstSoundFrame) << ", " << juce::String (facts.framesWritten)
         << " frames captured, kept " << juce::String (facts.trimStart) << " to " << juce::String (facts.keptEnd)
         << ", stopped: " << stopWords (facts.stopReason) << "\n"
         << "\n"
         << detector.getLog();

    // Every line ends in a line feed here; the file's lines end in CR LF.
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

bool writeSongEndLog (const SongEndReportFacts& facts, const SongEndDetector& detector)
{
    const auto file = songEndReportFile();

    // Missing parents are created too, but just the last folder, Logs, is narrowed to 0700. A link
    // or another user's folder in its place ends the write here.
    if (! prepareCaptureFolder (file.getParentDirectory()))
        return false;

    const auto text = songEndReportText (facts, detector);
    // The byte count leaves out the terminating zero, so none lands in the file.
    return FileSafety::replaceWithData (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace zizivedi::app
