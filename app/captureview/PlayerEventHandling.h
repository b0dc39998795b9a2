#pragma once

#include "app/capture/CaptureSession.h"
#include "app/capture/PlayerWatcher.h"
#include "app/capture/SongEndDetector.h"
#include "app/capture/SongEndReport.h"

namespace zizivedi::app
{

/** The capture view's handling of one player event while it is armed or live. The event's time
    becomes a capture frame and feeds the detector; a playing event without a position is followed
    by the watcher's latest snapshot. While the end is not found, the capture takes the name of
    the track ("artist - title", or the title) whenever it has one. The event that reveals the end
    stores it as the session's song-end frame when stopWhenTrackEnds is on; otherwise the end is
    only logged. Once the end is known, events are ignored. Returns true when this event revealed
    the end. [message thread] */
bool handlePlayerEvent (const PlayerEvent& event, CaptureSession& session, SongEndDetector& detector, const PlayerWatcher* watcher,
                        bool stopWhenTrackEnds, juce::String& captureName);

/** The facts of the song-end report of a stopped capture. */
SongEndReportFacts songEndReportFacts (const CaptureSession& session, const juce::String& appId, bool stopWhenTrackEnds);

} // namespace zizivedi::app
