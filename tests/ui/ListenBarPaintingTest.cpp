/*
 * Checks what the listen bar draws, either by reading pixels of its waveform picture or by
 * recording the texts of its paint call with their areas and colours. Both ways start from a fake
 * editor model: a test sets the model's listen and view fields, builds a bar through make, and
 * then paints. Where a test changes the model under a bar that already exists, it calls
 * updateStatus before painting again. Expected places follow from the bar's height of 142 px and
 * the width given to make.
 */
#include "library/Utf8.h"
#include "support/FakeEditorModel.h"
#include "support/ListenBarTestAccess.h"
#include "support/MouseEvents.h"
#include "support/RecordingGraphicsContext.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace zizivedi
{
namespace
{

using Access = ListenBarTestAccess;
using test::listenReference;
using test::mouseEventAt;
using test::region;
using Recorder = test::RecordingGraphicsContext;

const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Bars of the selected span are expected in the first colour and the others in the second. With
// nothing selected the tests expect a mix, 35% of the way from first to second: for red, 174 and
// 91 give about 145.
const juce::Colour inside { 0xffaeb4ff }, outside { 0xff5b6380 };

/** The texts drawn in the label lane over the waveform (y 48 at the bar's height). */
std::vector<Recorder::Text> inLane (const Recorder& recorder, const juce::String& text)
{
    // Matches are found over the whole bar, so the y test keeps those in the lane. An empty result
    // therefore means that the lane lacks the text, not that the bar does.
    auto found = recorder.find (text);
    found.erase (std::remove_if (found.begin(), found.end(), [] (const auto& t) { return t.area.getY() != 48; }), found.end());
    return found;
}

class ListenBarPaintingTest : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }

    void TearDown() override
    {
        // The default look is global while this one is a member of the fixture, so the default has
        // to let go of it before the fixture is destroyed. The bar goes first, while look and
        // model still exist.
        bar.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Replaces the bar with a new one, so tests that loop over cases carry no hover or drag state
    // along. A reference returned by an earlier call dangles afterwards. updateStatus comes last
    // and takes up what the test has put in the model; a null curve gives a bar without a
    // reference.
    ListenBar& make (std::shared_ptr<const ReferenceCurve> curve, int width = 1240)
    {
        bar = std::make_unique<ListenBar> (model, model);
        bar->setSize (width, 142);
        bar->setReference (std::move (curve));
        bar->updateStatus();
        return *bar;
    }

    /** The bar's own drawing (not its children's), recorded. */
    std::unique_ptr<Recorder> record()
    {
        auto recorder = std::make_unique<Recorder>();
        juce::Graphics g (*recorder);
        bar->paint (g);
        return recorder;
    }

    /** paintWaveform into a transparent image of the area's size at scale 1. */
    juce::Image waveform (juce::Rectangle<float> area)
    {
        // The last argument clears the image, so untouched pixels stay transparent. Width and
        // height are cut to int, and with an area that starts at 0, 0 the image's pixels have the
        // coordinates of the drawing.
        juce::Image image (juce::Image::ARGB, (int) area.getWidth(), (int) area.getHeight(), true);
        juce::Graphics g (image);
        Access::paintWaveform (*bar, g, area);
        return image;
    }

    ZizivediLookAndFeel look;
    test::FakeEditorModel model;
    std::unique_ptr<ListenBar> bar;
};

//==================================================================================================
// The waveform picture

TEST_F (ListenBarPaintingTest, ALevelOfOneSpansTheHalfHeightLessOnePixelAboutTheMiddle)
{
    // Alternating 0 LUFS (level 1) and silence (0.04) in 3-second stretches.
    make (listenReference ("ref", "Song", 180.0, {}, [] (int i) { return (i / 30) % 2 == 0 ? 0.0f : -100.0f; }));
    // At 2 px a bar, 600 px hold 300 bars, and 180 s leave six blocks of 0.1 s to each. Bar 20
    // takes blocks 120 to 125, and 120 / 30 = 4 is even, so it is loud; bar 5 takes blocks 30 to
    // 35, and 1 is odd, so it is silent.
    const auto image = waveform ({ 0.0f, 0.0f, 600.0f, 42.0f });
    const auto mixed = inside.interpolatedWith (outside, 0.35f);

    // Bar 5 (x 10) covers 3.0..3.6 s: silence; bar 20 (x 40) covers 12.0..12.6 s: loud.
    EXPECT_EQ (image.getPixelAt (40, 21).getARGB(), mixed.getARGB());
    EXPECT_EQ (image.getPixelAt (40, 1).getARGB(), mixed.getARGB()) << "20 px above the middle line";
    EXPECT_EQ (image.getPixelAt (40, 40).getARGB(), mixed.getARGB()) << "20 px below";
    EXPECT_NE (image.getPixelAt (40, 0).getARGB(), mixed.getARGB());
    EXPECT_NE (image.getPixelAt (40, 41).getARGB(), mixed.getARGB());
    EXPECT_NE (image.getPixelAt (41, 21).getARGB(), mixed.getARGB()) << "a 1 px bar every 2 px";

    // A level of 0.04 reaches 0.8 px each way: the two rows beside the middle line are partly covered.
    EXPECT_NE (image.getPixelAt (10, 20).getARGB(), mixed.getARGB());
    // The silent bar runs from y 20.2 to 21.8, so row 20 is covered to 80% and blends with what
    // lies behind, while row 18 is clear of it. Column 11 falls in the gap between bars, so the
    // same colour there shows that row 18 holds no bar.
    EXPECT_NE (image.getPixelAt (10, 18).getARGB(), image.getPixelAt (10, 20).getARGB());
    EXPECT_EQ (image.getPixelAt (10, 18).getARGB(), image.getPixelAt (11, 18).getARGB()) << "the backing";
}

TEST_F (ListenBarPaintingTest, SixHundredPixelsDrawThreeHundredBarsEachTheLoudestOfItsShare)
{
    // One loud block in each 0.6 s share of bar 100 (blocks 600 to 605): only its last block.
    make (listenReference ("ref", "Song", 180.0, {}, [] (int i) { return i == 605 ? 0.0f : -30.0f; }));
    // A block of -30 LUFS gives level 0.25, a bar of 5 px each way, and the loud one gives 20 px.
    // Block 605 is the last of the six in bar 100, so taking the first block of a share, or the
    // mean, would leave that bar short.
    const auto image = waveform ({ 0.0f, 0.0f, 600.0f, 42.0f });
    const auto mixed = inside.interpolatedWith (outside, 0.35f);

    int bars = 0;

    for (int x = 0; x < 600; ++x)
        if (image.getPixelAt (x, 21).getARGB() == mixed.getARGB())
            ++bars;

    EXPECT_EQ (bars, 300);

    // Row 3 is 18 px above the middle line, out of reach for the 5 px bars and within the 20 px
    // one. Bar 100 stands at x 200, so that column alone may have the bar colour.
    for (int x = 0; x < 600; x += 2)
        EXPECT_EQ (image.getPixelAt (x, 3).getARGB() == mixed.getARGB(), x == 200) << "bar " << x / 2;
}

TEST_F (ListenBarPaintingTest, BarsInsideTheSelectedSpanAreLightAndOthersDark)
{
    model.view.listenRegion = "2";
    make (listenReference ("ref", "Song", 180.0, { region ("1", "", 30.0, 50.0), region ("2", "", 60.0) }));
    const auto image = waveform ({ 0.0f, 0.0f, 600.0f, 42.0f });

    // With a start point at 60 s selected, the bars from there to the end are light.
    for (const auto& [x, colour] : { std::pair (100, outside), std::pair (198, outside), std::pair (202, inside), std::pair (598, inside) })
        EXPECT_EQ (image.getPixelAt (x, 21).getARGB(), colour.getARGB()) << x;

    // A span selected: only its bars.
    model.view.listenRegion = "1";
    bar->updateStatus();
    // The span from 30 to 50 s runs from x 100 to 166.7, so columns 96 and 168 lie just outside
    // it. Column 300 was light under the earlier selection, which reached to the end, and must be
    // dark again.
    const auto spanImage = waveform ({ 0.0f, 0.0f, 600.0f, 42.0f });

    for (const auto& [x, colour] : { std::pair (96, outside), std::pair (130, inside), std::pair (168, outside), std::pair (300, outside) })
        EXPECT_EQ (spanImage.getPixelAt (x, 21).getARGB() == colour.getARGB(), true) << x;
}

//==================================================================================================
// Texts, recorded

TEST_F (ListenBarPaintingTest, RegionLabelsThatWouldCollideShowOnlyTheirNumbers)
{
    // At 1240 px and 68 s, 10 px a second from x 228: labels at x 332, 342 and 452.
    auto& b = make (listenReference (
        "ref", "Song", 68.0, { region ("1", "Intro", 10.0, 30.0), region ("2", "Chorus", 11.0, 20.0), region ("3", "Outro", 22.0) }));
    model.view.listenRegion = "2";
    b.updateStatus();
    const auto recorder = record();

    // A label starts 4 px right of its region's start, so region 1 at 10 s gives 228 + 100 + 4 =
    // 332. The next label begins 10 px further on, which is room for a number but not for a name.
    // Chorus has until 452, so its number and name both fit.
    const auto one = inLane (*recorder, "1");
    ASSERT_EQ (one.size(), 1u) << "Intro has no room before label 2";
    const auto two = inLane (*recorder, "2 Chorus");
    ASSERT_EQ (two.size(), 1u);
    ASSERT_EQ (inLane (*recorder, "3 Outro").size(), 1u);

    EXPECT_NEAR (one[0].left(), 332.0f, 1.0f);
    EXPECT_GE (two[0].left(), one[0].right() + 3.0f) << "no overlap";
    EXPECT_LE (two[0].right() + 4.0f, recorder->find ("3 Outro")[0].left() + 0.5f);
    EXPECT_EQ (two[0].colour, Palette::accentLight) << "the selected region's label";
    EXPECT_EQ (one[0].colour, Palette::textMuted);
    EXPECT_EQ (one[0].area.getY(), 48);

    EXPECT_EQ (Access::tooltipAt (b, { one[0].left() + 1.0f, 54.0f }), "1 Intro");
    EXPECT_EQ (Access::tooltipAt (b, { two[0].left() + 1.0f, 54.0f }), "") << "shown whole";
}

TEST_F (ListenBarPaintingTest, LabelsPastTheWaveformsEndAreNotDrawn)
{
    // At 10 px a second region 1 starts at x 905, and its label would begin at 909, past the
    // waveform's end at 908. Region 2 ends close to the edge too, but its label is placed by its
    // start at 20 s.
    make (listenReference ("ref", "Song", 68.0, { region ("1", "", 67.7), region ("2", "Late", 20.0, 67.9) }));
    const auto recorder = record();
    EXPECT_EQ (inLane (*recorder, "2 Late").size(), 1u);
    EXPECT_EQ (inLane (*recorder, "1").size(), 0u) << "its place lies within 4 px of the right edge";
}

TEST_F (ListenBarPaintingTest, ALongReferenceNameEndsInAnEllipsisWithItsNameAsTooltip)
{
    auto& b = make (listenReference ("ref", "An extremely long reference title that would push the status away from its place", 68.0));
    model.listen.state = ListenState::ready;
    b.updateStatus();
    const auto recorder = record();

    const auto texts = recorder->texts();
    const auto name = std::find_if (texts.begin(), texts.end(), [] (const auto& t) { return t.text.startsWith ("AN EXTREMELY"); });
    ASSERT_NE (name, texts.end());
    EXPECT_TRUE (name->text.endsWith ("...")) << name->text;

    // The box is 0.45 of the room left of the button: (680 - 102) × 0.45.
    EXPECT_LE (name->right(), 228.0f + 0.45f * 578.0f + 0.5f);
    EXPECT_EQ (Access::tooltipAt (b, { 240.0f, 30.0f }),
               "An extremely long reference title that would push the status away from its place");

    // The wait mark before it is drawn as a shape, the rest as text.
    ASSERT_TRUE (Access::statusText (b).startsWith (utf8 ("\xe2\x80\x96 B - waiting")));
    // substring (2) drops the wait mark and the space after it. The remaining text has to begin at
    // least 10 px after the shortened name, with half a pixel allowed for measuring.
    const auto status = recorder->find (Access::statusText (b).substring (2));
    ASSERT_EQ (status.size(), 1u);
    EXPECT_GE (status[0].left(), name->right() + 10.0f - 0.5f);
}

TEST_F (ListenBarPaintingTest, LongChipNamesEndInAnEllipsisWithNumberAndNameAsTooltip)
{
    auto& b = make (listenReference ("ref", "Song", 68.0, { region ("1", "The second chorus, with the long build", 10.0, 20.0) }));
    const auto recorder = record();
    const auto texts = recorder->texts();
    const auto name = std::find_if (texts.begin(), texts.end(), [] (const auto& t) { return t.text.startsWith ("The sec"); });
    ASSERT_NE (name, texts.end());
    EXPECT_TRUE (name->text.endsWith ("..."));

    const auto chip = b.chipBounds (0);
    EXPECT_LE (name->right(), chip.getRight() - 7.0f + 0.5f);
    EXPECT_EQ (Access::tooltipAt (b, { chip.getX() + 10.0f, chip.getY() + 28.0f }), "1 The second chorus, with the long build");
    // The literal is split after the dash because a hex escape takes in all hex digits that follow
    // it: written in one piece, the 0 of the second time would become part of the escape.
    EXPECT_EQ (recorder
                   ->find (utf8 ("0:10\xe2\x80\x93"
                                 "0:20"))
                   .size(),
               1u)
        << "its time label";
    EXPECT_EQ (recorder->find ("Add").size(), 1u);
}

TEST_F (ListenBarPaintingTest, AHintThatDoesNotFitFirstLosesItsKeyHintThenItself)
{
    const auto full = "click to play from there" + dot + "drag to add a region" + dot;
    const auto shorter = "click to play from there" + dot + "drag to add a region";
    const auto font = Fonts::get (10.0f, 500, 0.0f);
    // The times stand at the two ends of the row and the hint is centred between them, so the room
    // for 1:08 and a 12 px gap is taken off on both sides, not once.
    const auto durationRoom = 2.0f * (textWidth (font, "1:08") + 12.0f);
    const auto keyHint = textWidth (font, " switches A/B") + 18.0f;

    // Middle column widths at which the hint just fits with and without the key hint.
    const auto withKey = (int) std::ceil (textWidth (font, full) + keyHint + durationRoom);
    // Rounding up gives the smallest whole width that still holds the hint. Both limits are tested
    // together with the width one pixel below: withKey - 1 loses the key hint and the dot before
    // it, without - 1 loses the rest.
    const auto without = (int) std::ceil (textWidth (font, shorter) + durationRoom);

    struct Case
    {
        int middleWidth;
        juce::String hint;
        bool keyCap;
    };

    for (const auto& c : { Case { withKey, full, true }, Case { withKey - 1, shorter, false }, Case { without, shorter, false },
                           Case { without - 1, {}, false } })
    {
        // Below 900 px the middle column is the width less 244 px, or 198 px below 560 px.
        make (listenReference ("ref", "Song", 68.0), c.middleWidth + 244 >= 560 ? c.middleWidth + 244 : c.middleWidth + 198);
        // The 244 px are two margins and a gap of 16 px and the 196 px left column; with a 150 px
        // left column they become 198. A column of 316 px thus needs a 560 px bar, and one of 315
        // px a 513 px bar. The assertion ends the test if the layout disagrees, as the hint checks
        // would then be about another width.
        ASSERT_EQ (Access::timeRow (*bar).getWidth(), c.middleWidth);
        const auto recorder = record();

        EXPECT_EQ (recorder->find (c.hint.trimEnd()).size(), c.hint.isEmpty() ? 0u : 1u) << c.middleWidth;
        EXPECT_EQ (recorder->find ("switches A/B").size(), c.keyCap ? 1u : 0u) << c.middleWidth;
        EXPECT_EQ (recorder->find ("B").size(), c.keyCap ? 1u : 0u) << c.middleWidth;
        EXPECT_EQ (recorder->find ("1:08").size(), 1u);
        EXPECT_EQ (recorder->find ("0:00").size(), 1u);

        if (c.keyCap)
        {
            const auto hint = recorder->find (c.hint.trimEnd())[0];
            const auto key = recorder->find ("switches A/B")[0];
            const auto centre = (hint.left() + key.right()) / 2.0f;
            EXPECT_NEAR (centre, (float) Access::timeRow (*bar).getCentreX(), 2.0f) << "the block is centred";
        }
    }
}

TEST_F (ListenBarPaintingTest, TheHintTellsWhatTheBarCannotDo)
{
    struct Case
    {
        int state;
        bool withReference;
        juce::String hint;
    };

    const Case cases[] = {
        { ListenState::ready, false, "Pick a reference to listen to it here" },
        { ListenState::captured, true, "Captured references keep only their analysis, so there's no audio to play" },
        { ListenState::unreadable, true, "This audio file can't be played" },
        { ListenState::missing, true, "The audio file isn't where it was analysed: mix v3.wav" },
    };

    for (const auto& c : cases)
    {
        model.listen.state = c.state;
        model.listen.audioPath = "/music/sessions/mix v3.wav";
        auto& b = make (c.withReference ? listenReference ("ref", "Song", 68.0) : nullptr);
        b.updateStatus();
        const auto recorder = record();
        EXPECT_EQ (recorder->find (c.hint).size(), 1u) << c.hint;
    }

    const auto recorder = record();
    EXPECT_EQ (recorder->find ("NO REFERENCE").size(), 0u);
    model.listen.state = ListenState::ready;
    make (nullptr);
    EXPECT_EQ (record()->find ("NO REFERENCE").size(), 1u);
    EXPECT_FALSE (record()->contains ("Restart")) << "no button without a reference";
}

TEST_F (ListenBarPaintingTest, ThePlayAndWaitMarksAreShapesBeforeTheStatusText)
{
    // The embedded family has no glyph for either mark.
    for (const auto& [hostPlaying, rest] :
         { std::pair (true, "B playing" + dot + "0:10"), std::pair (false, "B - waiting on DAW playback" + dot + "0:10") })
    {
        model.listen.state = ListenState::ready;
        model.listen.listeningB = true;
        model.listen.hostPlaying = hostPlaying;
        model.listen.positionSeconds = 10.0;
        make (listenReference ("ref", "Song", 68.0));
        const auto recorder = record();

        EXPECT_EQ (recorder->find (rest).size(), 1u) << rest;
        EXPECT_FALSE (recorder->contains (utf8 ("\xe2\x96\xb6")) || recorder->contains (utf8 ("\xe2\x80\x96")));
    }
}

TEST_F (ListenBarPaintingTest, TheButtonReadsRestartOrLocate)
{
    for (const auto& [state, label] :
         { std::pair (ListenState::ready, juce::String ("Restart")), std::pair (ListenState::missing, utf8 ("Locate file\xe2\x80\xa6")),
           std::pair (ListenState::unreadable, utf8 ("Locate file\xe2\x80\xa6")), std::pair (ListenState::captured, juce::String()) })
    {
        model.listen.state = state;
        make (listenReference ("ref", "Song", 68.0));
        const auto recorder = record();
        EXPECT_EQ (recorder->contains ("Restart"), label == "Restart") << state;
        EXPECT_EQ (recorder->contains ("Locate file"), label.startsWith ("Locate")) << state;
    }
}

TEST_F (ListenBarPaintingTest, TheGainShowsOnlyWhileReadyFiniteAndMatchedOrLimited)
{
    // An empty text stands for no gain at all. The limited case has matching off and still shows
    // its gain, in yellow. The last three cases break one condition each: neither matched nor
    // limited, not ready, not finite. Negative gains carry the minus sign U+2212, not a hyphen.
    struct Case
    {
        int state;
        bool matchLevel, limited;
        float gainDb;
        juce::String text;
        juce::Colour colour;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { ListenState::ready, true, false, -3.2f,
          utf8 ("B \xe2\x88\x92"
                "3.2 dB"),
          Palette::accentLight },
        { ListenState::ready, true, false, 1.5f, "B +1.5 dB", Palette::accentLight },
        { ListenState::ready, false, true, -6.0f,
          utf8 ("B \xe2\x88\x92"
                "6.0 dB"),
          Palette::yellow },
        { ListenState::ready, false, false, -3.2f, {}, {} },
        { ListenState::loading, true, false, -3.2f, {}, {} },
        { ListenState::ready, true, false, nan, {}, {} },
    };

    for (const auto& c : cases)
    {
        model.listen.state = c.state;
        model.view.matchLevel = c.matchLevel;
        model.listen.matchLimited = c.limited;
        model.listen.matchGainDb = c.gainDb;
        make (listenReference ("ref", "Song", 68.0));
        const auto recorder = record();

        EXPECT_EQ (recorder->find ("Match level").size(), 1u);
        EXPECT_EQ (recorder->contains ("B +") || recorder->contains (utf8 ("B \xe2\x88\x92")), c.text.isNotEmpty()) << c.text;

        if (c.text.isNotEmpty())
        {
            const auto gain = recorder->find (c.text);
            ASSERT_EQ (gain.size(), 1u) << c.text;
            EXPECT_EQ (gain[0].colour, c.colour);
            EXPECT_GE (gain[0].left(), recorder->find ("Match level")[0].right() + 6.0f - 0.5f);
        }
    }
}

TEST_F (ListenBarPaintingTest, AGainWithoutRoomForAllOfItIsNotShownCutShort)
{
    model.listen.state = ListenState::ready;
    model.listen.matchGainDb = -13.2f;
    make (listenReference ("ref", "Song", 68.0), 1240);
    EXPECT_EQ (record()
                   ->find (utf8 ("B \xe2\x88\x92"
                                 "13.2 dB"))
                   .size(),
               1u);

    make (listenReference ("ref", "Song", 68.0), 540); // a 150 px left column
    const auto recorder = record();
    EXPECT_EQ (recorder->find ("Match level").size(), 1u);
    // The left column is 150 px wide here instead of 196. The minus sign stands near the front of
    // the gain and the unit at its end, so the two checks catch a text cut on either side.
    EXPECT_FALSE (recorder->contains ("dB") || recorder->contains (utf8 ("\xe2\x88\x92"))) << "no part of the gain";
}

TEST_F (ListenBarPaintingTest, AHoverBubbleStaysInsideTheMiddleColumn)
{
    model.listen.state = ListenState::ready;
    auto& b = make (listenReference ("ref", "Song", 68.0));
    const auto font = Fonts::get (10.5f, 500, 0.0f);

    struct Case
    {
        int width;
        float x;
        float expectedLeft; ///< of the bubble's box: 8 px before its text
        bool rightAligned;
    };

    // The middle column: 228..908 at 1240 px, 182..248 at 264 px (narrower than the bubble).
    for (const auto& c : { Case { 1240, 229.0f, 228.0f, false }, Case { 1240, 907.0f, 908.0f, true }, Case { 264, 240.0f, 182.0f, false } })
    {
        b.setSize (c.width, 142);
        b.mouseMove (mouseEventAt (b, { c.x, 80.0f }));
        const auto label = Access::hoverLabel (b);
        ASSERT_TRUE (label.isNotEmpty());
        const auto recorder = record();
        const auto bubble = recorder->find (label);
        ASSERT_EQ (bubble.size(), 1u) << c.width << " " << c.x;
        // The box is the text plus 8 px on both sides. With the mouse at 229 it is held at the
        // column's left end, 228, and at 907 its right end is held at 908. The 66 px column is too
        // narrow for it, and there the left end wins.
        const auto boxWidth = textWidth (font, label) + 16.0f;
        EXPECT_NEAR ((float) bubble[0].area.getX(), c.rightAligned ? c.expectedLeft - boxWidth : c.expectedLeft, 1.0f) << c.width;
        EXPECT_EQ (bubble[0].area.getBottom(), 59) << "on the line 2 px above the plot";
    }
}

TEST_F (ListenBarPaintingTest, ARegionBeingDrawnShowsItsEndsAndLength)
{
    auto& b = make (listenReference ("ref", "Song", 68.0));
    const auto down = juce::Point<float> (328.0f, 80.0f), to = juce::Point<float> (478.0f, 80.0f);
    // No mouseUp follows, because these texts belong to a drag still in progress. At 10 px a
    // second the press at x 328 is 10 s and the mouse at 478 is 25 s, which makes 15 s centred on
    // x 403.
    b.mouseDown (mouseEventAt (b, down, juce::ModifierKeys::leftButtonModifier));
    b.mouseDrag (mouseEventAt (b, to, juce::ModifierKeys::leftButtonModifier, 1, down, true));

    const auto recorder = record();
    ASSERT_EQ (recorder->find ("0:10").size(), 1u);
    ASSERT_EQ (recorder->find ("0:25").size(), 1u);
    const auto length = recorder->find ("0:15");
    ASSERT_EQ (length.size(), 1u);
    EXPECT_EQ (length[0].colour, juce::Colours::white);
    EXPECT_NEAR ((length[0].left() + length[0].right()) / 2.0f, 403.0f, 1.0f) << "centred over the span";
    EXPECT_EQ (recorder->find ("0:10")[0].colour, juce::Colour (0xff14183a));
}

} // namespace
} // namespace zizivedi
