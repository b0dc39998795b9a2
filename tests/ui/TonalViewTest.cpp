/*
 * Checks a tonal view through a fake editor model, mostly without a window: layout, the easing
 * decibel range, crossover dragging, solo buttons, tooltips, number formats, the options menu and
 * the header controls. Each test builds a view on its own model, feeds it made-up or analysed
 * frames, calls its mouse handlers or update method directly, and then reads private state through
 * an access helper or looks at what reached the model. Tests that write to the model's View
 * directly call resized() when the view itself must take the change up. Expected numbers are
 * worked out for a view 652 px wide and 400 px high.
 */
#include "support/AllocationCounter.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/RepaintLog.h"
#include "support/TonalViewTestAccess.h"
#include "ui/common/Fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zizivedi
{
namespace
{

using Access = TonalViewTestAccess;
using test::mouseEventAt;

/** A view of 652 × 400 on a fake model whose View is set up first. */
struct Fixture
{
    // The setup function runs on the model's View before the view is built, so the view starts
    // from those settings and needs no refresh. An empty function leaves the defaults, which
    // include crossovers at 120, 500 and 4000 Hz.
    explicit Fixture (const std::function<void (View&)>& setup = {})
    {
        if (setup)
            setup (model.view);

        // The one fake model stands in for all three collaborators the view takes, so a test can
        // watch every effect in a single object.
        view = std::make_unique<TonalView> (model, model, model);
        view->setSize (652, 400);
    }

    // The height is the middle of the curve area, so a press here lands on the curves and only x
    // decides which crossover it finds.
    juce::Point<float> atFrequency (double hz) const
    {
        return { Access::xForFrequency (*view, hz), Access::curveArea (*view).getCentreY() };
    }

    // These call the handlers directly, so no window or real pointer is involved. A drag is press,
    // drag, release in that order, and a test that skips the release leaves the drag open.
    void press (juce::Point<float> p, juce::ModifierKeys mods = {}) { view->mouseDown (mouseEventAt (*view, p, mods)); }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = {}) { view->mouseDrag (mouseEventAt (*view, p, mods)); }
    void release (juce::Point<float> p) { view->mouseUp (mouseEventAt (*view, p)); }
    void doubleClick (juce::Point<float> p) { view->mouseDoubleClick (mouseEventAt (*view, p, {}, 2)); }

    // Declared before the view because members are destroyed in reverse order: the view goes
    // first, while the model it was given still exists.
    test::FakeEditorModel model;
    std::unique_ptr<TonalView> view;
};

/** A measured frame: the same curve in all three groups. */
SpectrumSnapshot frameOf (const std::function<float (int band)>& level, int frameCount = 1)
{
    // Each group takes 240 consecutive values, so band 5 of group 2 sits at 2 * 240 + 5 = 485.
    // With all groups equal, switching the channel does not change the measured levels.
    SpectrumSnapshot s;

    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 240; ++i)
            s.current[(size_t) (g * 240 + i)] = level (i);

    // A frame count of 0 stands for "nothing measured", even when the curves hold values; tests
    // pass 0 to get that case.
    s.frameCount = frameCount;
    s.silent = 0;
    return s;
}

/** A reference whose three percentile curves are flat. */
std::shared_ptr<const ReferenceCurve> flatReference (float p10, float p50, float p90)
{
    ReferenceCurve c;

    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 240; ++i)
        {
            // The middle index picks the percentile: 0 for p10, 1 for p50, 2 for p90.
            c.curves[(size_t) ReferenceCurve::curveIndex (g, 0, i)] = p10;
            c.curves[(size_t) ReferenceCurve::curveIndex (g, 1, i)] = p50;
            c.curves[(size_t) ReferenceCurve::curveIndex (g, 2, i)] = p90;
        }

    return std::make_shared<const ReferenceCurve> (std::move (c));
}

/** Reference and mix from seeded pink noise, analysed once for all tests. */
const std::shared_ptr<const ReferenceCurve>& pinkReference()
{
    // A function-local static is built on the first call and then shared, so the analysis of 20
    // seconds of noise is paid for once. It is const because tests must not affect one another
    // through it.
    static const auto reference = test::analyseReference (test::pinkNoise (3, 20.0, 48000.0, 0.0f, 2.0f), 48000.0, "pink", "Pink");
    return reference;
}

const SpectrumSnapshot& pinkMix()
{
    // Another seed than the reference's keeps the two signals different. Tests that need a changed
    // frame take a copy.
    static const auto mix = test::analyseMix (test::pinkNoise (5, 6.0, 48000.0, 3.0f), 48000.0);
    return mix;
}

/** A frame whose display values (at 1/3 octave and tilt 3) have their extremes exactly at low and
    high inside 30 Hz .. 16 kHz, with wild values outside that span. */
SpectrumSnapshot rangeFrame (float low, float high, int frameCount = 1)
{
    // The two plateaus are many bands wide, so 1/3 octave smoothing leaves their inner values at
    // exactly low and high. The bands between sit halfway and can never set an extreme.
    return frameOf (
        [=] (int i)
        {
            if (i <= 8)
                return 40.0f; // below 30 Hz, even after smoothing
            if (i >= 236)
                return -100.0f; // above 16 kHz
            if (i >= 40 && i <= 80)
                return low;
            if (i >= 150 && i <= 200)
                return high;
            return (low + high) / 2.0f;
        },
        frameCount);
}

// At tilt 3 the display adds no slope: a band is shifted by (tilt - 3) * log2(Hz / 1000), which is
// 0 here. Levels put into a frame therefore come out as they are, and the expected targets can be
// worked out by hand.
void flatAndNarrow (View& v)
{
    v.smoothingOctaves = 1.0 / 3.0;
    v.tilt = 3.0;
}

// Counts the updates that still moved the range. The last call, which changes nothing, is not
// counted, hence n - 1. If the range never settles the result is the limit, which a test sees as a
// wrong count instead of an endless loop.
int updatesUntilRest (TonalView& view, int limit = 200)
{
    for (int n = 1; n <= limit; ++n)
    {
        const auto low = Access::rangeLow (view), high = Access::rangeHigh (view);
        view.updateRange();

        // Exact comparison is intended: rest means that neither end moved at all, not that the
        // steps became small.
        if (Access::rangeLow (view) == low && Access::rangeHigh (view) == high)
            return n - 1;
    }

    return limit;
}

//==================================================================================================
TEST (TonalView, Layout652By400)
{
    // The width splits into 42 px on the left, 600 px of content and 10 px on the right. The curve
    // area lies inside the plot and spans y = 78 to 300.
    Fixture f;
    auto& v = *f.view;

    EXPECT_EQ (Access::headerRow (v), juce::Rectangle<int> (42, 10, 600, 30));
    EXPECT_EQ (Access::plotBounds (v), juce::Rectangle<int> (0, 44, 652, 280));
    EXPECT_EQ (Access::curveArea (v), juce::Rectangle<float> (42, 78, 600, 222));
    EXPECT_EQ (Access::stripBounds (v), juce::Rectangle<int> (42, 332, 600, 58));

    // Text widths depend on the font the machine provides, so the segmented controls' widths are
    // computed from the same font instead of being written as fixed numbers.
    const auto font = Fonts::get (12.0f, 500, 0.0f);
    const auto wanted = [&] (const juce::StringArray& items)
    {
        int w = 0;
        // Each segment's text width is rounded up on its own before the 18 px are added; rounding
        // the sum instead could differ by a pixel or more.
        for (const auto& item : items)
            w += (int) std::ceil (textWidth (font, item)) + 18;
        return w;
    };
    const auto modeWidth = wanted ({ "Spectrum", "Bands" }), tiltWidth = wanted ({ "0", "3", "4.5" });

    EXPECT_EQ (Access::modeControl (v).getBounds(), juce::Rectangle<int> (42, 12, modeWidth, 26));
    const auto tiltX = 42 + modeWidth + 44;
    EXPECT_EQ (Access::tiltControl (v).getBounds(), juce::Rectangle<int> (tiltX, 12, tiltWidth, 26));
    const auto channelX = tiltX + tiltWidth + 10;
    EXPECT_EQ (Access::channelBox (v).getBounds(), juce::Rectangle<int> (channelX, 12, 86, 26));
    // The offset of 94 is the channel box's 86 px plus a gap of 8 px.
    EXPECT_EQ (Access::responseBox (v).getBounds(), juce::Rectangle<int> (channelX + 94, 12, 112, 26));
    // Both buttons are placed from the right: options ends at 614 + 28 = 642, the content's edge,
    // and freeze ends at 606, 8 px before it.
    EXPECT_EQ (Access::optionsButton (v).getBounds(), juce::Rectangle<int> (614, 12, 28, 26));
    EXPECT_EQ (Access::freezeButton (v).getBounds(), juce::Rectangle<int> (534, 12, 72, 26));

    // Cards: four of (600 - 18) / 4 with 6 px between; the solo button in each card's top right.
    EXPECT_EQ (Access::cardBounds (v, 1), juce::Rectangle<float> (42 + 145.5f + 6, 332, 145.5f, 58));
    // The button ends 8 px inside the card's right edge (25 - 17) and starts 6 px below its top
    // (338 - 332).
    EXPECT_EQ (Access::soloButtonBounds (v, 0), juce::Rectangle<float> (42 + 145.5f - 25, 338, 17, 15));

    // The axis: ten octaves from 20 Hz over the curve area.
    EXPECT_FLOAT_EQ (Access::xForFrequency (v, 20.0), 42.0f);
    EXPECT_FLOAT_EQ (Access::xForFrequency (v, 20480.0), 642.0f);
    // 600 px for ten octaves makes 60 px an octave, so x = 342 lies five octaves up: 20 * 2^5 =
    // 640 Hz.
    EXPECT_NEAR (Access::frequencyForX (v, 342.0f), 640.0, 1e-9);
    EXPECT_FLOAT_EQ (Access::yForDb (v, -12.0f), 78.0f);
    EXPECT_FLOAT_EQ (Access::yForDb (v, -60.0f), 300.0f);
}

TEST (TonalView, SmallSizesLayOutAndPaint)
{
    Fixture f;
    f.view->setReference (pinkReference());
    f.view->setSpectrum (pinkMix());

    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (40, 25), juce::Point<int> (200, 90),
                             juce::Point<int> (320, 140) })
    {
        for (const auto bands : { false, true })
        {
            f.model.view.bandsView = bands;
            f.view->setSize (size.x, size.y);
            // setSize() calls resized() only when the size really changes. On the second pass of a
            // size it does not, so the explicit call is what makes the view take up the other
            // face.
            f.view->resized();
            const auto curve = Access::curveArea (*f.view);
            // The fixed margins are larger than the smallest sizes here, so the area has to stop
            // at zero instead of turning negative.
            EXPECT_GE (curve.getWidth(), 0.0f);
            EXPECT_GE (curve.getHeight(), 0.0f);
            f.view->updateRange();
            (void) f.view->createComponentSnapshot ({ 0, 0, std::max (1, size.x), std::max (1, size.y) });
        }
    }
}

//==================================================================================================
TEST (TonalViewRange, FirstTargetAtOnceThenEasing)
{
    Fixture f (flatAndNarrow);
    auto& v = *f.view;
    EXPECT_EQ (Access::rangeLow (v), -60.0f);
    EXPECT_EQ (Access::rangeHigh (v), -12.0f);

    // With neither a frame nor a reference there are no extremes, and the starting range of -60 to
    // -12 dB must survive.
    v.updateRange(); // nothing to measure: the range stays
    EXPECT_EQ (Access::targetLow (v), -60.0f);
    EXPECT_EQ (Access::rangeLow (v), -60.0f);

    v.setSpectrum (rangeFrame (-31.0f, -9.0f));
    v.updateRange();
    // Targets are multiples of 6 dB. The top is the highest level plus 4.5 dB, rounded up: -9 +
    // 4.5 = -4.5 gives 0. The bottom is rounded down, so -31 gives -36.
    EXPECT_EQ (Access::targetLow (v), -36.0f);
    EXPECT_EQ (Access::targetHigh (v), 0.0f);
    // The target jumps at once but the visible range moves only 12 % of the way: 24 dB * 0.12 =
    // 2.88, so the low end is at -57.12 after one update.
    EXPECT_NEAR (Access::rangeLow (v), -60.0f + 24.0f * 0.12f, 1e-4);
    EXPECT_NEAR (Access::rangeHigh (v), -12.0f + 12.0f * 0.12f, 1e-4);

    // 12 % of the distance per update: 0.88^n * 24 dB falls below 0.05 dB after 49 updates.
    EXPECT_EQ (updatesUntilRest (v), 48);
    // One update ran before the count and 48 in it, 49 in all: 24 * 0.88^49 is about 0.046 dB. The
    // top had only 12 dB to go and comes to rest earlier.
    EXPECT_NEAR (Access::rangeLow (v), -36.0f, 0.05f);
    EXPECT_NEAR (Access::rangeHigh (v), 0.0f, 0.05f);
    EXPECT_NE (Access::rangeLow (v), -36.0f) << "it may rest short of the target";
}

TEST (TonalViewRange, NarrowsOnlyAfterSixtyUpdatesAndWidensAtOnce)
{
    Fixture f (flatAndNarrow);
    auto& v = *f.view;
    v.setSpectrum (rangeFrame (-31.0f, -9.0f));
    v.updateRange();
    ASSERT_EQ (Access::targetLow (v), -36.0f);

    // The frame is set again on every call. Since 59 updates and then 1 more add up to 60, setting
    // an equal frame must not restart the narrowing count.
    const auto narrowFor = [&] (int updates)
    {
        v.setSpectrum (rangeFrame (-25.0f, -9.0f)); // wants -30 .. 0
        for (int i = 0; i < updates; ++i)
            v.updateRange();
    };

    narrowFor (59);
    EXPECT_EQ (Access::targetLow (v), -36.0f);
    narrowFor (1);
    EXPECT_EQ (Access::targetLow (v), -30.0f) << "the 60th narrowing update";

    v.setSpectrum (rangeFrame (-31.0f, -9.0f));
    v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -36.0f) << "widening applies at once";

    narrowFor (30);
    v.setSpectrum (rangeFrame (-31.0f, -9.0f)); // wants the target itself: the count restarts
    v.updateRange();
    // Without the restart this would be the 89th narrowing update (30 + 59), and the target would
    // have moved long before.
    narrowFor (59);
    EXPECT_EQ (Access::targetLow (v), -36.0f);
    narrowFor (1);
    EXPECT_EQ (Access::targetLow (v), -30.0f);

    // Widens the bottom to -42 first, so that the following steps can watch the top alone while
    // -37 keeps wanting -42.
    v.setSpectrum (rangeFrame (-37.0f, -9.0f));
    v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -42.0f);

    // The top: -16 wants -6 (4.5 dB of room, rounded up to 6 dB steps).
    v.setSpectrum (rangeFrame (-37.0f, -16.0f));
    for (int i = 0; i < 59; ++i)
        v.updateRange();
    EXPECT_EQ (Access::targetHigh (v), 0.0f);
    v.updateRange();
    EXPECT_EQ (Access::targetHigh (v), -6.0f);
    EXPECT_EQ (Access::targetLow (v), -42.0f);
}

TEST (TonalViewRange, KeyChangesResetTheTargetAtOnce)
{
    Fixture f (flatAndNarrow);
    auto& v = *f.view;
    // Leaves the target at -42 while the current frame wants -30, with one narrowing update
    // counted. An ordinary update would now stay at -42, so a target of -30 right afterwards can
    // only come from a reset.
    const auto widened = [&]
    {
        v.setSpectrum (rangeFrame (-37.0f, -9.0f));
        v.updateRange();
        ASSERT_EQ (Access::targetLow (v), -42.0f);
        v.setSpectrum (rangeFrame (-25.0f, -9.0f)); // wants -30 from now on
        v.updateRange();
        ASSERT_EQ (Access::targetLow (v), -42.0f);
    };

    widened();
    // The synchronous notification runs the box's handler before the call returns, so the model
    // already holds the new channel on the next line.
    Access::channelBox (v).setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (f.model.view.channel, ChannelGroup::mid);
    v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -30.0f) << "channel";

    widened();
    // Calls the handler as a click on the first segment would; index 0 means a tilt of 0.
    Access::tiltControl (v).onChange (0);
    ASSERT_EQ (f.model.view.tilt, 0.0);
    v.updateRange();
    // Only a bound is checked because the slope now shifts each band differently: at 16 kHz by (0
    // - 3) * 4 = -12 dB, below 1 kHz upwards.
    EXPECT_GT (Access::targetLow (v), -42.0f) << "tilt";

    // Back to tilt 3, since the exact -42 that the helper asserts holds only for levels without a
    // slope.
    Access::tiltControl (v).onChange (1);
    widened();
    // The reference's lowest curve at -24 also wants -30, so the expected target is the same with
    // reference and mix together.
    v.setReference (flatReference (-24.0f, -22.0f, -20.0f));
    v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -30.0f) << "reference";

    widened();
    // The frame still contains -37, which would want -42. Getting -30 shows that its levels are
    // left out once the frame count is 0.
    v.setSpectrum (rangeFrame (-37.0f, -9.0f, 0)); // no measurement: the reference alone
    v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -30.0f) << "presence of mix data";
    // The top comes from the reference's p90: -20 + 4.5 = -15.5, rounded up to -12.
    EXPECT_EQ (Access::targetHigh (v), -12.0f);

    // Smoothing is not part of the key: the narrowing count goes on.
    v.setReference ({});
    widened();
    auto smoother = f.model.view;
    smoother.smoothingOctaves = 1.0;
    f.model.view = smoother;
    v.resized(); // picks up the View
    // With the one update in the helper this makes 11 narrowing updates, well short of 60. If
    // smoothing were part of the key, the first of them would have reset the target.
    for (int i = 0; i < 10; ++i)
        v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -42.0f);
}

TEST (TonalViewRange, MixRangeWidensBySixDecibelsAtMost)
{
    Fixture f (flatAndNarrow);
    auto& v = *f.view;
    auto frame = rangeFrame (-31.0f, -9.0f);
    frame.hasRange = 1;

    // The mix range reaches 20 dB below and 10 dB above the curve, both beyond the 6 dB by which
    // it may widen the extremes.
    for (size_t i = 0; i < frame.current.size(); ++i)
    {
        frame.lower[i] = frame.current[i] - 20.0f;
        frame.upper[i] = frame.current[i] + 10.0f;
    }

    v.setSpectrum (frame);
    v.updateRange();
    EXPECT_EQ (Access::targetLow (v), -36.0f) << "mix range off";
    EXPECT_EQ (Access::targetHigh (v), 0.0f);

    f.model.view.showMixRange = true;
    v.resized();
    v.updateRange();
    // The low end counts as -31 - 6 = -37, which rounds down to -42; the full 20 dB would have led
    // to a much lower target.
    EXPECT_EQ (Access::targetLow (v), -42.0f) << "-31 - 6, not -51";
    EXPECT_EQ (Access::targetHigh (v), 6.0f) << "-9 + 6 + 4.5 rounds up to +6, not -9 + 10";
}

TEST (TonalViewRange, IgnoresBandsOutsideTheSpanAndValuesAtTheFloor)
{
    Fixture f (flatAndNarrow);
    auto& v = *f.view;

    // Only bands outside 30 Hz .. 16 kHz and values at or below -140 differ from -20.
    v.setSpectrum (frameOf (
        [] (int i)
        {
            const auto hz = BandLayout::centreHz (i);
            // Loud below the span and quiet above it: if they counted, 30 dB would push the top up
            // and -120 dB would pull the bottom far down.
            if (hz < 30.0 || hz > 16000.0)
                return i < 120 ? 30.0f : -120.0f;
            if (i >= 100 && i <= 120)
                return -140.0f;
            return i < 150 ? -20.0f : -10.0f;
        }));
    // Smoothing would spread the outside values inwards: none here.
    f.model.view.smoothingOctaves = 0.0;
    v.resized();
    v.updateRange();
    // Only the two plain levels are left: -20 gives -24 at the bottom, and -10 + 4.5 = -5.5 gives
    // 0 at the top.
    EXPECT_EQ (Access::targetLow (v), -24.0f);
    EXPECT_EQ (Access::targetHigh (v), 0.0f);
}

TEST (TonalViewRange, UpdateAllocatesNothingAndNewFramesOnlyTheirBandLevels)
{
    Fixture f;
    auto& v = *f.view;
    f.model.recording = false; // the fake's own records allocate
    v.setReference (pinkReference());
    f.model.view.showMixRange = true;
    v.resized();
    auto frame = pinkMix();
    frame.hasRange = 1;
    v.setSpectrum (frame);
    // This first update after the new frame runs outside the counter, so the measured ones show
    // the steady state.
    v.updateRange();

    {
        test::AllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            v.updateRange();
        // updateRange() runs over and over while the range eases, so a repeated call has to get by
        // without the heap.
        EXPECT_EQ (counter.allocations(), 0);
    }

    frame.current[7] += 1.0f; // a new frame
    test::AllocationCounter counter;
    v.setSpectrum (frame);
    EXPECT_EQ (counter.allocations(), 2) << "the band levels and their work vector";
}

TEST (TonalViewRange, FrameThatShowsTheSameRepaintsNothing)
{
    Fixture f;
    auto& v = *f.view;
    v.setVisible (true);
    v.setReference (pinkReference());
    v.resized();
    auto frame = pinkMix();
    v.setSpectrum (frame);

    // Created after the first frame is in place, so its repaint is not in the log.
    test::RepaintLog log (v);
    ++frame.frameCount; // counters move on, the curves stay
    ++frame.overflowCount;
    v.setSpectrum (frame);
    EXPECT_EQ (log.count(), 0);

    struct Change
    {
        const char* what;
        std::function<void (SpectrumSnapshot&)> apply;
    };
    // Each entry touches one field that matters for the picture. The last shows that the frame
    // count still counts in one respect: going to 0 turns measured into not measured, although a
    // mere increase is ignored.
    const Change changes[] = {
        { "current", [] (SpectrumSnapshot& s) { s.current[3] -= 0.5f; } },
        { "lower", [] (SpectrumSnapshot& s) { s.lower[100] -= 0.5f; } },
        { "upper", [] (SpectrumSnapshot& s) { s.upper[200] += 0.5f; } },
        { "range", [] (SpectrumSnapshot& s) { s.hasRange = 1 - s.hasRange; } },
        { "silent", [] (SpectrumSnapshot& s) { s.silent = 1 - s.silent; } },
        { "nothing measured", [] (SpectrumSnapshot& s) { s.frameCount = 0; } },
    };

    for (const auto& c : changes)
    {
        auto changed = frame;
        c.apply (changed);
        // Clearing here also drops the repaint caused by putting the base frame back at the end of
        // the previous pass.
        log.clear();
        v.setSpectrum (changed);
        EXPECT_GT (log.count(), 0) << c.what;
        // Back to the base frame, so that the next change again differs from what the view holds
        // in one field only.
        v.setSpectrum (frame);
    }
}

//==================================================================================================
TEST (TonalViewCrossovers, DragsStayBetweenTheirNeighbours)
{
    Fixture f;
    const auto y = Access::curveArea (*f.view).getCentreY();
    const auto area = Access::curveArea (*f.view);

    f.press (f.atFrequency (500.0));
    ASSERT_EQ (Access::dragIndex (*f.view), 1);
    f.drag ({ area.getX(), y });
    // A crossover keeps a ratio of 1.3 to its neighbours: 120 * 1.3 = 156. Rounding comes after
    // this limit, which is why the result may lie slightly under it.
    EXPECT_EQ (f.model.view.crossovers, (std::vector<double> { 120.0, 155.0, 4000.0 })) << "156 Hz, rounded to 5 Hz";
    f.drag ({ area.getRight(), y });
    // The upper limit works the same way: 4000 / 1.3 = 3076.9. The rounding step is coarser at
    // higher frequencies.
    EXPECT_EQ (f.model.view.crossovers, (std::vector<double> { 120.0, 3100.0, 4000.0 })) << "3076.9 Hz, rounded to 50 Hz";
    f.release ({ area.getRight(), y });
    EXPECT_EQ (Access::dragIndex (*f.view), -1);

    // With Shift held a fifth of the pointer's travel, from the start of the drag.
    f.model.view.crossovers = { 120.0, 500.0, 4000.0 };
    f.view->resized();
    const auto start = f.atFrequency (500.0);
    f.press (start, juce::ModifierKeys::shiftModifier);
    f.drag (start + juce::Point<float> (100.0f, 0.0f), juce::ModifierKeys::shiftModifier);
    // A fifth of 100 px is 20 px, a third of an octave at 60 px an octave.
    EXPECT_EQ (f.model.view.crossovers[1], 630.0) << "500 Hz * 2^(1/3) = 630 Hz";
    // Same pointer position, now without Shift. The value is computed from the drag's start, not
    // from the 630 Hz reached before, so letting go of Shift gives the full 100 px = 5/3 octaves.
    f.drag (start + juce::Point<float> (100.0f, 0.0f));
    EXPECT_EQ (f.model.view.crossovers[1], 1600.0) << "500 Hz * 2^(5/3) = 1587 Hz";
    f.release (start);

    // The first and last keep to 30 Hz and 16 kHz.
    f.press (f.atFrequency (120.0));
    f.drag ({ area.getX() - 50.0f, y });
    // 50 px left of the area would be about 11 Hz; the limit of 30 Hz applies even though the axis
    // itself starts at 20 Hz.
    EXPECT_EQ (f.model.view.crossovers[0], 30.0);
    f.release ({});
    f.press (f.atFrequency (4000.0));
    f.drag ({ area.getRight() + 50.0f, y });
    EXPECT_EQ (f.model.view.crossovers[2], 16000.0);
    f.release ({});
}

TEST (TonalViewCrossovers, PressesThatStartNoDrag)
{
    Fixture f;
    const auto area = Access::curveArea (*f.view);
    const auto x = Access::xForFrequency (*f.view, 500.0);

    // The grab distance is open at its end: 8.9 px still finds the line, 9 px does not.
    // Vertically, the band above the curve area counts because the pill is drawn there, while the
    // part of the plot below the curves does not.
    const struct
    {
        const char* name;
        juce::Point<float> at;
        int index;
    } cases[] = {
        { "on the line", { x, area.getCentreY() }, 1 },
        { "8.9 px off", { x + 8.9f, area.getCentreY() }, 1 },
        { "9 px off", { x + 9.0f, area.getCentreY() }, -1 },
        { "on the pill", { x, (float) Access::plotBounds (*f.view).getY() + 10.0f }, 1 },
        { "above the plot", { x, (float) Access::plotBounds (*f.view).getY() - 1.0f }, -1 },
        { "below the curves", { x, area.getBottom() + 1.0f }, -1 },
    };

    for (const auto& c : cases)
    {
        f.press (c.at);
        EXPECT_EQ (Access::dragIndex (*f.view), c.index) << c.name;
        // Ends the drag that a hit has started, so that the next case begins without one.
        f.release (c.at);
    }

    f.model.view.bandsView = true;
    f.view->resized();
    f.press ({ x, area.getCentreY() });
    EXPECT_EQ (Access::dragIndex (*f.view), -1) << "the Bands face has no lines";
}

// The view holds only an index during a drag, and the list behind it may shrink at any time. Index
// 2 no longer exists in a list of one, so the move must neither write nor reach past the end.
TEST (TonalViewCrossovers, DragWhoseIndexLeftTheListIsIgnored)
{
    Fixture f;
    f.press (f.atFrequency (4000.0));
    ASSERT_EQ (Access::dragIndex (*f.view), 2);

    f.model.view.crossovers = { 120.0 }; // changed elsewhere meanwhile
    f.model.clearCalls();
    f.drag (f.atFrequency (6000.0));
    EXPECT_EQ (f.model.view.crossovers, (std::vector<double> { 120.0 }));
    EXPECT_EQ (f.model.count ("setView"), 0);
    f.release ({});
}

TEST (TonalViewCrossovers, DoubleClickAddsOrRemoves)
{
    struct Case
    {
        const char* name;
        std::vector<double> crossovers;
        double at;
        std::vector<double> expected;
    };
    // 600 Hz is about 16 px from the 500 Hz line, outside the 9 px that grab it, so it counts as
    // an attempt to add; its ratio of 1.2 is under the 1.3 kept between neighbours. 5500 Hz has
    // plenty of room on both sides, so only the limit of five refuses it.
    const Case cases[] = {
        { "adds 1 kHz", { 120, 500, 4000 }, 1000.0, { 120, 500, 1000, 4000 } },
        { "600 Hz is too near 500", { 120, 500, 4000 }, 600.0, { 120, 500, 4000 } },
        { "removes the one under the pointer", { 120, 500, 4000 }, 500.0, { 120, 4000 } },
        { "five: no more", { 100, 300, 1000, 3000, 10000 }, 5500.0, { 100, 300, 1000, 3000, 10000 } },
        { "five: removal works", { 100, 300, 1000, 3000, 10000 }, 3000.0, { 100, 300, 1000, 10000 } },
        { "the only one stays", { 500 }, 500.0, { 500 } },
        { "not at 30 Hz or below", { 500 }, 29.0, { 500 } },
        { "not at 16 kHz or above", { 500 }, 17000.0, { 500 } },
        { "sorted in", { 2000 }, 150.0, { 150, 2000 } },
    };

    for (const auto& c : cases)
    {
        Fixture f ([&] (View& v) { v.crossovers = c.crossovers; });
        f.model.clearCalls();
        f.doubleClick (f.atFrequency (c.at));
        EXPECT_EQ (f.model.view.crossovers, c.expected) << c.name;
        EXPECT_EQ (f.model.count ("setView"), 1) << c.name << ": written also when nothing changed";
    }

    // Only in the Spectrum face, and only over the plot.
    Fixture f;
    const auto area = Access::curveArea (*f.view);
    f.model.clearCalls();
    // 35 px below the curves is y = 335, past the plot's end at 324 and already on the strip of
    // cards.
    f.doubleClick ({ Access::xForFrequency (*f.view, 1000.0), area.getBottom() + 35.0f });
    f.model.view.bandsView = true;
    f.view->resized();
    f.doubleClick (f.atFrequency (1000.0));
    // Covers both double-clicks above, the one on the strip and the one in the Bands face.
    EXPECT_EQ (f.model.count ("setView"), 0);
    EXPECT_EQ (f.model.view.crossovers.size(), 3u);
}

//==================================================================================================
TEST (TonalViewSolo, StripButtonsToggleTheModelsSolo)
{
    Fixture f;
    const auto button = [&] (int i) { return Access::soloButtonBounds (*f.view, i).getCentre(); };

    f.press (button (1));
    EXPECT_EQ (f.model.soloBand, 1);
    f.press (button (1));
    EXPECT_EQ (f.model.soloBand, -1);
    f.press (button (2));
    f.press (button (0));
    EXPECT_EQ (f.model.soloBand, 0) << "the solo moves";
    EXPECT_EQ (Access::dragIndex (*f.view), -1);

    // The hit area reaches 3 px beyond the button, left and top edges included.
    const auto r = Access::soloButtonBounds (*f.view, 3);
    f.press ({ r.getX() - 3.0f, r.getY() - 3.0f });
    EXPECT_EQ (f.model.soloBand, 3);
    // The hit rectangle is half open, as JUCE's contains() has it: left and top edges belong to
    // it, right and bottom ones do not.
    f.press ({ r.getRight() + 3.0f, r.getCentreY() });
    EXPECT_EQ (f.model.soloBand, 3) << "the right edge is outside";

    // A solo ended elsewhere (the toolbar) reaches the view through the range update.
    f.model.soloBand = -1;
    f.model.clearCalls();
    f.view->updateRange();
    // Each range update asks the model once, which is how a change made elsewhere gets noticed
    // without a notification.
    EXPECT_EQ (f.model.count ("getSoloBand"), 1);
}

TEST (TonalViewSolo, BandsFaceColumnsHaveButtons)
{
    Fixture f ([] (View& v) { v.bandsView = true; });
    f.view->setReference (pinkReference());
    (void) f.view->createComponentSnapshot (f.view->getLocalBounds());

    // Read after the snapshot, which forces a paint without a window. Three crossovers make four
    // columns of 600 / 4 = 150 px, so the first button starts at 42 + 150 - 25 = 167.
    const auto& rects = Access::soloHitRects (*f.view);
    ASSERT_EQ (rects.size(), 4u);
    EXPECT_EQ (rects[0], juce::Rectangle<float> (42.0f + 150.0f - 25.0f, 44.0f + 48.0f - 34.0f, 17.0f, 15.0f));

    f.press (rects[2].getCentre());
    EXPECT_EQ (f.model.soloBand, 2);
    f.press (rects[2].getCentre());
    EXPECT_EQ (f.model.soloBand, -1);
}

//==================================================================================================
TEST (TonalView, Tooltips)
{
    Fixture f;
    auto& v = *f.view;
    v.setReference (pinkReference());
    v.setSpectrum (pinkMix());
    v.addToDesktop (0);
    v.setVisible (true);

    const auto tipAt = [&] (juce::Point<float> p)
    {
        // The tooltip depends on the real pointer position, which is why this test puts the view
        // on the desktop. The position is in screen coordinates, and the short run of the message
        // loop lets it take effect.
        juce::Desktop::setMousePosition (v.localPointToGlobal (p).roundToInt());
        test::runLoopFor (20);
        return v.getTooltip();
    };

    const auto solo = Access::soloButtonBounds (v, 1).getCentre();
    EXPECT_EQ (tipAt (solo), "Solo: hear only this band (one band at a time; meters still read everything).");
    f.model.soloBand = 1;
    EXPECT_EQ (tipAt (solo), "Solo on: you hear only this band. Click to hear everything again.");

    const auto card = Access::cardBounds (v, 2);
    const auto& s = Access::referenceStats (v)[2];
    // The tip states the mix level relative to the reference's median; p10 and p90 are given
    // relative to the same median.
    const auto d = Access::mixLevels (v)[2] - s.p50;
    // 20 px from the card's left edge keeps clear of the solo button at its right, which has a tip
    // of its own.
    EXPECT_EQ (tipAt ({ card.getX() + 20.0f, card.getCentreY() }),
               "High-mid: your mix is " + TonalView::formatDb (d)
                   + " dB from the reference's median in this band. The reference itself usually stays between "
                   + TonalView::formatDb (s.p10 - s.p50) + " and " + TonalView::formatDb (s.p90 - s.p50) + " dB of that median.");
    EXPECT_EQ (tipAt (Access::curveArea (v).getCentre()), "");

    v.setSpectrum (SpectrumSnapshot()); // nothing measured yet
    EXPECT_EQ (tipAt ({ Access::cardBounds (v, 0).getX() + 20.0f, card.getCentreY() }),
               "Low: your mix against the reference in this band, once both are there.");

    f.model.view.bandsView = true;
    v.resized();
    EXPECT_EQ (tipAt ({ card.getX() + 20.0f, card.getCentreY() }), "") << "no card tips in the Bands face";

    EXPECT_EQ (tipAt (solo), "Solo on: you hear only this band. Click to hear everything again.");

    // The pointer back in the screen's far corner, away from where the next tests open their windows.
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (1, 1));
    v.removeFromDesktop();
}

TEST (TonalView, FormatHz)
{
    // The unit is chosen before rounding: 999.6 is still under 1000 and becomes "1000", not "1k".
    // From 1000 up there are at most two decimals without trailing zeros, and anything above 20
    // kHz reads "20k".
    const std::pair<double, const char*> cases[] = {
        { 20.0, "20" },      { 500.0, "500" },    { 999.6, "1000" }, { 1000.0, "1k" },   { 1500.0, "1.5k" },
        { 1250.0, "1.25k" }, { 1234.5, "1.23k" }, { 4000.0, "4k" },  { 16000.0, "16k" }, { 20480.0, "20k" },
        { 25000.0, "20k" },  { 19999.0, "20k" },  { 120.0, "120" },  { 3100.0, "3.1k" },
    };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (TonalView::formatHz (hz), juce::String (text)) << hz;
}

TEST (TonalView, FormatDb)
{
    // Negative values carry the typographic minus U+2212 instead of a hyphen, and values that are
    // not finite become an em dash. Negative zero must read "+0.0".
    const auto minus = juce::String::charToString (0x2212);
    const auto dash = juce::String::charToString (0x2014);
    const std::pair<float, juce::String> cases[] = {
        { 0.0f, "+0.0" },
        { -0.0f, "+0.0" },
        { 1.5f, "+1.5" },
        { -2.3f, minus + "2.3" },
        { 15.0f, "+15.0" },
        { -12.04f, minus + "12.0" },
        { std::numeric_limits<float>::quiet_NaN(), dash },
        { std::numeric_limits<float>::infinity(), dash },
        { -std::numeric_limits<float>::infinity(), dash },
    };

    for (const auto& [db, text] : cases)
        EXPECT_EQ (TonalView::formatDb (db), text) << db;
}

//==================================================================================================
struct MenuEntry
{
    juce::String text;
    bool header = false, separator = false, ticked = false, enabled = false;
    std::function<void()> action;
};

// Visits the top level only, since the iterator does not enter submenus by default. The entries
// copy text and action, so they can still be used after the temporary menu passed in is gone.
std::vector<MenuEntry> walk (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isTicked, item.isEnabled, item.action });
    }

    return entries;
}

TEST (TonalViewMenu, ItemsTicksAndActions)
{
    Fixture f;
    auto entries = walk (Access::optionsMenu (*f.view));
    // The section header and the two separators count as entries, so the indices used below
    // include them.
    ASSERT_EQ (entries.size(), 11u);

    const char* texts[] = { "Smoothing",
                            "1/3 octave",
                            "1 octave",
                            "2 octaves",
                            "3 octaves",
                            "",
                            "Show mix range",
                            "Show reference median",
                            "Show delta area",
                            "",
                            "Reset bands to default" };

    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i].text, juce::String (texts[i])) << i;

    EXPECT_TRUE (entries[0].header);
    EXPECT_TRUE (entries[5].separator && entries[9].separator);
    // By default smoothing is 2 octaves (index 3) and the delta area is shown (index 8).
    const bool ticks[] = { false, false, false, true, false, false, false, false, true, false, false };

    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i].ticked, ticks[i]) << entries[i].text;

    EXPECT_FALSE (entries[10].enabled) << "the crossovers are the default";

    // Each action works on a fresh View from the model.
    f.model.view.tilt = 1.25;
    // The tilt of 1.25 was put into the model without telling the view. It survives only if the
    // action changes the model's current View, not a copy the view took earlier.
    entries[1].action();
    EXPECT_NEAR (f.model.view.smoothingOctaves, 1.0 / 3.0, 1e-12);
    EXPECT_EQ (f.model.view.tilt, 1.25);
    entries[6].action();
    EXPECT_TRUE (f.model.view.showMixRange);
    entries[8].action();
    EXPECT_FALSE (f.model.view.showDeltaArea);

    // Ticks are fixed when a menu is built, so a new one is needed to see the changes.
    entries = walk (Access::optionsMenu (*f.view));
    EXPECT_TRUE (entries[1].ticked);
    EXPECT_FALSE (entries[3].ticked);
    EXPECT_TRUE (entries[6].ticked);
    EXPECT_FALSE (entries[8].ticked);
}

TEST (TonalViewMenu, ResetBandsAndNearSmoothing)
{
    Fixture f (
        [] (View& v)
        {
            v.smoothingOctaves = 0.34;
            v.crossovers = { 200.0, 2000.0 };
        });
    auto entries = walk (Access::optionsMenu (*f.view));
    // The tick is decided with some tolerance, so a stored value close to a choice still shows as
    // that choice.
    EXPECT_TRUE (entries[1].ticked) << "0.34 octaves reads as 1/3";
    ASSERT_TRUE (entries[10].enabled);

    entries[10].action();
    EXPECT_EQ (f.model.view.crossovers, (std::vector<double> { 120.0, 500.0, 4000.0 }));
    // Two crossovers made three bands; the default three make four, and the level list has to grow
    // with them without a separate refresh.
    EXPECT_EQ (Access::mixLevels (*f.view).size(), 4u) << "the bands follow";
    EXPECT_FALSE (walk (Access::optionsMenu (*f.view))[10].enabled);

    f.model.view.crossovers = { 120.0, 500.0, 4000.5 };
    f.view->resized();
    // Half a hertz away from the default is enough to offer the reset again.
    EXPECT_TRUE (walk (Access::optionsMenu (*f.view))[10].enabled);
}

//==================================================================================================
TEST (TonalViewControls, HandlersWriteOneFieldOfAFreshView)
{
    Fixture f;
    auto& v = *f.view;

    f.model.view.listenRegion = "4"; // changed elsewhere: kept
    Access::modeControl (v).onChange (1);
    EXPECT_TRUE (f.model.view.bandsView);
    EXPECT_EQ (f.model.view.listenRegion, "4");

    const std::pair<int, double> tilts[] = { { 0, 0.0 }, { 1, 3.0 }, { 2, 4.5 } };
    for (const auto& [index, tilt] : tilts)
    {
        Access::tiltControl (v).onChange (index);
        EXPECT_EQ (f.model.view.tilt, tilt);
    }

    Access::channelBox (v).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (f.model.view.channel, ChannelGroup::side);
    Access::responseBox (v).setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.model.view.response, ResponseMode::playthrough);

    // Reading back: a tilt of 2 selects "3" while the curves keep 2.
    f.model.view.tilt = 2.0;
    f.model.view.bandsView = false;
    v.resized();
    // The control has no segment for 2, so it shows the nearest: 3 is 1 away, 0 is 2 away. The
    // model's value is not rounded to fit.
    EXPECT_EQ (Access::tiltControl (v).selected, 1);
    EXPECT_EQ (Access::modeControl (v).selected, 0);
    std::array<float, 240> flat {}, shown {};
    Access::displayCurve (v, flat.data(), shown.data());
    // The flat zero curve leaves only the slope, (2 - 3) * log2(Hz / 1000). At 500 Hz that would
    // be +1 dB, so the real tilt of 2 is in use, not the 3 shown by the control.
    EXPECT_NEAR (shown[0], -1.0 * std::log2 (BandLayout::centreHz (0) / 1000.0), 1e-4);
}

TEST (TonalViewControls, FreezeKeepsTheFrameAsReceived)
{
    Fixture f;
    auto& button = Access::freezeButton (*f.view);
    EXPECT_EQ (button.getButtonText(), "Freeze");

    // Filled with a value that is not zero, so the zeros expected later must have been written by
    // the freeze.
    f.model.view.frozenCurve.fill (7.0f);
    button.triggerClick();
    // triggerClick() posts the click as a message, so the loop has to run until the handler is
    // done, for at most two seconds.
    ASSERT_TRUE (test::runLoopUntil ([&] { return f.model.view.frozen; }, 2000));
    EXPECT_TRUE (std::all_of (f.model.view.frozenCurve.begin(), f.model.view.frozenCurve.end(), [] (float x) { return x == 0.0f; }))
        << "720 zeros before the first frame";
    EXPECT_EQ (button.getButtonText(), "Frozen");
    EXPECT_EQ (button.getTooltip(), "Click again to clear the frozen curve");

    button.triggerClick();
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! f.model.view.frozen; }, 2000));
    EXPECT_EQ (button.getButtonText(), "Freeze");

    f.view->setSpectrum (pinkMix());
    button.triggerClick();
    ASSERT_TRUE (test::runLoopUntil ([&] { return f.model.view.frozen; }, 2000));
    // All three groups are compared with the frame as it came in, so the stored curve has had
    // neither smoothing nor tilt applied and can follow later changes of both.
    EXPECT_TRUE (std::equal (pinkMix().current.begin(), pinkMix().current.end(), f.model.view.frozenCurve.begin()));
}

} // namespace
} // namespace zizivedi
