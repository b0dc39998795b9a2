/*
 * Renders the tonal view off-screen and reads the pixels back, instead of trusting the numbers the
 * view computed. Each test sets up a Fixture, hands the view a reference, a mix or both, and
 * compares the image with positions obtained through Access, the view's own mapping between
 * frequency, level and pixels. Most pixel tests call rest() before rendering, since a reading
 * converts correctly only while the axis range stands still. The tests under "Bad input" mostly
 * compare a damaged input with a healthy or absent one.
 */
#include "support/FakeEditorModel.h"
#include "support/TonalViewTestAccess.h"
#include "ui/common/Fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace zizivedi
{
namespace
{

using Access = TonalViewTestAccess;
using Curve = TonalViewTestAccess::Curve;

// Holds a view on a fake model. The setup function edits the view settings before the view is
// constructed, so it starts out with them; tests that change model.view afterwards call resized()
// so that the view takes up the change.
struct Fixture
{
    explicit Fixture (const std::function<void (View&)>& setup = {})
    {
        // The default argument is an empty std::function, and calling that would throw.
        if (setup)
            setup (model.view);

        view = std::make_unique<TonalView> (model, model, model);
        view->setSize (652, 400);
    }

    // Steps the axis range many times in a row, so that it has settled before anything is
    // measured. Call it after setting the reference and the mix, because they are what the range
    // is fitted to.
    void rest()
    {
        for (int i = 0; i < 300; ++i)
            view->updateRange();
    }

    // The snapshot has scale times as many pixels each way, so at scale 2 the 652 x 400 view gives
    // 1304 x 800. Code that reads it must multiply view coordinates by the same scale.
    juce::Image render (float scale = 1.0f)
    {
        return view->createComponentSnapshot (view->getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
    }

    /** The display curve of the mix as the view draws it. */
    Curve mixCurve (const SpectrumSnapshot& frame) const
    {
        // The snapshot stores the channels one after another, 240 bands each, so channel 1 starts
        // at index 240. The channel must be the one the view shows, or the curve will not match
        // the picture.
        Curve out;
        Access::displayCurve (*view, frame.current.data() + (int) model.view.channel * 240, out.data());
        return out;
    }

    // Declared before the view, so it is destroyed after it: the view is built on this model and
    // must not outlive it.
    test::FakeEditorModel model;
    std::unique_ptr<TonalView> view;
};

// The analysis runs on the first call and the static result is shared by the tests that follow, as
// with the two mixes below. It is const for that reason: a test that needs damaged data copies it
// first.
const std::shared_ptr<const ReferenceCurve>& pinkReference()
{
    static const auto reference = test::analyseReference (test::pinkNoise (3, 20.0), 48000.0, "pink", "Pink");
    return reference;
}

const SpectrumSnapshot& pinkMix()
{
    static const auto mix = test::analyseMix (test::pinkNoise (5, 8.0), 48000.0);
    return mix;
}

// A mix that rises above the pink reference towards the top of the spectrum, which gives the delta
// area something to fill.
const SpectrumSnapshot& brightMix()
{
    static const auto mix = test::analyseMix (test::pinkNoise (6, 8.0, 48000.0, 5.0f), 48000.0);
    return mix;
}

/** The whole-pixel x of every column of the curve area between two frequencies, away from the
    crossover lines that are drawn over the curve. */
std::vector<int> columnsBetween (const TonalView& v, double fromHz, double toHz, const std::vector<double>& crossovers)
{
    std::vector<int> columns;

    // Rounding up at the start and down at the end keeps both edge columns inside the frequency
    // span. The columns are in view coordinates, whatever the render scale.
    for (auto x = (int) std::ceil (Access::xForFrequency (v, fromHz)); x <= (int) Access::xForFrequency (v, toHz); ++x)
    {
        // For a line at x 200 this drops columns 198 to 202.
        const auto nearLine = std::any_of (crossovers.begin(), crossovers.end(),
                                           [&] (double hz) { return std::abs (Access::xForFrequency (v, hz) - (float) x) < 3.0f; });
        if (! nearLine)
            columns.push_back (x);
    }

    return columns;
}

/** The centre of the mix line in one column (the opaque amber-to-pink stroke), or NaN. */
float lineCentre (const juce::Image& image, const TonalView& v, int x, float scale = 1.0f)
{
    const auto area = Access::curveArea (v);
    double sum = 0.0;
    int count = 0;

    // Averages the centres of the matching rows and converts back to view coordinates. At scale 2,
    // rows 200 to 203 average 202, which gives y 101.
    for (auto y = (int) (area.getY() * scale); y < (int) (area.getBottom() * scale); ++y)
    {
        const auto c = image.getPixelAt ((int) ((float) x * scale), y);

        // The blue limit keeps out white and bluish pixels, which may be just as bright in red.
        if (c.getAlpha() >= 200 && c.getRed() >= 200 && c.getBlue() <= 160)
        {
            sum += y + 0.5;
            ++count;
        }
    }

    return count == 0 ? std::numeric_limits<float>::quiet_NaN() : (float) (sum / count / scale);
}

/** A level in dB read back from a y through the view's own mapping. */
float dbAt (const TonalView& v, float y)
{
    // Two points are enough because the mapping is linear. With 0 dB at y 100 and 1 dB at y 96, y
    // 80 reads as (80 - 100) / (96 - 100) = 5 dB.
    const auto y0 = Access::yForDb (v, 0.0f), y1 = Access::yForDb (v, 1.0f);
    return (y - y0) / (y1 - y0);
}

/** Linear interpolation of a 240-band curve at the fractional band of a pixel column, as the
    view's straight-line paths draw it. */
float curveAtColumn (const TonalView& v, const Curve& curve, float x)
{
    // There are 24 bands to the octave from 20 Hz up, and a band's centre lies half a band above
    // its lower edge. 40 Hz gives 24 - 0.5 = 23.5, halfway between bands 23 and 24.
    const auto band = std::log2 (Access::frequencyForX (v, x) / 20.0) * 24.0 - 0.5;
    // Stopping at 238 keeps i + 1 within the 240 values. Together with the limit on t, columns
    // beyond the first or last band centre take the value of that end band.
    const auto i = juce::jlimit (0, 238, (int) std::floor (band));
    const auto t = (float) juce::jlimit (0.0, 1.0, band - i);
    return curve[(size_t) i] + (curve[(size_t) i + 1] - curve[(size_t) i]) * t;
}

//==================================================================================================
TEST (TonalViewPainting, CachedLayersRenderOncePerKeyAndScale)
{
    Fixture f;
    f.view->setReference (pinkReference());
    f.view->setSpectrum (pinkMix());
    f.rest();
    // References, so the counters and images read below are the current ones after each render.
    const auto& grid = Access::gridLayer (*f.view);
    const auto& lines = Access::crossoverLayer (*f.view);

    f.render();
    f.view->setSpectrum (brightMix()); // a new frame changes no layer
    f.render();
    EXPECT_EQ (grid.renders, 1);
    EXPECT_EQ (lines.renders, 1);
    EXPECT_EQ (grid.image.getImage().getWidth(), 652);
    EXPECT_EQ (grid.image.getImage().getHeight(), 280);

    // Rendered twice at the new scale: the first call has to redraw the layers, the second has to
    // reuse them, so the count goes up by one only.
    f.render (2.0f);
    f.render (2.0f);
    EXPECT_EQ (grid.renders, 2) << "a new pixel scale renders again";
    EXPECT_EQ (lines.renders, 2);
    EXPECT_EQ (grid.image.getImage().getWidth(), 1304);
    EXPECT_EQ (grid.scale, 2.0f);

    // What a layer shows is in its key: a drag, the crossovers, the median line.
    f.model.view.showReferenceMedian = true;
    f.view->resized();
    f.render (2.0f);
    EXPECT_EQ (grid.renders, 3);
}

TEST (TonalViewPainting, PinkNoiseIsFlatAtTiltThreeAndRisesAtTiltFourAndAHalf)
{
    for (const auto tilt : { 3.0, 4.5 })
    {
        SCOPED_TRACE (tilt);
        Fixture f (
            [&] (View& v)
            {
                v.tilt = tilt;
                // Both fill colours are high in red and low in blue, as the line is, so lineCentre
                // could count filled pixels as part of the line.
                v.showDeltaArea = false;
            });
        f.view->setReference (pinkReference());
        f.view->setSpectrum (pinkMix());
        f.rest();

        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = f.render (scale);
            std::vector<std::pair<double, float>> readings; // octaves above 100 Hz, dB

            for (const auto x : columnsBetween (*f.view, 100.0, 10000.0, f.model.view.crossovers))
            {
                const auto y = lineCentre (image, *f.view, x, scale);
                ASSERT_FALSE (std::isnan (y)) << "no line at x " << x;
                const auto octaves = std::log2 (Access::frequencyForX (*f.view, (float) x + 0.5f) / 100.0);
                // Pink noise falls by 3 dB per octave, so a tilt of 3 levels it and any tilt
                // beyond that remains as a slope. At tilt 4.5 a column at 400 Hz, 2 octaves up,
                // has 1.5 * 2 = 3 dB taken off.
                readings.emplace_back (octaves, dbAt (*f.view, y) - (float) ((tilt - 3.0) * octaves));
            }

            // Makes sure the spread below is judged on a line read across the whole span and not
            // on a handful of columns.
            ASSERT_GT (readings.size(), 300u);
            const auto [low, high] = std::minmax_element (readings.begin(), readings.end(),
                                                          [] (auto& a, auto& b) { return a.second < b.second; });
            EXPECT_LT (high->second - low->second, 1.0f) << "after taking off the tilt, scale " << scale;

            // The rise over the span, read at its two ends.
            const auto start = readings.front().second + (float) ((tilt - 3.0) * readings.front().first);
            // The slope was taken off each reading above, so it is added back to get the level as
            // drawn.
            const auto end = readings.back().second + (float) ((tilt - 3.0) * readings.back().first);
            // 100 Hz to 10 kHz is log2(100), about 6.64 octaves: no rise at tilt 3, about 10 dB at
            // tilt 4.5.
            EXPECT_NEAR (end - start, (tilt - 3.0) * std::log2 (100.0), 1.0);
        }
    }
}

TEST (TonalViewPainting, SinePeaksAtItsFrequency)
{
    Fixture f (
        [] (View& v)
        {
            v.tilt = 3.0;
            v.smoothingOctaves = 1.0 / 3.0;
        });
    const auto tone = test::analyseMix (test::sineTone (1000.0, 4.0), 48000.0);
    f.view->setSpectrum (tone);
    f.rest();

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = f.render (scale);
        std::vector<std::pair<int, float>> line;

        // No crossovers are passed, so no column is left out beforehand; columns where the line is
        // not found are skipped.
        for (const auto x : columnsBetween (*f.view, 300.0, 3000.0, {}))
            if (const auto y = lineCentre (image, *f.view, x, scale); ! std::isnan (y))
                line.emplace_back (x, y);

        ASSERT_FALSE (line.empty());
        // y grows downwards, so the smallest y is the highest point of the line.
        const auto top = std::min_element (line.begin(), line.end(), [] (auto& a, auto& b) { return a.second < b.second; })->second;
        double sum = 0.0;
        int count = 0;

        // Smoothing over a third of an octave spreads the tone over several bands, so the peak may
        // be flat. The middle of all columns within 0.75 px of the top locates it better than a
        // single highest column would.
        for (const auto& [x, y] : line)
            if (y < top + 0.75f)
            {
                sum += x + 0.5;
                ++count;
            }

        EXPECT_NEAR (sum / count, Access::xForFrequency (*f.view, 1000.0), 2.0) << "scale " << scale;
    }
}

TEST (TonalViewPainting, DeltaAreaIsRedOnlyWhereTheMixIsAboveTheReference)
{
    Fixture f ([] (View& v) { v.tilt = 3.0; });
    f.view->setReference (pinkReference());
    f.view->setSpectrum (brightMix());
    f.rest();
    // The same scene is rendered with and without the fill, so any difference between the two
    // images comes from the fill and the curves, grid and text cancel out.
    const auto with = f.render();
    f.model.view.showDeltaArea = false;
    f.view->resized();
    const auto without = f.render();

    const auto mix = f.mixCurve (brightMix());
    const auto& high = Access::referenceHigh (*f.view);
    const auto area = Access::curveArea (*f.view);
    int red = 0, misplaced = 0;
    std::set<int> redColumns;

    for (auto x = (int) area.getX() + 1; x < (int) area.getRight() - 1; ++x)
    {
        const auto centre = (float) x + 0.5f;
        const auto mixY = Access::yForDb (*f.view, curveAtColumn (*f.view, mix, centre));
        const auto highY = Access::yForDb (*f.view, curveAtColumn (*f.view, high, centre));

        for (auto y = (int) area.getY(); y < (int) area.getBottom(); ++y)
        {
            const auto a = with.getPixelAt (x, y), b = without.getPixelAt (x, y);
            // The test below keeps a pixel only if green rose by less than 0.3 of the rise in red.
            // A rise of 40 in red and 10 in green counts as red (100 < 120); 40 and 30 is yellow
            // (300 >= 120).
            const auto dr = (int) a.getRed() - (int) b.getRed(), dg = (int) a.getGreen() - (int) b.getGreen();

            // Red (ff4f72) raises the red channel and barely the green one; the yellow fill
            // (ffbe4d) raises both.
            if (dr <= 15 || dg * 10 >= dr * 3)
                continue;

            ++red;
            redColumns.insert (x);

            // Between the reference's 90th percentile and the mix above it, give or take the
            // antialiasing of both edges.
            if (! (mixY < highY + 1.5f && (float) y + 0.5f >= mixY - 1.5f && (float) y + 0.5f <= highY + 1.5f))
                ++misplaced;
        }
    }

    EXPECT_GT (red, 200) << "the bright mix lies above the reference at the top";
    EXPECT_EQ (misplaced, 0);

    // Where the mix is clearly above, the column shows red.
    for (auto x = (int) area.getX() + 2; x < (int) area.getRight() - 2; ++x)
    {
        const auto centre = (float) x + 0.5f;
        const auto over = Access::yForDb (*f.view, curveAtColumn (*f.view, high, centre))
                          - Access::yForDb (*f.view, curveAtColumn (*f.view, mix, centre));
        // The difference is in pixels, positive where the mix is above. More than 4 px leaves a
        // solid strip even after the 1.5 px of antialiasing allowed at each edge.
        if (over > 4.0f)
        {
            EXPECT_TRUE (redColumns.count (x) == 1) << "column " << x;
        }
    }
}

//==================================================================================================
// Bad input

TEST (TonalViewPainting, NaNBandsStayOutOfThePaths)
{
    // A copy, because the reference is shared with other tests. Bands 100 to 109 become NaN in all
    // nine curves, so no group or statistic has a value there to fall back on.
    auto damaged = *pinkReference();
    for (int g = 0; g < 3; ++g)
        for (int s = 0; s < 3; ++s)
            for (int i = 100; i < 110; ++i)
                damaged.curves[(size_t) ReferenceCurve::curveIndex (g, s, i)] = std::numeric_limits<float>::quiet_NaN();

    const auto setup = [] (View& v)
    {
        v.smoothingOctaves = 1.0 / 3.0;
        v.showReferenceMedian = true;
    };
    Fixture clean (setup), broken (setup);
    clean.view->setReference (pinkReference());
    broken.view->setReference (std::make_shared<const ReferenceCurve> (damaged));

    for (auto* f : { &clean, &broken })
    {
        f->view->setSpectrum (brightMix());
        f->rest();
        // Checked before the range is overridden: a NaN that got into the fitted range would show
        // here.
        EXPECT_TRUE (std::isfinite (Access::rangeLow (*f->view)) && std::isfinite (Access::rangeHigh (*f->view)));
        // Both views get the same fixed axis. Otherwise a slightly different fit would shift the
        // whole picture and every curve pixel would count as a difference.
        Access::setRange (*f->view, -48.0f, -6.0f);
    }

    const auto a = clean.render(), b = broken.render();

    // Smoothing keeps 4 bands on each side of the damage from being averaged: only there may the
    // two differ, and along the dashed median, whose dashes start afresh after the gap.
    const auto left = Access::xForFrequency (*clean.view, BandLayout::centreHz (95)) - 2.0f;
    // A third of an octave is 8 bands, 4 to each side, so the damage in 100 to 109 reaches 96 to
    // 113. Bands 95 and 114 are the first intact ones, and the 2 px allow for antialiasing.
    const auto right = Access::xForFrequency (*clean.view, BandLayout::centreHz (114)) + 2.0f;
    const auto& median = Access::referenceMedian (*clean.view);
    int stray = 0, alongMedian = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (((float) x >= left && (float) x <= right) || a.getPixelAt (x, y) == b.getPixelAt (x, y))
                continue;

            const auto medianY = Access::yForDb (*clean.view, curveAtColumn (*clean.view, median, (float) x + 0.5f));
            // Sorts each remaining difference by its distance from the median line: within 2.5 px
            // it may be a shifted dash, anywhere else it is an error.
            ++(std::abs ((float) y + 0.5f - medianY) < 2.5f ? alongMedian : stray);
        }

    EXPECT_EQ (stray, 0);
    // Also proves that the damage changed the picture outside the gap, so the comparison was not
    // between two identical images.
    EXPECT_GT (alongMedian, 0);

    // And nothing is drawn for the damaged bands themselves: their columns show no reference range.
    const auto x = (int) Access::xForFrequency (*broken.view, BandLayout::centreHz (104));
    const auto area = Access::curveArea (*broken.view);
    // Pixels with clearly more blue than red stand for the reference range. Band 104 is in the
    // middle of the damaged run, away from the edges of the intact parts.
    int bluish = 0;
    for (auto y = (int) area.getY(); y < (int) area.getBottom(); ++y)
        if (const auto c = b.getPixelAt (x, y); (int) c.getBlue() - (int) c.getRed() > 60)
            ++bluish;
    EXPECT_EQ (bluish, 0);
}

TEST (TonalViewPainting, WildLevelsDoNotTakeOverTheAxis)
{
    auto damaged = *pinkReference();
    damaged.curves[(size_t) ReferenceCurve::curveIndex (0, 2, 120)] = std::numeric_limits<float>::infinity();
    // Finite, so a check for NaN and infinity alone would let it through and stretch the axis.
    damaged.curves[(size_t) ReferenceCurve::curveIndex (0, 2, 121)] = 1e30f;
    damaged.curves[(size_t) ReferenceCurve::curveIndex (0, 0, 122)] = -std::numeric_limits<float>::infinity();

    Fixture clean, broken;
    clean.view->setReference (pinkReference());
    broken.view->setReference (std::make_shared<const ReferenceCurve> (damaged));

    for (auto* f : { &clean, &broken })
    {
        f->view->setSpectrum (pinkMix());
        f->rest();
    }

    // Compared for exact equality, since the wild bands must have no influence at all on the axis,
    // not just a small one.
    EXPECT_EQ (Access::targetLow (*broken.view), Access::targetLow (*clean.view));
    EXPECT_EQ (Access::targetHigh (*broken.view), Access::targetHigh (*clean.view));
    (void) broken.render(); // and it paints, in finite time
}

TEST (TonalViewPainting, NaNBandStatisticsGetNoBarMarkerOrNumber)
{
    // Windows but none passing the gates: every band's statistics are NaN.
    auto ungated = *pinkReference();
    // Only the loudness values are replaced; the window bins stay, so the four bands still get
    // their columns, but with nothing to measure.
    for (auto& l : ungated.windowLoudness)
        l = -std::numeric_limits<float>::infinity();

    const auto setup = [] (View& v) { v.bandsView = true; };
    Fixture withMix (setup), withoutMix (setup);

    for (auto* f : { &withMix, &withoutMix })
        f->view->setReference (std::make_shared<const ReferenceCurve> (ungated));

    withMix.view->setSpectrum (brightMix());
    // Fatal on failure, because the next line reads the first element.
    ASSERT_EQ (Access::referenceStats (*withMix.view).size(), 4u);
    EXPECT_TRUE (std::isnan (Access::referenceStats (*withMix.view)[0].p50));

    const auto a = withMix.render(), b = withoutMix.render();
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++differing;

    // The mix is the only thing that sets the two views apart, so a single differing pixel means
    // something was drawn from a NaN statistic.
    EXPECT_EQ (differing, 0) << "no bar, no marker, and the cards show the dash as without a mix";
    EXPECT_EQ (Access::soloHitRects (*withMix.view).size(), 4u) << "the columns are there";

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (withMix.view->getTooltip().containsIgnoreCase ("nan"));
}

TEST (TonalViewPainting, SummaryOnlyReferenceShowsTheBandsEmptyMessage)
{
    auto summary = *pinkReference();
    // The band statistics need the per-window bins, while the curves are stored separately and
    // survive, which the second half of the test relies on.
    summary.windowBins.clear();
    Fixture f ([] (View& v) { v.bandsView = true; });
    f.view->setReference (std::make_shared<const ReferenceCurve> (summary));
    f.view->setSpectrum (pinkMix());
    f.render();

    EXPECT_TRUE (Access::referenceStats (*f.view).empty());
    EXPECT_TRUE (Access::soloHitRects (*f.view).empty()) << "no columns: the empty message instead";

    // The Spectrum face still has the curves.
    f.model.view.bandsView = false;
    f.view->resized();
    f.rest();
    const auto image = f.render();
    const auto x = (int) Access::xForFrequency (*f.view, 1000.0) + 1;
    EXPECT_FALSE (std::isnan (lineCentre (image, *f.view, x)));
}

TEST (TonalViewPainting, CardRangeTextFallsBackWhenNarrow)
{
    const auto minus = juce::String::charToString (0x2212);
    const auto full = Access::cardRangeText (-1.2f, 1.3f, 500.0f);
    EXPECT_EQ (full, "range " + minus + "1.2 to +1.3");

    const auto font = Fonts::get (9.5f, 500, 0.0f);
    // Measured in the font the card text is expected to use, so the widths below sit right at the
    // limits where the text changes form.
    const auto shortWidth = textWidth (font, minus + "1.2 to +1.3");
    EXPECT_EQ (Access::cardRangeText (-1.2f, 1.3f, textWidth (font, full) - 0.5f), minus + "1.2 to +1.3");
    EXPECT_EQ (Access::cardRangeText (-1.2f, 1.3f, shortWidth), minus + "1.2 to +1.3");
    // An exact fit still keeps the short form; half a pixel less replaces " to " with an ellipsis.
    EXPECT_EQ (Access::cardRangeText (-1.2f, 1.3f, shortWidth - 0.5f), minus + "1.2" + juce::String::charToString (0x2026) + "+1.3");
}

} // namespace
} // namespace zizivedi
