/*
 * Pins down the numbers behind the curve plot and the loudness graph without drawing anything:
 * axis ranges, tilt, plot areas, time labels, peak overs, read-out and hover. The curve tests hand
 * small curves from curveOf to a CurvePlot, or plain arrays to tiltedCurve, and compare the
 * results with hand-worked values. The loudness tests build their input with seriesCurve and
 * mostly call static functions of LoudnessGraph; the hover test makes a graph and sends it mouse
 * events.
 */
#include "app/browser/CurvePlot.h"
#include "analysis/BandLayout.h"
#include "app/browser/LoudnessGraph.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi::app
{
namespace
{

constexpr int bands = ReferenceCurve::numBands;
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

/** A curve whose stereo p10, median and p90 are given per band. */
std::shared_ptr<ReferenceCurve> curveOf (const std::function<float (int)>& low, const std::function<float (int)>& median,
                                         const std::function<float (int)>& high)
{
    auto c = std::make_shared<ReferenceCurve>();

    for (int i = 0; i < bands; ++i)
    {
        // The second index picks the percentile: 0 the p10, 1 the median, 2 the p90. The third is
        // the band.
        c->curves[(size_t) ReferenceCurve::curveIndex (0, 0, i)] = low (i);
        c->curves[(size_t) ReferenceCurve::curveIndex (0, 1, i)] = median (i);
        c->curves[(size_t) ReferenceCurve::curveIndex (0, 2, i)] = high (i);
    }

    return c;
}

std::function<float (int)> flat (float db)
{
    return [db] (int) { return db; };
}

bool inRangeBand (int i)
{
    const auto hz = BandLayout::centreHz (i);
    return hz >= 30.0 && hz <= 16000.0;
}

TEST (CurvePlot, TheAxisRangesItselfInSixDecibelSteps)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<ReferenceCurve> reference, comparison;
        float lo, hi, step;
    };

    const auto outside = [] (float inside, float beyond) { return [=] (int i) { return inRangeBand (i) ? inside : beyond; }; };
    // The rows with a usable reference agree with adding 3 dB below the lowest value and 5 dB
    // above the highest, then rounding outwards to the step: -27.2 becomes -30.2 and so -36, -8.1
    // becomes -3.1 and so 0. For -40 … -5 that makes 43 dB, which takes the 12 dB step and gives
    // -48 … 0. A lowest value of -140 or less, or a range without height, falls back to the axis
    // of an empty plot. The comparison's median lowers the bottom, while its outer curves at 0
    // leave the top alone.
    const Case cases[] = {
        { "no reference", nullptr, nullptr, -30, -6, 6 },
        { "-27.2 … -8.1", curveOf (flat (-27.2f), flat (-15), flat (-8.1f)), nullptr, -36, 0, 6 },
        { "43 dB wide", curveOf (flat (-40), flat (-20), flat (-5)), nullptr, -48, 0, 12 },
        { "a minimum of -140", curveOf (flat (-140), flat (-20), flat (-10)), nullptr, -30, -6, 6 },
        { "a minimum below -140", curveOf (flat (-150), flat (-20), flat (-10)), nullptr, -30, -6, 6 },
        { "just above -140", curveOf (flat (-139), flat (-20), flat (-10)), nullptr, -144, 0, 12 },
        { "max not above min", curveOf (flat (-20), flat (-20), flat (-20)), nullptr, -30, -6, 6 },
        { "bands beyond 30 Hz … 16 kHz", curveOf (outside (-20, -150), flat (-15), outside (-10, 40)), nullptr, -24, 0, 6 },
        { "the comparison widens", curveOf (flat (-20), flat (-15), flat (-10)), curveOf (flat (0), flat (-33), flat (0)), -36, 0, 6 },
    };

    for (const auto& c : cases)
    {
        CurvePlot plot;
        plot.setSmoothing (0.0); // curves as they are
        // A tilt of 3 adds no slope, so the expected limits follow directly from the flat values.
        plot.setTilt (3.0);
        plot.setCurves (c.reference, c.comparison, juce::Colours::red, "Other");
        const auto range = plot.levelRange();
        EXPECT_FLOAT_EQ (range.lo, c.lo) << c.what;
        EXPECT_FLOAT_EQ (range.hi, c.hi) << c.what;
        EXPECT_FLOAT_EQ (CurvePlot::levelStep (range.hi - range.lo), c.step) << c.what;
    }

    EXPECT_FLOAT_EQ (CurvePlot::levelStep (36.0f), 6.0f);
    EXPECT_FLOAT_EQ (CurvePlot::levelStep (42.0f), 12.0f);
}

TEST (CurvePlot, TheRangeFollowsTheTilt)
{
    CurvePlot plot;
    plot.setSmoothing (0.0);
    plot.setCurves (curveOf (flat (-20), flat (-15), flat (-10)), nullptr, {}, {});
    plot.setTilt (3.0);
    const auto neutral = plot.levelRange();
    plot.setTilt (6.0); // 3 dB per octave about 1 kHz: +12 dB at 16 kHz, −15 dB at 30 Hz
    // The low curve now sinks to about -35 dB at 30 Hz and the high one climbs to about +2 dB at
    // 16 kHz, both past the neutral -24 … 0. No setCurves call comes between, so setTilt by itself
    // has to reach the range.
    const auto steep = plot.levelRange();
    EXPECT_LT (steep.lo, neutral.lo);
    EXPECT_GT (steep.hi, neutral.hi);
}

TEST (CurvePlot, TiltTurnsAboutOneKilohertz)
{
    std::array<float, bands> ripple {};

    for (int i = 0; i < bands; ++i)
        ripple[(size_t) i] = -20.0f + 6.0f * (float) std::sin (i * 0.37);

    std::array<float, bands> smoothed {};
    smoothCurve (ripple.data(), smoothed.data(), 2.0, bands);
    const auto neutral = tiltedCurve (ripple.data(), 3.0, 2.0);

    // Exact equality, not a tolerance: at the neutral tilt even a rounding error from an added
    // slope would show.
    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (neutral[(size_t) i], smoothed[(size_t) i]) << "a tilt of 3 is smoothing alone, band " << i;

    std::array<float, bands> level {};
    // Smoothing leaves a constant level as it is, so what remains is the slope of 4.5 - 3 = 1.5 dB
    // per octave: -10.5 dB at 2 kHz, -13.5 dB at 500 Hz.
    level.fill (-12.0f);
    const auto tilted = tiltedCurve (level.data(), 4.5, 2.0);

    for (int i = 0; i < bands; ++i)
    {
        const auto octavesAbove1k = std::log2 (BandLayout::centreHz (i) / 1000.0);
        EXPECT_NEAR (tilted[(size_t) i], -12.0 + 1.5 * octavesAbove1k, 1.0e-4) << i;
    }

    for (int i = 0; i + 24 < bands; i += 37)
        EXPECT_NEAR (tilted[(size_t) i + 24] - tilted[(size_t) i], 1.5, 1.0e-4) << "1.5 dB per octave from band " << i;

    const auto zero = tiltedCurve (level.data(), 0.0, 2.0);
    EXPECT_NEAR (zero[0] - tilted[0], (0.0 - 4.5) * std::log2 (BandLayout::centreHz (0) / 1000.0), 1.0e-4);
}

TEST (CurvePlot, PlotAreaAndSetters)
{
    CurvePlot plot;
    EXPECT_EQ (plot.getTilt(), 4.5);
    EXPECT_EQ (plot.getSmoothing(), 2.0);
    EXPECT_EQ (plot.getComparisonColour().getARGB(), 0u);
    plot.setSize (560, 242);
    EXPECT_EQ (plot.plotArea(), juce::Rectangle<float> (34, 4, 522, 218));
    plot.setSize (20, 10);
    EXPECT_EQ (plot.plotArea(), juce::Rectangle<float> (34, 4, 0, 0)) << "never negative";
}

//==================================================================================================

std::shared_ptr<ReferenceCurve> seriesCurve (std::vector<float> shortTerm, std::vector<float> momentary = {},
                                             std::vector<float> truePeak = {})
{
    auto c = std::make_shared<ReferenceCurve>();
    c->timeSeries.shortTerm = std::move (shortTerm);
    c->timeSeries.momentary = std::move (momentary);
    c->timeSeries.truePeak = std::move (truePeak);
    return c;
}

TEST (LoudnessGraph, TheAxisBottomFollowsTheQuietestShortTermValue)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The results are multiples of 6 from -60 to -36, with room left below the quietest value: -40
    // gives -48, not -42. Values of -70 and lower, NaN and -inf are passed over, so -75 beside -14
    // ends at -36, while -69 still counts and meets the -60 limit.
    const std::pair<std::vector<float>, float> cases[] = {
        { { -14.0f, -21.5f }, -36.0f }, { { -14.0f, -49.0f }, -54.0f },    { { -14.0f, -75.0f }, -36.0f }, { { -69.0f }, -60.0f },
        { { -70.0f, -10.0f }, -36.0f }, { { nan, -inf, -40.0f }, -48.0f }, { { 3.0f }, -36.0f },           { {}, -36.0f },
    };

    for (const auto& [values, bottom] : cases)
        EXPECT_FLOAT_EQ (LoudnessGraph::bottomLevel (seriesCurve (values).get()), bottom) << (values.empty() ? 0.0f : values.back());

    EXPECT_FLOAT_EQ (LoudnessGraph::bottomLevel (nullptr), -36.0f);
}

TEST (LoudnessGraph, TimeAxis)
{
    EXPECT_EQ (LoudnessGraph::timeStep (700.0f, 200.0), 30.0) << "700 / (200 / 15) = 52.5 px is too close";
    EXPECT_EQ (LoudnessGraph::timeStep (700.0f, 100.0), 15.0);
    // A longer step is taken once lines come too close: 600 s gives 84 px here, but would give
    // 52.5 px in the next line, where 900 s is used.
    EXPECT_EQ (LoudnessGraph::timeStep (700.0f, 5000.0), 600.0);
    EXPECT_EQ (LoudnessGraph::timeStep (700.0f, 8000.0), 900.0);
    EXPECT_EQ (LoudnessGraph::timeStep (700.0f, 100000.0), 1800.0);
    EXPECT_EQ (LoudnessGraph::timeStep (0.0f, 10.0), 1800.0);

    // Seconds are rounded to whole ones before the split, so 59.5 carries into the minute. Minutes
    // run on past 60; hours are not split off.
    const std::pair<double, const char*> labels[] = {
        { 0.0, "0:00" }, { 4520.0, "75:20" }, { 59.5, "1:00" }, { 180.0, "3:00" }, { 9.4, "0:09" }
    };

    for (const auto& [t, text] : labels)
        EXPECT_EQ (LoudnessGraph::timeLabel (t), text) << t;

    auto c = seriesCurve ({ -14.0f, -15.0f }, { -13.0f, -12.0f, -11.0f });
    EXPECT_DOUBLE_EQ (LoudnessGraph::axisSeconds (c.get()), 0.3) << "the longer series";
    c = seriesCurve ({});
    c->durationSeconds = 42.0;
    EXPECT_DOUBLE_EQ (LoudnessGraph::axisSeconds (c.get()), 42.0) << "no series: the duration";
    EXPECT_DOUBLE_EQ (LoudnessGraph::axisSeconds (nullptr), 0.0);
}

TEST (LoudnessGraph, OversAreRunsAboveMinusOneAtLeastTwoPixelsWide)
{
    const juce::Rectangle<float> plot (34, 6, 700, 100);
    std::vector<float> peaks (1000, -3.0f); // 100 s: 0.7 px a value
    peaks[500] = -0.5f;
    peaks[600] = peaks[601] = peaks[602] = -0.2f;
    peaks[603] = -1.0f; // ends the run
    peaks[700] = 0.5f;
    peaks[701] = std::numeric_limits<float>::quiet_NaN(); // ends the run too
    peaks[702] = 0.5f;
    peaks[999] = 0.0f;

    const auto overs = LoudnessGraph::overRanges (peaks, plot, 100.0);
    ASSERT_EQ (overs.size(), 5u);
    EXPECT_FLOAT_EQ (overs[0].getStart(), 34.0f + 350.0f);
    EXPECT_FLOAT_EQ (overs[0].getLength(), 2.0f) << "one value still shows";
    EXPECT_FLOAT_EQ (overs[1].getStart(), 34.0f + 420.0f);
    EXPECT_NEAR (overs[1].getEnd(), 34.0f + 700.0f * 0.603f, 1.0e-3);
    EXPECT_FLOAT_EQ (overs[2].getStart(), 34.0f + 490.0f);
    // The NaN keeps values 700 and 702 apart. The first range, widened to 2 px, reaches 492 px and
    // this one starts at 491.4 px: overlapping ranges are not merged.
    EXPECT_FLOAT_EQ (overs[3].getStart(), 34.0f + 700.0f * 0.702f);
    EXPECT_FLOAT_EQ (overs[4].getEnd(), 34.0f + 700.0f + 1.3f) << "the last value: to its end, at least 2 px";
}

TEST (LoudnessGraph, TheReadOutNamesEachSeriesAndDashesWhatIsMissing)
{
    const auto c = seriesCurve ({ -14.04f, -15.0f }, { -13.0f, -12.0f, -11.0f }, { -1.04f });
    EXPECT_EQ (LoudnessGraph::readout (*c, 0.05), "0:00   S " + minus + "14.0   M " + minus + "13.0   TP " + minus + "1.0");
    // 0.25 s falls in index 2. The short-term series has two values and the peaks one, so both
    // show a dash, while the momentary series still has its third.
    EXPECT_EQ (LoudnessGraph::readout (*c, 0.25), "0:00   S " + dash + "   M " + minus + "11.0   TP " + dash);
    EXPECT_EQ (LoudnessGraph::readout (*c, 9.0), "0:09   S " + dash + "   M " + minus + "11.0   TP " + dash) << "clamped to the last index";
}

TEST (LoudnessGraph, TheHoverFollowsThePlotOnly)
{
    LoudnessGraph graph;
    graph.setSize (560, 200);
    const auto plot = graph.plotArea();
    EXPECT_EQ (plot, juce::Rectangle<float> (34, 6, 522, 176));

    // The left and top edges belong to the plot, the right edge at 556 does not; -1 means no
    // hover. A move into the margin follows one inside, so it must also clear the old position.
    const std::pair<juce::Point<float>, float> cases[] = {
        { { 100, 50 }, 100 }, { { 20, 50 }, -1 },  { { 100, 190 }, -1 },
        { { 34, 6 }, 34 },    { { 556, 50 }, -1 }, { { 555.5f, 181.5f }, 555.5f },
    };

    for (const auto& [p, hover] : cases)
    {
        graph.mouseMove (test::mouseEventAt (graph, p));
        EXPECT_FLOAT_EQ (graph.getHoverX(), hover) << p.toString();
    }

    graph.mouseMove (test::mouseEventAt (graph, { 100, 50 }));
    // The exit point lies inside the plot, so the event itself must clear the hover, not its
    // position.
    graph.mouseExit (test::mouseEventAt (graph, { 100, 50 }));
    EXPECT_FLOAT_EQ (graph.getHoverX(), -1.0f);
}

} // namespace
} // namespace zizivedi::app
