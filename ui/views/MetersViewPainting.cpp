// The drawing of the meters view: the header, loudness tiles and bars, the VU faces, the stereo
// section, and the painting of the Mono button and the region tag. Every section draws its static
// parts while paintingStaticLayer is set (into the cached image) and its live parts otherwise.

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/views/MetersView.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{
namespace
{

using namespace MeterDrawing;

// JUCE reads these as ARGB. The arc and the ticks share one colour and differ only in alpha, 0x73
// against 0x99, so the ticks stand out from the arc while the face shows through both.
const juce::Colour vuArcColour { 0x73e1e6f0 };
const juce::Colour vuTickColour { 0x99e1e6f0 };
// Fully opaque, because the hub is drawn over the inner ends of the needles and has to hide them.
const juce::Colour hubColour { 0xff171c29 };
const juce::Colour monoOnContent { 0xff1d1a14 };

// With NAN as the fallback this folds infinities into NaN, so later code meets one kind of missing
// value. The test runs on the double, before it is narrowed to float.
float finiteOr (double value, float fallback)
{
    return std::isfinite (value) ? (float) value : fallback;
}

// Keeps the position and raises a negative size to zero. Insets on a tiny area and bars whose
// level lies below the scale would otherwise give rectangles of negative size: a tile 0.5 px wide
// less its 1 px stroke would be -0.5 wide and becomes 0.
juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, std::max (w, 0.0f), std::max (h, 0.0f) };
}

} // namespace

//==================================================================================================
void MetersView::paint (juce::Graphics& g)
{
    // Taken once before drawing, and stored below only after the layer has been rendered from the
    // same state, so the key describes what the image shows.
    const auto key = currentKey();
    // Compared beside the key because the key holds only the scale's index. The streaming entries
    // come from the settings, so the same index can come to name another scale, and its name and
    // lines are part of the static layer.
    const auto scaleName = currentScale().name;
    // Device pixels per logical pixel. At a factor of 2 a view of 300 by 600 gets an image of 600
    // by 1200, so text and hairlines stay sharp. Moving the window to a display with another
    // factor changes this value and forces a new render.
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! staticLayer.isValid() || key != staticLayerKey || scaleName != staticLayerScaleName || s != staticLayerPixelScale)
    {
        // At least one pixel each way, so that a view without a size still yields a valid image.
        // The image starts transparent, which leaves whatever lies behind the view visible between
        // the panels.
        juce::Image image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) getWidth() * s)),
                           std::max (1, juce::roundToInt ((float) getHeight() * s)), true);
        {
            // The graphics context lives in its own scope so that it has finished with the image
            // before the image is handed over. The scale transform lets the section painters work
            // in logical coordinates in both passes.
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (s));
            // Set for exactly one run of paintPanels. It has to be false again before the live run
            // below, or the live values would never be drawn and the static parts would be painted
            // twice.
            paintingStaticLayer = true;
            paintPanels (layer);
            paintingStaticLayer = false;
        }
        staticLayer.setImage (std::move (image), s);
        staticLayerKey = key;
        staticLayerScaleName = scaleName;
        staticLayerPixelScale = s;
        ++staticLayerRenders;
    }

    // Drawing an image uses the context's current opacity, so it is set to full first. The static
    // layer must go down before paintPanels, which draws the live values on top of it.
    g.setOpacity (1.0f);
    staticLayer.draw (g, getLocalBounds());
    paintPanels (g);
}

// Runs once per pass, with paintingStaticLayer choosing what the sections draw. Both passes derive
// their geometry from the same areas and the same view state, which is what makes live values land
// in their static frames. Anything static that comes to depend on a new input needs that input in
// StaticLayerKey, or the cached image goes stale.
void MetersView::paintPanels (juce::Graphics& g)
{
    // The header has no live part, so the second pass skips it.
    if (paintingStaticLayer)
        paintHeader (g);

    paintLoudness (g);

    if (view.vuView)
        paintVu (g, meterArea.toFloat());
    else
        paintBars (g, meterArea.toFloat());

    paintStereo (g);
}

// Also draws the hairline down the whole left edge of the view, not just the header's own rule.
void MetersView::paintHeader (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.fillRect (0, 0, 1, getHeight());

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (11.0f, 700, 0.12f));
    g.drawText ("METERS", headerArea.getX(), headerArea.getY(), headerArea.getWidth(), 15, juce::Justification::centredLeft);

    g.setColour (Palette::hairline);
    g.fillRect (headerArea.getX(), headerArea.getBottom() - 1, headerArea.getWidth(), 1);
}

//==================================================================================================
// Loudness tiles and the LRA line

void MetersView::paintLoudness (juce::Graphics& g)
{
    // The digits come from loudnessReadings, a copy held apart from the readings that move the
    // bars and needles. Only the value text is live; labels, units and reference lines belong to
    // the static layer.
    const auto area = tilesArea.toFloat();
    const auto scale = currentScale();
    const auto shown = referenceShown();
    const auto& l = loudnessReadings;

    struct Tile
    {
        const char* label;
        float value;
        const char* unit;
        juce::String refLine;
        juce::Colour colour;
        bool plus;
    };

    // Yields an empty string without a reference, and that emptiness is what later picks the tile
    // layout without a reference line.
    const auto refValue = [this, shown] (const char* prefix, double value)
    { return shown ? juce::String (prefix) + formatMeterValue ((float) value, 1, false) : juce::String(); };

    // The integrated loudness is coloured against the reference while one is shown, otherwise
    // against the scale's target. That target is NaN for scales that have none.
    const auto comparison = shown ? (float) reference->integrated : scale.targetLoudness;
    const Tile tiles[] = {
        { "INTEGRATED", l.integrated, "LUFS", shown ? refValue ("ref ", reference->integrated) : juce::String(),
          integratedColour (l.integrated, comparison), false },
        { "SHORT-TERM", l.shortTerm, "LUFS", shown ? refValue ("ref max ", reference->maxShortTerm) : juce::String(), Palette::textPrimary,
          false },
        { "MOMENTARY", l.momentary, "LUFS", shown ? refValue ("ref max ", reference->maxMomentary) : juce::String(), Palette::textPrimary,
          false },
        { "TRUE PEAK", l.truePeakMax, "dBTP max", shown ? refValue ("ref ", reference->truePeakMax) : juce::String(),
          truePeakColour (l.truePeakMax, scale.targetLoudness, scale.targetTruePeak), true },
    };

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
    {
        // Three gaps of 4 px take 12, and the first tile is 1.2 units wide beside three of one
        // unit, hence 4.2. An area 264 px wide gives u = 60: tiles of 72, 60, 60 and 60 px plus
        // the gaps fill it exactly.
        const auto u = (area.getWidth() - 12.0f) / 4.2f;
        auto x = area.getX();
        const auto y = area.getY(), h = area.getHeight();

        for (int i = 0; i < 4; ++i)
        {
            const auto& tile = tiles[i];
            const auto width = i == 0 ? 1.2f * u : u;
            const juce::Rectangle<float> r (x, y, width, h);

            // Painting records the integrated tile's bounds here as a side effect, in both passes.
            // Until a first paint with room for the tiles resetArea is empty, and a later paint
            // without room leaves the former bounds in place.
            if (i == 0)
                resetArea = r.toNearestInt();

            const auto hasRef = tile.refLine.isNotEmpty();
            // With a reference line the value sits at a fixed height, leaving room for the line at
            // y + 57. Without one, the value and its unit, 35 px together, are centred between 19
            // px from the top and 6 px from the bottom: a height of 78 gives 19 + (53 - 35) / 2 =
            // 28. Both passes need the same result, as one draws the unit and the other the value.
            const auto valueY = hasRef ? y + 20.0f : y + 19.0f + (h - 25.0f - 35.0f) / 2.0f;

            if (paintingStaticLayer)
            {
                g.setColour (Palette::field);
                g.fillRoundedRectangle (r, 10.0f);
                g.setColour (Palette::hairline);
                g.drawRoundedRectangle (nonNegative (x + 0.5f, y + 0.5f, width - 1.0f, h - 1.0f), 10.0f, 1.0f);

                g.setColour (Palette::textMuted);
                g.setFont (Fonts::get (9.0f, 600, 0.09f));
                // Fitted text may be squeezed to 0.8 of its width before it is cut short, which
                // keeps the longer labels readable in narrow tiles.
                g.drawFittedText (tile.label, juce::Rectangle<float> (x + 2.0f, y + 7.0f, width - 4.0f, 12.0f).toNearestInt(),
                                  juce::Justification::centred, 1, 0.8f);
                g.setFont (Fonts::get (9.0f, 500, 0.0f));
                g.drawText (tile.unit, juce::Rectangle<float> (x, valueY + 23.0f, width, 12.0f), juce::Justification::centred);

                if (hasRef)
                {
                    g.setColour (Palette::accentLight);
                    g.setFont (Fonts::get (10.5f, 500, 0.0f));
                    g.drawFittedText (tile.refLine, juce::Rectangle<float> (x + 2.0f, y + 57.0f, width - 4.0f, 14.0f).toNearestInt(),
                                      juce::Justification::centred, 1, 0.75f);
                }
            }
            else
            {
                // The colour can change with each reading, so it is applied here and not baked
                // into the cached image.
                g.setColour (tile.colour);
                g.setFont (Fonts::get (20.0f, 500, 0.0f));
                g.drawText (formatMeterValue (tile.value, 1, tile.plus), juce::Rectangle<float> (x, valueY, width, 24.0f),
                            juce::Justification::centred);
            }

            x += width + 4.0f;
        }
    }

    // Everything below changes with the readings, so none of it goes into the static layer.
    if (paintingStaticLayer || loudnessRow.isEmpty())
        return;

    // The LRA line, laid out once per text and width.
    const auto lra = formatMeterValue (l.loudnessRange, 1, false);
    const auto refPart = shown ? juce::String::fromUTF8 (" \xc2\xb7 ref ") + formatMeterValue ((float) reference->lra, 1, false)
                               : juce::String();
    // Holds everything that can change the layout: both texts and the width. Fonts and colours are
    // fixed, so they are left out; one that became variable would have to join the key. The
    // newlines keep the parts apart, so that digits of the text cannot run into those of the
    // width.
    const auto layoutKey = lra + "\n" + refPart + "\n" + juce::String (loudnessRow.getWidth());

    if (layoutKey != loudnessLayoutKey)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::centredLeft);
        text.append ("LRA ", Fonts::get (11.0f, 500, 0.0f), Palette::textMuted);
        text.append (lra, Fonts::get (11.5f, 600, 0.0f), Palette::textPrimary);
        text.append (" LU", Fonts::get (11.0f, 500, 0.0f), Palette::textMuted);

        if (refPart.isNotEmpty())
            text.append (refPart, Fonts::get (11.0f, 500, 0.0f), Palette::accentLight);

        // Wrapping and measuring styled text is costly, so the layout is kept across paints and
        // rebuilt only when its key differs.
        loudnessLayout.createLayout (text, (float) loudnessRow.getWidth());
        loudnessLayoutKey = layoutKey;
    }

    loudnessLayout.draw (g, loudnessRow.toFloat());

    // The reference pointer may be null, so it is read only when shown is true. Without a
    // reference, or with one whose loudness is not finite, statusText gets NaN.
    const auto status = statusText (l.integrated, shown, shown ? finiteOr (reference->integrated, NAN) : NAN, scale.name,
                                    scale.targetLoudness);

    if (status.text.isNotEmpty())
    {
        g.setColour (status.colour);
        g.setFont (Fonts::get (11.5f, 500, 0.0f));
        g.drawText (status.text, loudnessRow, juce::Justification::centredRight);
    }
}

//==================================================================================================
// Bars

void MetersView::paintBars (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The gradient, the marks and the columns all need a real extent, so an area without one draws
    // nothing.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto scale = currentScale();
    const auto kMode = std::isfinite (scale.kZero);
    // The 30 px above hold the held-peak digits and the clip lamps, the 12 px below the channel
    // letters. The columns are centred 30 px right of the middle to make room for the statistics
    // at the left edge.
    const auto top = area.getY() + 30.0f, bottom = area.getBottom() - 12.0f, span = bottom - top;
    const auto cx = area.getX() + area.getWidth() / 2.0f + 30.0f;
    const auto y = [top, bottom] (float d) { return barY (d, top, bottom); };
    // Added to RMS levels only, both measured and from the reference. Peaks and crest figures are
    // shown without it.
    const auto off = rmsOffset();
    const auto shown = referenceShown();

    if (paintingStaticLayer)
    {
        g.setFont (Fonts::get (9.5f, 500, 0.0f));

        for (const auto& mark : scaleMarks (scale.kZero))
        {
            // Rounded to a whole pixel so that the 1 px line does not blur over two rows; the
            // labels are placed from the same rounded value.
            const auto yi = (float) juce::roundToInt (y (mark.level));
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            g.fillRect (cx - 66.0f, yi, 132.0f, 1.0f);

            // On a K scale the zero mark itself is not red, only the marks above it: with K-14 the
            // mark at -14 dBFS stays muted and those above it turn red. On the other scales 0 dBFS
            // itself is red.
            const auto red = kMode ? mark.level > scale.kZero : mark.level >= 0.0f;
            g.setColour (red ? Palette::red : Palette::textMuted);
            // The text comes from label while the position comes from level, since a K scale
            // numbers its marks from its own zero.
            const auto label = formatMeterValue (mark.label, 0, true);
            g.drawText (label, juce::Rectangle<float> (cx - 100.0f, yi - 6.0f, 30.0f, 12.0f), juce::Justification::centredRight);
            g.drawText (label, juce::Rectangle<float> (cx + 70.0f, yi - 6.0f, 30.0f, 12.0f), juce::Justification::centredLeft);
        }

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (9.0f, 600, 0.0f));
        const auto title = kMode ? scale.name : juce::String ("dBFS");
        g.drawText (title, juce::Rectangle<float> (cx - 100.0f, top - 21.0f, 40.0f, 12.0f), juce::Justification::centred);
        g.drawText (title, juce::Rectangle<float> (cx + 60.0f, top - 21.0f, 40.0f, 12.0f), juce::Justification::centred);
    }

    // Columns: channel, kind (0 RMS, 1 peak, 2 combined), x offset from cx, width.
    struct Column
    {
        int channel, kind;
        float dx, width;
    };

    // Offsets mirror about cx, with the RMS columns outside and the peaks inside. The split layout
    // covers -58 to -30, -27 to -5, 5 to 27 and 30 to 58; the combined one covers -48 to -6 and 6
    // to 48.
    static constexpr Column split[] = { { 0, 0, -58.0f, 28.0f }, { 0, 1, -27.0f, 22.0f }, { 1, 1, 5.0f, 22.0f }, { 1, 0, 30.0f, 28.0f } };
    static constexpr Column combined[] = { { 0, 2, -48.0f, 42.0f }, { 1, 2, 6.0f, 42.0f } };
    const auto* columns = view.combinedBars ? combined : split;
    // Must match the length of the array chosen above, since the pointer no longer carries it.
    const auto numColumns = view.combinedBars ? 2 : 4;

    for (int i = 0; i < numColumns; ++i)
    {
        const auto& col = columns[i];
        const juce::Rectangle<float> r (cx + col.dx, top, col.width, span);

        if (paintingStaticLayer)
        {
            g.setColour (Palette::field);
            g.fillRoundedRectangle (r, 3.0f);
            continue;
        }

        const auto& c = col.channel == 0 ? readings.left : readings.right;
        // The clip to the column's rounded shape has to end with this column, or the next one
        // would be clipped to an empty region. The saved state restores it at the end of each
        // turn.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, 3.0f);
        g.reduceClipRegion (clip);

        const auto rmsLevel = c.rms + off;
        // The peak bar follows the view's own peakLevel, which falls over time between owner
        // ticks, and not the channel's reading directly.
        const auto peakBar = peakLevel[(size_t) col.channel];

        // Comparing with minus infinity is false for NaN too, so this one test skips both silence
        // and a missing value.
        if (col.kind != 1 && rmsLevel > -std::numeric_limits<float>::infinity())
        {
            // The gradient runs over the whole column and not just the filled part, so a given
            // level has the same colour however high the bar stands.
            g.setGradientFill (barGradient (top, bottom, scale.kZero, scale.targetLoudness, 1.0f));
            g.fillRect (nonNegative (r.getX(), y (rmsLevel), col.width, bottom - y (rmsLevel)));
        }

        if (col.kind == 1 && peakBar > -std::numeric_limits<float>::infinity())
        {
            g.setGradientFill (barGradient (top, bottom, scale.kZero, scale.targetLoudness, 0.95f));
            g.fillRect (nonNegative (r.getX() + 2.0f, y (peakBar), col.width - 4.0f, bottom - y (peakBar)));
        }

        // In a combined column the RMS bar was already drawn above. This adds a fainter stretch
        // from the peak down to the top of the RMS bar, or down to the bottom when there is no RMS
        // level. If the RMS lies above the falling peak the height would be negative, and
        // nonNegative makes it zero.
        if (col.kind == 2 && peakBar > -std::numeric_limits<float>::infinity())
        {
            const auto from = y (peakBar), to = rmsLevel > -std::numeric_limits<float>::infinity() ? y (rmsLevel) : bottom;
            g.setGradientFill (barGradient (top, bottom, scale.kZero, scale.targetLoudness, 0.38f));
            g.fillRect (nonNegative (r.getX(), from, col.width, to - from));
        }

        // One option switches both marks between the values held until reset and the recent
        // maxima.
        const auto peakMark = view.peakHoldForever ? c.peakHold : c.peakRecent;
        const auto rmsMark = (view.peakHoldForever ? c.rmsHold : c.rmsRecentMax) + off;

        // Combined columns pass this test and the next one, so they carry both marks. The RMS mark
        // is thinner and fainter to tell the two apart. Each mark is centred on its level, hence
        // the subtraction of half its thickness.
        if (col.kind != 0 && std::isfinite (peakMark))
        {
            g.setColour (Palette::textPrimary);
            g.fillRect (r.getX(), y (peakMark) - 1.0f, col.width, 2.0f);
        }

        if (col.kind != 1 && std::isfinite (rmsMark))
        {
            g.setColour (Palette::textPrimary.withAlpha (0.55f));
            g.fillRect (r.getX(), y (rmsMark) - 0.75f, col.width, 1.5f);
        }
    }

    // Target lines.
    if (paintingStaticLayer && std::isfinite (scale.targetLoudness))
    {
        const auto line = [&] (float level, juce::Colour colour, const char* label)
        {
            const auto ly = y (level);
            juce::Path path, dashed;
            path.startNewSubPath (cx - 64.0f, ly);
            path.lineTo (cx + 64.0f, ly);
            const float dashes[] = { 4.0f, 3.0f };
            // The result is the outline of the dashes, not a centre line, so it is filled rather
            // than stroked.
            juce::PathStrokeType (1.2f).createDashedStroke (dashed, path, dashes, 2);
            g.setColour (colour);
            g.fillPath (dashed);
            g.setFont (Fonts::get (9.0f, 600, 0.0f));
            g.drawText (label, juce::Rectangle<float> (area.getRight() - 50.0f, ly - 12.0f, 48.0f, 10.0f),
                        juce::Justification::centredRight);
        };

        line (scale.targetLoudness, Palette::green, "target");

        if (std::isfinite (scale.targetTruePeak))
            line (scale.targetTruePeak, Palette::red, "ceiling");
    }

    // Channel letters, held peaks and clip lamps.
    for (int i = 0; i < 2; ++i)
    {
        // 30 px either side of the centre falls near the middle of a channel's columns in both the
        // split and the combined layout, so the letters need no second set of positions.
        const auto xl = i == 0 ? cx - 30.0f : cx + 30.0f;

        if (paintingStaticLayer)
        {
            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (9.0f, 600, 0.0f));
            g.drawText (i == 0 ? "L" : "R", juce::Rectangle<float> (xl - 10.0f, bottom + 1.0f, 20.0f, 11.0f), juce::Justification::centred);
            continue;
        }

        // The digits read loudnessReadings while the lamp reads the live readings, so the lamp can
        // react before the number beside it changes.
        const auto& l = i == 0 ? loudnessReadings.left : loudnessReadings.right;
        const auto& c = i == 0 ? readings.left : readings.right;
        const auto held = view.peakHoldForever ? l.peakHold : l.peakRecent;
        const auto heldNow = view.peakHoldForever ? c.peakHold : c.peakRecent;

        // Turns red above -1 dB, so exactly -1.0 keeps the normal colour. A NaN also compares
        // false and keeps it.
        g.setColour (held > -1.0f ? Palette::red : Palette::textPrimary);
        g.setFont (Fonts::get (10.5f, 500, 0.0f));
        g.drawText (formatMeterValue (held, 1, true), juce::Rectangle<float> (xl - 22.0f, top - 22.0f, 44.0f, 12.0f),
                    juce::Justification::centred);

        // The lamp needs a peak above 0 dBFS; exactly 0 does not light it. It stays lit for as
        // long as the chosen hold value does: until that is reset, or until the recent maximum
        // falls back.
        g.setColour (heldNow > 0.0f ? Palette::red : Palette::popup);
        g.fillRoundedRectangle (xl - 12.0f, top - 7.0f, 24.0f, 4.0f, 2.0f);
    }

    // Statistics column.
    {
        const auto x0 = area.getX() + 2.0f;
        const auto& l = loudnessReadings;
        // The 90th percentile of the reference's RMS stands beside the measured RMS maximum. NaN
        // without a reference also carries through the crest subtraction below.
        const auto refRmsHigh = shown ? finiteOr (reference->rms.p90, NAN) : NAN;
        const auto refPeak = shown ? (float) reference->samplePeakMax : NAN;

        const char* labels[] = { "PEAK MAX", "RMS MAX", "CREST" };

        for (int i = 0; i < 3; ++i)
        {
            // Rows repeat every 50 px: the label first, the value 12 px below it and the reference
            // 30 px below it. The last reference line ends 146 px below top.
            const auto yi = top + 4.0f + 50.0f * (float) i;

            if (paintingStaticLayer)
            {
                g.setColour (Palette::textMuted);
                g.setFont (Fonts::get (8.5f, 700, 0.06f));
                g.drawText (labels[i], juce::Rectangle<float> (x0, yi, 80.0f, 10.0f), juce::Justification::centredLeft);

                if (shown)
                {
                    // The reference crest is its sample peak less its high RMS, without the RMS
                    // offset: a peak of -0.3 and an RMS of -12.3 give 12.0 dB.
                    const auto text = i == 0 ? "ref " + formatMeterValue (refPeak, 1, true)
                                             : (i == 1 ? "ref " + formatMeterValue (refRmsHigh + off, 1, true)
                                                       : "ref " + formatMeterValue (refPeak - refRmsHigh, 1, false));
                    g.setColour (Palette::accentLight);
                    g.setFont (Fonts::get (9.5f, 500, 0.0f));
                    g.drawText (text, juce::Rectangle<float> (x0, yi + 30.0f, 80.0f, 12.0f), juce::Justification::centredLeft);
                }

                continue;
            }

            // The louder channel stands for both, so there is one figure per row. The offset is
            // added after the maximum, which gives the same result because both channels share it.
            const auto value = i == 0 ? formatMeterValue (std::max (l.left.peakHold, l.right.peakHold), 1, true)
                                      : (i == 1 ? formatMeterValue (std::max (l.left.rmsHold, l.right.rmsHold) + off, 1, true)
                                                : formatMeterValue (std::max (l.left.crest, l.right.crest), 1, false) + " dB");
            g.setColour (Palette::textPrimary);
            g.setFont (Fonts::get (14.0f, 500, 0.0f));
            g.drawText (value, juce::Rectangle<float> (x0, yi + 12.0f, 80.0f, 16.0f), juce::Justification::centredLeft);
        }
    }

    // Reference brackets: the reference's usual RMS range, and a tick at its sample peak.
    if (paintingStaticLayer && shown && std::isfinite (reference->rms.p10))
    {
        g.setColour (Palette::accentLight);

        // The second number is the direction of the arms: -1 on the right and 1 on the left, so
        // both brackets open towards the columns. The arms end 60 px from the centre, 2 px clear
        // of the outermost RMS column at 58.
        for (const auto& [x, s] : { std::pair<float, float> { cx + 64.0f, -1.0f }, std::pair<float, float> { cx - 64.0f, 1.0f } })
        {
            const auto yHigh = y ((float) reference->rms.p90 + off), yLow = y ((float) reference->rms.p10 + off);
            juce::Path bracket;
            bracket.startNewSubPath (x + 4.0f * s, yHigh);
            bracket.lineTo (x, yHigh);
            bracket.lineTo (x, yLow);
            bracket.lineTo (x + 4.0f * s, yLow);
            g.strokePath (bracket, juce::PathStrokeType (2.0f));

            // A sample peak, so unlike the two RMS ends of the bracket it takes no offset.
            const auto yPeak = y ((float) reference->samplePeakMax);
            g.drawLine (x, yPeak, x + 6.0f * s, yPeak, 2.0f);
        }
    }
}

//==================================================================================================
// VU faces

void MetersView::paintVu (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // A level becomes VU as level + off - cal. With a calibration of -18 dBFS and no offset, an
    // RMS of -20 reads -2 VU; with the 3.0103 dB offset it reads about +1.
    const auto cal = vuCalibration();
    const auto off = rmsOffset();
    const auto peakMode = view.vuPeakMode;
    const auto shown = referenceShown();

    for (int i = 0; i < 2; ++i)
    {
        const auto face = vuFace (area, i);
        const auto fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();
        const auto fb = face.getBottom(), fr = face.getRight();

        if (fw <= 0.0f || fh <= 0.0f)
            continue;

        const auto pivot = vuPivot (face);
        const auto radius = vuRadius (face);
        // Each face narrows the clip to its own rounded body. The saved state undoes that at the
        // end of the turn, also when the static branch leaves by continue.
        juce::Graphics::ScopedSaveState state (g);

        if (paintingStaticLayer)
        {
            const auto body = nonNegative (fx, fy + 1.0f, fw, fh - 2.0f);
            g.setColour (Palette::popup);
            g.fillRoundedRectangle (body, 9.0f);
            g.setColour (Palette::hairline);
            g.drawRoundedRectangle (body, 9.0f, 1.0f);
            juce::Path clip;
            clip.addRoundedRectangle (body, 9.0f);
            g.reduceClipRegion (clip);

            juce::Path arc;
            // Angles run clockwise from straight up, so the negative half sweep is the left end.
            // The plain arc stops at the angle of 0 VU, and the red zone below takes over from
            // there to the right end.
            arc.addCentredArc (pivot.x, pivot.y, radius - 14.0f, radius - 14.0f, 0.0f, -vuHalfSweep, vuZeroAngle, true);
            g.setColour (vuArcColour);
            g.strokePath (arc, juce::PathStrokeType (1.2f));

            juce::Path redZone;
            // 2 px further in than the plain arc but 5 px thick, so the outer edges of the two
            // nearly meet and the red zone thickens inwards.
            redZone.addCentredArc (pivot.x, pivot.y, radius - 16.0f, radius - 16.0f, 0.0f, vuZeroAngle, vuHalfSweep, true);
            g.setColour (Palette::red.withAlpha (0.9f));
            g.strokePath (redZone, juce::PathStrokeType (5.0f));

            g.setFont (Fonts::get (9.0f, 500, 0.0f));

            for (const auto v : { -20.0f, -10.0f, -7.0f, -5.0f, -3.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f })
            {
                // Exact float comparison works here because v takes its values from the same
                // literals. Major marks get longer ticks and a label, the others only a short
                // tick.
                const auto major = v == -20.0f || v == -10.0f || v == -5.0f || v == -3.0f || v == 0.0f || v == 3.0f;
                const auto theta = vuTheta (v);
                const auto outer = vuPoint (pivot, radius - 14.0f, theta);
                const auto inner = vuPoint (pivot, radius - (major ? 24.0f : 20.0f), theta);
                g.setColour (v > 0.0f ? Palette::red : vuTickColour);
                g.drawLine ({ outer, inner }, 1.0f);

                if (major)
                {
                    // The labels sit outside the arc, at a radius 10 px larger than the outer end
                    // of the ticks.
                    const auto at = vuPoint (pivot, radius - 4.0f, theta);
                    g.setColour (v > 0.0f ? Palette::red : Palette::textSecondary);
                    g.drawText (formatMeterValue (v, 0, true), juce::Rectangle<float> (24.0f, 12.0f).withCentre (at),
                                juce::Justification::centred);
                }
            }

            g.setColour (Palette::textPrimary.withAlpha (0.22f));
            g.setFont (Fonts::get (36.0f, 800, 0.0f));
            g.drawText (i == 0 ? "L" : "R", juce::Rectangle<float> (fx + 0.29f * fw - 30.0f, fy + 0.68f * fh - 22.0f, 60.0f, 38.0f),
                        juce::Justification::centred);
            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (8.5f, 600, 0.08f));
            g.drawText (peakMode ? "VU PEAK" : "VU",
                        juce::Rectangle<float> (fx + 0.29f * fw - 30.0f, fy + 0.68f * fh + 15.0f, 60.0f, 10.0f),
                        juce::Justification::centred);

            // The mark is a median of RMS levels, so it would mean nothing against needles that
            // show peaks and is left out in peak mode. It goes through the same conversion to VU
            // as the needles, which makes the two comparable.
            if (shown && ! peakMode && std::isfinite (reference->rms.p50))
            {
                const auto theta = vuTheta ((float) reference->rms.p50 + off - cal);
                g.setColour (Palette::accentLight);
                g.drawLine ({ vuPoint (pivot, radius - 30.0f, theta), vuPoint (pivot, radius - 15.0f, theta) }, 3.0f);
            }

            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (8.0f, 600, 0.0f));
            g.drawText ("OL", juce::Rectangle<float> (fr - 40.0f, fy + 8.0f, 18.0f, 12.0f), juce::Justification::centredRight);
            g.setFont (Fonts::get (8.0f, 700, 0.0f));
            g.drawText ("NOW", juce::Rectangle<float> (fx + 10.0f, fb - 28.0f, 40.0f, 10.0f), juce::Justification::centredLeft);
            g.drawText ("MAX", juce::Rectangle<float> (fr - 50.0f, fb - 28.0f, 40.0f, 10.0f), juce::Justification::centredRight);
            continue;
        }

        // One pixel inside the body of the static pass on every side, so the needles cannot paint
        // over the border, which exists only in the cached image.
        const auto inner = nonNegative (fx + 1.0f, fy + 2.0f, fw - 2.0f, fh - 4.0f);
        juce::Path clip;
        clip.addRoundedRectangle (inner, 8.0f);
        g.reduceClipRegion (clip);

        const auto& c = i == 0 ? readings.left : readings.right;
        const auto& l = i == 0 ? loudnessReadings.left : loudnessReadings.right;
        // Both copies go in: the live readings and the slower loudness copy. The order of the
        // three names has to match what vuValues returns.
        const auto [over, now, max] = vuValues (c, l, peakMode, off, cal);

        // Drawn before the main needle, and both thinner and 6 px shorter, so the amber one stays
        // on top when they coincide.
        if (view.vuLongTerm && std::isfinite (c.vuLongTerm))
        {
            const auto theta = vuTheta (c.vuLongTerm + off - cal);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.drawLine ({ vuPoint (pivot, 45.0f, theta), vuPoint (pivot, radius - 18.0f, theta) }, 1.3f);
        }

        // The needle values start as NaN, before any movement has been worked out. Until then the
        // needle is drawn straight at its target. Both sources are already in VU, so no
        // calibration is applied here.
        const auto position = std::isfinite (needle[(size_t) i]) ? needle[(size_t) i] : needleTarget (i);
        const auto theta = vuTheta (position);
        const juce::Line<float> needleLine (vuPoint (pivot, 45.0f, theta), vuPoint (pivot, radius - 12.0f, theta));
        // A wide faint line under a narrow bright one gives the needle a soft glow.
        g.setColour (Palette::amber.withAlpha (0.3f));
        g.drawLine (needleLine, 4.0f);
        g.setColour (Palette::amber);
        g.drawLine (needleLine, 1.8f);

        {
            juce::Graphics::ScopedSaveState hubState (g);
            g.reduceClipRegion (clip);
            g.setColour (hubColour);
            // The needles start 45 px from the pivot and the hub has a radius of 46, so it covers
            // their inner ends. It must therefore be drawn after them.
            g.fillEllipse (pivot.x - 46.0f, pivot.y - 46.0f, 92.0f, 92.0f);
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.drawEllipse (pivot.x - 46.0f, pivot.y - 46.0f, 92.0f, 92.0f, 1.0f);
        }

        // Lights only above +3, the last mark of the scale; at +3 or with NaN it stays dim. The
        // dim state is still drawn, so the lamp's place remains visible.
        g.setColour (over > 3.0f ? Palette::red : Palette::red.withAlpha (0.18f));
        g.fillEllipse (fr - 18.0f, fy + 10.0f, 8.0f, 8.0f);

        g.setFont (Fonts::get (13.0f, 500, 0.0f));
        g.setColour (Palette::textPrimary);
        g.drawText (formatMeterValue (now, 1, true), juce::Rectangle<float> (fx + 10.0f, fb - 18.0f, 60.0f, 16.0f),
                    juce::Justification::centredLeft);
        g.setColour (Palette::yellow);
        g.drawText (formatMeterValue (max, 1, true), juce::Rectangle<float> (fr - 70.0f, fb - 18.0f, 60.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    // The legend depends only on options and on whether a reference is shown, so it belongs to the
    // static pass alone.
    if (! paintingStaticLayer)
        return;

    // The legend along the area's bottom.
    struct Entry
    {
        const char* text;
        juce::Colour colour;
    };

    // Room for the three possible entries; a fourth would need a larger array.
    Entry entries[3];
    int n = 0;
    entries[n++] = { "Now", Palette::amber };

    if (view.vuLongTerm)
        entries[n++] = { "Long-term 3 s", juce::Colours::white.withAlpha (0.55f) };

    // Left out in peak mode, when the faces carry no reference mark.
    if (shown && ! peakMode)
        entries[n++] = { "Ref average", Palette::accentLight };

    // Each entry takes 92 px, so half of that per entry centres the row: with two entries it
    // starts 92 px left of the middle, with three 138 px.
    auto xi = area.getX() + area.getWidth() / 2.0f - 46.0f * (float) n;
    g.setFont (Fonts::get (10.0f, 500, 0.0f));

    for (int i = 0; i < n; ++i, xi += 92.0f)
    {
        g.setColour (entries[i].colour);
        g.fillRect (xi, area.getBottom() - 8.5f, 12.0f, 3.0f);
        g.setColour (Palette::textMuted);
        g.drawText (entries[i].text, juce::Rectangle<float> (xi + 17.0f, area.getBottom() - 13.0f, 80.0f, 12.0f),
                    juce::Justification::centredLeft);
    }
}

//==================================================================================================
// Stereo section

void MetersView::paintStereo (juce::Graphics& g)
{
    const auto shown = referenceShown();
    const auto& l = loudnessReadings;
    const auto headingX = (float) stereoHeading.getX(), headingY = (float) stereoHeading.getY();
    const auto headingH = (float) stereoHeading.getHeight();
    // The text starts 24 px in from the heading's left edge, and this is the width left for it,
    // never below zero.
    const auto v = std::max ((float) stereoHeading.getWidth() - 24.0f, 0.0f);

    if (paintingStaticLayer)
    {
        g.setColour (Palette::hairline);
        g.fillRect (stereoHeading.getX(), dividerY, stereoHeading.getWidth(), 1);
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (11.0f, 600, 0.12f));
        g.drawText ("STEREO", juce::Rectangle<float> (headingX + 24.0f, headingY, v, headingH), juce::Justification::centredLeft);
    }
    else if (view.stereoCollapsed)
    {
        juce::AttributedString summary;
        summary.setJustification (juce::Justification::centredLeft);
        summary.append ("corr ", Fonts::get (11.0f, 500, 0.0f), Palette::textMuted);
        summary.append (formatMeterValue (l.correlation, 2, true), Fonts::get (11.5f, 500, 0.0f), Palette::amber);

        if (shown)
        {
            summary.append (juce::String::fromUTF8 (" \xc2\xb7 ref "), Fonts::get (11.0f, 500, 0.0f), Palette::textMuted);
            summary.append (formatMeterValue ((float) reference->correlation.p50, 2, true), Fonts::get (11.0f, 500, 0.0f),
                            Palette::accentLight);
        }

        // The first 64 px go to the title and the last 84 px stay free. A heading 300 px wide
        // gives v = 276, so the summary starts 88 px in and is 128 px wide. In a narrow heading
        // its width shrinks to zero.
        const auto a = std::min (v, 64.0f);
        summary.draw (g, juce::Rectangle<float> (headingX + 24.0f + a, headingY, std::max (v - a - 84.0f, 0.0f), headingH));
    }

    // An empty area skips the well and the rows beside it. The correlation bar below has its own
    // area and its own test.
    if (! scopeArea.isEmpty())
    {
        const auto sx = (float) scopeArea.getX(), sy = (float) scopeArea.getY();
        const juce::Rectangle<float> well (sx, sy + 2.0f, 96.0f, 96.0f);
        const auto wx = sx + 48.0f, wy = sy + 50.0f;

        if (paintingStaticLayer)
        {
            g.setColour (Palette::popup.withAlpha (0.6f));
            g.fillRoundedRectangle (well, 8.0f);
        }
        else
        {
            // As with the static layer, the image would otherwise take on the opacity of the last
            // colour used.
            g.setOpacity (1.0f);
            g.drawImage (scopeImage, well);
            // The circle and the axes are drawn on each live pass, because they have to lie on top
            // of the scope image and would be covered if they were cached beneath it.
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.drawEllipse (sx + 4.0f, sy + 6.0f, 88.0f, 88.0f, 1.0f);
            g.drawLine (wx, sy + 6.0f, wx, sy + 94.0f, 1.0f);
            // 30.8 px both ways makes a diagonal about 43.6 px long from the centre, which ends
            // just inside the circle of radius 44.
            g.drawLine (wx - 30.8f, wy - 30.8f, wx + 30.8f, wy + 30.8f, 1.0f);
            g.drawLine (wx + 30.8f, wy - 30.8f, wx - 30.8f, wy + 30.8f, 1.0f);

            if (shown && std::isfinite (reference->width.p50))
            {
                // Half the ellipse's width, while its height is fixed: a median width of 0.5 gives
                // 20 px each side. The lower limit keeps 3.2 px, so a nearly mono reference still
                // shows as a narrow ellipse, and a width above 1 stops at 40 px, inside the
                // circle.
                const auto e = 40.0f * juce::jlimit (0.08f, 1.0f, (float) reference->width.p50);
                g.setColour (Palette::accentLight.withAlpha (0.25f));
                g.drawEllipse (wx - e, wy - 38.0f, 2.0f * e, 76.0f, 1.0f);
            }
        }

        // The rows right of the well.
        const auto x0 = sx + 106.0f;
        const auto d = std::max ((float) scopeArea.getWidth() - 106.0f, 0.0f);
        // The rows need 65 px: 14 for the column heads and three times 17 for the values. They are
        // centred in the area, so a height of 100 starts them 17.5 px down.
        const auto rowTop = sy + ((float) scopeArea.getHeight() - 65.0f) / 2.0f;
        // Without a reference the mix column takes the right edge. With one it moves 56 px left,
        // which leaves 6 px between it and the 50 px reference column.
        const auto refRight = x0 + d, mixRight = shown ? x0 + d - 56.0f : x0 + d;

        // A ratio that is not finite has no integer to round to, so it goes to formatMeterValue,
        // as missing values do elsewhere. A ratio of 0.35 reads 35%.
        const auto percent = [] (float ratio)
        { return std::isfinite (ratio) ? juce::String (juce::roundToInt (ratio * 100.0f)) + "%" : formatMeterValue (ratio, 0, false); };

        if (paintingStaticLayer)
        {
            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (10.0f, 500, 0.1f));
            g.drawText ("MIX", juce::Rectangle<float> (mixRight - 40.0f, rowTop, 40.0f, 12.0f), juce::Justification::centredRight);

            if (shown)
                g.drawText ("REF", juce::Rectangle<float> (refRight - 40.0f, rowTop, 40.0f, 12.0f), juce::Justification::centredRight);
        }

        const char* labels[] = { "Correlation", "Width (S/M)", "Balance L/R" };
        g.setFont (Fonts::get (11.5f, 500, 0.0f));

        // Both passes use the same row positions: labels and reference figures go into the static
        // layer, the measured figures on top of it.
        for (int k = 0; k < 3; ++k)
        {
            const auto yk = rowTop + 14.0f + 17.0f * (float) k;

            if (paintingStaticLayer)
            {
                g.setColour (Palette::textMuted);
                g.drawText (labels[k], juce::Rectangle<float> (x0, yk, d, 17.0f), juce::Justification::centredLeft);

                if (shown)
                {
                    const auto text = k == 0 ? formatMeterValue ((float) reference->correlation.p50, 2, true)
                                             : (k == 1 ? percent ((float) reference->width.p50)
                                                       : formatMeterValue ((float) reference->balance.p50, 2, true));
                    g.setColour (Palette::accentLight);
                    g.drawText (text, juce::Rectangle<float> (refRight - 50.0f, yk, 50.0f, 17.0f), juce::Justification::centredRight);
                }

                continue;
            }

            const auto text = k == 0 ? formatMeterValue (l.correlation, 2, true)
                                     : (k == 1 ? percent (l.width) : formatMeterValue (l.balance, 2, true));
            g.setColour (Palette::amber);
            g.drawText (text, juce::Rectangle<float> (mixRight - 50.0f, yk, 50.0f, 17.0f), juce::Justification::centredRight);
        }
    }

    // Called in both passes and also when the scope is hidden; it returns by itself when its row
    // is empty.
    paintCorrelationBar (g);
}

// Static pass: the track, its red half, the reference band and the scale. Live pass: just the
// marker, which therefore always lies above the band.
void MetersView::paintCorrelationBar (juce::Graphics& g)
{
    if (readoutRow.isEmpty())
        return;

    const auto rx = (float) readoutRow.getX(), ry = (float) readoutRow.getY(), rw = (float) readoutRow.getWidth();
    const auto a = ry + 8.0f;
    // Maps -1 to 1 onto the row with 6 px kept free at each end. In a row 212 px wide, 0 lands 106
    // px in and 0.5 lands 156 px in.
    const auto xOf = [rx, rw] (float c) { return rx + 6.0f + (rw - 12.0f) * (c + 1.0f) / 2.0f; };

    if (! paintingStaticLayer)
    {
        // A correlation that is not finite puts the marker at the centre, and values outside the
        // range stop at the ends. The position comes from the live readings, so it can run ahead
        // of the printed figure, which comes from loudnessReadings.
        const auto x = xOf (juce::jlimit (-1.0f, 1.0f, std::isfinite (readings.correlation) ? readings.correlation : 0.0f));
        g.setColour (Palette::amber.withAlpha (0.35f));
        g.fillRect (x - 3.0f, a - 6.0f, 6.0f, 20.0f);
        g.setColour (Palette::amber);
        g.fillRect (x - 1.5f, a - 5.0f, 3.0f, 18.0f);
        return;
    }

    g.setColour (Palette::field);
    g.fillRoundedRectangle (rx + 6.0f, a, rw - 12.0f, 8.0f, 4.0f);
    g.setColour (Palette::red.withAlpha (0.25f));
    // The left half of the track stands for negative correlation. It is tinted before the
    // reference band is drawn, so the band stays visible over it.
    g.fillRect (rx + 6.0f, a, (rw - 12.0f) / 2.0f, 8.0f);

    if (referenceShown() && std::isfinite (reference->correlation.p10))
    {
        const auto x1 = xOf ((float) reference->correlation.p10);
        // Without a finite 90th percentile both ends fall on the 10th and the band has no width.
        // Taking the minimum and the absolute difference keeps the band valid in whichever order
        // the ends come.
        const auto x2 = xOf (finiteOr (reference->correlation.p90, (float) reference->correlation.p10));
        const auto band = nonNegative (std::min (x1, x2), a - 3.0f, std::abs (x2 - x1), 14.0f);
        g.setColour (Palette::accentLight.withAlpha (0.4f));
        g.fillRoundedRectangle (band, 5.0f);
        g.setColour (Palette::accentLight.withAlpha (0.85f));
        g.drawRoundedRectangle (band, 5.0f, 1.0f);
    }

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (9.5f, 500, 0.0f));

    for (const auto c : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
    {
        // Zero is written without a sign, the ends without decimals and the halves with one.
        const auto text = c == 0.0f ? juce::String ("0") : formatMeterValue (c, std::abs (c) == 1.0f ? 0 : 1, true);
        // Moves the two end labels 6 px inwards from their true positions, so that they stick out
        // less beyond the row; the inner labels keep theirs in a row of ordinary width.
        const auto x = juce::jlimit (rx + 12.0f, rx + rw - 12.0f, xOf (c));
        g.drawText (text, juce::Rectangle<float> (x - 16.0f, a + 14.0f, 32.0f, 12.0f), juce::Justification::centred);
    }
}

//==================================================================================================
void MonoButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    // Inset by half a pixel so that the 1 px outline falls on whole pixels and stays inside the
    // bounds. The sizes are held at zero or above for a button without an extent.
    const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f, std::max (b.getWidth() - 1.0f, 0.0f),
                                    std::max (b.getHeight() - 1.0f, 0.0f));
    const auto radius = r.getHeight() / 2.0f;
    const auto on = getToggleState();
    juce::Colour content;

    if (on)
    {
        // The outline is drawn in the fill colour as well, so the pill has the same outer size on
        // and off and does not seem to shrink when toggled.
        g.setColour (Palette::yellow);
        g.fillRoundedRectangle (r, radius);
        g.drawRoundedRectangle (r, radius, 1.0f);
        content = monoOnContent;
    }
    else
    {
        g.setColour (Palette::hairline);
        g.drawRoundedRectangle (r, radius, 1.0f);
        // Hovering brightens only the off state; the on state keeps its dark content on yellow.
        content = highlighted ? Palette::textPrimary : Palette::textMuted;
    }

    g.setColour (content);
    // The dot ends at 22.5 px and the text starts at 29. With a preferred width of the text plus
    // 40 px, 11 px remain to the right of the word.
    const juce::Rectangle<float> dot (12.5f, r.getY() + r.getHeight() / 2.0f - 5.0f, 10.0f, 10.0f);

    if (on)
        g.fillEllipse (dot);
    else
        g.drawEllipse (dot, 1.6f);

    g.setFont (Fonts::get (11.0f, 600, 0.0f));
    g.drawText ("Mono", juce::Rectangle<float> (29.0f, 0.0f, r.getWidth(), (float) getHeight()), juce::Justification::centredLeft);
}

// Draws only the caption; the region's name appears in the tooltip. The half-pixel inset serves
// the outline as in the Mono button, and a radius of half the height rounds the ends fully.
void MetersView::RegionTag::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f, std::max (b.getWidth() - 1.0f, 0.0f),
                                    std::max (b.getHeight() - 1.0f, 0.0f));
    g.setColour (Palette::accentLight.withAlpha (0.6f));
    g.drawRoundedRectangle (r, r.getHeight() / 2.0f, 1.0f);
    g.setColour (Palette::accentLight);
    g.setFont (Fonts::get (9.5f, 700, 0.0f));
    g.drawText (caption, r, juce::Justification::centred);
}

} // namespace zizivedi
