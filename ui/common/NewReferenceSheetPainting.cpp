/*
 * Draws the whole sheet from its current state: paint() lays down backdrop, card and title, then
 * the file row, the status panel, the labels, the notice, the colour swatches and the footer.
 * Positions come from bounds members that must be set before painting; tooltipAreas is emptied at
 * the start and refilled by the file row. Whether captureDetails is set chooses between the
 * wording for a recording and that for a picked file. captureLineCount() wraps the capture text
 * through the same helper the file row draws with, so a row sized by it fits the drawn lines.
 */
#include "ui/common/NewReferenceSheet.h"

#include "analysis/BandLayout.h"
#include "library/TextMarks.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/Symbols.h"

#include <cmath>
#include <cstring>

namespace zizivedi
{
namespace
{
const juce::Colour backdrop { 0x8c0a0c14 };
const juce::Colour errorText { 0xffffd3dd };
using marks::minusSign;
using marks::separator;
constexpr int bands = ReferenceCurve::numBands;
// These limits set only the vertical scale of the partial curve. Bands outside them are still
// drawn, clamped to that scale.
constexpr int rangeFirstBand = 12, rangeLastBand = 227; // the range ignores the grid's outer half octaves
// Below this progress the status line says the audio is being decoded; from it on, that the curve
// is being built.
constexpr double buildingFrom = 0.05;
// Corner radius in px, and also the depth of the strips at the card's edges that need rounded
// drawing.
constexpr int cardCorner = 16; // progress from which windows are being read

// The half-pixel inset puts the centre of the 1 px stroke on pixel centres, so it covers one row
// or column sharply instead of blurring over two. The clamps keep an empty rectangle from getting
// a negative size.
void outline (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), corner, 1.0f);
}

juce::String keptTime (double seconds)
{
    // Rounding comes before the split into minutes and seconds, so the seconds can't read 60: 59.6
    // becomes 60 and gives "1:00", not "0:60".
    const auto whole = (int) std::lround (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

/** The card's vertical gradient as a rounded rectangle. Between the corners each row has one
    colour, so the straight middle is filled as solid rows, far quicker than a gradient fill. */
void fillCard (juce::Graphics& g, juce::Rectangle<int> card)
{
    // A card lower than two corners leaves this empty: the gradient then fills all of it and the
    // row loop does nothing.
    const auto middle = card.reduced (0, cardCorner);
    const auto top = (float) card.getY(), height = (float) juce::jmax (1, card.getHeight());

    {
        // The exclusion must end with this block, since the rows below are filled in exactly the
        // area it shuts out.
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (middle);
        g.setGradientFill (juce::ColourGradient::vertical (Palette::cardTop, top, Palette::cardBottom, top + height));
        g.fillRoundedRectangle (card.toFloat(), (float) cardCorner);
    }

    for (int y = middle.getY(); y < middle.getBottom(); ++y)
    {
        // Samples the gradient at the row's centre, so the rows join the corner strips without a
        // visible step. For a card 400 px high, the first row after the corner is at 16.5 / 400,
        // about 0.04 of the way down.
        g.setColour (Palette::cardTop.interpolatedWith (Palette::cardBottom, ((float) y + 0.5f - top) / height));
        g.fillRect (middle.getX(), y, middle.getWidth(), 1);
    }
}

const char* const levelBars = "M2 8h1.5M5 5v6M8 2.5v11M11 5v6M14 8h-1";

/** The capture line: its font, its width beside the icon (a capture row has no Change button)
    and the pitch of each line it wraps onto. */
juce::Font captureLineFont()
{
    return Fonts::get (10.0f, 500, 0.0f);
}

// The same sum as in paintFileRow() for a row 404 px wide: less 20 of padding, 34 of icon and 10
// of gap, leaving 340. Change the two together, or lines will be counted at one width and drawn at
// another.
constexpr float captureLineWidth = 404.0f - 20.0f - 34.0f - 10.0f;
constexpr int maxCaptureLines = 3;

/** Text wrapped by word over the width, top-left. */
juce::TextLayout wrappedLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
{
    // The colour becomes part of the text here, so a colour set on the Graphics does not affect
    // how the layout is drawn.
    juce::AttributedString attributed;
    attributed.append (text, font, colour);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setJustification (juce::Justification::topLeft);

    juce::TextLayout layout;
    layout.createLayout (attributed, width);
    return layout;
}

juce::TextLayout captureLineLayout (const juce::String& text, juce::Colour colour, float width)
{
    return wrappedLayout (text, captureLineFont(), colour, width);
}

/** Text wrapped by word over the whole width of the area, as a paragraph reads. Fitted text
    evens out its lines instead and leaves each of them short; it is used only where the
    paragraph needs more lines or height than the area has, to squeeze it in. */
void drawParagraph (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<int> area,
                    int maxLines)
{
    const auto layout = wrappedLayout (text, font, colour, (float) area.getWidth());

    // The half pixel of tolerance keeps a fractional text height, such as 40.3 in an area of 40,
    // from forcing the fitted form.
    if (layout.getNumLines() <= maxLines && layout.getHeight() <= (float) area.getHeight() + 0.5f)
    {
        layout.draw (g, area.toFloat());
        return;
    }

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, area, juce::Justification::topLeft, maxLines);
}

/** A file's error as the capture variant says it: about the capture, and without the advice to
    pick a file, which a capture's sheet has no button for. */
juce::String errorForCapture (const juce::String& error)
{
    // The 10 is the length of "This file " with its trailing space, so the rest of the sentence
    // follows on directly. An error that starts otherwise keeps its opening.
    auto text = error.startsWith ("This file ") ? "This capture " + error.substring (10) : error;

    // Only advice at the very end is cut. Both texts are plain ASCII, so their byte length is also
    // the number of characters to drop.
    for (const auto* advice : { " Pick a whole track.", " Pick a WAV, AIFF, FLAC or MP3 file." })
        if (text.endsWith (advice))
            text = text.dropLastCharacters ((int) std::strlen (advice));

    return text;
}
} // namespace

juce::String NewReferenceSheet::captureLineText() const
{
    if (! captureDetails)
        return {};

    const auto& d = *captureDetails;
    auto text = keptTime (d.keptSeconds) + " kept";

    // 0.05 is where one decimal stops rounding to 0.0. One side reaching it is enough to print
    // both, so 1.2 s at the start and nothing at the end reads "1.2 s ... 0.0 s at the end".
    if (d.trimmedStartSeconds >= 0.05 || d.trimmedEndSeconds >= 0.05)
        text << separator << juce::String (d.trimmedStartSeconds, 1) << " s of silence trimmed at the start, "
             << juce::String (d.trimmedEndSeconds, 1) << " s at the end";

    if (d.note.isNotEmpty())
        text << separator << d.note;

    return text;
}

int NewReferenceSheet::captureLineCount() const
{
    const auto text = captureLineText();

    // A picked file has no capture text and counts as one line. Text that fits the width skips the
    // layout altogether.
    if (text.isEmpty() || textWidth (captureLineFont(), text) <= captureLineWidth)
        return 1;

    // The colour is left at its default because it has no effect on where lines break. The cap
    // bounds the count only; the layout itself may hold more lines, which paintFileRow() clips.
    return juce::jlimit (1, maxCaptureLines, captureLineLayout (text, {}, captureLineWidth).getNumLines());
}

juce::String NewReferenceSheet::statusErrorText (const juce::String& error) const
{
    // Each variant names the button its own sheet offers, which is why the capture's error first
    // loses its advice about picking a file.
    if (captureDetails)
        return errorForCapture (error) + " Use Discard, then record the track again.";

    return error + " Use Change... to pick another file.";
}

void NewReferenceSheet::paint (juce::Graphics& g)
{
    // Must come before paintFileRow(), which adds areas again on each paint; otherwise those of
    // earlier paints would pile up and outlive a moved or changed text.
    tooltipAreas.clear();

    {
        // The card is opaque: the backdrop goes only where the card leaves something to see.
        const juce::Graphics::ScopedSaveState state (g);
        // Together the two exclusions form a cross that leaves out the four corner squares of 16
        // px, so the backdrop still shows behind the rounded corners.
        g.excludeClipRegion (cardBounds.reduced (cardCorner, 0));
        g.excludeClipRegion (cardBounds.reduced (0, cardCorner));
        g.fillAll (backdrop);
    }

    const auto card = cardBounds.toFloat();
    fillCard (g, cardBounds);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    outline (g, card, 16.0f);

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (15.0f, 700, 0.01f));
    g.drawText (captureDetails ? "Save the capture" : "New reference",
                juce::Rectangle<float> (card.getX() + 18.0f, card.getY() + 16.0f, juce::jmax (0.0f, card.getWidth() - 36.0f),
                                        juce::jmax (0.0f, juce::jmin (card.getHeight() - 32.0f, 24.0f))),
                juce::Justification::centredLeft, false);

    paintFileRow (g);
    paintStatus (g);

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 600, 0.04f));
    g.drawText ("NAME", nameRowBounds, juce::Justification::centredLeft, false);
    g.drawText ("FOLDER", folderRowBounds, juce::Justification::centredLeft, false);
    if (newFolderMode)
        g.drawText ("NEW", newFolderRowBounds, juce::Justification::centredLeft, false);
    g.drawText ("COLOR", colourRowBounds, juce::Justification::centredLeft, false);

    const juce::Rectangle<int> noticeLine (noticeBounds.getX(), noticeBounds.getY() + 2, noticeBounds.getWidth(), 20);
    g.setColour (Palette::yellow);
    g.setFont (Fonts::get (11.0f, 500, 0.0f));

    // A name clash takes precedence over the note about a known source, as both use the same line.
    // The text ends in "or" so that the visible link can finish the sentence.
    if (replaceLink.isVisible())
    {
        const auto folder = folderName();
        const auto title = titleEditor.getText().trim();
        const auto text = (folder.isEmpty() ? juce::String ("The library") : folder) + " already has \"" + title
                          + "\". It will be saved as \"" + service.getLibrary().uniqueName (title, folder) + "\", or";
        g.drawFittedText (text, noticeLine, juce::Justification::centredLeft, 1);
    }
    else if (sourceHash.isNotEmpty())
    {
        // The match goes by the source's hash and size, so the file's name plays no part. Without
        // a match the line stays empty.
        if (const auto* entry = service.getLibrary().findBySource (sourceHash, sourceSize))
            g.drawFittedText ("This file is already in the library as \"" + entry->name + "\".", noticeLine,
                              juce::Justification::centredLeft, 1);
    }

    // Swatches and palette share an index, so swatchBounds must not hold more entries than
    // referenceColours.
    for (size_t i = 0; i < swatchBounds.size(); ++i)
    {
        const auto c = Palette::referenceColours[i];
        const auto r = swatchBounds[i].toFloat();
        g.setColour (c);

        // The chosen colour is kept as text such as "#7d9cff". toDisplayString (false) leaves out
        // the alpha and gives upper-case digits, hence the comparison without case. A colour
        // outside the palette gets no ring.
        if (colour.equalsIgnoreCase ("#" + c.toDisplayString (false)))
            g.drawEllipse (r.expanded (3.5f), 2.0f);

        g.fillEllipse (r);
    }

    paintFooter (g);
}

void NewReferenceSheet::paintFileRow (juce::Graphics& g)
{
    const auto row = fileRowBounds.toFloat();
    g.setColour (Palette::field);
    g.fillRoundedRectangle (row, 10.0f);
    g.setColour (Palette::hairline);
    outline (g, row, 10.0f);

    const juce::Rectangle<float> icon (row.getX() + 10.0f, row.getY() + 10.0f, juce::jmin (row.getWidth() - 20.0f, 34.0f),
                                       juce::jlimit (0.0f, 34.0f, row.getHeight() - 20.0f));

    if (captureDetails && captureDetails->icon.isValid())
    {
        g.setOpacity (1.0f); // images take the current colour's alpha
        g.drawImage (captureDetails->icon, icon, juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (Palette::accentLight.withAlpha (0.16f));
        g.fillRoundedRectangle (icon, 8.0f);

        auto glyph = juce::Drawable::parseSVGPath (levelBars);
        glyph.applyTransform (juce::AffineTransform::translation (icon.getCentreX() - 8.0f, icon.getCentreY() - 8.0f));
        g.setColour (Palette::accentLight);
        g.strokePath (glyph, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto left = icon.getRight() + 10.0f;
    // A picked file gives up 86 px more for the Change button. In a row of 404 px the text gets
    // 340 px for a capture and 254 px for a file.
    const auto width = row.getWidth() - 20.0f - icon.getWidth() - 10.0f - (captureDetails ? 0.0f : 86.0f);
    // The first line takes up to 17 px of the icon's height and the second what is left: 17 and 17
    // for a full icon of 34, nothing for the second once the icon is 17 or lower.
    const juce::Rectangle<float> line1 (left, icon.getY(), juce::jmax (0.0f, width), juce::jmin (17.0f, icon.getHeight()));
    const juce::Rectangle<float> line2 (left, line1.getBottom(), line1.getWidth(), juce::jmax (0.0f, icon.getHeight() - 17.0f));

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (12.5f, 600, 0.0f));
    drawTextWithTooltip (tooltipAreas, g, captureDetails ? "Captured from " + captureDetails->sourceApp : file.getFileName(), line1,
                         juce::Justification::centredLeft);

    g.setFont (Fonts::get (10.0f, 500, 0.0f));

    if (! captureDetails)
    {
        g.setColour (Palette::textMuted);
        g.drawText (fileDescription, line2, juce::Justification::centredLeft, true);
        return;
    }

    const auto text = captureLineText();
    // A note turns the whole line yellow, not only the note's own words.
    const auto lineColour = captureDetails->note.isNotEmpty() ? Palette::yellow : Palette::textMuted;
    g.setColour (lineColour);

    if (captureLineCount() == 1)
    {
        drawTextWithTooltip (tooltipAreas, g, text, line2, juce::Justification::centredLeft);
        return;
    }

    // Wrapped below the first line, over the rows the layout added for it.
    const auto wrapped = captureLineLayout (text, lineColour, line2.getWidth());
    const juce::Rectangle<float> area (left, line1.getBottom() + 1.0f, line2.getWidth(), row.getBottom() - 8.0f - line1.getBottom());
    const juce::Graphics::ScopedSaveState state (g);
    // Keeps lines beyond those the row has room for from running over what lies below. The
    // container is rounded outwards, so glyphs on a fractional edge are not shaved.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    wrapped.draw (g, area);
}

void NewReferenceSheet::paintStatus (juce::Graphics& g)
{
    const bool finished = lastJobInfo.has_value() && lastJobInfo->finished;
    // An error about the file hides one from the job, and the job's error counts only once the job
    // has finished. Either of them replaces the progress panel completely.
    const auto error = fileError.isNotEmpty() ? fileError : (finished ? lastJobInfo->error : juce::String());

    if (error.isNotEmpty())
    {
        // Without a box of its own, the error takes over the place of the progress panel.
        const auto box = (errorBounds.isEmpty() ? progressBounds : errorBounds).toFloat();
        g.setColour (Palette::red.withAlpha (0.10f));
        g.fillRoundedRectangle (box, 10.0f);
        g.setColour (Palette::red.withAlpha (0.45f));
        outline (g, box, 10.0f);

        const juce::Rectangle<float> circle (box.getX() + 13.0f, box.getY() + 11.0f, 14.0f, 14.0f);
        g.setColour (Palette::red);
        g.drawEllipse (circle, 2.0f);
        // Stem and dot form an exclamation mark inside the circle, which spans 11 to 25 px below
        // the box's top: the stem runs from 14 to 20, the dot from 20.5 to 22.7.
        g.fillRoundedRectangle (circle.getCentreX() - 1.0f, box.getY() + 14.0f, 2.0f, 6.0f, 1.0f);
        g.fillEllipse (circle.getCentreX() - 1.1f, circle.getBottom() - 4.5f, 2.2f, 2.2f);

        drawParagraph (
            g, statusErrorText (error), Fonts::get (12.0f, 500, 0.0f), errorText,
            juce::Rectangle<float> (box.getX() + 38.0f, box.getY() + 10.0f, box.getWidth() - 50.0f, box.getHeight() - 20.0f).toNearestInt(),
            4);
        return;
    }

    if (progressBounds.isEmpty())
        return;

    const auto area = progressBounds.toFloat();
    g.setColour (Palette::shade);
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (Palette::hairline);
    outline (g, area, 10.0f);

    const auto plot = plotBounds.toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // Truncating puts each 1 px line on a whole pixel: with the plot at 100 and 90 high, the first
    // falls at 122.5 and is drawn at 122.
    for (const auto fraction : { 0.25f, 0.5f, 0.75f })
        g.fillRect (plot.getX(), std::trunc (plot.getY() + fraction * plot.getHeight()), plot.getWidth(), 1.0f);

    // Until there is job info that carries a curve, the placeholder stands in for it.
    const auto* curve = lastJobInfo.has_value() ? lastJobInfo->curve.get() : nullptr;
    if (curve != nullptr)
        paintPartialCurve (g, *curve);
    else
        paintPlaceholder (g);

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (9.0f, 500, 0.0f));
    const juce::Rectangle<float> axis (plot.getX(), plot.getBottom() - 12.0f, plot.getWidth(), 12.0f);
    g.drawText ("20 Hz", axis, juce::Justification::bottomLeft, false);
    g.drawText ("20 kHz", axis, juce::Justification::bottomRight, false);

    const auto progress = lastJobInfo.has_value() ? lastJobInfo->progress : 0.0;
    const juce::Rectangle<float> track (area.getX() + 10.0f, plot.getBottom() + 6.0f, juce::jmax (0.0f, area.getWidth() - 20.0f), 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (finished ? Palette::green : Palette::accentLight);
    // The clamp keeps the filled part within the track whatever progress the job reports.
    g.fillRoundedRectangle (track.withWidth ((float) juce::jlimit (0.0, 1.0, progress) * track.getWidth()), 2.0f);

    const juce::Rectangle<float> status (track.getX(), track.getY() + 10.0f, track.getWidth(), 16.0f);
    const auto font = Fonts::get (11.0f, 500, 0.0f);
    g.setColour (finished ? Palette::green : Palette::textMuted);
    g.setFont (font);

    if (finished)
    {
        // finished is true only when lastJobInfo has a value, so it can be read here without
        // another check; a job that ended in an error has already returned above.
        const auto text = juce::String::charToString ((juce::juce_wchar) 0x2713) + " Done" + separator
                          + juce::String (lastJobInfo->loudness, 1).replace ("-", minusSign) + " LUFS integrated" + separator
                          + juce::String (lastJobInfo->windowsUsed) + " of " + juce::String (lastJobInfo->windowsTotal) + " windows used";
        drawSymbolText (g, text, font, status, juce::Justification::centredLeft);
    }
    else
    {
        // The ellipsis is written as UTF-8 bytes, so the text has to go through CharPointer_UTF8:
        // a juce::String made from a plain char pointer expects ASCII.
        g.drawText (juce::String (juce::CharPointer_UTF8 (progress < buildingFrom ? "Decoding audio\xe2\x80\xa6"
                                                                                  : "Building the curve from 3 s windows\xe2\x80\xa6")),
                    status, juce::Justification::centredLeft, true);
    }

    g.drawText (juce::String ((int) std::lround (progress * 100.0)) + "%", status, juce::Justification::centredRight, false);
}

void NewReferenceSheet::paintPlaceholder (juce::Graphics& g)
{
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (10.5f, 500, 0.0f));
    g.drawText ("The curve appears here as the file is analyzed", plotBounds, juce::Justification::centred, false);
}

void NewReferenceSheet::paintPartialCurve (juce::Graphics& g, const ReferenceCurve& curve)
{
    // Index 0 is the lower edge of the shaded range, 1 the dashed middle line and 2 the upper
    // edge.
    std::array<std::array<float, bands>, 3> smoothed;
    for (int s = 0; s < 3; ++s)
        smoothCurve (curve.curves.data() + ReferenceCurve::curveIndex (0, s, 0), smoothed[(size_t) s].data(), 1.0 / 3.0, bands);

    // Bands where no window passed the gates yet are not numbers: they take no part.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    // lo and hi start at opposite infinities, so any finite value replaces them. If one is still
    // infinite after the loop, there is nothing to scale by and the placeholder is drawn.
    for (int i = rangeFirstBand; i <= rangeLastBand; ++i)
    {
        if (std::isfinite (smoothed[0][(size_t) i]))
            lo = juce::jmin (lo, smoothed[0][(size_t) i]);
        if (std::isfinite (smoothed[2][(size_t) i]))
            hi = juce::jmax (hi, smoothed[2][(size_t) i]);
    }

    if (! std::isfinite (lo) || ! std::isfinite (hi))
    {
        paintPlaceholder (g);
        return;
    }

    // Besides leaving air around the curve, this keeps the divisor in yOf above zero: equal lo and
    // hi still end up 6 apart.
    lo -= 3.0f;
    hi += 3.0f;

    const auto plot = plotBounds.toFloat();
    const auto top = plot.getY() + 4.0f, bottom = plot.getBottom() - 4.0f;
    auto xOf = [&] (int band) { return plot.getX() + (float) band * plot.getWidth() / (float) (bands - 1); };
    // Maps lo to the bottom and hi to the top. With lo -23, hi 7, bottom 194 and top 104, a value
    // of -8 lands at 194 - 15 * 90 / 30 = 149.
    auto yOf = [&] (float v) { return bottom + (juce::jlimit (lo, hi, v) - lo) * (top - bottom) / (hi - lo); };

    // Each path runs through the finite points only, starting again after a gap.
    auto trace = [&] (juce::Path& path, int band, float v, bool& open)
    {
        // A skipped point leaves open as it was, so the caller decides whether a gap breaks the
        // path or is bridged.
        if (! std::isfinite (v))
            return;

        if (open)
            path.lineTo (xOf (band), yOf (v));
        else
            path.startNewSubPath (xOf (band), yOf (v));
        open = true;
    };

    juce::Path range;
    // open is deliberately not reset between the two loops: the upper edge from left to right and
    // the lower edge back must form one closed outline. Gaps in either edge are therefore bridged
    // by straight lines.
    bool open = false;
    for (int i = 0; i < bands; ++i)
        trace (range, i, smoothed[2][(size_t) i], open);
    for (int i = bands - 1; i >= 0; --i)
        trace (range, i, smoothed[0][(size_t) i], open);
    range.closeSubPath();
    g.setColour (Palette::accentLight.withAlpha (0.45f));
    g.fillPath (range);

    juce::Path median;
    open = false;
    for (int i = 0; i < bands; ++i)
    {
        // Unlike the range, the middle line breaks at a gap: the next finite band starts a new
        // sub-path.
        if (! std::isfinite (smoothed[1][(size_t) i]))
            open = false;
        trace (median, i, smoothed[1][(size_t) i], open);
    }

    juce::Path dashed;
    const float dashes[] = { 4.0f, 3.0f };
    // Dashes of 4 px with gaps of 3 px. The result is the outline of the dashes, so it is filled
    // rather than stroked.
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, median, dashes, 2);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.fillPath (dashed);
}

void NewReferenceSheet::paintFooter (juce::Graphics& g)
{
    if (footerBounds.getWidth() <= 0)
        return;

    g.setColour (Palette::hairline);
    g.fillRect (footerBounds.getX(), footerBounds.getY(), footerBounds.getWidth(), 1);

    const auto root = service.getLibrary().root;
    const auto folder = folderName();
    // No folder name means the library's root itself.
    const auto target = folder.isEmpty() ? root : root.getChildFile (folder);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (10.5f, 500, 0.0f));
    g.drawFittedText ("Saved as a curve file in " + abbreviateHomePath (target.getFullPathName(), home) + "/.",
                      juce::Rectangle<int> (footerBounds.getX(), footerBounds.getY() + 8, footerBounds.getWidth(),
                                            juce::jmax (0, footerBounds.getHeight() - 8)),
                      juce::Justification::topLeft, 2);
}

} // namespace zizivedi
