/*
 * Turns player events into a song end for a running capture. Times become capture frames and feed
 * the detector, whose end frame of -1 means not found yet. The facts for the report are gathered
 * separately, from the session.
 */
#include "app/captureview/PlayerEventHandling.h"

#include <algorithm>

namespace zizivedi::app
{

bool handlePlayerEvent (const PlayerEvent& event, CaptureSession& session, SongEndDetector& detector, const PlayerWatcher* watcher,
                        bool stopWhenTrackEnds, juce::String& captureName)
{
    if (detector.getEndFrame() != -1)
        return false;

    detector.update (event, frameAtTime (session, event.timeMs), session.firstSoundFrame.load());

    // The snapshot carries its own time, so it gets its own frame. It can reveal the end too,
    // which is why the end frame is tested again below.
    if (detector.getEndFrame() == -1 && event.state == PlayerEvent::playing && event.position < 0.0 && watcher != nullptr)
    {
        if (const auto snapshot = watcher->current(); snapshot.state != PlayerEvent::unknown)
            detector.update (snapshot, frameAtTime (session, snapshot.timeMs), session.firstSoundFrame.load());
    }

    if (detector.getEndFrame() == -1)
    {
        if (const auto name = detector.getLast().displayName(); name.isNotEmpty())
            captureName = name;

        return false;
    }

    // A negative end, say -480, is stored as 0.
    if (stopWhenTrackEnds)
        session.songEndFrame.exchange (std::max<int64_t> (0, detector.getEndFrame()));

    return true;
}

SongEndReportFacts songEndReportFacts (const CaptureSession& session, const juce::String& appId, bool stopWhenTrackEnds)
{
    SongEndReportFacts facts;
    facts.appId = appId;
    facts.sampleRate = session.sampleRate();
    facts.stopWhenTrackEnds = stopWhenTrackEnds;
    // These values are loaded one by one, so they form a consistent set only after the capture has
    // stopped changing them.
    facts.firstSoundFrame = session.firstSoundFrame.load();
    facts.framesWritten = session.framesWritten.load();
    facts.trimStart = session.trimStart.load();
    facts.keptEnd = session.keptEnd.load();
    facts.stopReason = session.stopReason.load();
    return facts;
}

} // namespace zizivedi::app
