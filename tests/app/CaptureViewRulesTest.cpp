/*
 * Feeds fixed numbers to the plain functions behind the capture view and compares exact results:
 * permission to stop on silence, level holds, correlation, time format, capture details, status
 * and notice texts, and the layout. No view, audio device or file is involved, so a failure points
 * straight at a rule. Several tests build one input and change it step by step, so their
 * assertions depend on the lines above them and can't be reordered freely.
 */
#include "app/captureview/CaptureViewRules.h"

#include <gtest/gtest.h>

using namespace zizivedi;
using namespace zizivedi::app;

namespace
{
// The middle dot lies outside ASCII, so the string goes through fromUTF8; the expected status
// texts below are joined with it.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

TEST (CaptureViewRules, SilenceStopPermission)
{
    // In both endFrame and predicted, -1 stands for "none". A found end permits the stop by
    // itself, as does a paused player; otherwise the frames written must pass the prediction by
    // more than 5 s. For 100000 the limit is 100000 + 5 * 48000 = 340000, and that frame itself is
    // still refused.
    struct Case
    {
        int64_t endFrame, predicted;
        bool playing;
        int64_t written;
        bool allowed;
    };

    // Rate 48000: 5 s past the prediction is 240000 frames.
    const Case cases[] {
        { -1, -1, false, 0, true },          // paused, no prediction
        { -1, 100000, false, 0, true },      // paused with a prediction
        { -1, -1, true, 10'000'000, false }, // playing without a prediction: never
        { -1, 100000, true, 100000, false }, // playing, at the predicted end
        { -1, 100000, true, 340000, false }, // exactly 5 s past it
        { -1, 100000, true, 340001, true },  // just beyond
        { 480000, -1, true, 0, true },       // a song end was found
    };

    for (const auto& c : cases)
        EXPECT_EQ (silenceStopPermitted (c.endFrame, c.predicted, c.playing, c.written, 48000.0), c.allowed)
            << c.endFrame << " " << c.predicted << " " << c.playing << " " << c.written;
}

TEST (CaptureViewRules, LevelHoldsJumpUpAndFallAtTheirRates)
{
    // The four holds are in the order left peak, right peak, left RMS, right RMS. They begin at
    // the start value, so the first update lifts them all to their inputs.
    LevelHolds holds { levelHoldStart, levelHoldStart, levelHoldStart, levelHoldStart };
    MeterReadings m;
    m.left.peak = -12.0f;
    m.right.peak = -200.0f; // below the floor
    m.left.rms = -20.0f;
    // Minus infinity is the level of pure silence. Like the -200 above, it has to come out as the
    // floor of -70, or a hold could never climb back by finite steps.
    m.right.rms = -std::numeric_limits<float>::infinity();

    updateLevelHolds (holds, m);
    EXPECT_EQ (holds, (LevelHolds { -12.0f, -70.0f, -20.0f, -70.0f }));

    // Inputs now lie below the left holds, which fall by one step per update instead of following:
    // 0.8 for a peak (-12 to -12.8) and 0.5 for an RMS level (-20 to -20.5).
    m.left.peak = -30.0f;
    m.left.rms = -30.0f;
    updateLevelHolds (holds, m);
    EXPECT_FLOAT_EQ (holds[0], -12.8f);
    EXPECT_FLOAT_EQ (holds[1], -70.8f); // at its input: falls, then jumps back next tick
    EXPECT_FLOAT_EQ (holds[2], -20.5f);
    EXPECT_FLOAT_EQ (holds[3], -70.5f);

    // Same input again: the right holds sit below the floored input of -70, so they jump up to it.
    // A steady level therefore alternates between its value and one step below.
    updateLevelHolds (holds, m);
    EXPECT_FLOAT_EQ (holds[1], -70.0f);
    EXPECT_FLOAT_EQ (holds[3], -70.0f);
}

TEST (CaptureViewRules, CorrelationIsClamped)
{
    EXPECT_EQ (clampCorrelation (-1.7f), -1.0f);
    EXPECT_EQ (clampCorrelation (1.2f), 1.0f);
    EXPECT_EQ (clampCorrelation (0.0f), 0.0f);
    EXPECT_EQ (clampCorrelation (-0.25f), -0.25f);
    // NaN needs its own case, because comparisons with it are false and an ordinary clamp may let
    // it through. EXPECT_EQ would then fail too, since NaN equals nothing.
    EXPECT_EQ (clampCorrelation (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (CaptureViewRules, TimeFormat)
{
    // Seconds are cut, not rounded: 245.7 is 4 minutes and 5.7 s and shows as 4:05, and 3599.9
    // stays at 59:59. The hours field appears from 3600 on, with the minutes then padded to two
    // digits. Negative and NaN times show as zero.
    const std::pair<double, const char*> cases[] {
        { 0.0, "0:00" },       { 0.99, "0:00" },      { 245.7, "4:05" }, { 3599.9, "59:59" },
        { 3600.0, "1:00:00" }, { 3723.0, "1:02:03" }, { -5.0, "0:00" },  { std::numeric_limits<double>::quiet_NaN(), "0:00" },
    };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (formatCaptureTime (seconds), text) << seconds;
}

TEST (CaptureViewRules, CaptureDetailsWithTrimmingOnAndOff)
{
    CaptureEnd end;
    end.appName = "ZizivediPlayer";
    end.sampleRate = 48000.0;
    end.trimStart = 96000;        // 2 s
    end.keptEnd = 96000 + 480000; // 10 s
    // The frames add up as 2 s before the kept part, 10 s kept and 5 s after it, 816000 in all.
    // The trimmed end is (816000 - 576000) / 48000 = 5 s.
    end.framesWritten = 96000 + 480000 + 240000;
    end.elapsedSeconds = 1.5;
    end.captureStartMs = 1000.0;
    end.liveStartMs = 3500.0; // a 2.5 s wait
    // juce::Time counts months from 0, so 11 is December and the generated name below reads
    // 2026-12-27.
    end.now = juce::Time (2026, 11, 27, 1, 2);
    end.stopNote = "The app quit.";

    auto d = makeCaptureDetails (end);
    EXPECT_EQ (d.sourceApp, "ZizivediPlayer");
    EXPECT_DOUBLE_EQ (d.keptSeconds, 10.0);
    // The trimmed start is the longer of two measures: 96000 frames at 48000 Hz give 2 s, while
    // the time from capture start to live start gives (3500 - 1000) / 1000 = 2.5 s.
    EXPECT_DOUBLE_EQ (d.trimmedStartSeconds, 2.5);
    EXPECT_DOUBLE_EQ (d.trimmedEndSeconds, 5.0);
    EXPECT_EQ (d.name, "Capture 2026-12-27 01.02");
    EXPECT_EQ (d.note, "The app quit.");

    end.liveStartMs = 0.0; // the wait does not count without both times
    EXPECT_DOUBLE_EQ (makeCaptureDetails (end).trimmedStartSeconds, 2.0);

    // With trimming off the start counts as untrimmed even though trimStart is still 96000. A
    // capture name, once set, replaces the one made from the date.
    end.trimming = false;
    end.captureName = "Artist - Title";
    d = makeCaptureDetails (end);
    EXPECT_DOUBLE_EQ (d.trimmedStartSeconds, 0.0);
    EXPECT_EQ (d.name, "Artist - Title");
    // The same choice on its own: the wait of 2.5 s wins over 1.5 s of silence, but loses to 3 s.
    EXPECT_DOUBLE_EQ (leadingSilenceSeconds (1.5, 1000.0, 3500.0), 2.5);
    EXPECT_DOUBLE_EQ (leadingSilenceSeconds (3.0, 1000.0, 3500.0), 3.0);
}

TEST (CaptureViewRules, StatusTexts)
{
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    // One status is carried through the whole test, and fields set in an earlier step stay set.
    // The defaults matter as well: trimming and silenceStopAllowed are relied on before any line
    // here assigns them.
    CaptureStatus s;
    s.appName = "Player";

    s.noticeShown = true;
    EXPECT_EQ (captureStatusText (s), "Ready.");
    s.noticeShown = false;
    EXPECT_EQ (captureStatusText (s), "Pick an app that's playing.");
    s.selectionListed = true;
    EXPECT_EQ (captureStatusText (s), "Ready to capture Player. Press record, then start the track.");

    s.state = CaptureViewState::armed;
    EXPECT_EQ (captureStatusText (s), "Waiting for sound" + ellipsis + " Start the track in Player.");

    s.state = CaptureViewState::live;
    // A silence this short is left out of the text. The 2.26 s below is shown, rounded to one
    // decimal.
    s.leadingSilenceSeconds = 0.04;
    EXPECT_EQ (captureStatusText (s), "Recording from Player");
    s.leadingSilenceSeconds = 2.26;
    EXPECT_EQ (captureStatusText (s), "Recording from Player" + dot + "2.3 s of silence trimmed");
    s.trimming = false;
    EXPECT_EQ (captureStatusText (s), "Recording from Player");

    // The countdown: only with the option on, the stop allowed and more than 1 s without sound.
    s.stopAtEnd = true;
    s.secondsSinceSound = 1.0;
    EXPECT_EQ (captureStatusText (s), "Recording from Player");
    // The countdown runs from 5 s: 5 - 1.6 = 3.4. Whole values drop their decimal (5 - 3 shows as
    // 2), and past 5 s it stays at 0 instead of going negative.
    s.secondsSinceSound = 1.6;
    EXPECT_EQ (captureStatusText (s), "Recording from Player" + dot + "stops in 3.4 s");
    s.secondsSinceSound = 3.0;
    EXPECT_EQ (captureStatusText (s), "Recording from Player" + dot + "stops in 2 s");
    s.secondsSinceSound = 7.0;
    EXPECT_EQ (captureStatusText (s), "Recording from Player" + dot + "stops in 0 s");
    s.silenceStopAllowed = false;
    EXPECT_EQ (captureStatusText (s), "Recording from Player");
    s.silenceStopAllowed = true;
    s.stopAtEnd = false;
    EXPECT_EQ (captureStatusText (s), "Recording from Player");

    s.state = CaptureViewState::preparing;
    EXPECT_EQ (captureStatusText (s), "Preparing the capture" + ellipsis);
    s.state = CaptureViewState::saving;
    EXPECT_EQ (captureStatusText (s), "Save the capture, or discard it.");
}

TEST (CaptureViewRules, NoticesAndHints)
{
    // The literal is split after \x92 because a hex escape takes in every hex digit that follows,
    // so the 6 and 0 of "60" would become part of it. The sign is the typographic minus, not a
    // hyphen.
    EXPECT_EQ (nothingCapturedNotice ("Player", -60.0),
               juce::String::fromUTF8 ("Nothing was captured: Player never played above \xe2\x88\x92"
                                       "60 dBFS. Start the track, then press record again."));
    EXPECT_TRUE (nothingCapturedNotice ("P", -45.4).contains (juce::String::fromUTF8 ("\xe2\x88\x92") + "45 dBFS"));

    // The app name is matched without regard to case, and a false second argument gives no hint
    // even for a known player.
    EXPECT_TRUE (playerHintFor ("spotify", true).startsWith ("<b>Before capturing from Spotify:</b>"));
    EXPECT_TRUE (playerHintFor ("Spotify", true).isNotEmpty());
    EXPECT_TRUE (playerHintFor ("spotify", false).isEmpty());
    EXPECT_TRUE (playerHintFor ("AppleMusic.exe", true).isEmpty());
    EXPECT_TRUE (playerHintFor ("firefox", true).isEmpty());

    // Text ahead of the bold tag is dropped, and the space after the closing tag stays with the
    // rest.
    const auto [bold, rest] = splitHint ("dropped<b>Bold:</b> rest of it.");
    EXPECT_EQ (bold, "Bold:");
    EXPECT_EQ (rest, " rest of it.");
}

TEST (CaptureViewRules, LayoutAtTheDesignSize)
{
    // The numbers hang together: the columns add up to 262 + 678 + 300 = 1240, rows are 46 high at
    // a pitch of 50 (38, 88, 138), and toggles have a pitch of 30. The columns end at 712, 16
    // above the bottom edge. Changing one size moves several of the rectangles below.
    const auto l = layOutCaptureView (1240, 728, 3, 2, false);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (l.leftColumn, R (0, 0, 262, 728));
    EXPECT_EQ (l.centreArea, R (262, 0, 678, 728));
    EXPECT_EQ (l.rightColumn, R (940, 0, 300, 728));
    EXPECT_EQ (l.listArea, R (14, 38, 234, 150));
    ASSERT_EQ (l.rows.size(), 3u);
    EXPECT_EQ (l.rows[0], R (14, 38, 234, 46));
    EXPECT_EQ (l.rows[2], R (14, 138, 234, 46));
    EXPECT_EQ (l.optionsHeadingArea, R (14, 202, 234, 22));
    ASSERT_EQ (l.toggles.size(), 2u);
    EXPECT_EQ (l.toggles[0], R (14, 224, 234, 26));
    EXPECT_EQ (l.toggles[1], R (14, 254, 234, 26));
    EXPECT_EQ (l.hintArea, R (14, 596, 234, 116));
    EXPECT_EQ (l.headerArea, R (280, 16, 642, 60));
    EXPECT_EQ (l.recordButton, R (280, 18, 56, 56));
    EXPECT_EQ (l.headerTextArea, R (350, 16, 572, 60));
    EXPECT_EQ (l.noticeArea, R());
    EXPECT_EQ (l.bodyArea, R (280, 88, 642, 624));
    EXPECT_EQ (l.curvePlot, R (292, 128, 618, 574));
    EXPECT_EQ (l.tilesArea, R (954, 38, 272, 136));
    EXPECT_EQ (l.correlationArea, R (954, 648, 272, 64));
    EXPECT_EQ (l.barsArea, R (954, 184, 272, 454));

    // An empty list still keeps a height of 48. The notice takes 78 from the top of the body,
    // which moves from 88 to 88 + 78 + 12 = 178 and keeps its bottom edge at 712.
    const auto n = layOutCaptureView (1240, 728, 0, 2, true);
    EXPECT_EQ (n.listArea.getHeight(), 48);
    EXPECT_EQ (n.noticeArea, R (280, 88, 642, 78));
    EXPECT_EQ (n.bodyArea, R (280, 178, 642, 534));
    EXPECT_EQ (n.settingsButton, R (752, 128, 156, 28));
}

TEST (CaptureViewRules, NarrowViewGivesEverythingToTheLeftColumn)
{
    // All three widths are below the 262 of the left column, with 261 just under the limit, so
    // nothing remains for the others.
    for (const auto width : { 0, 100, 261 })
    {
        const auto l = layOutCaptureView (width, 400, 12, 2, true);
        EXPECT_EQ (l.leftColumn.getWidth(), width);
        EXPECT_EQ (l.centreArea.getWidth(), 0);
        EXPECT_EQ (l.rightColumn.getWidth(), 0);
        ASSERT_EQ (l.rows.size(), 12u);
        EXPECT_EQ (l.rows[11].getY(), 38 + 50 * 11); // rows keep their pitch below the list

        // Subtracting margins from a column of width 0 would give negative sizes, so every area is
        // checked for being clamped.
        for (const auto& r : { l.listArea, l.hintArea, l.bodyArea, l.tilesArea, l.barsArea, l.correlationArea, l.curvePlot, l.noticeArea })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
    }

    // The list would start at y 38, below the bottom of a view only 10 high, so its height has to
    // end at 0.
    const auto tiny = layOutCaptureView (20, 10, 1, 2, false);
    EXPECT_EQ (tiny.listArea.getHeight(), 0);
    EXPECT_GE (tiny.rows[0].getWidth(), 0);
}
