/*
 * Checks the meters view by driving it through a fake model, a hand-set clock and an access class
 * that reaches its internals. A test prepares the model, triggers a poll, a frame or a tick, then
 * compares stored readings, recorded repaint rectangles, menu entries, layout or pixels of a
 * rendered image. Three entry points carry the data: pollIfIdle and onFrame read the meters from
 * the model, and applyReadings takes a record directly. The library settings are shared by the
 * whole process, so the fixture saves them before any change and puts them back when it ends.
 */
#include "library/LibraryService.h"
#include "support/AllocationCounter.h"
#include "support/ComponentImage.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/MetersViewTestAccess.h"
#include "support/MouseEvents.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zizivedi
{
namespace
{

using Access = MetersViewTestAccess;
using Rects = std::vector<juce::Rectangle<int>>;

// U+2212, the typographic minus sign that the view's texts use; a plain hyphen in an expected
// string would not match.
const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");

/** A view of the compare window's column, 320 × 700, on a fake model with a scripted clock. */
struct Fixture
{
    // Both callbacks run before the view exists, so the view is built on the prepared state: setup
    // edits the model's View in place, settings edits a copy that is then applied to the service.
    explicit Fixture (const std::function<void (View&)>& setup = {}, const std::function<void (Settings&)>& settings = {})
    {
        if (setup)
            setup (model.view);

        // Must come before applySettings below, or the destructor would restore the test's own
        // values.
        original = model.getLibraryService().getSettings();

        if (settings)
        {
            auto s = original;
            settings (s);
            model.getLibraryService().applySettings (s);
        }

        // The one fake stands in for all four collaborators, so its fields and its call counts
        // cover everything the view asks for.
        view = std::make_unique<MetersView> (model, model, model, model);
        // Captures this, which stays valid because the fixture can be neither copied nor moved.
        // Time stands still until a test changes now.
        view->clock = [this] { return now; };
        view->setSize (320, 700);
        // Starts after the first setSize, so the repaints of the initial layout are not in the
        // list.
        Access::watchRepaints (*view, repaints);
    }

    ~Fixture()
    {
        // The view goes first, while the clock value and the repaint list it works with still
        // exist; repaints is declared after view and would otherwise be destroyed before it.
        view.reset();
        model.getLibraryService().applySettings (original); // the service is shared by the whole process
    }

    /** On the desktop, so frame callbacks pass the showing check. */
    void show()
    {
        view->addToDesktop (0);
        view->setVisible (true);
    }

    // Offers one set of readings through the idle path and hands them back, so a test can alter a
    // copy for the next step. Tests that poll again move now forward first, since a poll is not
    // always due.
    MeterReadings poll (const MeterReadings& r)
    {
        model.meters = r;
        view->pollIfIdle();
        return r;
    }

    // Counts attempts, so a read that fails is included.
    int reads() const { return model.count ("readMeters"); }

    test::FakeEditorModel model;
    Settings original;
    std::unique_ptr<MetersView> view;
    double now = 100.0;
    Rects repaints;
};

// Readings with fixed distances from one level: at -20 the peaks are -14, the ppm values -17 and
// the rest -20. Both channels are equal, so tests can look at channel 0 alone.
MeterReadings someReadings (float level = -20.0f)
{
    MeterReadings r;
    r.integrated = r.shortTerm = r.momentary = level;
    r.left.peak = r.right.peak = level + 6.0f;
    r.left.vu = r.right.vu = level;
    r.left.ppm = r.right.ppm = level + 3.0f;
    r.correlation = 0.5f;
    r.resetCount = 1;
    r.blockCount = 10;
    return r;
}

// Looks for exactly this rectangle; a larger one that encloses it does not count.
bool contains (const Rects& rects, juce::Rectangle<int> r)
{
    return std::find (rects.begin(), rects.end(), r) != rects.end();
}

//==================================================================================================
// Readings from the real engine

TEST (MetersView, SineStatisticsFromTheMeterBank)
{
    // A sine's RMS lies 3.01 dB below its peak, so a peak of -17 dBFS gives an RMS of -20.01 dBFS.
    // That is shown as 20.0 without the offset and as 17.0 with 3.0103 dB added.
    const auto readings = test::meterReadingsOf (test::sineTone (1000.0, 3.0, 48000.0, -17.0f));

    // The same readings serve both rounds, so any difference comes from the display offset and not
    // from the measurement.
    for (const auto aes17 : { false, true })
    {
        Fixture f ({}, [aes17] (Settings& s) { s.rmsAes17 = aes17; });
        f.poll (readings);
        const auto& l = Access::loudnessReadings (*f.view);
        const auto off = f.view->rmsOffset();
        EXPECT_FLOAT_EQ (off, aes17 ? 3.0103f : 0.0f);
        // The peak is compared without the offset: the setting shifts RMS values only.
        EXPECT_EQ (formatMeterValue (std::max (l.left.peakHold, l.right.peakHold), 1, true), minus + "17.0");
        EXPECT_EQ (formatMeterValue (std::max (l.left.rmsHold, l.right.rmsHold) + off, 1, true), minus + (aes17 ? "17.0" : "20.0"));

        // The left RMS bar's top: the first row of the column that is not the empty field.
        auto image = test::renderComponent (*f.view, 1.0f);
        // These follow the bar geometry of the drawing code. With the default area (12, 178, 296,
        // 335) the scale runs from y 208 to 501 and the probed column is x = 12 + 148 + 30 - 58 +
        // 14 = 146.
        const auto area = Access::meterArea (*f.view).toFloat();
        const auto top = area.getY() + 30.0f, bottom = area.getBottom() - 12.0f;
        const auto x = juce::roundToInt (area.getX() + area.getWidth() / 2.0f + 30.0f - 58.0f + 14.0f);
        // Stays -1 if no bright pixel turns up, which is far from any expected row and fails the
        // comparison below.
        int first = -1;

        for (int y = (int) top + 1; y < (int) bottom; ++y)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getRed() > 120)
            {
                first = y;
                break;
            }
        }

        // One pixel of tolerance covers the rounding of a fractional bar top to a pixel row.
        const auto expected = MeterDrawing::barY (l.left.rms + off, top, bottom);
        EXPECT_NEAR ((float) first, expected, 1.0f) << "aes17 " << aes17;
    }
}

TEST (MetersView, NeedleOfA18DbfsSineAtZeroVu)
{
    // RMS -18 dBFS: peak -14.99 dBFS.
    const auto readings = test::meterReadingsOf (test::sineTone (1000.0, 3.0, 48000.0, -18.0f + 3.0103f));
    // Index 0 is the plain run, index 1 the AES17 run; they are compared once both fixtures are
    // gone.
    float targets[2] {};

    for (const auto aes17 : { false, true })
    {
        Fixture f ([] (View& v) { v.vuView = true; }, [aes17] (Settings& s) { s.rmsAes17 = aes17; });
        f.poll (readings);
        targets[aes17 ? 1 : 0] = Access::needleTarget (*f.view, 0);

        // The absolute position and the pixels are checked for the plain run only; the AES17 run
        // just contributes its target.
        if (aes17)
            continue;

        // An RMS of -18 dBFS against the -18 dBFS calibration is 0 VU.
        EXPECT_NEAR (Access::needleTarget (*f.view, 0), 0.0f, 0.02f);
        // Angles grow clockwise on a y-down screen, so 1.5 pi points straight up and subtracting
        // it leaves the tilt from vertical, here about 34 degrees to the right.
        EXPECT_NEAR (MeterDrawing::vuTheta (Access::needleTarget (*f.view, 0)) - juce::MathConstants<float>::pi * 1.5f, 0.5907f, 0.002f);

        // Probe along +0.5907 rad from vertical, and a little to either side.
        const auto image = test::renderComponent (*f.view, 1.0f);
        const auto face = MeterDrawing::vuFace (Access::meterArea (*f.view).toFloat(), 0);
        const auto pivot = MeterDrawing::vuPivot (face);
        const auto radius = MeterDrawing::vuRadius (face);
        // Tells whether the amber needle passes a point 40 px inside the arc at the given tilt. It
        // accepts a hit anywhere in a 3 × 3 block, because rounding and antialiasing can move a
        // thin line by a pixel.
        const auto amberAt = [&] (float fromVertical)
        {
            const auto p = MeterDrawing::vuPoint (pivot, radius - 40.0f, juce::MathConstants<float>::pi * 1.5f + fromVertical).roundToInt();
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (const auto c = image.getPixelAt (p.x + dx, p.y + dy);
                        c.getRed() > 200 && c.getGreen() > 130 && c.getGreen() < 210 && c.getBlue() < 120)
                        return true;

            return false;
        };

        EXPECT_TRUE (amberAt (0.5907f));
        // The two side probes show that the amber belongs to a narrow needle and not to a filled
        // area that would satisfy the first probe as well.
        EXPECT_FALSE (amberAt (0.5907f - 0.1f));
        EXPECT_FALSE (amberAt (0.5907f + 0.1f));
    }

    EXPECT_NEAR (targets[1] - targets[0], 3.0103f, 1.0e-4f);
}

TEST (MetersView, AesOffsetMovesNeedleNowAndReferenceMarkAlike)
{
    // A sine of -28 dBFS RMS (-10 VU) against a reference whose median RMS is -18 dBFS (0 VU),
    // so the needle stays clear of the mark.
    const auto readings = test::meterReadingsOf (test::sineTone (1000.0, 3.0, 48000.0, -28.0f + 3.0103f));
    auto curve = std::make_shared<ReferenceCurve>();
    // The middle value is the median: -18 dBFS is 0 VU at the default calibration, and +3.01 VU
    // once the offset is added.
    curve->rms = { -20.0, -18.0, -16.0 };
    float targets[2] {}, nows[2] {};
    bool markAt[2][2] {}; // [aes17][probe at 0 VU, probe at +3.01 VU]

    for (const auto aes17 : { false, true })
    {
        Fixture f (
            [] (View& v)
            {
                v.vuView = true;
                v.vuLongTerm = false;
            },
            [aes17] (Settings& s) { s.rmsAes17 = aes17; });
        f.view->reference = curve;
        f.poll (readings);
        const auto a = aes17 ? 1 : 0;
        targets[a] = Access::needleTarget (*f.view, 0);
        // Recomputed with the drawing helper from the view's own readings, offset and calibration,
        // so its shift can be compared with the needle's.
        nows[a] = MeterDrawing::vuValues (Access::readings (*f.view).left, Access::loudnessReadings (*f.view).left, false,
                                          f.view->rmsOffset(), f.view->vuCalibration())
                      .now;

        // The mark runs from R - 30 to R - 15: probe its middle.
        auto image = test::renderComponent (*f.view, 1.0f);
        const auto face = MeterDrawing::vuFace (Access::meterArea (*f.view).toFloat(), 0);
        const auto pivot = MeterDrawing::vuPivot (face);
        const auto radius = MeterDrawing::vuRadius (face);

        for (int probe = 0; probe < 2; ++probe)
        {
            const auto theta = MeterDrawing::vuTheta (probe == 0 ? 0.0f : 3.0103f);
            const auto p = MeterDrawing::vuPoint (pivot, radius - 22.0f, theta);
            const auto c = image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
            // The mark is told apart by its colour: strong blue with little red, which an amber
            // needle cannot match.
            markAt[a][probe] = c.getBlue() > 200 && c.getRed() < 160;
        }
    }

    // -28 dBFS RMS less the -18 dBFS calibration.
    EXPECT_NEAR (targets[0], -10.0f, 0.02f);
    EXPECT_NEAR (targets[1] - targets[0], 3.0103f, 1.0e-4f);
    EXPECT_NEAR (nows[1] - nows[0], 3.0103f, 1.0e-4f);
    // Each run must show the mark at its own place and leave the other place empty; a mark that
    // ignored the offset would fail the last two checks.
    EXPECT_TRUE (markAt[0][0]);
    EXPECT_FALSE (markAt[0][1]);
    EXPECT_FALSE (markAt[1][0]);
    EXPECT_TRUE (markAt[1][1]);
}

//==================================================================================================
// The vectorscope

struct ScopeCase
{
    // Becomes the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    int kind; // 0 mono, 1 L = -R, 2 left only
    // Not compared for kind 2, where the right channel is silent.
    float correlation;
};

// Carries no state of its own; it only binds the parameter type to the suite.
class MetersScope : public ::testing::TestWithParam<ScopeCase>
{
};

TEST_P (MetersScope, LineAndCorrelation)
{
    const auto& c = GetParam();
    auto audio = test::pinkNoise (4, 2.0, 48000.0, 0.0f, 0.0f, -16.0f);

    // The right channel is overwritten from the left one, which stays untouched, so the relation
    // between the channels is exact.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (1, i, c.kind == 0 ? audio.getSample (0, i) : (c.kind == 1 ? -audio.getSample (0, i) : 0.0f));

    const auto r = test::meterReadingsOf (audio);

    if (c.kind != 2)
    {
        EXPECT_NEAR (r.correlation, c.correlation, 1.0e-3f);
    }

    Fixture f;
    f.poll (r);
    f.view->pushScope (test::scopeFrameOf (audio));
    // New points set the fade count to its full 40; ticks count it down from there.
    EXPECT_EQ (Access::scopeFade (*f.view), 40);

    const auto& image = Access::scopeImage (*f.view);
    float spread = 0.0f, extent = 0.0f;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                // Distances are taken from the image's centre at (96, 96).
                const auto dx = (float) x - 96.0f, dy = (float) y - 96.0f;
                // The distance across the expected line: vertical for mono, horizontal for
                // antiphase, the rising diagonal for left only. A dot at (+30, -30) from the
                // centre lies on that diagonal: off is 0 and along is 60 / √2 = 42.4.
                const auto off = c.kind == 0 ? std::abs (dx) : (c.kind == 1 ? std::abs (dy) : std::abs (dx + dy) / std::sqrt (2.0f));
                const auto along = c.kind == 0 ? std::abs (dy) : (c.kind == 1 ? std::abs (dx) : std::abs (dx - dy) / std::sqrt (2.0f));
                spread = std::max (spread, off);
                extent = std::max (extent, along);
            }

    EXPECT_LE (spread, 3.5f) << c.name; // a 2.6 px dot reaches 1.84 px off a diagonal, plus a pixel of edge
    // Without a minimum length an empty image, or a single dot at the centre, would pass the
    // spread check.
    EXPECT_GE (extent, 40.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Signals, MetersScope,
                          ::testing::Values (ScopeCase { "mono", 0, 1.0f }, ScopeCase { "antiphase", 1, -1.0f },
                                             ScopeCase { "leftOnly", 2, 0.0f }),
                          [] (const ::testing::TestParamInfo<ScopeCase>& param) { return std::string (param.param.name); });

TEST (MetersView, ScopeGainFadeAndQuietFrames)
{
    Fixture f;
    ScopeSnapshot quiet;
    quiet.count = 10;
    f.view->pushScope (quiet);
    EXPECT_FLOAT_EQ (Access::scopeGain (*f.view), 4.0f); // no energy: the gain stays

    ScopeSnapshot empty;
    // A frame without points must not disturb the fade that the previous frame started.
    f.view->pushScope (empty);
    EXPECT_EQ (Access::scopeFade (*f.view), 40);

    ScopeSnapshot loud;
    loud.count = 100;
    std::fill (loud.mid.begin(), loud.mid.begin() + 100, 0.28f);
    f.view->pushScope (loud);
    // A level of 0.28 calls for a gain of 1, and one frame covers a tenth of the way there: 4 - 3
    // × 0.1 = 3.7.
    EXPECT_NEAR (Access::scopeGain (*f.view), 4.0f + (1.0f - 4.0f) * 0.1f, 1.0e-5f);

    // Five ticks more than the count needs, which also shows that it stops at 0 and does not go
    // negative.
    for (int i = 0; i < 45; ++i)
        f.view->tick (1.0 / 30.0);

    EXPECT_EQ (Access::scopeFade (*f.view), 0);
    // A point 20 px above the centre has to be back at the background colour; two levels of slack
    // allow for rounding while fading.
    const auto c = Access::scopeImage (*f.view).getPixelAt (96, 96 - 20);
    EXPECT_NEAR (c.getRed(), Palette::popup.getRed(), 2);
    EXPECT_NEAR (c.getGreen(), Palette::popup.getGreen(), 2);
}

//==================================================================================================
// The update flow

TEST (MetersViewFlow, FirstPollReadsAtOnceAndFailedReadsKeepEverything)
{
    Fixture f;
    f.model.meters = someReadings();
    f.view->pollIfIdle();
    EXPECT_EQ (f.reads(), 1);
    EXPECT_EQ (Access::readings (*f.view), f.model.meters);

    const auto kept = f.model.meters;
    f.model.meters = someReadings (-30.0f);
    // The next read is attempted and fails. The changed readings above must then not show up
    // anywhere, and the clock is moved a full second so that nothing is merely held back by
    // timing.
    f.model.metersAvailable = false;
    f.repaints.clear();
    f.now += 1.0;
    f.view->pollIfIdle();
    EXPECT_EQ (f.reads(), 2);
    EXPECT_EQ (Access::readings (*f.view), kept);
    EXPECT_EQ (Access::loudnessReadings (*f.view), kept);
    EXPECT_TRUE (f.repaints.empty());
    EXPECT_TRUE (std::isnan (Access::needle (*f.view, 0))); // parked all the same
}

// Walks one view through a series of records and compares the complete repaint list each time,
// order included. The steps build on each other: the clock and the record carry over from one to
// the next.
TEST (MetersViewFlow, RepaintsFollowWhatChanged)
{
    Fixture f;
    const auto& v = *f.view;
    auto r = f.poll (someReadings());
    // The view repaints by group: the tiles and the loudness row as one rectangle, the readout row
    // and the scope as another, the meters on their own.
    const auto loudness = Access::tilesArea (v).getUnion (Access::loudnessRow (v));
    const auto stereo = Access::readoutRow (v).getUnion (Access::scopeArea (v));

    // blockCount alone: nothing.
    f.repaints.clear();
    r.blockCount += 5;
    // Applied directly instead of polled, so the rule that decides whether a poll is due plays no
    // part here. The new block count is stored although nothing is painted.
    Access::applyReadings (*f.view, r);
    EXPECT_TRUE (f.repaints.empty());
    EXPECT_EQ (Access::readings (v).blockCount, r.blockCount);

    // A change inside 0.095 s: the meters and stereo now, the loudness held back.
    f.now += 0.05;
    r.integrated = -19.0f;
    Access::applyReadings (*f.view, r);
    EXPECT_EQ (f.repaints, (Rects { Access::meterArea (v), stereo }));
    EXPECT_EQ (Access::loudnessReadings (v).integrated, -20.0f);

    // The same record again: only the held-back loudness is painted.
    f.repaints.clear();
    f.now += 0.01;
    // Only 0.06 s have passed since the first poll, so the window is still open; an unchanged
    // record releases the held-back loudness anyway. Otherwise the last value before a pause could
    // stay hidden.
    Access::applyReadings (*f.view, r);
    EXPECT_EQ (f.repaints, (Rects { loudness }));
    EXPECT_EQ (Access::loudnessReadings (v).integrated, -19.0f);

    // A reset shows at once, inside the window.
    f.repaints.clear();
    f.now += 0.01;
    // A changed reset count overrides the window, so the loudness group is painted along with the
    // others just 0.01 s after its last repaint.
    r.resetCount += 1;
    r.integrated = -std::numeric_limits<float>::infinity();
    Access::applyReadings (*f.view, r);
    EXPECT_EQ (f.repaints, (Rects { loudness, Access::meterArea (v), stereo }));

    // After the window, a change repaints all three.
    f.repaints.clear();
    // 0.1 s after the previous loudness repaint, just past the 0.095 s window.
    f.now += 0.1;
    r.integrated = -18.0f;
    Access::applyReadings (*f.view, r);
    EXPECT_EQ (f.repaints, (Rects { loudness, Access::meterArea (v), stereo }));
}

// With the scope collapsed, the stereo group's rectangle covers the readout row and the heading
// instead of the scope, whose area is empty.
TEST (MetersViewFlow, CollapsedStereoRepaintsItsHeading)
{
    Fixture f ([] (View& v) { v.stereoCollapsed = true; });
    f.poll (someReadings());
    f.repaints.clear();
    f.now += 1.0;
    f.poll (someReadings (-25.0f));
    EXPECT_TRUE (contains (f.repaints, Access::readoutRow (*f.view).getUnion (Access::stereoHeading (*f.view))));
}

TEST (MetersViewFlow, FrameRateCapsAndTimeStamps)
{
    for (const auto vu : { true, false })
    {
        Fixture f ([vu] (View& v) { v.vuView = vu; });
        f.show();
        f.model.meters = someReadings();
        // The shortest accepted interval: about 15.2 ms for needles and 30.3 ms for bars.
        const auto cap = vu ? 1.0 / 66.0 : 1.0 / 33.0;

        Access::onFrame (*f.view, 10.0);
        EXPECT_EQ (f.reads(), 1);
        Access::onFrame (*f.view, 10.0 + cap * 0.9);
        EXPECT_EQ (f.reads(), 1) << vu;
        // Measured from the last accepted frame. If the rejected one had moved the reference time,
        // only 0.11 of the interval would have passed and this frame would be dropped too.
        Access::onFrame (*f.view, 10.0 + cap * 1.01);
        EXPECT_EQ (f.reads(), 2) << vu;
        // A time stamp that runs backwards must not block frames until the old time is reached
        // again.
        Access::onFrame (*f.view, 5.0); // earlier: accepted
        EXPECT_EQ (f.reads(), 3) << vu;

        // Frames keep the idle poll away; 0.25 s without one brings it back.
        f.view->pollIfIdle();
        EXPECT_EQ (f.reads(), 3);
        f.now += 0.26;
        f.view->pollIfIdle();
        EXPECT_EQ (f.reads(), 4);
    }
}

// A frame on a view that is not showing reads nothing and drops the stored frame time. The
// reappearing view therefore does not treat its hidden time as one long interval.
TEST (MetersViewFlow, HiddenViewOnlyForgetsTheFrameTime)
{
    Fixture f ([] (View& v) { v.vuView = true; });
    Access::onFrame (*f.view, 1.0);
    EXPECT_EQ (f.reads(), 0); // not on screen

    f.show();
    Access::onFrame (*f.view, 2.0);
    EXPECT_EQ (f.reads(), 1);
    f.view->setVisible (false);
    Access::onFrame (*f.view, 3.0);
    EXPECT_EQ (f.reads(), 1); // hidden

    // Meanwhile the owner's poll takes over and parks the needles; visible again, the first frame
    // takes an interval of 0 and the needles jump to their targets.
    f.model.meters = someReadings (-18.0f);
    // Longer than the 0.25 s during which earlier frames keep the idle poll away.
    f.now += 0.3;
    f.view->pollIfIdle();
    EXPECT_EQ (f.reads(), 2);
    f.view->setVisible (true);
    Access::onFrame (*f.view, 4.0);
    EXPECT_EQ (f.reads(), 3);
    EXPECT_FLOAT_EQ (Access::needle (*f.view, 0), Access::needleTarget (*f.view, 0));
}

TEST (MetersViewFlow, NeedlesEaseJumpAndCapTheInterval)
{
    // The AES17 offset is switched off explicitly, because 3.01 dB more would move every VU figure
    // below.
    Fixture f ([] (View& v) { v.vuView = true; }, [] (Settings& s) { s.rmsAes17 = false; });
    f.show();
    auto r = someReadings (-18.0f); // 0 VU
    f.model.meters = r;
    Access::onFrame (*f.view, 1.0); // the first frame's interval is 0: the needles jump
    EXPECT_FLOAT_EQ (Access::needle (*f.view, 0), 0.0f);

    r.left.vu = r.right.vu = -28.0f; // -10 VU
    f.model.meters = r;
    Access::onFrame (*f.view, 1.02);
    // The needle covers 1 - exp(-dt / 15 ms) of the remaining distance. For 20 ms that is 0.736,
    // so it goes from 0 to about -7.36 VU.
    const auto k = 1.0f - std::exp (-0.02f / 0.015f);
    EXPECT_NEAR (Access::needle (*f.view, 0), -10.0f * k, 1.0e-4f);

    r.left.vu = r.right.vu = -8.0f; // +10 VU: limited to +4
    f.model.meters = r;
    const auto before = Access::needle (*f.view, 0);
    Access::onFrame (*f.view, 3.0); // 1.98 s counts as 0.1 s
    // With the interval capped at 0.1 s the needle ends about 0.014 VU short of +4. Uncapped it
    // would land on +4, and the tolerance of 1e-4 is tight enough to tell the two apart.
    const auto k01 = 1.0f - std::exp (-0.1f / 0.015f);
    EXPECT_NEAR (Access::needle (*f.view, 0), before + (4.0f - before) * k01, 1.0e-4f);

    // Switching to peak needles jumps to the new targets.
    Access::vuModeSelector (*f.view).onChange (1);
    Access::onFrame (*f.view, 3.02);
    EXPECT_FLOAT_EQ (Access::needle (*f.view, 0), Access::needleTarget (*f.view, 0));
    EXPECT_FLOAT_EQ (Access::needleTarget (*f.view, 0), -15.0f + 18.0f); // ppm - calibration
    EXPECT_TRUE (f.model.view.vuPeakMode);

    // A target that is not finite rests at -21 VU.
    r.left.ppm = -std::numeric_limits<float>::infinity();
    f.model.meters = r;
    Access::onFrame (*f.view, 3.04);
    EXPECT_FLOAT_EQ (Access::needleTarget (*f.view, 0), -21.0f);
    // The needle has left +3 but eases towards the new target; only the target itself changes at
    // once.
    EXPECT_LT (Access::needle (*f.view, 0), 3.0f);

    // The idle poll parks the needles.
    f.now += 1.0;
    f.view->pollIfIdle();
    EXPECT_TRUE (std::isnan (Access::needle (*f.view, 1)));
}

// The displayed peak rises with a reading but falls only in tick, so a poll with a lower peak
// leaves it where it was. One fixture covers the bar view, a second one the VU view.
TEST (MetersViewFlow, PeaksFallAndViewsRepaintOnlyTheirOwn)
{
    Fixture bars;
    auto r = someReadings();
    r.left.peak = -6.0f;
    bars.poll (r);
    EXPECT_FLOAT_EQ (Access::peakLevel (*bars.view, 0), -6.0f);

    r.left.peak = -30.0f;
    bars.now += 1.0;
    bars.poll (r);
    EXPECT_FLOAT_EQ (Access::peakLevel (*bars.view, 0), -6.0f); // held until it falls
    bars.repaints.clear();
    // Half a second at 20 dB/s takes 10 dB off: -6 becomes -16.
    bars.view->tick (0.5);
    EXPECT_FLOAT_EQ (Access::peakLevel (*bars.view, 0), -16.0f); // 20 dB/s
    EXPECT_TRUE (contains (bars.repaints, Access::meterArea (*bars.view)));
    // A full second would lead to -36; the fall stops at the current reading of -30.
    bars.view->tick (1.0);
    EXPECT_FLOAT_EQ (Access::peakLevel (*bars.view, 0), -30.0f); // never below the current peak

    // In bar view frames never move the needles.
    bars.show();
    Access::onFrame (*bars.view, 1.0);
    Access::onFrame (*bars.view, 2.0);
    EXPECT_TRUE (std::isnan (Access::needle (*bars.view, 0)));

    // In VU view the falling peaks never repaint.
    Fixture vu ([] (View& v) { v.vuView = true; });
    r.left.peak = -6.0f;
    vu.poll (r);
    r.left.peak = -30.0f;
    vu.now += 1.0;
    vu.poll (r);
    vu.repaints.clear();
    vu.view->tick (0.5);
    // The level keeps falling in VU view, where no bar shows it; only the repaint is left out.
    EXPECT_FLOAT_EQ (Access::peakLevel (*vu.view, 0), -16.0f);
    EXPECT_TRUE (vu.repaints.empty());
}

TEST (MetersViewFlow, CollapsedScopeStopsFading)
{
    Fixture f ([] (View& v) { v.stereoCollapsed = true; });
    f.view->pushScope (test::scopeFrameOf (test::pinkNoise (2, 0.1)));
    f.repaints.clear();
    f.view->tick (1.0 / 30.0);
    // The push set the count to 40 and the tick did not take it down, as a collapsed scope is not
    // faded.
    EXPECT_EQ (Access::scopeFade (*f.view), 40);

    // A scope strip is recognised by its width of 100 px; the other groups span the full column of
    // 296 px.
    for (const auto& r : f.repaints)
        EXPECT_NE (r.getWidth(), 100) << r.toString(); // no scope strip
}

// Silence still delivers points, so the scope keeps being drawn and faded until both cancel out.
// From then on no strip may be repainted, and the first real sound has to start everything again.
TEST (MetersViewFlow, SilentScopeSettlesThenSoundDrawsAgain)
{
    Fixture f;
    ScopeSnapshot silent;
    silent.count = 64; // all points at the centre
    const auto scopeStrips = [&f]
    { return std::count_if (f.repaints.begin(), f.repaints.end(), [] (const juce::Rectangle<int>& r) { return r.getWidth() == 100; }); };

    auto settledAfter = -1;

    // Gives up after 120 rounds, four seconds at 30 ticks per second, and then leaves settledAfter
    // at -1.
    for (int i = 0; i < 120 && settledAfter < 0; ++i)
    {
        f.repaints.clear();
        f.view->pushScope (silent);
        f.view->tick (1.0 / 30.0);

        if (scopeStrips() == 0)
            settledAfter = i;
    }

    // -1 means it never settled and 0 that even the first dots were not painted. The rest relies
    // on a steady image, hence the assert.
    ASSERT_GE (settledAfter, 1) << "the silent dots and the fade reach a steady image";
    // A plain juce::Image copy shares its pixels with the original, so later drawing would change
    // both sides of the comparison.
    const auto settled = Access::scopeImage (*f.view).createCopy();

    for (int i = 0; i < 10; ++i)
    {
        f.repaints.clear();
        f.view->pushScope (silent);
        f.view->tick (1.0 / 30.0);
        EXPECT_EQ (scopeStrips(), 0) << "tick " << i;
    }

    const auto centre = MeterDrawing::scopeImageSize / 2;
    EXPECT_EQ (Access::scopeImage (*f.view).getPixelAt (centre, centre), settled.getPixelAt (centre, centre));
    EXPECT_NE (settled.getPixelAt (centre, centre), settled.getPixelAt (centre, centre - 30)) << "the centre dot stays";

    f.repaints.clear();
    f.view->pushScope (test::scopeFrameOf (test::pinkNoise (2, 0.1)));
    f.view->tick (1.0 / 30.0);
    EXPECT_GT (scopeStrips(), 0) << "sound draws and fades again";
    // The sound restarted the fade at full length and the one tick took a single step off it.
    EXPECT_EQ (Access::scopeFade (*f.view), MeterDrawing::scopeFadeTicks - 1);
}

// A falling peak costs a repaint only while it moves within the visible scale. Silence must not
// repaint the meters on each tick.
TEST (MetersViewFlow, PeaksBelowTheFloorRepaintNothing)
{
    Fixture f;
    auto r = someReadings();
    r.left.peak = r.right.peak = -std::numeric_limits<float>::infinity();
    f.poll (r);

    for (int i = 0; i < 5; ++i)
    {
        f.repaints.clear();
        f.view->tick (1.0 / 30.0);
        EXPECT_FALSE (contains (f.repaints, Access::meterArea (*f.view))) << "tick " << i;
    }

    r.left.peak = -12.0f;
    f.now += 1.0;
    f.poll (r);
    // Leaves the held peak at -12 with room to fall; the tick of 0.5 s then takes it to -22, which
    // is visible on the bar.
    r.left.peak = -70.0f;
    f.now += 1.0;
    f.poll (r);
    f.repaints.clear();
    f.view->tick (0.5);
    EXPECT_TRUE (contains (f.repaints, Access::meterArea (*f.view))) << "a fall within the bar repaints";
}

// The fake is changed behind the view's back, as another part of the program might do it; tick has
// to notice.
TEST (MetersViewFlow, TickFollowsMonoAndViewChangedElsewhere)
{
    Fixture f;
    f.model.mono = true;
    f.model.view.stereoCollapsed = true;
    const auto before = Access::meterArea (*f.view);
    f.view->tick (1.0 / 30.0);
    EXPECT_TRUE (Access::monoButton (*f.view).getToggleState());
    // The meters gain the scope's 96 px and the 5 px gap below it.
    EXPECT_EQ (Access::meterArea (*f.view).getHeight(), before.getHeight() + 101);
    // Following the model must not send the same value back to it.
    EXPECT_EQ (f.model.count ("setMono"), 0);
}

//==================================================================================================
// Scales, menus, layout

TEST (MetersViewScales, ListFollowsTheSettings)
{
    Fixture f;
    auto list = f.view->scaleChoices();
    // Four fixed scales, then one entry for each of the five streaming targets in the settings.
    ASSERT_EQ (list.size(), 9u);
    EXPECT_EQ (list[0].name, "dBFS");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the 20 would become part of the \x92.
    EXPECT_EQ (list[1].description, juce::String::fromUTF8 ("0 = \xe2\x88\x92"
                                                            "20 dBFS \xc2\xb7 film, classical"));
    EXPECT_EQ (list[3].kZero, -12.0f);
    EXPECT_EQ (list[4].name, "Spotify");
    EXPECT_EQ (list[4].group, "Streaming targets");
    EXPECT_EQ (list[4].description, minus + juce::String::fromUTF8 ("14.0 LUFS \xc2\xb7 ") + minus + "1.0 dBTP");
    EXPECT_EQ (list[4].targetLoudness, -14.0f);
    // NaN marks a scale without a K-System zero point.
    EXPECT_TRUE (std::isnan (list[4].kZero));

    // A stored index beyond the list shows the last entry, whose item is not ticked.
    f.model.view.meterScale = 64;
    // The stored view was changed directly, so resized is called to make the view take it over.
    f.view->resized();
    EXPECT_EQ (f.view->currentScale().name, list.back().name);
    EXPECT_EQ (Access::scaleButton (*f.view).getButtonText(), "Scale: " + list.back().name);

    int ticked = 0;

    // Kept in a variable because the iterator refers to the menu's items, which have to outlive
    // the loop.
    const auto scaleMenu = Access::scaleMenu (*f.view);

    for (juce::PopupMenu::MenuItemIterator it (scaleMenu); it.next();)
        ticked += it.getItem().isTicked ? 1 : 0;

    EXPECT_EQ (ticked, 0);

    auto settings = f.model.getLibraryService().getSettings();
    settings.streamingTargets.clear();
    f.model.getLibraryService().applySettings (settings);
    // The list is built from the current settings on each call, so removed targets are gone at
    // once. Index 64 now falls back to the last fixed scale.
    EXPECT_EQ (f.view->scaleChoices().size(), 4u);
    EXPECT_EQ (f.view->currentScale().name, "K-12");
}

struct MenuEntry
{
    juce::String text;
    bool header = false, separator = false, ticked = false;
    // A copy of the item's callback, so it can still be run after the menu itself is gone.
    std::function<void()> action;
};

// Flattens a menu's top level into copies, in order. Headers and separators take up an index too,
// which is why the positions in the tests differ from the choice numbers.
std::vector<MenuEntry> walk (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isTicked, item.action });
    }

    return entries;
}

TEST (MetersViewMenus, ScaleMenu)
{
    Fixture f ([] (View& v) { v.meterScale = 2; });
    const auto entries = walk (Access::scaleMenu (*f.view));
    ASSERT_EQ (entries.size(), 12u);

    const char* headers[] = { "Peak and RMS", "K-System", "Streaming targets" };
    // The headers shift the entries: scale n sits at n + 1, n + 2 or n + 3 depending on its group.
    // K-14, scale 2, is entry 4, and Spotify, scale 4, is entry 7.
    const size_t headerAt[] = { 0, 2, 6 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (entries[headerAt[i]].header);
        EXPECT_EQ (entries[headerAt[i]].text, headers[i]);
    }

    EXPECT_EQ (entries[1].text, "dBFS\nFull scale, 0 = digital maximum");
    EXPECT_TRUE (entries[4].ticked);
    EXPECT_TRUE (entries[4].text.startsWith ("K-14\n"));
    EXPECT_FALSE (entries[3].ticked);

    entries[7].action(); // Spotify
    EXPECT_EQ (f.model.view.meterScale, 4);
    EXPECT_EQ (Access::scaleButton (*f.view).getButtonText(), "Scale: Spotify");
}

// Entries are addressed by their position in texts below, with headers at 0, 3 and 6 and the
// separator at 13; a new item shifts the numbers in the rest of the test.
TEST (MetersViewMenus, OptionsMenu)
{
    Fixture f;
    auto entries = walk (Access::optionsMenu (*f.view));
    const std::vector<juce::String> texts { "Bar style",
                                            "Split (RMS outside, peak inside)",
                                            "Combined",
                                            "Peak hold",
                                            "2 seconds",
                                            "Hold (until reset)",
                                            "VU calibration (0 VU =)",
                                            minus + "20 dBFS",
                                            minus + "18 dBFS",
                                            minus + "14 dBFS",
                                            minus + "12 dBFS",
                                            minus + "8 dBFS",
                                            "0 dBFS",
                                            "",
                                            "VU long-term needle",
                                            "Reset integrated loudness" };
    ASSERT_EQ (entries.size(), texts.size());

    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ (entries[i].text, texts[i]) << i;

    for (const auto i : { 0, 3, 6 })
        EXPECT_TRUE (entries[(size_t) i].header);

    EXPECT_TRUE (entries[13].separator);

    // Ticks: split, 2 seconds, the settings' -18 (the View's calibration is NaN), long-term on.
    std::vector<size_t> ticked;

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].ticked)
            ticked.push_back (i);

    // Exactly one tick for the bar style, one for the peak hold and one for the calibration, plus
    // the independent long-term switch.
    EXPECT_EQ (ticked, (std::vector<size_t> { 1, 4, 8, 14 }));

    entries[12].action();
    EXPECT_EQ (f.model.view.vuCalibrationDb, 0.0f);
    EXPECT_EQ (f.view->vuCalibration(), 0.0f);
    // Ticks are fixed when a menu is built, so the menu is fetched again to see the new choice.
    entries = walk (Access::optionsMenu (*f.view));
    EXPECT_TRUE (entries[12].ticked);
    EXPECT_FALSE (entries[8].ticked);

    entries[2].action();
    EXPECT_TRUE (f.model.view.combinedBars);
    entries[5].action();
    EXPECT_TRUE (f.model.view.peakHoldForever);
    entries[14].action();
    EXPECT_FALSE (f.model.view.vuLongTerm);
    entries[15].action();
    EXPECT_EQ (f.model.count ("resetMeters"), 1);

    // A calibration that matches no item ticks none.
    f.model.view.vuCalibrationDb = std::numeric_limits<float>::quiet_NaN();
    auto s = f.model.getLibraryService().getSettings();
    s.vuCalibrationDb = -16.0f;
    f.model.getLibraryService().applySettings (s);
    f.view->resized();
    entries = walk (Access::optionsMenu (*f.view));

    for (size_t i = 7; i <= 12; ++i)
        EXPECT_FALSE (entries[i].ticked) << i;
}

TEST (MetersViewLayout, AreasOfTheColumn)
{
    Fixture f;
    const auto& v = *f.view;
    // The column is inset by 12 px on both sides, leaving 296 of 320. Header to control row are
    // stacked from the top, readout, scope and heading from the bottom; the meters take what
    // remains between 178 and 513.
    EXPECT_EQ (Access::headerArea (v), juce::Rectangle<int> (12, 8, 296, 21));
    EXPECT_EQ (Access::tilesArea (v), juce::Rectangle<int> (12, 38, 296, 78));
    EXPECT_EQ (Access::loudnessRow (v), juce::Rectangle<int> (12, 123, 296, 15));
    EXPECT_EQ (Access::controlRow (v), juce::Rectangle<int> (12, 145, 296, 26));
    EXPECT_EQ (Access::readoutRow (v), juce::Rectangle<int> (12, 656, 296, 34));
    EXPECT_EQ (Access::scopeArea (v), juce::Rectangle<int> (12, 555, 296, 96));
    EXPECT_EQ (Access::stereoHeading (v), juce::Rectangle<int> (12, 528, 296, 22));
    EXPECT_EQ (Access::dividerY (v), 520);
    EXPECT_EQ (Access::meterArea (v), juce::Rectangle<int> (12, 178, 296, 335));

    const auto font = Fonts::get (12.0f, 500, 0.0f);
    // Segment widths depend on the text in the actual font, so they are computed here: the
    // rounded-up text width plus 18 px for each segment.
    const auto s1 = (int) std::ceil (textWidth (font, "Bars")) + 18 + (int) std::ceil (textWidth (font, "VU")) + 18;
    EXPECT_EQ (Access::viewSelector (*f.view).getBounds(), juce::Rectangle<int> (12, 145, s1, 26));
    EXPECT_EQ (Access::scaleButton (*f.view).getBounds(), juce::Rectangle<int> (12 + s1 + 6, 145, 136, 26));
    EXPECT_EQ (Access::optionsButton (*f.view).getBounds(), juce::Rectangle<int> (282, 145, 26, 26));
    EXPECT_EQ (Access::collapseButton (*f.view).getBounds(), juce::Rectangle<int> (12, 530, 18, 18));
    const auto m = MonoButton::preferredWidth();
    EXPECT_EQ (m, juce::roundToInt (textWidth (Fonts::get (11.0f, 600, 0.0f), "Mono") + 40.0f));
    // Aligned to the column's right edge at 308, so its x depends on its own width.
    EXPECT_EQ (Access::monoButton (*f.view).getBounds(), juce::Rectangle<int> (308 - m, 528, m, 22));
    EXPECT_TRUE (Access::scaleButton (*f.view).isVisible());
    EXPECT_FALSE (Access::vuModeSelector (*f.view).isVisible());

    // Collapsing gives the meters the scope's 96 px and its gap.
    Access::collapseButton (*f.view).onClick();
    EXPECT_TRUE (f.model.view.stereoCollapsed);
    EXPECT_EQ (Access::meterArea (v).getHeight(), 335 + 101);
    EXPECT_TRUE (Access::scopeArea (v).isEmpty());
    EXPECT_EQ (Access::collapseButton (*f.view).getTooltip(), "Expand Stereo");

    // A short view shrinks the later areas to nothing.
    f.view->setSize (320, 100);
    // 100 px are used up before the meters' turn comes; their height has to stop at 0 and must not
    // turn negative.
    EXPECT_EQ (Access::meterArea (v).getHeight(), 0);
    EXPECT_GE (Access::controlRow (v).getY(), 0);
}

TEST (MetersViewControls, ToggleTagMonoAndReset)
{
    Fixture f;
    auto& v = *f.view;
    v.reference = std::make_shared<ReferenceCurve>();
    // The tag shows only while it has a text and the reference is switched on; the steps below
    // take away one condition at a time.
    v.setRegionTag ("Chorus 2", "Region");
    EXPECT_TRUE (Access::regionTag (v).isVisible());
    EXPECT_EQ (Access::regionTag (v).getTooltip(), "Chorus 2");

    // The synchronous notification runs the handler before the call returns, so the result can be
    // checked right away.
    Access::showReferenceToggle (v).setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (f.model.view.showReference);
    EXPECT_FALSE (Access::regionTag (v).isVisible());
    EXPECT_EQ (Access::showReferenceToggle (v).findColour (juce::ToggleButton::textColourId), Palette::textSecondary);

    Access::showReferenceToggle (v).setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (Access::regionTag (v).isVisible());
    v.setRegionTag ({}, "Region");
    EXPECT_FALSE (Access::regionTag (v).isVisible());

    Access::monoButton (v).triggerClick();
    // triggerClick only posts a message; the click happens once the message loop runs.
    test::runLoopFor (20);
    EXPECT_TRUE (f.model.mono);

    auto image = test::renderComponent (v, 1.0f); // painting places resetArea
    const auto tile = Access::resetArea (v);
    EXPECT_EQ (tile.getX(), 12);
    // The first tile is 1.2 times as wide as the other three, which makes 4.2 shares of the 284 px
    // left after the gaps: 81 px.
    EXPECT_EQ (tile.getWidth(), juce::roundToInt ((296.0f - 12.0f) / 4.2f * 1.2f));
    v.mouseUp (test::mouseEventAt (v, tile.getCentre().toFloat()));
    EXPECT_EQ (f.model.count ("resetMeters"), 1);
}

//==================================================================================================
// The static layer

TEST (MetersViewPainting, StaticLayerOnlyForItsKey)
{
    Fixture f;
    auto& v = *f.view;
    f.poll (someReadings());
    test::renderComponent (v, 1.0f);
    test::renderComponent (v, 1.0f);
    // The second painting reuses the layer from the first.
    EXPECT_EQ (Access::staticLayerRenders (v), 1);

    f.now += 1.0;
    f.poll (someReadings (-12.0f));
    v.pushScope (test::scopeFrameOf (test::pinkNoise (1, 0.1)));
    v.tick (1.0 / 30.0);
    test::renderComponent (v, 1.0f);
    EXPECT_EQ (Access::staticLayerRenders (v), 1); // new readings never rebuild it

    // A new scale factor needs a layer of a different pixel size.
    test::renderComponent (v, 2.0f);
    EXPECT_EQ (Access::staticLayerRenders (v), 2);

    Access::viewSelector (v).onChange (1);
    test::renderComponent (v, 2.0f);
    EXPECT_EQ (Access::staticLayerRenders (v), 3);

    // A new reference object is enough to rebuild the layer, even though the curve is empty.
    v.reference = std::make_shared<ReferenceCurve>();
    test::renderComponent (v, 2.0f);
    EXPECT_EQ (Access::staticLayerRenders (v), 4);

    // The scale's name is part of it: a renamed target rebuilds.
    Access::viewSelector (v).onChange (0);
    f.model.view.meterScale = 4;
    v.resized();
    test::renderComponent (v, 2.0f);
    // Taken afresh, because the switch back to bars and the new scale have already caused a
    // rebuild of their own.
    const auto before = Access::staticLayerRenders (v);
    auto s = f.model.getLibraryService().getSettings();
    s.streamingTargets[0].name = "Renamed";
    f.model.getLibraryService().applySettings (s);
    // resized is not called after the renaming, so painting itself has to find that the name
    // differs.
    test::renderComponent (v, 2.0f);
    EXPECT_EQ (Access::staticLayerRenders (v), before + 1);
}

TEST (MetersViewPainting, NanReferenceStatisticsDrawNoBandOrEllipse)
{
    // Paints the view with complete or with NaN statistics and returns one pixel from inside the
    // correlation band and one from the width ellipse. Everything else is the same in both runs,
    // so a difference in colour comes from these shapes.
    const auto band = [] (bool nanStats)
    {
        Fixture f;
        auto curve = std::make_shared<ReferenceCurve>();
        curve->correlation = { 0.2, 0.5, 0.8 };
        curve->width = { 0.3, 0.5, 0.7 };
        curve->lra = 4.0;

        if (nanStats)
        {
            // One missing value per statistic has to be enough to leave out its shape.
            curve->correlation.p10 = std::numeric_limits<double>::quiet_NaN();
            curve->width.p50 = std::numeric_limits<double>::quiet_NaN();
            curve->lra = std::numeric_limits<double>::quiet_NaN();
        }

        f.view->reference = curve;
        f.poll (someReadings());
        const auto image = test::renderComponent (*f.view, 1.0f);
        const auto row = Access::readoutRow (*f.view);
        const auto scope = Access::scopeArea (*f.view);
        // The correlation axis runs from -1 to +1, so +0.3 lies at (0.3 + 1) / 2 = 0.65 of its
        // length: 18 + 284 × 0.65, rounded to x = 203. That is inside the band from 0.2 to 0.8.
        const auto x = juce::roundToInt ((float) row.getX() + 6.0f + ((float) row.getWidth() - 12.0f) * 0.65f); // c = +0.3
        const auto bandPixel = image.getPixelAt (x, row.getY() + 12);
        const auto ellipsePixel = image.getPixelAt (scope.getX() + 48 + 20, scope.getY() + 50); // e = 20 at width 0.5
        return std::pair<juce::Colour, juce::Colour> (bandPixel, ellipsePixel);
    };

    const auto [withBand, withEllipse] = band (false);
    const auto [noBand, noEllipse] = band (true);
    // Only the blue rise is compared, not exact colours, because the shapes are blended over the
    // background.
    EXPECT_GT (withBand.getBlue(), noBand.getBlue() + 40);
    EXPECT_GT (withEllipse.getBlue(), noEllipse.getBlue() + 10);
    // A value that is not a number is shown as an en dash.
    EXPECT_EQ (formatMeterValue ((float) std::numeric_limits<double>::quiet_NaN(), 1, false), juce::String::fromUTF8 ("\xe2\x80\x93"));
}

//==================================================================================================
TEST (MetersViewAllocations, FrameAndUnchangedReadingsAllocateNothing)
{
    Fixture f ([] (View& v) { v.vuView = true; });
    f.show();
    // Stops the fake's record of calls, whose growth would be counted as allocations of the view.
    f.model.recording = false;
    f.model.meters = someReadings();
    // Two frames beforehand take care of whatever is allocated only once, such as first-use
    // buffers.
    Access::onFrame (*f.view, 1.0);
    Access::onFrame (*f.view, 1.1);

    const auto r = f.model.meters;
    // Counts from its construction, so the readings are copied before it.
    const test::AllocationCounter counter;

    for (int i = 0; i < 10; ++i)
    {
        // Steps of 20 ms are longer than the needle view's minimum interval, so each of the ten
        // frames is processed and not skipped.
        Access::onFrame (*f.view, 1.2 + 0.02 * i);
        Access::applyReadings (*f.view, r);
    }

    EXPECT_EQ (counter.allocations(), 0);
}

TEST (MetersViewAllocations, TickAllocatesOnlyItsCopyOfTheView)
{
    Fixture f;
    f.model.recording = false;
    f.poll (someReadings());
    f.view->tick (1.0 / 30.0);

    // The cost of one View copy is measured instead of written down, since it depends on what the
    // View holds. The inner block ends this count before the next counter starts.
    std::int64_t copy = 0;
    {
        const test::AllocationCounter counter;
        const auto v = f.model.getView();
        copy = counter.allocations();
    }

    const test::AllocationCounter counter;
    f.view->tick (1.0 / 30.0);
    EXPECT_EQ (counter.allocations(), copy);
    // Makes sure that the measurement above really saw a copy; with 0 on both sides the comparison
    // would prove little.
    EXPECT_GT (copy, 0); // the crossovers at least
}

} // namespace
} // namespace zizivedi
