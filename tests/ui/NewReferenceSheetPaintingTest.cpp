/*
 * Checks what NewReferenceSheet paints by reading its text back out of the drawing calls.
 * PaintedSheet holds a sheet over the library service of a fake model; its paint() sends the sheet
 * through a RecordingContext, which turns drawn glyphs back into strings, and painted() searches
 * those strings with the blanks removed. Some tests replace the state of the running analysis with
 * a hand-made JobInfo, so that the result does not depend on how fast the job is. Where text is
 * not enough, the tests draw into an image and count pixels by colour, for the lines of an error
 * and the fill of a curve.
 */
#include "ui/common/NewReferenceSheet.h"

#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSignals.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace zizivedi
{
namespace
{
// Noise is made, written and analysed at this one rate, so a length given in seconds is also the
// length the sheet reads from the file.
constexpr double rate = 44100.0;

/** A software renderer that also writes down the text it draws. Each run is the text of the
    glyphs drawn between two other drawing operations, decoded through the font's own character
    map; blanks are never drawn as glyphs, so runs hold no blanks. */
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    // Like the other shape overrides, this closes the run before passing the call on, so texts on
    // either side of a shape land in separate runs. Texts drawn with nothing between them share a
    // run, which is why callers search inside runs instead of comparing whole ones.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::drawImage (i, t);
    }

    // Glyphs arrive one at a time, so the run grows by one decoded character per call. The current
    // font is needed each time because one glyph number can mean different characters in different
    // fonts.
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        run << decode (getFont(), glyph);
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    // The last text has no drawing operation after it to close its run, so the run is closed here;
    // otherwise that text would be missing.
    juce::StringArray finish()
    {
        endRun();
        return runs;
    }

private:
    void endRun()
    {
        // Several shapes in a row close the run several times; the check keeps them from adding
        // empty strings.
        if (run.isNotEmpty())
            runs.add (run);
        run.clear();
    }

    juce::String decode (const juce::Font& font, int glyph)
    {
        // The key joins family and style, since the regular and bold faces of one family can
        // number their glyphs differently. The size is left out because it does not change glyph
        // numbers.
        auto& table = tables[font.getTypefaceName() + "/" + font.getTypefaceStyle()];

        // The table is built at the first glyph of a font and reused for the later ones.
        if (table.empty())
        {
            // These characters come before the ASCII range 33 to 126 that the loop appends. The
            // order counts: emplace keeps the first entry, so where two characters share a glyph,
            // the earlier one in this string wins. A test that looks for a further character
            // outside ASCII must add it here, or it decodes as "?" and the text is not found.
            auto chars = juce::String::fromUTF8 ("\xe2\x88\x92\xc2\xb7\xe2\x80\xa6\xe2\x9c\x93\"~/.,:%()-+");
            for (juce::juce_wchar c = 33; c < 127; ++c)
                chars += juce::String::charToString (c);

            for (auto p = chars.getCharPointer(); ! p.isEmpty(); ++p)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                font.getTypefacePtr()->getGlyphPositions (juce::String::charToString (*p), glyphs, offsets);
                // A character that does not map to exactly one glyph cannot be recognised from a
                // single glyph number, so it is left out.
                if (glyphs.size() == 1)
                    table.emplace (glyphs[0], *p);
            }
        }

        // An unknown glyph still adds a character, so the gap is visible in the printed runs and
        // its neighbours do not join into a false match.
        const auto found = table.find (glyph);
        return found != table.end() ? juce::String::charToString (found->second) : juce::String ("?");
    }

    std::map<juce::String, std::map<int, juce::juce_wchar>> tables;
    juce::String run;
    juce::StringArray runs;
};

// Brings a wanted text into the form of the runs: "3:05 kept" becomes "3:05kept".
juce::String squeezed (const juce::String& text)
{
    return text.removeCharacters (" \n");
}

juce::File writeWav (const juce::File& file, double seconds)
{
    // This is EXPECT and not ASSERT because the ASSERT macros return without a value, which a
    // function returning a file cannot do.
    EXPECT_TRUE (test::writeWav (file, test::pinkNoise (9, seconds, rate), rate, 16));
    return file;
}

// Members are destroyed in reverse order of declaration, so the sheet goes first, while the
// service and the look it was given still exist.
struct PaintedSheet
{
    PaintedSheet()
    {
        sheet.setLookAndFeel (&look);
        sheet.setSize (900, 700);
    }

    ~PaintedSheet()
    {
        // Id 0 means that no job was started, as for a file that is too short. A job that may
        // still be running is cancelled before the temporary folder with its audio goes away.
        if (sheet.getJobId() != 0)
            model.getLibraryService().cancelJob (sheet.getJobId());
        sheet.setLookAndFeel (nullptr);
    }

    // The default of 12 s lies above the 10 s the sheet demands, so a job starts; a shorter length
    // brings up the error instead.
    void open (const juce::String& name = "Track.wav", double seconds = 12.0)
    {
        sheet.openForFile (writeWav (files.get().getChildFile (name), seconds));
    }

    /** The text runs of one paint. */
    juce::StringArray paint()
    {
        // The sheet's own paint() is called directly, so child components are not drawn: button
        // captions and the contents of text fields cannot be found by painted().
        juce::Image image (juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
        RecordingContext context (image);
        juce::Graphics g (context);
        sheet.paint (g);
        return context.finish();
    }

    // Paints anew on each call and so reflects the state at that moment. The text must lie within
    // one run; a wrapped paragraph is found whole as long as no shape is drawn between its lines.
    bool painted (const juce::String& text)
    {
        const auto wanted = squeezed (text);
        for (const auto& run : paint())
            if (run.contains (wanted))
                return true;
        return false;
    }

    test::FakeEditorModel model;
    ZizivediLookAndFeel look;
    test::TempFolder files;
    NewReferenceSheet sheet { model.getLibraryService(), "Make it the active reference when ready" };
};

// Runs a real analysis on 12 s of noise and copies the result, so that the change can edit it
// before it is handed out as const. With no change given, the curve stays as analysed.
std::shared_ptr<const ReferenceCurve> partialCurve (const std::function<void (ReferenceCurve&)>& change = {})
{
    auto curve = *test::analyseReference (test::pinkNoise (4, 12.0, rate), rate, "p", "P");
    if (change)
        change (curve);
    return std::make_shared<const ReferenceCurve> (std::move (curve));
}

const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

TEST (NewReferenceSheetPainting, RightAfterOpening)
{
    PaintedSheet p;
    p.open();
    // The job started by open() runs on in the background. Showing no job info at all pins the
    // state to the moment before the first report.
    p.sheet.showJobInfoForTesting (std::nullopt);

    EXPECT_TRUE (p.painted ("New reference"));
    EXPECT_TRUE (p.painted ("Track.wav"));
    EXPECT_TRUE (p.painted ("The curve appears here as the file is analyzed"));
    EXPECT_TRUE (p.painted ("Decoding audio" + ellipsis));
    EXPECT_TRUE (p.painted ("0%"));
    EXPECT_TRUE (p.painted ("NAME"));
    EXPECT_TRUE (p.painted ("COLOR"));
}

TEST (NewReferenceSheetPainting, StatusLine)
{
    struct Case
    {
        double progress;
        bool finished;
        juce::String text, percent;
    };
    // The label switches on the exact progress at 0.05, while the percentage is rounded: 0.0499
    // still says decoding but shows 5%, and 0.424 shows 42%.
    const Case cases[] {
        { 0.0499, false, "Decoding audio" + ellipsis, "5%" },
        { 0.05, false, "Building the curve from 3 s windows" + ellipsis, "5%" },
        { 0.424, false, "Building the curve from 3 s windows" + ellipsis, "42%" },
        { 1.0, true,
          juce::String::fromUTF8 ("Done \xc2\xb7 \xe2\x88\x92"
                                  "14.2 LUFS integrated \xc2\xb7 412 of 420 windows used"),
          "100%" },
    };

    PaintedSheet p;
    p.open();

    for (const auto& c : cases)
    {
        LibraryService::JobInfo info;
        info.progress = c.progress;
        info.finished = c.finished;
        // The curve is present in each case, so the placeholder must be gone even at the lowest
        // progress. The loudness and window counts are set each time too, though only the finished
        // case expects them in its text.
        info.curve = partialCurve();
        info.loudness = -14.2;
        info.windowsUsed = 412;
        info.windowsTotal = 420;
        p.sheet.showJobInfoForTesting (info);

        EXPECT_TRUE (p.painted (c.text)) << c.progress << "\n" << p.paint().joinIntoString ("\n");
        EXPECT_TRUE (p.painted (c.percent)) << c.progress;
        EXPECT_FALSE (p.painted ("The curve appears here")) << c.progress;
    }
}

TEST (NewReferenceSheetPainting, ErrorsAndFooter)
{
    PaintedSheet p;
    p.open();
    LibraryService::JobInfo failed;
    failed.progress = 1.0;
    failed.finished = true;
    // The message is given without advice; the sheet itself adds the hint about Change... when it
    // paints.
    failed.error = "This file is mostly silent.";
    p.sheet.showJobInfoForTesting (failed);
    EXPECT_TRUE (p.painted ("This file is mostly silent. Use Change... to pick another file."));
    EXPECT_FALSE (p.sheet.getAddButton().isEnabled());

    const auto root = p.model.getLibraryService().getLibrary().root.getFullPathName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The substring calls below need the library to lie under the home folder. With /home/al and
    // /home/al/x, dropping 8 characters leaves "/x", and the footer reads "~/x/.".
    ASSERT_TRUE (root.startsWith (home + "/"));
    EXPECT_TRUE (p.painted ("Saved as a curve file in ~" + root.substring (home.length()) + "/."));

    // The synchronous notification puts the sheet into new-folder mode before the next line fills
    // in the name.
    p.sheet.getFolderBox().setSelectedId (NewReferenceSheet::newFolderId, juce::sendNotificationSync);
    // No change message is sent for this text, yet the footer must show it at the next paint.
    p.sheet.getFolderNameEditor().setText ("Trailer", false);
    EXPECT_TRUE (p.painted ("~" + root.substring (home.length()) + "/Trailer/."));
    EXPECT_TRUE (p.painted ("NEW"));

    PaintedSheet shortFile;
    shortFile.open ("Short.wav", 4.0);
    EXPECT_TRUE (shortFile.painted ("This file is shorter than 10 seconds"));
}

TEST (NewReferenceSheetPainting, TooltipAreasOnlyForTextsThatDoNotFit)
{
    PaintedSheet p;
    p.open ("Short name.wav");
    p.paint();
    EXPECT_TRUE (p.sheet.getTooltipAreas().empty());

    const juce::String longName ("A very long file name of a mastered album track, version seven, final.wav");
    p.open (longName);
    p.paint();
    // ASSERT stops the test here, because the next line reads the first element.
    ASSERT_EQ (p.sheet.getTooltipAreas().size(), 1u);
    const auto zone = p.sheet.getTooltipAreas()[0];
    EXPECT_EQ (zone.text, longName);
    // The start of the name is drawn but the full name is not, so it was cut to fit; the tooltip
    // carries the uncut text.
    EXPECT_TRUE (p.painted ("A very long file name"));
    EXPECT_FALSE (p.painted (longName));

    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    // The line is made from these values and not from the audio, which is 12 s long: 185.2 s reads
    // 3:05, and a trim of 0.44 s reads 0.4 s.
    details.keptSeconds = 185.2;
    details.trimmedStartSeconds = 1.2;
    details.trimmedEndSeconds = 0.44;
    p.sheet.openForCapture (p.files.get().getChildFile ("Short name.wav"), details);
    EXPECT_TRUE (p.painted ("Save the capture"));
    EXPECT_TRUE (p.painted ("Captured from Music"));
    EXPECT_TRUE (p.painted (juce::String::fromUTF8 ("3:05 kept \xc2\xb7 1.2 s of silence trimmed at the start, 0.4 s at the end")));
    p.sheet.getCancelButton().onClick();

    // With both trims at zero the part about silence drops out, and 59.4 s reads 0:59, not rounded
    // up to a minute.
    details.trimmedStartSeconds = details.trimmedEndSeconds = 0.0;
    details.keptSeconds = 59.4;
    p.sheet.openForCapture (p.files.get().getChildFile ("Short name.wav"), details);
    EXPECT_TRUE (p.painted ("0:59 kept"));
    EXPECT_FALSE (p.painted ("trimmed"));
}

TEST (NewReferenceSheetPainting, AnUnusableCaptureSaysToDiscardIt)
{
    PaintedSheet p;
    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    details.keptSeconds = 6.0;
    p.sheet.openForCapture (writeWav (p.files.get().getChildFile ("capture-kept.wav"), 6.0), details);

    EXPECT_TRUE (p.painted ("This capture is shorter than 10 seconds, too short to show a tonal balance. Use Discard, then record the "
                            "track again."))
        << p.paint().joinIntoString ("\n");
    // Advice to pick another file makes no sense for a recording, so neither word of it may
    // appear.
    EXPECT_FALSE (p.painted ("Change"));
    EXPECT_FALSE (p.painted ("Pick"));
    EXPECT_FALSE (p.sheet.getAddButton().isEnabled());

    // The file variant keeps its own advice.
    p.open ("Short.wav", 4.0);
    EXPECT_TRUE (p.painted ("This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track. Use Change... "
                            "to pick another file."));
}

/** The lines of text drawn in the error colour: bands of lit pixel rows, where a gap of a few
    rows inside a line (between the letters and their descenders) does not start another. */
int errorTextLines (juce::Component& sheet)
{
    juce::Image image (juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    {
        // The inner block ends the Graphics object before the pixels are read. Unlike
        // PaintedSheet::paint(), this draws the child components too.
        juce::Graphics g (image);
        sheet.paintEntireComponent (g, false);
    }

    // Starting at -100 makes a lit row at the very top count as a new line.
    int lines = 0, lastLit = -100;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool lit = false;
        for (int x = 0; x < image.getWidth() && ! lit; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The tolerance of 12 accepts nearly solid pixels; the blended edges of letters fall
            // outside it and do not count.
            lit = c.getRed() >= 0xf0 && std::abs ((int) c.getGreen() - 0xd3) <= 12 && std::abs ((int) c.getBlue() - 0xdd) <= 12;
        }

        if (lit)
        {
            // Lit rows 40 and 43 belong to one line, while 40 and 44 make two.
            lines += y - lastLit > 3 ? 1 : 0;
            lastLit = y;
        }
    }
    return lines;
}

/** The lines a paragraph takes when each line holds as many words as fit the width. */
int greedyLines (const juce::String& text, const juce::Font& font, float width)
{
    int lines = 1;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        const auto longer = line.isEmpty() ? word : line + " " + word;
        // An empty line takes any word, so a word wider than the width gets a line of its own and
        // is not split. If "aa bb" fits and "aa bb cc" does not, "cc" starts line two.
        if (line.isNotEmpty() && textWidth (font, longer) > width)
        {
            ++lines;
            line = word;
        }
        else
        {
            line = longer;
        }
    }
    return lines;
}

TEST (NewReferenceSheetPainting, TheErrorWrapsOverTheWholeWidthOfItsBox)
{
    PaintedSheet p;
    const auto font = Fonts::get (12.0f, 500, 0.0f);
    const float width = 404.0f - 50.0f;

    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    details.keptSeconds = 6.0;
    p.sheet.openForCapture (writeWav (p.files.get().getChildFile ("capture-kept.wav"), 6.0), details);

    const auto captureText = juce::String ("This capture is shorter than 10 seconds, too short to show a tonal balance. Use Discard, then "
                                           "record the track again.");
    // If another text were shown, the pixel count below would measure the wrong paragraph, so the
    // test stops here.
    ASSERT_TRUE (p.painted (captureText));
    EXPECT_EQ (greedyLines (captureText, font, width), 2);
    // Wrapping to less than the 354 px assumed above could add a line, so equal counts show that
    // the width is used.
    EXPECT_EQ (errorTextLines (p.sheet), 2);

    p.open ("Short.wav", 4.0);
    const auto fileText = juce::String ("This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track. Use "
                                        "Change... to pick another file.");
    ASSERT_TRUE (p.painted (fileText));
    EXPECT_EQ (errorTextLines (p.sheet), greedyLines (fileText, font, width));
}

TEST (NewReferenceSheetPainting, ALongCaptureLineWrapsAndTheCardMakesRoomForIt)
{
    PaintedSheet p;
    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    details.keptSeconds = 185.2;
    const auto audio = writeWav (p.files.get().getChildFile ("capture-kept.wav"), 12.0);

    p.sheet.openForCapture (audio, details);
    // The bounds of the card with the short line are kept for comparison, since reopening lays the
    // card out again.
    const auto oneLine = p.sheet.getCardBounds();
    p.sheet.getCancelButton().onClick();

    details.trimmedStartSeconds = 1.2;
    details.trimmedEndSeconds = 0.4;
    details.note = "The app quit, so the capture stopped. What was captured is kept.";
    p.sheet.openForCapture (audio, details);

    EXPECT_TRUE (p.painted (juce::String::fromUTF8 ("3:05 kept \xc2\xb7 1.2 s of silence trimmed at the start, 0.4 s at the end \xc2\xb7 "
                                                    "The app quit, so the capture stopped. What was captured is kept.")))
        << p.paint().joinIntoString ("\n");
    EXPECT_TRUE (p.sheet.getTooltipAreas().empty()) << "nothing is cut, so nothing needs a tooltip";
    EXPECT_GT (p.sheet.getCardBounds().getHeight(), oneLine.getHeight());
    // The card grows by whole lines of 13 px: one more line adds 13, two add 26.
    EXPECT_EQ ((p.sheet.getCardBounds().getHeight() - oneLine.getHeight()) % 13, 0);
    p.sheet.getCancelButton().onClick();
}

TEST (NewReferenceSheetPainting, CurveWithoutFiniteBandsShowsThePlaceholder)
{
    PaintedSheet p;
    p.open();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    LibraryService::JobInfo info;
    info.progress = 0.1;
    // With no finite value left there is no range to scale the plot by, so the sheet must act as
    // if no curve had arrived.
    info.curve = partialCurve ([&] (ReferenceCurve& c) { std::fill (c.curves.begin(), c.curves.end(), nan); });
    p.sheet.showJobInfoForTesting (info);
    EXPECT_TRUE (p.painted ("The curve appears here as the file is analyzed"));

    // Gaps where no window is gated yet: the rest is drawn, the range from the finite bands.
    info.curve = partialCurve (
        [&] (ReferenceCurve& c)
        {
            // Blanks the first 120 bands of three curves and leaves the later bands finite.
            for (int s = 0; s < 3; ++s)
                for (int band = 0; band < 120; ++band)
                    c.curves[(size_t) ReferenceCurve::curveIndex (0, s, band)] = nan;
        });
    p.sheet.showJobInfoForTesting (info);
    EXPECT_FALSE (p.painted ("The curve appears here"));

    juce::Image image (juce::Image::ARGB, p.sheet.getWidth(), p.sheet.getHeight(), true);
    {
        juce::Graphics g (image);
        p.sheet.paint (g);
    }
    // The range band's fill reaches into the right half of the plot, not into the left.
    const auto plot = p.sheet.getProgressBounds().reduced (10, 8).withHeight (74);
    // Blue pixels are counted apart for the two sides. The loop leaves out the two outermost
    // columns on either side and the bottom 12 rows of the plot.
    int lit = 0, litLeft = 0;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = plot.getY(); y < plot.getBottom() - 12; ++y)
        for (int x = plot.getX() + 2; x < plot.getRight() - 2; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // Pixels up to 10 px left of the centre still count for the right side, so the edge of
            // the fill may lie slightly before the middle.
            if (c.getBlue() > c.getRed() + 50)
                (x < plot.getCentreX() - 10 ? litLeft : lit)++;
        }
    EXPECT_GT (lit, 500);
    EXPECT_EQ (litLeft, 0);
}

TEST (NewReferenceSheetPainting, NoticesAndSwatchRing)
{
    PaintedSheet p;
    auto& service = p.model.getLibraryService();
    auto curve = test::makeStoredCurve ("s", "Song");
    // The stored curve sits at the top level under the name that the sheet will suggest for
    // Song.wav; the rescan makes the library aware of it.
    test::writeStoredCurve (service.getLibrary().fileFor ("Song", {}), curve);
    service.rescanLibrary();

    p.open ("Song.wav");
    EXPECT_TRUE (p.painted ("The library already has \"Song\". It will be saved as \"Song (2)\", or"));
    p.sheet.getCloseButton().onClick();

    const auto file = p.files.get().getChildFile ("Song.wav");
    // The service supplies hash and size, so the stored entry matches the file exactly and the
    // sheet sees a duplicate.
    const auto described = service.describeAudioFile (file);
    auto earlier = test::makeStoredCurve ("d", "Earlier take");
    earlier.sourceHash = described.hash;
    earlier.sourceSize = described.size;
    test::writeStoredCurve (service.getLibrary().fileFor ("Earlier take", {}), earlier);
    service.rescanLibrary();

    p.sheet.openForFile (file);
    // Both notices apply to this file, and the name clash takes precedence until it is answered.
    p.sheet.getReplaceLink().onClick(); // the clash answered: the duplicate notice shows
    EXPECT_TRUE (p.painted ("This file is already in the library as \"Earlier take\"."));
    EXPECT_FALSE (p.painted ("already has"));
}

} // namespace
} // namespace zizivedi
