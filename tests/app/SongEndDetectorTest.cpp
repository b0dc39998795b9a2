/*
 * Feeds made-up player events, each with a capture frame, into SongEndDetector and checks where it
 * decides that a song ended. The detector is stateful: reset() sets the sample rate and clears it,
 * update() takes the events in time order, and the getters and the log then show the result. Later
 * tests carry that state into the report text and file, and check the conversion from clock time
 * to frames and the wording of stop reasons. Tests that write files first create a sandbox for the
 * user folders, because the log path is derived from the environment.
 */
#include "app/capture/SongEndDetector.h"
#include "app/capture/CaptureFolder.h"
#include "app/capture/CaptureOptions.h"
#include "app/capture/SongEndReport.h"
#include "support/ScopedEnvironment.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace zizivedi::app
{
namespace
{

// The same rate as a double for reset() and, below, as an integer count of frames, so that the
// expected frames are exact integer sums.
constexpr double rate = 48000.0;
constexpr int64_t oneSecond = 48000;
constexpr int64_t firstSound = oneSecond; // the capture's first loud frame

// Builds an event from the fields a case cares about. A duration or position of -1 stands for not
// known, which leaves the detector nothing to predict an end from. The artist defaults to the same
// text in all events, so two events that differ in title alone differ as tracks by that title.
PlayerEvent event (PlayerEvent::State state, const char* title, double duration = -1.0, double position = -1.0,
                   const char* artist = "Artist", const char* album = "")
{
    PlayerEvent e;
    e.state = state;
    e.title = title;
    e.artist = artist;
    e.album = album;
    e.duration = duration;
    e.position = position;
    return e;
}

// One update() call: the event and the capture frame at which it arrives.
struct Step
{
    PlayerEvent event;
    int64_t frame;
};

struct EventCase
{
    const char* name;
    std::vector<Step> steps;
    // -1 means that no sound has been heard yet, in which case a track change cannot end the song.
    int64_t firstSoundFrame;
    // Where the song is taken to end, or -1 for no end. It differs from reportedEndFrame when the
    // predicted end is preferred to the frame of the report.
    int64_t endFrame;
    int64_t reportedEndFrame;
    juce::String lastTitle = {}; ///< when the end is not found
};

constexpr auto playing = PlayerEvent::playing;
constexpr auto paused = PlayerEvent::paused;
constexpr auto stopped = PlayerEvent::stopped;
constexpr auto unknown = PlayerEvent::unknown;

// A at frame 100000 with 8 s left ends, by its duration, at 100000 + 8 s = 484000.
constexpr int64_t predicted = 100000 + 8 * oneSecond;

// Two rules decide most rows. A change must come more than 2 s after the first sound: at 48000 +
// 96000 = 144000 it is still too early, at 192000 it ends the song. A report near the predicted
// end gives way to the prediction: with 484000 predicted, one at 556000 (1.5 s late) yields
// 484000, while one at 604000 (2.5 s late) keeps 604000.
TEST (SongEndDetector, EventTable)
{
    // Some rows depend on their exact numbers. In the row with position 12 of 10 s, the negative
    // remainder counts as 0, so the prediction is frame 100000 itself, and the report at 148000 is
    // just past the 2 s limit of 144000. In the row where a pause drops the prediction, B arrives
    // 1 s after 484000, close enough to be moved there had the prediction survived; the expected
    // 532000 proves that it did not.
    const EventCase cases[] = {
        { "a new track 1 s after the first sound is remembered instead",
          { { event (playing, "A", 200, 10), 50000 }, { event (playing, "B", 200, 0), firstSound + oneSecond } },
          firstSound,
          -1,
          -1,
          "B" },
        { "a new track 3 s after the first sound ends the song",
          { { event (playing, "A", 200, 0), 50000 }, { event (playing, "B", 200, 0), firstSound + 3 * oneSecond } },
          firstSound,
          firstSound + 3 * oneSecond,
          firstSound + 3 * oneSecond },
        { "exactly 2 s after the first sound is not enough",
          { { event (playing, "A"), 50000 }, { event (playing, "B"), firstSound + 2 * oneSecond } },
          firstSound,
          -1,
          -1,
          "B" },
        { "a report 1.5 s after the predicted end takes the prediction",
          { { event (playing, "A", 10, 2), 100000 }, { event (playing, "B", 180, 0), predicted + 3 * oneSecond / 2 } },
          firstSound,
          predicted,
          predicted + 3 * oneSecond / 2 },
        { "a report 1.5 s before the predicted end takes the prediction",
          { { event (playing, "A", 10, 2), 100000 }, { event (playing, "B", 180, 0), predicted - 3 * oneSecond / 2 } },
          firstSound,
          predicted,
          predicted - 3 * oneSecond / 2 },
        { "a report 2.5 s after the predicted end keeps its own frame",
          { { event (playing, "A", 10, 2), 100000 }, { event (playing, "B", 180, 0), predicted + 5 * oneSecond / 2 } },
          firstSound,
          predicted + 5 * oneSecond / 2,
          predicted + 5 * oneSecond / 2 },
        { "a position past the duration predicts the end at the report",
          { { event (playing, "A", 10, 12), 100000 }, { event (playing, "B"), 100000 + oneSecond } },
          firstSound,
          100000,
          100000 + oneSecond },
        { "a stopped report of the same track ends the song",
          { { event (playing, "A", 200, 0), 100000 }, { event (stopped, "A", 200, 5), 340000 } },
          firstSound,
          340000,
          340000 },
        { "a pause never ends the song",
          { { event (playing, "A", 10, 2), 100000 },
            { event (paused, "A", 10, 9), predicted },
            { event (paused, "A"), predicted + 9 * oneSecond } },
          firstSound,
          -1,
          -1,
          "A" },
        { "a pause drops the prediction",
          { { event (playing, "A", 10, 2), 100000 },
            { event (paused, "A", 10, 3), 200000 },
            { event (playing, "B"), predicted + oneSecond } },
          firstSound,
          predicted + oneSecond,
          predicted + oneSecond },
        { "different non-empty albums are different tracks",
          { { event (playing, "A", -1, -1, "Artist", "One"), 100000 }, { event (playing, "A", -1, -1, "Artist", "Two"), 400000 } },
          firstSound,
          400000,
          400000 },
        { "one empty album is the same track",
          { { event (playing, "A", -1, -1, "Artist", "One"), 100000 }, { event (playing, "A", -1, -1, "Artist", ""), 400000 } },
          firstSound,
          -1,
          -1,
          "A" },
        { "another artist is another track",
          { { event (playing, "A", -1, -1, "One"), 100000 }, { event (playing, "A", -1, -1, "Two"), 400000 } },
          firstSound,
          400000,
          400000 },
        { "an empty title is the same track",
          { { event (playing, "A"), 100000 }, { event (playing, ""), 400000 } },
          firstSound,
          -1,
          -1,
          "A" },
        { "without sound a change only replaces the track",
          { { event (playing, "A"), 100000 }, { event (playing, "B"), 900000 } },
          -1,
          -1,
          -1,
          "B" },
        { "the first known state never ends the song",
          { { event (unknown, "A"), 100000 }, { event (playing, "B"), 900000 } },
          firstSound,
          -1,
          -1,
          "B" },
        { "an unknown report changes nothing",
          { { event (playing, "A"), 100000 }, { event (unknown, "B"), 900000 } },
          firstSound,
          -1,
          -1,
          "A" },
        { "the end is found once",
          { { event (playing, "A"), 100000 }, { event (playing, "B"), 400000 }, { event (playing, "C"), 900000 } },
          firstSound,
          400000,
          400000 },
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure message, since the EXPECT checks below let the loop go on to
        // the next row.
        SCOPED_TRACE (c.name);
        // A new detector for each row, because an end once found stays and would hide the result
        // of the next row.
        SongEndDetector detector;
        detector.reset (rate);

        for (const auto& step : c.steps)
            detector.update (step.event, step.frame, c.firstSoundFrame);

        EXPECT_EQ (detector.getEndFrame(), c.endFrame);
        EXPECT_EQ (detector.getReportedEndFrame(), c.reportedEndFrame);

        // Rows that find an end leave lastTitle empty, so the remembered track is compared just
        // for the rows without one.
        if (c.endFrame < 0)
        {
            EXPECT_EQ (detector.getLast().title, c.lastTitle);
        }
    }
}

// Follows one track through a playing, a paused and another playing event to show which fields are
// merged, which are replaced and what reset() clears. No sound is ever reported (-1), so
// predictions must work without it.
TEST (SongEndDetector, RemembersWhatEachEventAdds)
{
    SongEndDetector detector;
    detector.reset (44100.0);
    EXPECT_EQ (detector.getSampleRate(), 44100.0);

    auto first = event (playing, "A", 180, 3, "Artist", "Album");
    first.timeMs = 10.0;
    detector.update (first, 100, -1);
    // 180 s less the 3 s already played leaves 177 s, or 7805700 frames at 44100 Hz, counted from
    // the event's frame 100. Using the wrong rate would show here.
    EXPECT_EQ (detector.getPredictedEndFrame(), 100 + 177 * 44100);

    // An event of the same track without title, album or duration keeps what was known.
    auto later = event (paused, "", -1, 4, "");
    later.timeMs = 20.0;
    detector.update (later, 200, -1);

    const auto& last = detector.getLast();
    EXPECT_EQ (last.state, paused);
    EXPECT_EQ (last.title, "A");
    EXPECT_EQ (last.artist, "Artist");
    EXPECT_EQ (last.album, "Album");
    EXPECT_EQ (last.duration, 180.0);
    // Unlike the duration, the position is not carried in the remembered event: the pause came
    // with 4, and -1 is expected here.
    EXPECT_EQ (last.position, -1.0);
    EXPECT_EQ (last.timeMs, 20.0);
    // A paused track has no foreseeable end, so the earlier prediction must be gone.
    EXPECT_EQ (detector.getPredictedEndFrame(), -1);

    // Playing without a position keeps the prediction it has (none here).
    detector.update (event (playing, "A", 180, -1), 300, -1);
    EXPECT_EQ (detector.getPredictedEndFrame(), -1);

    // The same detector serves a second capture after reset(), so neither the track, the end nor
    // the log may leak into it.
    detector.reset (48000.0);
    EXPECT_EQ (detector.getLast().state, unknown);
    EXPECT_TRUE (detector.getLast().title.isEmpty());
    EXPECT_EQ (detector.getEndFrame(), -1);
    EXPECT_TRUE (detector.getLog().isEmpty());
}

// Pins the log text exactly, including the two spaces after "id" and the three decimals. An event
// without an artist shows its title alone, otherwise "artist - title". The second track arrives at
// 532000, 1 s after the predicted 484000, so the end line gives both frames. The last event is
// still logged after the end, but adds no second end line.
TEST (SongEndDetector, LogLines)
{
    SongEndDetector detector;
    detector.reset (rate);

    detector.update (PlayerEvent {}, 0, -1);
    detector.update (event (playing, "Song", 10, 2, ""), 100000, firstSound);
    detector.update (event (playing, "Next", 200.5, 0.25, "Band"), predicted + oneSecond, firstSound);
    detector.update (event (playing, "After"), predicted + 9 * oneSecond, firstSound);

    EXPECT_EQ (detector.getLog(), "frame 0: unknown \"\" id  duration -1.000 position -1.000\n"
                                  "frame 100000: playing \"Song\" id  duration 10.000 position 2.000\n"
                                  "frame 532000: playing \"Band - Next\" id  duration 200.500 position 0.250\n"
                                  "  -> song ended at frame 484000 (reported 532000, predicted 484000)\n"
                                  "frame 916000: playing \"Artist - After\" id  duration -1.000 position -1.000\n");
}

// The expected frame is the stamped frame count plus the time since the stamp times the rate,
// rounded and never below 0. For the first row: 48000 + 500 ms * 48 frames per ms = 72000. At -100
// ms the sum is -4800, which becomes 0. Without a packet the plain sum would be 72000, so the
// expected 0 shows that an unset stamp is handled apart.
TEST (SongEndDetector, FrameAtTimeOnASetStamp)
{
    CaptureClock clock;

    struct Case
    {
        const char* name;
        int64_t frames;
        double stampMs, sampleRate, timeMs;
        int64_t expected;
    };

    const Case cases[] = {
        { "half a oneSecond after the stamp", 48000, 1000.0, 48000, 1500.0, 72000 },
        { "rounded to the nearest frame", 48000, 1000.0, 48000, 1000.0 + 0.6 / 48.0, 48001 },
        { "before the stamp", 48000, 1000.0, 48000, 500.0, 24000 },
        { "at frame 0", 48000, 1000.0, 48000, 0.0, 0 },
        { "before the capture began", 48000, 1000.0, 48000, -100.0, 0 },
        { "at 44.1 kHz", 441000, 2000.0, 44100, 2010.0, 441441 },
        { "no packet yet", 0, 0.0, 48000, 1500.0, 0 },
        { "no rate", 48000, 1000.0, 0, 1500.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One clock is used for all rows; each write replaces the previous pair of frame count and
        // stamp.
        clock.write (c.frames, c.stampMs);
        EXPECT_EQ (frameAtTime (clock, c.sampleRate, c.timeMs), c.expected);
    }
}

TEST (SongEndDetector, ReportFile)
{
    // Must exist before the log is written, so that the report lands in the sandbox and not in the
    // real user's state folder.
    test::UserFoldersSandbox sandbox;

    SongEndDetector detector;
    detector.reset (rate);
    detector.update (PlayerEvent {}, 0, -1);
    detector.update (event (playing, "Song", 10, 2, ""), 100000, firstSound);
    detector.update (event (playing, "Next"), predicted + oneSecond, firstSound);

    SongEndReportFacts facts;
    facts.appId = "spotify";
    facts.sampleRate = 48000.0;
    facts.stopWhenTrackEnds = true;
    facts.firstSoundFrame = firstSound;
    facts.framesWritten = 600000;
    facts.trimStart = firstSound;
    facts.keptEnd = predicted;
    // The facts carry the stop reason as a plain int, hence the cast here and in the loop below.
    facts.stopReason = (int) CaptureStopReason::songEnded;
    // juce::Time counts months from 0, so 11 is December.
    facts.time = juce::Time (2026, 11, 27, 13, 5, 9); // 27 December, 1:05:09 pm

    // An ASSERT, because the checks that follow read the file this call writes.
    ASSERT_TRUE (writeSongEndLog (facts, detector));
    EXPECT_EQ (songEndReportFile(), sandbox.stateHome().getChildFile ("Vantrell/Zizivedi/Logs/capture-song-end.txt"));
    EXPECT_TRUE (isPrivateFolder (songEndReportFile().getParentDirectory()));

    // The file is compared as stored, to pin its line ends: the detector's log uses \n, while the
    // report turns them into \r\n.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (songEndReportFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "Zizivedi song-end detection, 27 Dec 2026 1:05:09pm\r\n"
                                 "source spotify, 48000 Hz, stop when the track ends on\r\n"
                                 "first sound at frame 48000, 600000 frames captured, kept 48000 to 484000, stopped: song ended\r\n"
                                 "\r\n"
                                 "frame 0: unknown \"\" id  duration -1.000 position -1.000\r\n"
                                 "frame 100000: playing \"Song\" id  duration 10.000 position 2.000\r\n"
                                 "frame 532000: playing \"Artist - Next\" id  duration -1.000 position -1.000\r\n"
                                 "  -> song ended at frame 484000 (reported 532000, predicted 484000)\r\n");

    // The stop words and the rate without decimals.
    const std::pair<CaptureStopReason, const char*> reasons[] = {
        { CaptureStopReason::stoppedByUser, "stopped: by the user\r\n" },
        { CaptureStopReason::silence, "stopped: 5 s of silence\r\n" },
        { CaptureStopReason::appQuit, "stopped: other\r\n" },
        { CaptureStopReason::diskFull, "stopped: other\r\n" },
        { CaptureStopReason::none, "stopped: other\r\n" },
    };

    // The fraction checks that the rate is printed as a whole number, 44100. From here on the text
    // is built directly, without writing the file again.
    facts.sampleRate = 44100.4;
    facts.stopWhenTrackEnds = false;

    // The words include the line end, so "other" must be the whole reason. Quitting, a full disk
    // and no reason at all share that word.
    for (const auto& [reason, words] : reasons)
    {
        facts.stopReason = (int) reason;
        const auto text = songEndReportText (facts, detector);
        EXPECT_TRUE (text.contains (words)) << text;
        EXPECT_TRUE (text.contains ("source spotify, 44100 Hz, stop when the track ends off\r\n")) << text;
    }
}

// The logs live in the XDG state folder, beside neither the settings nor the cache.
TEST (CaptureLogs, FolderFollowsTheStateHome)
{
    {
        test::UserFoldersSandbox sandbox;
        EXPECT_EQ (captureLogsFolder(), sandbox.stateHome().getChildFile ("Vantrell/Zizivedi/Logs"));

        // The XDG rules require absolute paths, so the relative value is ignored and the folder
        // falls back to .local/state under the home folder.
        test::ScopedEnvironment relative;
        relative.set ("XDG_STATE_HOME", juce::String ("state"));
        EXPECT_EQ (captureLogsFolder(), sandbox.home().getChildFile (".local/state/Vantrell/Zizivedi/Logs"));
    }

    // Made after the block above has ended the first sandbox, so the two never overlap. With
    // false, the expected folder is the fallback under home.
    test::UserFoldersSandbox defaults (false);
    EXPECT_EQ (captureLogsFolder(), defaults.home().getChildFile (".local/state/Vantrell/Zizivedi/Logs"));

    SongEndDetector detector;
    detector.reset (rate);
    // Default facts and an empty log are enough for a report; the call also has to create the
    // missing folders, and must not create the settings folder as a side effect.
    ASSERT_TRUE (writeSongEndLog ({}, detector));
    EXPECT_TRUE (songEndReportFile().existsAsFile());
    EXPECT_TRUE (isPrivateFolder (captureLogsFolder()));
    EXPECT_FALSE (defaults.home().getChildFile (".config/Zizivedi").exists());
}

TEST (SongEndDetector, ReportThatCannotBeWrittenFails)
{
    test::UserFoldersSandbox sandbox;
    ASSERT_TRUE (sandbox.stateHome().createDirectory());
    // A plain file takes the name of a folder on the log's path, so creating that folder fails
    // whatever rights the user running the test has. The state folder has to exist first to hold
    // it.
    ASSERT_TRUE (sandbox.stateHome().getChildFile ("Vantrell").replaceWithText ("a file where the folder would be"));

    SongEndDetector detector;
    detector.reset (rate);
    EXPECT_FALSE (writeSongEndLog ({}, detector));
}

// Uses raw numbers to pin which stored value gives which message. Values without a message give an
// empty string, so a caller can tell that there is nothing to show.
TEST (CaptureStopReason, Texts)
{
    EXPECT_EQ (captureStopText (0), "");
    EXPECT_EQ (captureStopText (1), "");
    EXPECT_EQ (captureStopText (2), "The track ended (5 seconds of silence).");
    EXPECT_EQ (captureStopText (3), "");
    EXPECT_EQ (captureStopText (4), "The app quit, so the capture stopped. What was captured is kept.");
    EXPECT_EQ (captureStopText (5), "The audio output changed (device or sample rate), so the capture stopped. What was captured is kept.");
    EXPECT_EQ (captureStopText (6), "The disk is full, so the capture stopped. What was captured is kept.");
    EXPECT_EQ (captureStopText (7), "");
}

} // namespace
} // namespace zizivedi::app
