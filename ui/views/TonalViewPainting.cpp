// What TonalView draws: the Spectrum and Bands faces, the band strip, the region pill.

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/Symbols.h"
#include "ui/views/TonalView.h"

#include <cmath>

namespace zizivedi
{
namespace
{

// Draws one of two faces, then the card strip and the region pill, from state held in the object:
// the View, the latest mix frame, the reference with its per-band statistics, and the dB range. On
// the Spectrum face the reference display curves are refreshed first, because the cached grid
// layer reads them; the live mix is then drawn over that layer and the cached crossover lines over
// the mix. Both cached layers share one LayerKey that holds nothing of the mix, so a new mix frame
// repaints only the live part. The Bands face is drawn afresh on each paint and, as a side effect,
// records its solo button rectangles in soloHitRects.
constexpr int numBands = BandLayout::numBands;
constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour white (0xffffffff);
const juce::Colour regionPillFill (0xe01e223c);
const juce::Colour soloText (0xff1d1a14);
const juce::String emDash = juce::String::charToString (0x2014);
const juce::String enDash = juce::String::charToString (0x2013);
const juce::String minus = juce::String::charToString (0x2212);
const juce::String noReferenceText ("No reference selected. Pick one on the left.");
const juce::String missingReferenceText ("Reference file missing. Pick one on the left.");

constexpr double gridFrequencies[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
constexpr float barsRangeDb = 12.0f; ///< the Bands face shows ±12 dB about the reference median
// The limit applies to y only and is measured outward from the top and bottom of curveArea. It
// lies far enough outside the clip that a limited point still leaves the visible area in the right
// direction.
constexpr float yMarginPx = 4000.0f; ///< points are kept this near the plot, so a wild value cannot upset a path

/** The edges of the crossover bands: the bottom of the grid (20 Hz), the crossovers, its top (20480 Hz). */
std::vector<double> bandEdges (const std::vector<double>& crossovers)
{
    // With n crossovers the result has n + 2 edges, and band b lies between edges[b] and edges[b +
    // 1]. Crossovers at 200 and 2000 Hz give 20, 200, 2000, 20480, which is three bands. Nothing
    // is sorted here, so the crossovers have to arrive in ascending order.
    std::vector<double> edges { BandLayout::lowestHz };
    edges.insert (edges.end(), crossovers.begin(), crossovers.end());
    edges.push_back (BandLayout::edgeHz (BandLayout::numBands));
    return edges;
}

juce::Colour deviationColour (int level)
{
    // Takes the result of CrossoverBands::deviationLevel. Any level other than 0 and 1 falls
    // through to red.
    return level == 0 ? Palette::green : (level == 1 ? Palette::yellow : Palette::red);
}

// Rounds to the nearest pixel but stays a float, so callers can add half a pixel. A bare cast to
// int would truncate instead and put 99.8 on pixel 99 rather than 100.
float whole (float v)
{
    return (float) juce::roundToInt (v);
}

} // namespace

//==================================================================================================
TonalView::LayerKey TonalView::currentKey() const
{
    // Everything that the grid layer, the crossover layer or the reference display curves depend
    // on has to be copied in here. A setting that is drawn into a layer but left out of the key
    // would keep showing its old state until some other field changed.
    LayerKey k;
    k.plotBounds = plotBounds;
    k.rangeLow = rangeLow;
    k.rangeHigh = rangeHigh;
    // The channel actually shown is stored, since it picks the part of the reference and frozen
    // data that is drawn.
    k.channel = shownChannel();
    k.tilt = view.tilt;
    k.smoothingOctaves = view.smoothingOctaves;
    k.crossovers = view.crossovers;
    k.showReferenceMedian = view.showReferenceMedian;
    k.frozen = view.frozen;
    // The curve is identified by its address alone, so the cache notices another curve object but
    // not a change made inside the same one.
    k.curve = reference.get();
    // Starting or ending a drag changes this field, which makes the crossover layer redraw with
    // the right line highlighted.
    k.dragIndex = dragIndex;
    return k;
}

void TonalView::paint (juce::Graphics& g)
{
    // The label's x position follows tiltControl, ending 6 px to the left of it, so it moves with
    // the control when the header is laid out again.
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (10.0f, 500, 0.11f));
    g.drawText ("TILT", juce::Rectangle<int> (tiltControl.getX() - 36, headerRow.getY(), 30, headerRow.getHeight()),
                juce::Justification::centredRight, false);

    // Only paintBands fills this list. Clearing it before either face is drawn keeps rectangles
    // from an earlier Bands paint from staying clickable on the Spectrum face.
    soloHitRects.clear();

    if (view.bandsView)
        paintBands (g);
    else
        paintSpectrum (g);

    // The strip and the pill come after the face and belong to both faces. The pill overlaps
    // curveArea, so drawing it earlier would leave it underneath the curves or bars.
    paintBandStrip (g);
    paintRegionPill (g);
}

void TonalView::paintRegionPill (juce::Graphics& g)
{
    if (regionLabel.isEmpty() || reference == nullptr)
        return;

    const auto font = Fonts::get (10.5f, 700, 0.0f);
    // The pill hugs its text with 11 px on each side but stays 10 px inside both edges of
    // curveArea. A text 70 px wide gives a pill of 92 px and a text box of 72 px; in a narrow view
    // the width is cut and drawFittedText has to squeeze the label into one line.
    const auto w = std::min (curveArea.getWidth() - 20.0f, textWidth (font, regionLabel) + 22.0f);
    const juce::Rectangle<float> pill (curveArea.getX() + 10.0f, curveArea.getY() + 24.0f, w, 20.0f);

    g.setColour (regionPillFill);
    g.fillRoundedRectangle (pill, 10.0f);
    g.setColour (Palette::accentLight.withAlpha (0.7f));
    // The outline is inset by half a pixel and is one pixel shorter each way, so the 1 px stroke
    // stays within the filled shape instead of straddling its edge.
    g.drawRoundedRectangle (pill.getX() + 0.5f, pill.getY() + 0.5f, std::max (0.0f, w - 1.0f), 19.0f, 10.0f, 1.0f);
    g.setColour (Palette::accentLight);
    g.setFont (font);
    g.drawFittedText (regionLabel,
                      juce::Rectangle<int> (juce::roundToInt (pill.getX()) + 10, juce::roundToInt (pill.getY()),
                                            std::max (0, juce::roundToInt (w) - 20), 20),
                      juce::Justification::centred, 1);
}

//==================================================================================================
// Helpers

juce::Path TonalView::bandPath (const float* lower, const float* upper) const
{
    // One closed outline per run of bands where both edges have a value: a NaN point would make
    // the whole fill wrong.
    juce::Path path;
    // The limits are in pixels, and y grows downwards, so top is the smaller value, as jlimit
    // requires.
    const auto top = curveArea.getY() - yMarginPx, bottom = curveArea.getBottom() + yMarginPx;
    const auto y = [&] (float db) { return juce::jlimit (top, bottom, yForDb (db)); };
    const auto usable = [&] (int i) { return std::isfinite (lower[i]) && std::isfinite (upper[i]); };

    // Each pass either skips one unusable band or consumes a whole run, so start always advances.
    // If bands 3 to 5 are usable and 6 is not, the outline visits the upper edge at 3, 4, 5 and
    // the lower edge at 5, 4, 3, and the search goes on from 6.
    for (int start = 0; start < numBands;)
    {
        if (! usable (start))
        {
            ++start;
            continue;
        }

        auto end = start;

        while (end + 1 < numBands && usable (end + 1))
            ++end;

        path.startNewSubPath (xForFrequency (BandLayout::centreHz (start)), y (upper[start]));

        for (int i = start + 1; i <= end; ++i)
            path.lineTo (xForFrequency (BandLayout::centreHz (i)), y (upper[i]));

        // The lower edge is walked backwards so that the outline goes round the area once. Walking
        // it forwards would make the two edges cross. A run of a single band becomes a vertical
        // line with no area and fills nothing.
        for (int i = end; i >= start; --i)
            path.lineTo (xForFrequency (BandLayout::centreHz (i)), y (lower[i]));

        path.closeSubPath();
        start = end + 1;
    }

    return path;
}

juce::Path TonalView::smoothPath (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;

    if (points.empty())
        return path;

    path.startNewSubPath (points.front());

    // Each point serves as the control point of a curve that ends halfway to the next point, so
    // neighbouring pieces meet without a corner. The path touches the first and last points but
    // only approaches the inner ones: heights 0, 10, 0 give midpoints at 5 and a drawn peak of
    // 7.5.
    for (size_t i = 1; i < points.size(); ++i)
        path.quadraticTo (points[i - 1], (points[i - 1] + points[i]) * 0.5f);

    // The last curve ends at the midpoint before the final point, so this line covers the
    // remaining half step.
    path.lineTo (points.back());
    return path;
}

juce::Path TonalView::curvePath (const float* values) const
{
    // A smooth path through every run of bands that have a value.
    juce::Path path;
    std::vector<juce::Point<float>> points;
    points.reserve (numBands);
    const auto top = curveArea.getY() - yMarginPx, bottom = curveArea.getBottom() + yMarginPx;

    // The loop runs one step beyond the last band. That extra step reads no value; it takes the
    // same branch as a gap and so flushes a run that reaches the top band.
    for (int i = 0; i <= numBands; ++i)
    {
        if (i < numBands && std::isfinite (values[i]))
        {
            points.emplace_back (xForFrequency (BandLayout::centreHz (i)), juce::jlimit (top, bottom, yForDb (values[i])));
            continue;
        }

        if (! points.empty())
            path.addPath (smoothPath (points));

        // Without this, the next run would start with the points of the previous one and be joined
        // to it across the gap.
        points.clear();
    }

    return path;
}

void TonalView::drawSoloButton (juce::Graphics& g, juce::Rectangle<float> r, bool soloed, bool hovered) const
{
    // Both branches end by setting the colour of the letter, which the shared text drawing below
    // relies on. A soloed button looks the same whether or not it is hovered.
    if (soloed)
    {
        g.setColour (Palette::yellow);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (soloText);
    }
    else
    {
        g.setColour (hovered ? Palette::textPrimary : Palette::hairline);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                                std::max (0.0f, r.getHeight() - 1.0f), 4.0f, 1.0f);
        g.setColour (hovered ? Palette::textPrimary : Palette::textMuted);
    }

    g.setFont (Fonts::get (9.5f, 800, 0.0f));
    g.drawText ("S", r, juce::Justification::centred, false);
}

void TonalView::drawEmptyMessage (juce::Graphics& g, const juce::String& text) const
{
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (13.0f, 500, 0.0f));
    g.drawText (text, curveArea.toNearestInt(), juce::Justification::centred, false);
}

void TonalView::drawCachedLayer (juce::Graphics& g, LayerCache& cache, const LayerKey& key, juce::Rectangle<int> area,
                                 const std::function<void (juce::Graphics&)>& draw)
{
    // The scale belongs to the context being painted, so moving the window to a display with
    // another scale makes the image stale even though the key is unchanged.
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! cache.image.isValid() || cache.key != key || cache.scale != s)
    {
        // The image is sized in physical pixels and is at least 1 by 1, because an empty area
        // would otherwise ask for an invalid image. It starts out transparent, so that what was
        // painted earlier shows through wherever the layer draws nothing.
        juce::Image image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) area.getWidth() * s)),
                           std::max (1, juce::roundToInt ((float) area.getHeight() * s)), true);
        {
            // The inner scope ends the drawing context before the image is moved into the cache.
            juce::Graphics layer (image);
            // Moving the area's origin to zero and then scaling lets draw use the view's own
            // coordinates. For an area at (50, 30) and a scale of 2, the point (60, 40) lands on
            // image pixel (20, 20). Anything drawn outside the area is lost.
            layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (s));
            draw (layer);
        }
        cache.image.setImage (std::move (image), s);
        cache.key = key;
        cache.scale = s;
        ++cache.renders;
    }

    // JUCE draws images with the context's current opacity, so a translucent colour left over from
    // earlier drawing would fade the whole layer.
    g.setOpacity (1.0f);
    cache.image.draw (g, area);
}

//==================================================================================================
// The Spectrum face

void TonalView::paintSpectrum (juce::Graphics& g)
{
    const auto c = shownChannel();
    const auto key = currentKey();

    // This has to happen before the grid layer is drawn: the layer uses the same key and, when it
    // renders again, reads these three arrays. The second argument of curveIndex picks the low,
    // median or high curve.
    if (key != curveKey)
    {
        if (reference != nullptr)
        {
            displayCurve (reference->curves.data() + ReferenceCurve::curveIndex (c, 0, 0), referenceLow.data());
            displayCurve (reference->curves.data() + ReferenceCurve::curveIndex (c, 1, 0), referenceMedian.data());
            displayCurve (reference->curves.data() + ReferenceCurve::curveIndex (c, 2, 0), referenceHigh.data());
        }
        else
        {
            // The zeros are placeholders and do not reach the screen, since each use of these
            // arrays for drawing first checks that there is a reference.
            referenceLow.fill (0.0f);
            referenceMedian.fill (0.0f);
            referenceHigh.fill (0.0f);
        }

        curveKey = key;
    }

    Curve mix;
    // The frame stores its channels one after another, numBands values each, so channel c starts
    // at c * numBands. The curve is computed even without a mix because the hover readout takes it
    // as an argument.
    displayCurve (mixFrame.current.data() + c * numBands, mix.data());

    juce::Path clip;
    clip.addRoundedRectangle (curveArea, 6.0f);

    // Drawn before the clip is set, because the axis labels lie outside curveArea.
    drawCachedLayer (g, gridLayer, key, plotBounds, [this] (juce::Graphics& layer) { paintGridLayer (layer); });

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (clip);
        const auto top = curveArea.getY(), bottom = curveArea.getBottom();

        // The mix's own range is painted first so that the deviation areas and the mix line stay
        // on top of it. A silent mix gets less than half the usual opacity.
        if (hasMix && view.showMixRange && mixFrame.hasRange != 0)
        {
            Curve lower, upper;
            displayCurve (mixFrame.lower.data() + c * numBands, lower.data());
            displayCurve (mixFrame.upper.data() + c * numBands, upper.data());
            g.setColour (Palette::amber.withAlpha (mixFrame.silent != 0 ? 0.05f : 0.12f));
            g.fillPath (bandPath (lower.data(), upper.data()));
        }

        if (reference != nullptr && hasMix && view.showDeltaArea)
        {
            Curve edge;

            // The area between the reference's high edge and the larger of that edge and the mix
            // is the excess. With the edge at -24 dB, a mix of -20 leaves 4 dB to fill, while a
            // mix of -30 gives -24 on both sides and fills nothing.
            for (size_t i = 0; i < edge.size(); ++i)
                edge[i] = std::max (mix[i], referenceHigh[i]);

            g.setColour (Palette::red.withAlpha (0.32f));
            g.fillPath (bandPath (referenceHigh.data(), edge.data()));

            // The mirror case for a deficit: the fill hangs from the reference's low edge down to
            // the mix wherever the mix is lower. A NaN in the mix leaves the low edge in place
            // here and so gives no height.
            for (size_t i = 0; i < edge.size(); ++i)
                edge[i] = std::min (referenceLow[i], mix[i]);

            g.setColour (Palette::yellow.withAlpha (0.3f));
            g.fillPath (bandPath (edge.data(), referenceLow.data()));
        }

        if (hasMix)
        {
            const auto* raw = mixFrame.current.data() + c * numBands;
            auto first = 0, last = numBands - 1;

            // Trims bands below -140 dB from both ends, using the raw frame rather than the
            // display values. The negated comparison is also true for NaN, which a plain less-than
            // test would let through. Quiet bands between two louder ones are kept.
            while (first < numBands && ! (raw[first] >= -140.0f))
                ++first;

            // If no band passed the first test, first equals numBands and this loop does not run.
            // The loop below then makes a single pass that adds no point, and nothing is drawn.
            while (last >= first && ! (raw[last] >= -140.0f))
                --last;

            // One smooth run per stretch of bands with a value, each filled down to the bottom.
            juce::Path curve, fill;
            std::vector<juce::Point<float>> points;
            points.reserve (numBands);
            const auto low = top - yMarginPx, high = bottom + yMarginPx;

            // Goes one step past last so that the final run is closed off by the same code that
            // handles a gap.
            for (int i = first; i <= last + 1; ++i)
            {
                if (i <= last && std::isfinite (mix[(size_t) i]))
                {
                    points.emplace_back (xForFrequency (BandLayout::centreHz (i)), juce::jlimit (low, high, yForDb (mix[(size_t) i])));
                    continue;
                }

                if (points.empty())
                    continue;

                auto run = smoothPath (points);
                // The run is added to the line before it is extended to the bottom. In the other
                // order, the stroke would also trace the sides and base of the filled area.
                curve.addPath (run);
                run.lineTo (points.back().x, bottom);
                run.lineTo (points.front().x, bottom);
                run.closeSubPath();
                fill.addPath (run);
                points.clear();
            }

            if (! curve.isEmpty())
            {
                g.setGradientFill (juce::ColourGradient (Palette::amber.withAlpha (0.16f), 0.0f, top, Palette::amber.withAlpha (0.0f), 0.0f,
                                                         bottom, false));
                g.fillPath (fill);

                const auto a = mixFrame.silent != 0 ? 0.35f : 1.0f;
                // The wide faint stroke goes down first as a glow, and the narrow line is then
                // drawn on top along the same path.
                const juce::PathStrokeType glow (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
                const juce::PathStrokeType line (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
                g.setColour (Palette::amber.withAlpha (0.18f * a));
                g.strokePath (curve, glow);

                juce::ColourGradient gradient (Palette::pink.withAlpha (a), 0.0f, top, Palette::amber.withAlpha (a), 0.0f, bottom, false);
                // The line blends from pink at the top of the plot to amber at 55 % of its height
                // and stays amber below that, so colour follows the position in the plot rather
                // than the shape of the curve.
                gradient.addColour (0.55, Palette::amber.withAlpha (a));
                g.setGradientFill (gradient);
                g.strokePath (curve, line);
            }
        }
    }

    // Outside the clip, because the frequency pills sit near the top of plotBounds, and after the
    // mix, so that the curve does not cover the lines. This is why the grid and the crossovers are
    // two separate layers.
    drawCachedLayer (g, crossoverLayer, key, plotBounds, [this] (juce::Graphics& layer) { paintCrossoverLayer (layer); });

    if (hovering && reference != nullptr && dragIndex < 0 && curveArea.contains (mousePos))
        paintHoverReadout (g, mix);

    if (reference == nullptr)
    {
        // An id without a loaded curve means that a reference was chosen but is not available,
        // which calls for a different message from no choice at all.
        const auto text = choice.getReferenceId().isEmpty() ? noReferenceText : missingReferenceText;

        if (hasMix)
        {
            // The mix curve may run through the message: a backing keeps it readable.
            const auto width = textWidth (Fonts::get (13.0f, 500, 0.0f), text) + 28.0f;
            g.setColour (Palette::popup.withAlpha (0.9f));
            g.fillRoundedRectangle (curveArea.withSizeKeepingCentre (width, 30.0f), 8.0f);
        }

        drawEmptyMessage (g, text);
    }
}

void TonalView::paintHoverReadout (juce::Graphics& g, const Curve& mix)
{
    const auto f = frequencyForX (mousePos.x);
    // Turns the distance across curveArea into the nearest band index, from 0 at the left edge to
    // 239 at the right. In an area 800 px wide, 200 px from the left gives 59.75 and therefore
    // band 60.
    const auto band = juce::jlimit (0, numBands - 1, juce::roundToInt (239.0f * (mousePos.x - curveArea.getX()) / curveArea.getWidth()));

    g.setColour (white.withAlpha (0.3f));
    g.drawVerticalLine ((int) mousePos.x, curveArea.getY(), curveArea.getBottom());

    // Both values are display curves, so they have been through the same conversion and can be
    // subtracted directly.
    const auto d = mix[(size_t) band] - referenceMedian[(size_t) band];
    // Whole hertz below 1 kHz and steps of 10 Hz from there on, so 1234 Hz reads as 1.23k.
    const auto shownHz = f < 1000.0 ? std::round (f) : std::round (f / 10.0) * 10.0;

    // The box is 86 px wide with a gap of 8 px to the cursor. When it would pass the right edge it
    // flips to the other side: with the edge at 800 and the cursor at 710, it spans 616 to 702.
    const auto boxX = mousePos.x + 94.0f > curveArea.getRight() ? mousePos.x - 94.0f : mousePos.x + 8.0f;
    const juce::Rectangle<float> box (boxX, curveArea.getY() + 28.0f, 86.0f, 36.0f);
    g.setColour (Palette::popup);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (Palette::hairline.withAlpha (0.12f));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    g.setFont (Fonts::get (10.5f, 500, 0.0f));
    g.setColour (Palette::textPrimary);
    g.drawText (formatHz (shownHz) + " Hz", juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + 2.0f, 86.0f, 18.0f),
                juce::Justification::centredLeft, false);

    // A silent (or not yet measured) mix has no level to compare: its floor would read as a huge deficit.
    const auto known = std::isfinite (d) && mixFrame.silent == 0;
    // More than 3 dB in either direction is highlighted; exactly 3 dB is not.
    g.setColour (known && std::abs (d) > 3.0f ? Palette::yellow : Palette::textSecondary);
    const auto delta = juce::String::charToString (0x0394) + " ";
    const auto text = ! hasMix ? juce::String ("no signal") : (known ? delta + formatDb (d) + " dB" : delta + emDash);
    g.drawText (text, juce::Rectangle<float> (box.getX() + 8.0f, box.getY() + 16.0f, 86.0f, 20.0f), juce::Justification::centredLeft,
                false);
}

void TonalView::paintGridLayer (juce::Graphics& g)
{
    const auto edges = bandEdges (view.crossovers);
    const auto top = curveArea.getY(), bottom = curveArea.getBottom();
    const auto left = curveArea.getX(), right = curveArea.getRight();

    g.setColour (Palette::shade);
    g.fillRoundedRectangle (curveArea, 6.0f);

    g.setColour (white.withAlpha (0.025f));

    // Shades every second band, starting with the second one. The first and third stay plain, so
    // neighbouring bands can be told apart.
    for (size_t b = 1; b + 1 < edges.size(); b += 2)
    {
        const auto x0 = xForFrequency (edges[b]), x1 = xForFrequency (edges[b + 1]);
        g.fillRect (juce::Rectangle<float> (x0, top, x1 - x0, curveArea.getHeight()));
    }

    g.setFont (Fonts::get (10.0f, 500, 0.0f));
    // A span above 40 dB gets a line every 12 dB, a smaller one every 6 dB, which keeps the labels
    // from crowding.
    const auto step = rangeHigh - rangeLow > 40.0f ? 12.0f : 6.0f;

    // Starts at the first multiple of step inside the range, so lines sit on round values while
    // the range moves. From -60 to -12 dB it draws -60, -48, -36, -24 and -12; from -52 to -20 it
    // begins at -48 and steps by 6. The line count bounds the loop if the range is extreme.
    for (auto d = std::ceil (rangeLow / step) * step, lines = 0.0f; d <= rangeHigh && lines < 100.0f; d += step, ++lines)
    {
        const auto y = yForDb (d);
        g.setColour (white.withAlpha (0.05f));
        g.drawHorizontalLine ((int) whole (y), left, right);
        g.setColour (Palette::textMuted);
        g.drawText (juce::String (juce::roundToInt (d)).replace ("-", minus), juce::Rectangle<float> (left - 37.0f, y - 7.0f, 30.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    for (const auto f : gridFrequencies)
    {
        const auto x = xForFrequency (f);
        g.setColour (white.withAlpha (0.05f));
        g.drawVerticalLine ((int) whole (x), top, bottom);
        // Only the label is moved inwards at the two ends; the grid line stays at its true
        // frequency.
        const auto cx = x < left + 8.0f ? left + 8.0f : std::min (x, right - 10.0f);
        g.setColour (Palette::textMuted);
        g.drawText (formatHz (f), juce::Rectangle<float> (cx - 20.0f, bottom + 6.0f, 40.0f, 12.0f), juce::Justification::centred, false);
    }

    {
        // The rotation must not leak into later drawing, hence the scope. The text is laid out
        // centred on the point (7, pivotY) and turned a quarter counter-clockwise about that same
        // point, so it reads upwards.
        juce::Graphics::ScopedSaveState state (g);
        const auto pivotY = top + curveArea.getHeight() / 2.0f;
        g.addTransform (juce::AffineTransform::rotation (-pi / 2.0f, 7.0f, pivotY));
        g.setColour (Palette::textFaint);
        g.drawText ("dB (relative)", juce::Rectangle<float> (-53.0f, pivotY - 6.0f, 120.0f, 12.0f), juce::Justification::centred, false);
    }

    // From here on drawing is confined to the rounded plot. The axis texts above had to come
    // first, as they lie outside it.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (curveArea, 6.0f);
    g.reduceClipRegion (clip);

    if (reference != nullptr)
    {
        const auto range = bandPath (referenceLow.data(), referenceHigh.data());
        g.setGradientFill (juce::ColourGradient (Palette::accentLight.withAlpha (0.58f), 0.0f, top, Palette::accentLight.withAlpha (0.12f),
                                                 0.0f, bottom, false));
        g.fillPath (range);
        g.setColour (Palette::accentLight.withAlpha (0.55f));
        g.strokePath (range, juce::PathStrokeType (1.0f));

        if (view.showReferenceMedian)
        {
            juce::Path dashed;
            const float dashes[] = { 3.0f, 4.0f };
            // createDashedStroke produces the outline of the dashes, which is why the result is
            // filled rather than stroked. Each dash is 3 px long with a gap of 4 px.
            juce::PathStrokeType (1.2f).createDashedStroke (dashed, curvePath (referenceMedian.data()), dashes, 2);
            g.setColour (Palette::accentLight.withAlpha (0.8f));
            g.fillPath (dashed);
        }
    }

    if (view.frozen)
    {
        Curve frozen;
        // The frozen curve is put through displayCurve each time the layer renders, as the live
        // mix is on each paint, so the two can be compared under the same settings. Its channels
        // are laid out like those of the mix frame.
        displayCurve (view.frozenCurve.data() + shownChannel() * numBands, frozen.data());
        juce::Path dashed;
        const float dashes[] = { 5.0f, 4.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, curvePath (frozen.data()), dashes, 2);
        g.setColour (Palette::textPrimary.withAlpha (0.55f));
        g.fillPath (dashed);
    }
}

void TonalView::paintCrossoverLayer (juce::Graphics& g)
{
    const auto edges = bandEdges (view.crossovers);
    const auto names = CrossoverBands::bandNames (crossoverBandCount());
    const auto top = curveArea.getY(), bottom = curveArea.getBottom();

    g.setFont (Fonts::get (10.0f, 500, 0.08f));
    g.setColour (Palette::textMuted);

    for (size_t b = 0; b + 1 < edges.size(); ++b)
    {
        // The midpoint is taken in pixels, so the name sits in the visual centre of its band
        // rather than at its average frequency.
        const auto m = (xForFrequency (edges[b]) + xForFrequency (edges[b + 1])) / 2.0f;
        g.drawText (names[(int) b].toUpperCase(), juce::Rectangle<float> (m - 50.0f, top + 5.0f, 100.0f, 14.0f),
                    juce::Justification::centred, false);
    }

    const auto pillFont = Fonts::get (10.5f, 500, 0.0f);
    const float dashes[] = { 2.0f, 3.0f };

    for (size_t j = 0; j < view.crossovers.size(); ++j)
    {
        const auto dragged = (int) j == dragIndex;
        // The half pixel puts the 1 px line in the middle of a pixel column. On a whole coordinate
        // it would spread over two columns and look blurred.
        const auto x = whole (xForFrequency (view.crossovers[j])) + 0.5f;

        juce::Path line, dashed;
        line.startNewSubPath (x, top);
        line.lineTo (x, bottom);
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (dragged ? Palette::textPrimary.withAlpha (0.7f) : white.withAlpha (0.22f));
        g.fillPath (dashed);

        const auto text = formatHz (view.crossovers[j]) + " Hz";
        const auto tw = textWidth (pillFont, text);
        // The pill is 6 px wider than its text on each side and centred on the line, so it follows
        // a dragged crossover.
        const juce::Rectangle<float> pill (x - (tw + 12.0f) / 2.0f, (float) plotBounds.getY() + 6.0f, tw + 12.0f, 20.0f);
        g.setColour (Palette::popup);
        g.fillRoundedRectangle (pill, 5.0f);
        g.setColour (dragged ? Palette::textPrimary : Palette::textFaint);
        g.drawRoundedRectangle (pill, 5.0f, 1.0f);
        g.setColour (Palette::textPrimary);
        g.setFont (pillFont);
        g.drawText (text, pill, juce::Justification::centred, false);
    }
}

//==================================================================================================
// The Bands face

void TonalView::paintBands (juce::Graphics& g)
{
    // Returns before any solo rectangle is recorded, so in this state the face has no solo buttons
    // to click; those on the cards are still drawn.
    if (reference == nullptr || referenceStats.empty())
    {
        g.setColour (Palette::shade);
        g.fillRoundedRectangle (curveArea, 6.0f);
        drawEmptyMessage (g, noReferenceText);
        return;
    }

    const auto names = CrossoverBands::bandNames (crossoverBandCount());
    const auto edges = bandEdges (view.crossovers);
    const auto top = (float) plotBounds.getY() + 48.0f;
    const auto bottom = (float) (plotBounds.getY() + plotBounds.getHeight()) - 34.0f;
    const auto span = bottom - top;
    const auto Y = [=] (float d)
    {
        // Maps +12 dB to the top, 0 to the middle and -12 dB to the bottom; +6 dB gives 0.25 and
        // so lies a quarter of the way down. Larger deviations stop at the edge instead of leaving
        // the plot.
        const auto t = d < -barsRangeDb ? 1.0f : (barsRangeDb - std::min (barsRangeDb, d)) / (2.0f * barsRangeDb);
        return top + span * t;
    };
    const auto left = curveArea.getX(), right = curveArea.getRight();

    g.setFont (Fonts::get (10.0f, 500, 0.0f));

    for (const auto d : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
    {
        const auto y = Y (d);
        g.setColour (white.withAlpha (d == 0.0f ? 0.14f : 0.05f));
        g.drawHorizontalLine ((int) whole (y), left, right);
        g.setColour (Palette::textMuted);
        // Zero is handled apart because formatDb would give it a plus sign. The others lose their
        // decimal, so +12.0 becomes +12.
        const auto label = d == 0.0f ? juce::String ("0") : formatDb (d).upToFirstOccurrenceOf (".", false, false);
        g.drawText (label, juce::Rectangle<float> (left - 37.0f, y - 7.0f, 30.0f, 14.0f), juce::Justification::centredRight, false);
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        const auto pivotY = top + span / 2.0f;
        g.addTransform (juce::AffineTransform::rotation (-pi / 2.0f, 7.0f, pivotY));
        g.setColour (Palette::textFaint);
        g.drawText ("dB vs reference median", juce::Rectangle<float> (-73.0f, pivotY - 6.0f, 160.0f, 12.0f), juce::Justification::centred,
                    false);
    }

    // The columns are equally wide whatever the bands' frequency spans are, unlike on the Spectrum
    // face.
    const auto n = (int) referenceStats.size();
    const auto w = curveArea.getWidth() / (float) n;
    // This is half the bar's width. A column of 160 px gives a bar of 54.4 px and, below, a marker
    // of 99.2 px, so the marker sticks out on both sides of the bar.
    const auto h = std::min (64.0f, 0.34f * w) / 2.0f;
    const auto radius = std::min (h, 10.0f);
    const auto m = std::min (120.0f, 0.62f * w);
    const auto solo = monitor.getSoloBand();

    for (int v = 0; v < n; ++v)
    {
        const auto x0 = curveArea.getX() + (float) v * w;
        const auto cx = x0 + w / 2.0f;

        if (v % 2 == 1)
        {
            g.setColour (white.withAlpha (0.025f));
            g.fillRect (juce::Rectangle<float> (x0, top - 36.0f, w, span + 70.0f));
        }

        g.setColour (Palette::textPrimary);
        g.setFont (Fonts::get (12.0f, 600, 0.0f));
        g.drawText (names[v], juce::Rectangle<float> (x0, top - 34.0f, w, 16.0f), juce::Justification::centred, false);

        const juce::Rectangle<float> r (x0 + w - 25.0f, top - 34.0f, 17.0f, 15.0f);
        // Recorded before the check for missing statistics further down, so that each band has an
        // entry and the position in the list equals the band index.
        soloHitRects.push_back (r);
        drawSoloButton (g, r, v == solo, hovering && r.expanded (3.0f).contains (mousePos));

        if ((size_t) v + 1 < edges.size())
        {
            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (10.0f, 500, 0.0f));
            g.drawText (formatHz (edges[(size_t) v]) + enDash + formatHz (edges[(size_t) v + 1]) + " Hz",
                        juce::Rectangle<float> (x0, top - 19.0f, w, 14.0f), juce::Justification::centred, false);
        }

        if (! bandHasStats (v))
            continue; // no bar, no marker

        const auto& s = referenceStats[(size_t) v];
        // The bar shows the 10th and 90th percentile fields relative to p50. With p10, p50 and p90
        // at -30, -28 and -25 dB it reaches from -2 to +3. The higher level has the smaller y, so
        // p90 gives the top.
        const auto barTop = Y (s.p90 - s.p50), barBottom = Y (s.p10 - s.p50);
        const juce::Rectangle<float> bar (cx - h, barTop, 2.0f * h, barBottom - barTop);
        g.setColour (Palette::accentLight.withAlpha (0.3f));
        g.fillRoundedRectangle (bar, radius);
        g.setColour (Palette::accentLight.withAlpha (0.7f));
        g.drawRoundedRectangle (bar, radius, 1.0f);

        if (hasMix && v < (int) mixLevels.size() && std::isfinite (mixLevels[(size_t) v]))
        {
            const auto level = mixLevels[(size_t) v];
            // The number below prints this value in full while the marker's position is limited: a
            // deviation of +15 dB sits on the +12 line but reads +15.0.
            const auto d = level - s.p50;
            const auto k = deviationColour (CrossoverBands::deviationLevel (level, s));
            const auto y = Y (d);
            g.setColour (k.withAlpha (0.25f));
            g.fillRoundedRectangle (cx - m / 2.0f - 2.0f, y - 4.5f, m + 4.0f, 9.0f, 4.5f);
            g.setColour (k);
            g.fillRoundedRectangle (cx - m / 2.0f, y - 2.5f, m, 5.0f, 2.5f);
            // The number goes below the marker unless the marker is within 4 px of the bottom, in
            // which case it moves above so as not to run out of the plot.
            const auto ty = y + 16.0f > bottom + 12.0f ? y - 14.0f : y + 16.0f;
            g.setFont (Fonts::get (12.0f, 500, 0.0f));
            g.drawText (formatDb (d), juce::Rectangle<float> (cx - 40.0f, ty - 8.0f, 80.0f, 16.0f), juce::Justification::centred, false);
        }
    }

    g.setColour (Palette::textFaint);
    const auto legendFont = Fonts::get (10.0f, 500, 0.0f);
    drawSymbolText (g, juce::String::fromUTF8 ("\xe2\x96\xb2 more than reference"), legendFont, { left + 4.0f, top + 1.0f, 200.0f, 14.0f },
                    juce::Justification::centredLeft);
    drawSymbolText (g, juce::String::fromUTF8 ("\xe2\x96\xbc less than reference"), legendFont,
                    { left + 4.0f, bottom - 15.0f, 200.0f, 14.0f }, juce::Justification::centredLeft);
}

//==================================================================================================
// The band strip

juce::String TonalView::cardRangeText (float lowDb, float highDb, float width)
{
    const auto font = Fonts::get (9.5f, 500, 0.0f);
    const auto low = formatDb (lowDb), high = formatDb (highDb);

    // The candidates are tried from the widest to the narrowest. The short form after the loop is
    // returned unmeasured and may still be too wide, in which case the caller's drawText cuts it
    // off with an ellipsis.
    for (const auto& text : { "range " + low + " to " + high, low + " to " + high })
        if (textWidth (font, text) <= width)
            return text;

    return low + juce::String::charToString (0x2026) + high;
}

void TonalView::paintBandStrip (juce::Graphics& g)
{
    const auto names = CrossoverBands::bandNames (crossoverBandCount());
    const auto solo = monitor.getSoloBand();
    const auto valueFont = Fonts::get (15.0f, 500, 0.0f);
    const auto statusFont = Fonts::get (10.5f, 500, 0.0f);

    for (int i = 0; i < crossoverBandCount(); ++i)
    {
        const auto card = cardBounds (i);
        // The width left for text after 10 px of padding on each side. It stops at zero, so a very
        // narrow card cannot produce a negative rectangle.
        const auto J = std::max (0.0f, card.getWidth() - 20.0f);
        const auto inset = card.withSizeKeepingCentre (std::max (0.0f, card.getWidth() - 1.0f), std::max (0.0f, card.getHeight() - 1.0f));

        g.setColour (Palette::field);
        g.fillRoundedRectangle (card, 10.0f);
        g.setColour (Palette::hairline);
        g.drawRoundedRectangle (inset, 10.0f, 1.0f);

        // A card shows figures only when the band has statistics and the mix has a finite level
        // for it. The size check comes before the element is read, so a list shorter than the band
        // count leads to the dash instead of an out-of-range access.
        if (bandHasStats (i) && i < (int) mixLevels.size() && hasMix && std::isfinite (mixLevels[(size_t) i]))
        {
            const auto& s = referenceStats[(size_t) i];
            const auto level = CrossoverBands::deviationLevel (mixLevels[(size_t) i], s);
            const auto k = deviationColour (level);

            {
                juce::Graphics::ScopedSaveState state (g);
                // The stripe is a 10 px wide shape with rounded left corners, cut down to 3 px by
                // this clip. A plain 3 px rectangle would stick out at the card's corners.
                g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (card.getX()), juce::roundToInt (card.getY()), 3,
                                                          juce::roundToInt (card.getHeight())));
                juce::Path edge;
                edge.addRoundedRectangle (card.getX(), card.getY(), 10.0f, card.getHeight(), 10.0f, 10.0f, true, false, true, false);
                g.setColour (k);
                g.fillPath (edge);
            }

            const auto d = mixLevels[(size_t) i] - s.p50;
            const auto value = formatDb (d) + " dB";
            g.setColour (Palette::textPrimary);
            g.setFont (valueFont);
            g.drawText (value, juce::Rectangle<float> (card.getX() + 10.0f, card.getY() + 19.0f, J, 20.0f),
                        juce::Justification::centredLeft, false);

            // The sign matters only once the level is outside the range; a band within it reads
            // the same above and below the median.
            const juce::String status = level == 0 ? "In range" : (d > 0.0f ? "Above ref" : "Below ref");

            // Value and status share one line with at least 8 px between them. With 60 px and 50
            // px of text they need 118 px; if there is less, the status is dropped and the
            // coloured stripe alone carries the verdict.
            if (J >= textWidth (valueFont, value) + 8.0f + textWidth (statusFont, status))
            {
                g.setColour (k);
                g.setFont (statusFont);
                g.drawText (status, juce::Rectangle<float> (card.getX() + 10.0f, card.getY() + 20.0f, J, 20.0f),
                            juce::Justification::centredRight, false);
            }

            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (9.5f, 500, 0.0f));
            // The limits are given relative to the median, like the large value above them, so the
            // two can be compared at a glance.
            g.drawText (cardRangeText (s.p10 - s.p50, s.p90 - s.p50, J),
                        juce::Rectangle<float> (card.getX() + 10.0f, card.getY() + 40.0f, J, std::max (0.0f, card.getHeight() - 46.0f)),
                        juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (Palette::textMuted);
            g.setFont (valueFont);
            g.drawText (emDash, juce::Rectangle<float> (card.getX() + 10.0f, card.getY() + 20.0f, J, 20.0f),
                        juce::Justification::centredLeft, false);
        }

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (10.0f, 500, 0.1f));
        // Drawn for cards with and without figures. The 22 px taken off the width keep a long name
        // clear of the solo button.
        g.drawText (names[i].toUpperCase(),
                    juce::Rectangle<float> (card.getX() + 10.0f, card.getY() + 6.0f, std::max (0.0f, J - 22.0f), 14.0f),
                    juce::Justification::centredLeft, true);

        if (i == solo)
        {
            g.setColour (Palette::yellow.withAlpha (0.8f));
            // Painted over the hairline on the same inset rectangle, so soloing recolours the
            // border without changing the card's size.
            g.drawRoundedRectangle (inset, 10.0f, 1.0f);
        }

        const auto button = soloButtonBounds (i);
        // The hover area is 3 px larger than the button on each side, as on the Bands face. The
        // rectangle comes from soloButtonBounds and is not added to soloHitRects.
        drawSoloButton (g, button, i == solo, hovering && button.expanded (3.0f).contains (mousePos));
    }
}

} // namespace zizivedi
