/*
 * Draws one reference's loudness over time: grid, time labels, over-threshold bands, momentary and
 * short-term series, the integrated level and a hover read-out. setCurve() swaps the shared,
 * read-only curve, and the mouse handlers change nothing but hoverX; both then ask for a repaint,
 * and paint() derives everything else afresh. For each paint a Mapping is built from the plot
 * area, the axis length and the lowest level, and every x and y of the data goes through it. The
 * static functions keep no state, so axis, label and read-out rules can be used without a
 * component. A level axis is drawn even without a curve.
 */
#include "app/browser/LoudnessGraph.h"

#include "app/browser/LibraryHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
// Short-term values at or below the absolute gate do not set the axis.
constexpr auto gateLufs = (float) loudness::absoluteGateLufs;
constexpr float minOverPx = 2.0f; // a single over still shows
constexpr float minLabelGapPx = 70.0f;
constexpr double timeSteps[] = { 15, 30, 60, 120, 300, 600, 900 };
constexpr double longestTimeStep = 1800.0;
constexpr double pointsPerSecond = ReferenceCurve::blocksPerSecond;

// The longer of the two series sets the length, so a shorter one simply ends earlier on the axis.
// True-peak values are not counted.
size_t seriesLength (const ReferenceCurve& curve)
{
    return juce::jmax (curve.timeSeries.momentary.size(), curve.timeSeries.shortTerm.size());
}

/** x and y of the graph for one paint. */
struct Mapping
{
    juce::Rectangle<float> plot;
    double seconds = 0.0;
    float bottom = -36.0f;

    // Index n, one past the end, falls on the right edge when the axis length comes from n values;
    // the last value itself therefore lies one step before the edge.
    float xOfIndex (size_t i) const { return xOfTime ((double) i / pointsPerSecond); }
    float xOfTime (double t) const { return plot.getX() + plot.getWidth() * (seconds > 0.0 ? (float) (t / seconds) : 0.0f); }

    // Maps 0 to the top of the plot and bottom to its lower edge: with bottom at -36, a value of
    // -9 lies a quarter of the way down. Levels outside the axis stick to its edges, and
    // infinities or NaN (silence, no measurement) go to the lower edge, so no unusable coordinate
    // enters a path.
    float yOf (float v) const
    {
        const auto clamped = std::isfinite (v) ? juce::jlimit (bottom, 0.0f, v) : bottom;
        return plot.getY() + plot.getHeight() * (0.0f - clamped) / (0.0f - bottom);
    }

    /** The series from its first value to its last. Where several values share a pixel column,
        only the column's lowest and highest values are drawn, in the order they come: the same
        picture at a fraction of the segments for a long track. */
    juce::Path series (const std::vector<float>& values) const
    {
        juce::Path p;

        if (values.empty())
            return p;

        const auto n = values.size();
        // A path stores a marker, x and y per line, hence three floats a point; the point count is
        // capped at two per pixel column plus a few for the ends.
        p.preallocateSpace ((int) juce::jmin (n, (size_t) plot.getWidth() * 2 + 4) * 3 + 8);
        p.startNewSubPath (xOfIndex (0), yOf (values[0]));

        // Up to two values per column the reduction would save nothing: a plot 600 px wide draws
        // as many as 1200 values one by one.
        if ((float) n <= plot.getWidth() * 2.0f)
        {
            for (size_t i = 1; i < n; ++i)
                p.lineTo (xOfIndex (i), yOf (values[i]));

            return p;
        }

        size_t i = 1;

        // Stops before the last value, which is added after the loop. The path thus ends exactly
        // at the last index, where paint() drops the filled area to the floor.
        while (i + 1 < n)
        {
            const auto column = std::floor (xOfIndex (i));
            auto low = i, high = i;

            // Since y grows downwards, low is the index with the largest y. Comparing pixels
            // rather than levels makes clamped and non-finite values tie, and on a tie the earlier
            // index stays.
            for (++i; i + 1 < n && std::floor (xOfIndex (i)) == column; ++i)
            {
                if (yOf (values[i]) > yOf (values[low]))
                    low = i;

                if (yOf (values[i]) < yOf (values[high]))
                    high = i;
            }

            // Index order keeps x from running backwards within a column.
            const auto first = juce::jmin (low, high);
            const auto second = juce::jmax (low, high);
            p.lineTo (xOfIndex (first), yOf (values[first]));

            // A second point less than half a pixel away would not be visible, so flat columns
            // cost one segment.
            if (second != first && std::abs (yOf (values[second]) - yOf (values[first])) >= 0.5f)
                p.lineTo (xOfIndex (second), yOf (values[second]));
        }

        p.lineTo (xOfIndex (n - 1), yOf (values[n - 1]));
        return p;
    }

    /** True when a series has more values than two per pixel column, so that it is drawn as
        the envelope of its columns. */
    bool isDense (size_t count) const { return (float) count > plot.getWidth() * 2.0f; }

    /** For a dense series: the area between each column's lowest and highest value, widened by
        half a line width on either side; what a thin line through every value covers, filled
        in one pass instead of stroked segment by segment. */
    juce::Path envelope (const std::vector<float>& values, float lineWidth) const
    {
        std::vector<juce::Point<float>> tops, bottoms;
        const auto half = lineWidth / 2.0f;
        size_t i = 0;

        while (i < values.size())
        {
            const auto column = std::floor (xOfIndex (i));
            // The column is represented by the x of its first value, not by the pixel's left edge.
            const auto x = xOfIndex (i);
            auto upper = yOf (values[i]), lower = upper;

            // Each column joins the last value of the column before, as the line would.
            if (i > 0)
                upper = juce::jmin (upper, yOf (values[i - 1])), lower = juce::jmax (lower, yOf (values[i - 1]));

            for (++i; i < values.size() && std::floor (xOfIndex (i)) == column; ++i)
                upper = juce::jmin (upper, yOf (values[i])), lower = juce::jmax (lower, yOf (values[i]));

            // Half the line width is added on both sides, so a flat stretch still has the
            // thickness of a stroke instead of collapsing to nothing.
            tops.push_back ({ x, upper - half });
            bottoms.push_back ({ x, lower + half });
        }

        juce::Path p;
        p.preallocateSpace ((int) (tops.size() + bottoms.size()) * 3 + 8);
        // Needs at least one value. Callers get here through isDense(), which is false for an
        // empty series even on a plot of zero width.
        p.startNewSubPath (tops.front());

        for (size_t k = 1; k < tops.size(); ++k)
            p.lineTo (tops[k]);

        // The outline runs along the tops to the x of the last value, down to the bottom edge,
        // then back along the bottoms in reverse order, which makes it one closed area.
        p.lineTo (xOfIndex (values.size() - 1), tops.back().y);
        p.lineTo (xOfIndex (values.size() - 1), bottoms.back().y);

        for (auto k = bottoms.size(); k-- > 0;)
            p.lineTo (bottoms[k]);

        p.closeSubPath();
        return p;
    }
};

// Reading past the end gives minus infinity, the same as silence, because the series of one curve
// may differ in length.
float valueAt (const std::vector<float>& values, size_t index)
{
    return index < values.size() ? values[index] : -std::numeric_limits<float>::infinity();
}
} // namespace

LoudnessGraph::LoudnessGraph() = default;
LoudnessGraph::~LoudnessGraph() = default;

void LoudnessGraph::setCurve (std::shared_ptr<const ReferenceCurve> newCurve)
{
    curve = std::move (newCurve);
    repaint();
}

juce::Rectangle<float> LoudnessGraph::plotArea() const
{
    // Each subtraction is clamped at zero, so a component smaller than its margins yields an empty
    // plot rather than a negative size. A width of 638 leaves 600.
    const auto w = (float) juce::jmax (juce::jmax (getWidth() - 34, 0) - 4, 0);
    const auto h = (float) juce::jmax (juce::jmax (getHeight() - 18, 0) - 6, 0);
    return { 34.0f, 6.0f, w, h };
}

float LoudnessGraph::bottomLevel (const ReferenceCurve* c)
{
    if (c == nullptr || c->timeSeries.shortTerm.empty())
        return -36.0f;

    // Starting at 0 means that a series with nothing above the gate ends up at -36 after the
    // clamp.
    auto quietest = 0.0f;

    for (const auto v : c->timeSeries.shortTerm)
        if (std::isfinite (v) && v > gateLufs)
            quietest = juce::jmin (quietest, v);

    // Rounds down to a multiple of 6: a quietest value of -41 gives -44, then -48. Both limits are
    // multiples of 6 too, so grid lines counted up from here land on 0.
    return juce::jlimit (-60.0f, -36.0f, std::floor ((quietest - 3.0f) / 6.0f) * 6.0f);
}

double LoudnessGraph::axisSeconds (const ReferenceCurve* c)
{
    if (c == nullptr)
        return 0.0;

    const auto n = seriesLength (*c);
    return n > 0 ? (double) n / pointsPerSecond : c->durationSeconds;
}

// The quotient is the pixel distance between labels. For 240 s on 600 px, a step of 15 s gives
// 37.5 px and is refused, while 30 s gives 75 px and is taken. The length must be above zero;
// paint() returns earlier otherwise.
double LoudnessGraph::timeStep (float plotWidth, double seconds)
{
    for (const auto step : timeSteps)
        if (plotWidth / (float) (seconds / step) >= minLabelGapPx)
            return step;

    return longestTimeStep;
}

juce::String LoudnessGraph::timeLabel (double seconds)
{
    // Rounding comes before the split, so 59.6 s reads 1:00 and not 0:60.
    const auto s = (juce::int64) std::round (seconds);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

std::vector<juce::Range<float>> LoudnessGraph::overRanges (const std::vector<float>& truePeak, juce::Rectangle<float> plot, double seconds)
{
    Mapping m { plot, seconds };
    std::vector<juce::Range<float>> ranges;
    size_t i = 0;

    while (i < truePeak.size())
    {
        // Written as a negated comparison so that NaN counts as not over and ends a run.
        if (! (truePeak[i] > truePeakOverDbtp))
        {
            ++i;
            continue;
        }

        const auto start = i;

        while (i < truePeak.size() && truePeak[i] > truePeakOverDbtp)
            ++i;

        // i is already one past the run, so a single over spans one full point. With 240 s on 600
        // px and ten points a second that is 0.25 px, which is widened to 2.
        const auto left = m.xOfIndex (start);
        ranges.push_back ({ left, juce::jmax (m.xOfIndex (i), left + minOverPx) });
    }

    return ranges;
}

juce::String LoudnessGraph::readout (const ReferenceCurve& c, double seconds)
{
    const auto n = seriesLength (c);
    // Truncates to the point that covers the time and clamps to the longer series: at ten points a
    // second, 12.37 s reads index 123. There must be at least one value, or the upper limit would
    // lie below the lower; paint() leaves before the hover part when there is none.
    const auto index = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) n - 1, (juce::int64) (pointsPerSecond * seconds));
    const auto& ts = c.timeSeries;
    return timeLabel (seconds) + "   S " + formatLevel (valueAt (ts.shortTerm, index), 1, false) + "   M "
           + formatLevel (valueAt (ts.momentary, index), 1, false) + "   TP " + formatLevel (valueAt (ts.truePeak, index), 1, false);
}

//==================================================================================================

void LoudnessGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    const auto p = e.position;
    // The right and lower edges are excluded, so the hover time stays below the axis length. -1
    // means no hover and lies left of any plot, which starts at 34.
    hoverX = p.x >= plot.getX() && p.y >= plot.getY() && p.x < plot.getRight() && p.y < plot.getBottom() ? p.x : -1.0f;
    repaint();
}

void LoudnessGraph::mouseExit (const juce::MouseEvent&)
{
    hoverX = -1.0f;
    repaint();
}

void LoudnessGraph::paint (juce::Graphics& g)
{
    const Mapping m { plotArea(), axisSeconds (curve.get()), bottomLevel (curve.get()) };
    const auto& plot = m.plot;
    const auto n = curve != nullptr ? seriesLength (*curve) : 0;
    const auto axisFont = Fonts::get (10.0f, 500);
    g.setFont (axisFont);

    // The small tolerance keeps the line at 0 despite float addition.
    for (auto level = m.bottom; level <= 0.01f; level += 6.0f)
        drawLevelGridLine (g, plot, m.yOf (level), level);

    if (m.seconds <= 0.0)
    {
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (11.5f, 500));
        g.drawText (curve != nullptr ? "No loudness-over-time data in this curve file. Re-analyze to add it." : "", plot,
                    juce::Justification::centred, true);
        return;
    }

    g.setColour (Palette::textMuted);
    const auto step = timeStep (plot.getWidth(), m.seconds);

    // The tolerance keeps a label that falls exactly on the end, such as 240 s with a 30 s step.
    for (auto t = 0.0; t <= m.seconds + 0.01; t += step)
    {
        const auto x = m.xOfTime (t);
        const auto first = t == 0.0;
        juce::Rectangle<float> box (first ? x : x - 24.0f, plot.getBottom() + 4.0f, 48.0f, 12.0f);
        auto justification = first ? juce::Justification::centredLeft : juce::Justification::centred;

        // A label centred near the right edge would be cut ("0:3"): it ends at the edge instead.
        if (! first && box.getRight() > (float) getWidth())
        {
            box.setX ((float) getWidth() - box.getWidth());
            justification = juce::Justification::centredRight;
        }

        g.drawText (timeLabel (t), box, justification, false);
    }

    if (curve == nullptr || n == 0)
        return;

    const auto& ts = curve->timeSeries;

    {
        // The clip keeps widened bands and thick strokes inside the plot. It ends with this block,
        // so the hover bubble is drawn unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());

        for (const auto& over : overRanges (ts.truePeak, plot, m.seconds))
        {
            g.setColour (Palette::red.withAlpha (0.1f));
            g.fillRect (over.getStart(), plot.getY(), over.getLength(), plot.getHeight());
            g.setColour (Palette::red.withAlpha (0.85f));
            g.fillRect (over.getStart(), plot.getY(), over.getLength(), 7.0f);
        }

        if (! ts.momentary.empty())
        {
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            // The envelope replaces a stroke whose cost grows with every segment; both use the
            // same 0.8 px width, so the switch does not change the look.
            if (m.isDense (ts.momentary.size()))
                g.fillPath (m.envelope (ts.momentary, 0.8f));
            else
                g.strokePath (m.series (ts.momentary), juce::PathStrokeType (0.8f));
        }

        if (! ts.shortTerm.empty())
        {
            const auto line = m.series (ts.shortTerm);
            auto area = line;
            // The copy is closed along the plot's floor while the original stays open; stroking
            // the closed shape would also outline the sides and the floor.
            area.lineTo (m.xOfIndex (ts.shortTerm.size() - 1), plot.getBottom());
            area.lineTo (plot.getX(), plot.getBottom());
            area.closeSubPath();
            g.setGradientFill ({ Palette::pink.withAlpha (0.2f), 0.0f, plot.getY() + plot.getHeight() * 0.3f,
                                 Palette::pink.withAlpha (0.02f), 0.0f, plot.getBottom(), false });
            g.fillPath (area);
            g.setColour (Palette::amber);
            g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // A missing or gated measurement would otherwise be drawn as a line on the lower edge.
        if (std::isfinite (curve->integrated) && curve->integrated > gateLufs)
        {
            const auto y = m.yOf ((float) curve->integrated);
            juce::Path line;
            line.startNewSubPath (plot.getX(), y);
            line.lineTo (plot.getRight(), y);
            juce::Path dashed;
            const float dashes[] = { 5.0f, 4.0f };
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (Palette::accentLight);
            g.fillPath (dashed);
            g.setFont (Fonts::get (10.5f, 600));
            g.drawText ("Integrated " + formatLevel (curve->integrated, 1, false),
                        juce::Rectangle<float> (plot.getRight() - 160.0f, y - 17.0f, 154.0f, 14.0f), juce::Justification::centredRight,
                        false);
        }
    }

    if (hoverX >= plot.getX() && plot.getWidth() > 0.0f)
    {
        // Inverse of xOfTime(), so the values read belong to the pixel under the line. The curve
        // is known to exist here because of the return above.
        const auto t = (double) ((hoverX - plot.getX()) / plot.getWidth()) * m.seconds;
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.fillRect ((float) (int) hoverX, plot.getY(), 1.0f, plot.getHeight());

        const auto text = readout (*curve, t);
        const auto font = Fonts::get (10.5f, 600);
        const auto w = textWidth (font, text);
        auto left = hoverX + 8.0f;

        // Too close to the right edge, the bubble moves to the left of the mouse, with the same 8
        // px distance.
        if (left + w + 16.0f > plot.getRight())
            left = hoverX - 8.0f - (w + 16.0f);

        const juce::Rectangle<float> bubble (left, plot.getY() + 10.0f, w + 16.0f, 20.0f);
        g.setColour (Palette::popup.withAlpha (0.95f));
        g.fillRoundedRectangle (bubble, 6.0f);
        g.setColour (Palette::textPrimary);
        g.setFont (font);
        g.drawText (text, bubble, juce::Justification::centred, false);
    }
}

} // namespace zizivedi::app
