/*
 * Plots a reference's band from low to high, its median and, if given, the median of a second
 * reference over a logarithmic frequency axis. The setters store their values, repaint and call
 * onDisplayChange; nothing derived is kept. paint and levelRange both work out curves and range
 * through tiltAll and rangeOf, so they agree on the axis. The backdrop is painted first, unless
 * backdropInPlace takes it over, and the curves are laid over it.
 */
#include "app/browser/CurvePlot.h"

#include "analysis/BandLayout.h"
#include "app/browser/LibraryHelpers.h"
#include "library/CurveDisplay.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>
#include <optional>

namespace zizivedi::app
{

namespace
{
constexpr int numBands = ReferenceCurve::numBands;
constexpr float overshootDb = 20.0f; // curves are held this far outside the axis, then clipped

/** Where a level lies on the plot's axis, held within overshootDb of it. */
float levelY (juce::Rectangle<float> plot, CurvePlot::LevelRange range, float v)
{
    const auto lo = range.lo;
    const auto hi = range.hi;
    const auto span = hi - lo;
    // hi lies at the top and lo at the bottom: from −60 to 0 dB on a 300 px plot, −20 dB falls 100
    // px below the top. The span must not be zero, which rangeOf ensures for the ranges it
    // computes.
    return plot.getY() + plot.getHeight() * (hi - juce::jlimit (lo - overshootDb, hi + overshootDb, v)) / span;
}
constexpr float gridFrequencies[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

using Curve = std::array<float, numBands>;

/** The four curves of one paint, smoothed and tilted alike. */
struct Tilted
{
    Curve low {}, median {}, high {}, comparison {};
    // Without this flag the zeros of an unset comparison would count as a curve at 0 dB.
    bool hasComparison = false;
};

const float* stereoCurve (const ReferenceCurve& curve, int statistic)
{
    // Points into curve's own data, so it is valid only while curve lives. tiltAll uses statistic
    // 0 as low, 1 as median and 2 as high.
    return curve.curves.data() + ReferenceCurve::curveIndex (0, statistic, 0);
}

Tilted tiltAll (const ReferenceCurve& reference, const ReferenceCurve* comparison, double tilt, double smoothing)
{
    Tilted t;
    t.low = tiltedCurve (stereoCurve (reference, 0), tilt, smoothing);
    t.median = tiltedCurve (stereoCurve (reference, 1), tilt, smoothing);
    t.high = tiltedCurve (stereoCurve (reference, 2), tilt, smoothing);

    if (comparison != nullptr)
    {
        t.comparison = tiltedCurve (stereoCurve (*comparison, 1), tilt, smoothing);
        t.hasComparison = true;
    }

    return t;
}

CurvePlot::LevelRange rangeOf (const Tilted& t)
{
    // Both start beyond the expected levels, so the first band counted replaces them. If no band
    // counts, maximum stays below minimum and the default range is returned.
    auto minimum = 1.0e9f;
    auto maximum = -1.0e9f;

    const auto& steersRange = curveDisplay::rangeBands();

    for (int i = 0; i < numBands; ++i)
    {
        // Bands that do not steer the range are still drawn; where they leave the axis, paint
        // clips them.
        if (! steersRange[(size_t) i])
            continue;

        minimum = juce::jmin (minimum, t.low[(size_t) i]);
        maximum = juce::jmax (maximum, t.high[(size_t) i]);

        if (t.hasComparison)
        {
            minimum = juce::jmin (minimum, t.comparison[(size_t) i]);
            maximum = juce::jmax (maximum, t.comparison[(size_t) i]);
        }
    }

    CurvePlot::LevelRange range;

    // Flat curves, and curves reaching down to rangeFloorDb, keep the default range instead of a
    // useless or huge one.
    if (maximum > minimum && minimum > curveDisplay::rangeFloorDb)
    {
        // Leaves at least 3 dB below and 4.5 dB above, then widens to multiples of 6: levels from
        // −41 to −8 give −48 to 0.
        range.lo = std::floor ((minimum - 3.0f) / 6.0f) * 6.0f;
        range.hi = std::ceil ((maximum + 4.5f) / 6.0f) * 6.0f;
    }

    return range;
}

juce::String frequencyLabel (float hz)
{
    if (hz < 1000.0f)
        return juce::String ((int) hz);

    const auto khz = hz / 1000.0f;
    // Whole kilohertz lose their decimals: 2000 gives "2k", 1500 gives "1.5k".
    return (khz == std::floor (khz) ? juce::String ((int) khz) : juce::String (khz, 1)) + "k";
}
} // namespace

std::array<float, ReferenceCurve::numBands> tiltedCurve (const float* curve, double tilt, double smoothingOctaves)
{
    Curve out {};
    curveDisplay::displayCurve (curve, out.data(), smoothingOctaves, tilt);
    return out;
}

//==================================================================================================

CurvePlot::CurvePlot() = default;
CurvePlot::~CurvePlot() = default;

void CurvePlot::setCurves (std::shared_ptr<const ReferenceCurve> newReference, std::shared_ptr<const ReferenceCurve> newComparison,
                           juce::Colour colour, const juce::String& name)
{
    // Sharing ownership keeps both curves alive between paints, even when the caller drops its own
    // pointers. Either may be null; without a reference the comparison is not drawn either.
    reference = std::move (newReference);
    comparison = std::move (newComparison);
    comparisonColour = colour;
    comparisonName = name;
    repaint();

    // Comes after the fields are set, so a listener that asks for levelRange() gets the new range.
    if (onDisplayChange)
        onDisplayChange();
}

void CurvePlot::setTilt (double dbPerOctave)
{
    tilt = dbPerOctave;
    repaint();

    if (onDisplayChange)
        onDisplayChange();
}

void CurvePlot::setSmoothing (double octaves)
{
    smoothing = octaves;
    repaint();

    if (onDisplayChange)
        onDisplayChange();
}

CurvePlot::LevelRange CurvePlot::levelRange() const
{
    if (reference == nullptr)
        return {};

    return rangeOf (tiltAll (*reference, comparison.get(), tilt, smoothing));
}

float CurvePlot::levelStep (float range)
{
    return range > 36.0f ? 12.0f : 6.0f;
}

juce::Rectangle<float> CurvePlot::plotArea() const
{
    // Leaves 34 px on the left, 20 px below for the frequency labels and 4 px on the other two
    // sides: 400 × 200 gives 362 × 176. Small components end at zero, not below.
    const auto w = (float) juce::jmax (juce::jmax (getWidth() - 34, 0) - 4, 0);
    const auto h = (float) juce::jmax (juce::jmax (getHeight() - 20, 0) - 4, 0);
    return { 34.0f, 4.0f, w, h };
}

void CurvePlot::paintBackdrop (juce::Graphics& g, LevelRange range) const
{
    const auto plot = plotArea();
    // 20 Hz to 20 kHz is a factor of 1000, so 20 Hz maps to the left edge, 200 Hz to a third of
    // the width and 20 kHz to the right edge.
    const auto xOf = [&plot] (double hz) { return plot.getX() + plot.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); };
    const auto yOf = [&plot, range] (float v) { return levelY (plot, range, v); };

    g.setColour (Palette::shadeSoft);
    g.fillRect (plot);
    g.setFont (Fonts::get (10.0f, 500));

    for (const auto hz : gridFrequencies)
    {
        const auto x = xOf (hz);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        // Cut to a whole pixel so the line stays sharp.
        g.fillRect ((float) (int) x, plot.getY(), 1.0f, plot.getHeight());

        auto box = juce::Rectangle<float> (x - 18.0f, plot.getBottom() + 4.0f, 36.0f, 14.0f);
        auto justification = juce::Justification::centred;

        // The outermost labels are aligned inwards, as centred ones would stick out past the
        // plot's sides.
        if (hz == gridFrequencies[0])
            box.setX (x), justification = juce::Justification::centredLeft;
        else if (hz == 20000.0f)
            box.setX (x - 36.0f), justification = juce::Justification::centredRight;

        g.setColour (Palette::textMuted);
        g.drawText (frequencyLabel (hz), box, justification, false);
    }

    const auto step = levelStep (range.hi - range.lo);

    // The 0.01 absorbs rounding in the summed level, so the line at range.hi is not lost.
    for (auto level = range.lo; level <= range.hi + 0.01f; level += step)
        drawLevelGridLine (g, plot, yOf (level), level);
}

void CurvePlot::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    std::optional<Tilted> tilted;
    LevelRange range;

    if (reference != nullptr)
    {
        // Done once per paint; the range and the drawn curves come from the same result.
        tilted = tiltAll (*reference, comparison.get(), tilt, smoothing);
        range = rangeOf (*tilted);
    }

    // The callback is asked even without a reference, then with the default range. Only an answer
    // of true skips the painting here.
    if (! (backdropInPlace && backdropInPlace (range)))
        paintBackdrop (g, range);

    // These mappings must stay equal to those in paintBackdrop, or the curves no longer match the
    // grid.
    const auto xOf = [&plot] (double hz) { return plot.getX() + plot.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); };
    const auto yOf = [&plot, range] (float v) { return levelY (plot, range, v); };

    if (! tilted.has_value())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // levelY lets curves run up to 20 dB past the axis; the clip cuts them at the plot's edge, so
    // they leave it instead of running flat along it.
    g.reduceClipRegion (plot.getSmallestIntegerContainer());

    juce::Path band;
    // Each path point takes three values, a marker and two coordinates, for two edges of numBands
    // points; the 8 leave room for start and close.
    band.preallocateSpace (3 * 2 * numBands + 8);
    band.startNewSubPath (xOf (BandLayout::centreHz (0)), yOf (tilted->high[0]));

    for (int i = 1; i < numBands; ++i)
        band.lineTo (xOf (BandLayout::centreHz (i)), yOf (tilted->high[(size_t) i]));

    // Goes back from the highest band to the lowest, so the outline runs round the area without
    // crossing itself.
    for (int i = numBands - 1; i >= 0; --i)
        band.lineTo (xOf (BandLayout::centreHz (i)), yOf (tilted->low[(size_t) i]));

    band.closeSubPath();
    // The gradient spans the plot, not the band, so the same height has the same opacity for each
    // reference.
    g.setGradientFill ({ Palette::accentLight.withAlpha (0.58f), 0.0f, plot.getY(), Palette::accentLight.withAlpha (0.14f), 0.0f,
                         plot.getBottom(), false });
    g.fillPath (band);
    g.setColour (Palette::accentLight.withAlpha (0.8f));
    g.strokePath (band, juce::PathStrokeType (1.0f));

    const auto line = [&] (const Curve& values)
    {
        juce::Path p;
        p.preallocateSpace (3 * numBands + 4);
        p.startNewSubPath (xOf (BandLayout::centreHz (0)), yOf (values[0]));

        for (int i = 1; i < numBands; ++i)
            p.lineTo (xOf (BandLayout::centreHz (i)), yOf (values[(size_t) i]));

        return p;
    };

    juce::Path dashed;
    const float dashes[] = { 4.0f, 4.0f };
    // Produces the outlines of the dashes as a path, which is why the result is filled and not
    // stroked.
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, line (tilted->median), dashes, 2);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillPath (dashed);

    if (tilted->hasComparison)
    {
        g.setColour (comparisonColour);
        g.strokePath (line (tilted->comparison), juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setFont (Fonts::get (10.5f, 600));
        auto legend = plot.reduced (8.0f, 6.0f);
        legend = legend.removeFromTop (14.0f);
        // Still in the comparison's colour, which ties the name to its line; a name too long for
        // the plot ends in an ellipsis.
        g.drawText (comparisonName + " (median)", legend, juce::Justification::centredRight, true);
    }
}

} // namespace zizivedi::app
