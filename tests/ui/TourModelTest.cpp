/*
 * Checks the guided tour from the inside out: the model wrapper that can swap real data for an
 * example, the example data itself, and the tour running in a real MainView. While inactive the
 * wrapper passes calls to the inner model; while active it serves example meters, spectrum, scope
 * and listening state and drops listening commands. The data tests rebuild expected values from
 * formulas and a seeded generator, so the order of the random draws matters. The view tests call
 * timerCallback by hand to start the tour and end the overlay to finish it.
 */
#include "analysis/BandLayout.h"
#include "library/HalfFloat.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/UpdateCheck.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/compare/MainView.h"
#include "ui/compare/TourExample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

//==================================================================================================
// The model

const char* const listeningCommands[] = { "setListenB", "restartPlayback", "seek", "selectRegion", "setRegions", "setSource" };

/** Calls every operation once, in the interface's order, as the compare window does: the feed and
    the listening actions through the given ones, the rest on the model itself. */
void callEverything (LiveFeed& feed, ListenActions& listen, EditorModel& m)
{
    MeterReadings readings;
    feed.readMeters (readings);
    feed.takeSpectrumSnapshot();
    feed.takeScopeSnapshot();
    m.getProtectionStatus();
    m.setProtectionArmed (false);
    m.resetProtection();
    m.setMono (true);
    m.isMono();
    feed.resetMeters();
    // Two operations in one line: the argument logs getView and the call logs setView, which is
    // why the tests expect one of each.
    m.setView (m.getView());
    m.getLibraryService();
    m.getReferenceId();
    m.getReferenceName();
    m.setReference ("id", "name");
    listen.getListenState();
    listen.setListenB (true);
    listen.restartPlayback();
    listen.seek (3.0);
    listen.selectRegion ("2");
    listen.setRegions ({});
    listen.setSource (juce::File ("/tmp/a.wav"));
    m.getSoloBand();
    m.setSoloBand (1);
    m.settingsChanged();
    m.hostDescription();
}

TEST (TourModel, ForwardsEveryCallWhileInactive)
{
    // The wrapper keeps referring to the inner model, so the inner one is declared first and
    // destroyed last.
    test::FakeEditorModel inner;
    TourModel tour (inner, inner);
    // Feed and listening calls go through the wrapper, the others straight to the inner model. A
    // count of one for the former shows that a call was passed on, and passed on once.
    callEverything (tour, tour, inner);

    for (const auto* operation : { "readMeters",
                                   "takeSpectrumSnapshot",
                                   "takeScopeSnapshot",
                                   "getProtectionStatus",
                                   "setProtectionArmed",
                                   "resetProtection",
                                   "setMono",
                                   "isMono",
                                   "resetMeters",
                                   "getView",
                                   "setView",
                                   "getLibraryService",
                                   "getReferenceId",
                                   "getReferenceName",
                                   "setReference",
                                   "getListenState",
                                   "setListenB",
                                   "restartPlayback",
                                   "seek",
                                   "selectRegion",
                                   "setRegions",
                                   "setSource",
                                   "getSoloBand",
                                   "setSoloBand",
                                   "settingsChanged",
                                   "hostDescription" })
        EXPECT_EQ (inner.count (operation), 1) << operation;

    // The answers are the inner model's.
    inner.listen.positionSeconds = 12.5;
    // The inner value is changed after the wrapper was built, so a copy taken at construction
    // would fail here.
    EXPECT_EQ (tour.getListenState().positionSeconds, 12.5);
    inner.meters.momentary = -23.0f;
    MeterReadings readings;
    EXPECT_TRUE (tour.readMeters (readings));
    EXPECT_EQ (readings.momentary, -23.0f);
    inner.metersAvailable = false;
    // The return value is passed on too, not just the readings.
    EXPECT_FALSE (tour.readMeters (readings));
}

TEST (TourModel, WhileActiveDropsTheListeningCommandsAndForwardsTheRest)
{
    test::FakeEditorModel inner;
    TourModel tour (inner, inner);
    tour.active = true;
    callEverything (tour, tour, inner);

    // The six commands that would move or switch the real player stop at the wrapper.
    for (const auto* operation : listeningCommands)
        EXPECT_EQ (inner.count (operation), 0) << operation;

    for (const auto* operation :
         { "readMeters", "takeSpectrumSnapshot", "takeScopeSnapshot", "getProtectionStatus", "setProtectionArmed", "resetProtection",
           "setMono", "isMono", "resetMeters", "getView", "setView", "getLibraryService", "getReferenceId", "getReferenceName",
           "setReference", "getSoloBand", "setSoloBand", "settingsChanged", "hostDescription" })
        EXPECT_EQ (inner.count (operation), 1) << operation;

    // The listening state is answered without asking the inner model, unlike the meters, which are
    // still read there.
    EXPECT_EQ (inner.count ("getListenState"), 0);
    EXPECT_EQ (tour.getListenState().positionSeconds, 74.0);
    EXPECT_EQ (tour.getListenState().state, ListenState::ready);
}

TEST (TourModel, WhileActiveServesTheExampleMetersAndKeepsTheRealSpectrum)
{
    test::FakeEditorModel inner;
    TourModel tour (inner, inner);
    tour.active = true;
    // Marks the example spectrum as not yet handed out; the first take below uses it up.
    tour.spectrumPending = true;

    // The inner model has no meters to give, so a true result can only come from the example.
    inner.metersAvailable = false;
    MeterReadings readings;
    EXPECT_TRUE (tour.readMeters (readings));
    // The real meters are still read once, although the result is replaced by the example.
    EXPECT_EQ (inner.count ("readMeters"), 1);
    MeterReadings example;
    tourExampleMeters (example);
    EXPECT_EQ (readings, example);
    EXPECT_EQ (readings.shortTerm, -10.6f);
    EXPECT_EQ (readings.right.vuHold, -19.5f);
    EXPECT_EQ (readings.blockCount, 1);

    // The nothing-measured frame until a real one arrives.
    EXPECT_EQ (tour.getLastSpectrum().frameCount, 0);
    EXPECT_EQ (tour.getLastSpectrum().current[0], 0.0f);

    SpectrumSnapshot real;
    real.frameCount = 77;
    // A real frame is waiting behind the example. Its number, 77, tells it apart from the
    // example's 1000.
    inner.pendingSpectrum = real;
    // Pointers are compared: the shared example itself is returned, not a copy of it.
    EXPECT_EQ (tour.takeSpectrumSnapshot(), &tourExampleSpectrum()); // the example, once
    EXPECT_EQ (tour.getLastSpectrum().frameCount, 77);               // the real frame kept for the end
    // The views already have the example, so the second take reports nothing new; the real frame
    // is held back in getLastSpectrum instead.
    EXPECT_EQ (tour.takeSpectrumSnapshot(), nullptr);
    // The inner feed is drained on both takes, so no old frame is waiting when the tour ends.
    EXPECT_EQ (inner.count ("takeSpectrumSnapshot"), 2);

    // Once inactive, a take returns the real frame directly and still remembers it as the last
    // one.
    tour.active = false;
    real.frameCount = 78;
    inner.pendingSpectrum = real;
    const auto* frame = tour.takeSpectrumSnapshot();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->frameCount, 78);
    EXPECT_EQ (tour.getLastSpectrum().frameCount, 78);
}

TEST (TourModel, ScopeFramesUseSeedsOneTwoThree)
{
    test::FakeEditorModel inner;
    TourModel tour (inner, inner);
    tour.active = true;
    ScopeSnapshot real;
    // A real count of 5 cannot be mistaken for the 768 points of the example.
    real.count = 5;
    inner.pendingScope = real;

    for (int seed = 1; seed <= 3; ++seed)
    {
        // The seed reported is the one the next take will use; each take then moves it on by one,
        // so the cloud changes from frame to frame.
        EXPECT_EQ (tour.getScopeSeed(), seed);
        const auto* frame = tour.takeScopeSnapshot();
        ASSERT_NE (frame, nullptr);

        ScopeSnapshot expected;
        tourExampleScope (seed, expected);
        EXPECT_EQ (frame->count, 768);
        EXPECT_EQ (frame->mid, expected.mid) << seed;
        EXPECT_EQ (frame->side, expected.side) << seed;
    }

    EXPECT_EQ (inner.count ("takeScopeSnapshot"), 3);
    EXPECT_FALSE (inner.pendingScope.has_value()); // taken and dropped
}

//==================================================================================================
// The example data

TEST (TourExample, ScopeCloudFollowsItsSeed)
{
    ScopeSnapshot a, b, c;
    tourExampleScope (4, a);
    tourExampleScope (4, b);
    tourExampleScope (5, c);
    EXPECT_EQ (a.mid, b.mid);
    EXPECT_EQ (a.side, b.side);
    EXPECT_NE (a.mid, c.mid);

    // The first point from the generator directly: three draws for mid, two for side.
    juce::Random random (4);
    // Separate declarators are evaluated from left to right. Calling the generator several times
    // inside one expression would leave the order of the draws open, and exact equality could be
    // lost.
    const auto r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
    const auto mid = (r1 + r2 + r3 - 1.5f) * 0.3f;
    const auto r4 = random.nextFloat(), r5 = random.nextFloat();
    // Compared exactly, so the example has to combine the same draws in the same float arithmetic.
    // The side value contains a tenth of mid, which ties the two channels together.
    EXPECT_EQ (a.mid[0], mid);
    EXPECT_EQ (a.side[0], mid * 0.1f + (r4 + r5 - 1.0f) * 0.15f);

    for (size_t i = 0; i < 768; ++i)
    {
        // Draws lie in 0 to 1, so mid is at most (3 - 1.5) * 0.3 = 0.45, and side at most 0.045 +
        // 0.15 = 0.195. The small extra allows for rounding.
        ASSERT_LE (std::abs (a.mid[i]), 0.45f + 1.0e-6f);
        ASSERT_LE (std::abs (a.side[i]), 0.195f + 1.0e-6f);
    }
}

/** The first window's bins, drawn from the generator in the order the example takes its draws. */
TEST (TourExample, FirstWindowFollowsTheShapeRippleAndTilt)
{
    const auto curve = tourExampleCurve();
    ASSERT_NE (curve, nullptr);
    // Window 0 is centred at 1.5 s and window 60 at 61.5 s, so windows are 3 s long and start 1 s
    // apart: 210 - 3 + 1 = 208 of them fit into the track.
    ASSERT_EQ (curve->windowBins.size(), 208u);

    juce::Random random (20261106);
    float r[6];

    // Six draws belong to a window, taken before its bins: the first three become phases of the
    // ripple, the last three its amplitudes. An additional draw in between would shift all that
    // follow.
    for (auto& v : r)
        v = random.nextFloat();

    // The profile starts at -22 and rises by 6 over 8 s, so the first window gets -22 + 1.125 =
    // -20.875.
    const auto loudness = -22.0f + 6.0f * 1.5f / 8.0f; // L(1.5)
    EXPECT_FLOAT_EQ (curve->windowLoudness[0], loudness);
    // Quiet windows tilt towards the lows. Here (-20.875 + 10.5) * 0.8 = -8.3, which is limited to
    // -1.5.
    const auto tilt = juce::jlimit (-1.5f, 1.5f, (loudness + 10.5f) * 0.8f);

    for (const auto group : { 0, 1, 2 })
    {
        // The first and last band are included because the roll-offs at the two ends of the range
        // act there.
        for (const auto band : { 0, 37, 120, 200, 239 })
        {
            const auto f = BandLayout::centreHz (band);
            const auto x = (float) band / 240.0f;
            // The base line is -27 at 1 kHz and falls 4.5 per octave: -31.5 at 2 kHz, -22.5 at 500
            // Hz. The two conditions below add a steeper fall outside 35 Hz to 13 kHz, and both
            // start from zero at their edge, so the shape has no jump.
            auto shape = -27.0 - 4.5 * std::log2 (f / 1000.0);
            if (f < 35.0)
                shape -= 12.0 * std::log2 (35.0 / f);
            if (f > 13000.0)
                shape -= 18.0 * std::log2 (f / 13000.0);
            // A bell over octaves, not over hertz: 1 at the centre and about 0.37 at one width to
            // either side. For the centre 70 and width 0.6 that is 0.6 octaves up or down.
            auto bump = [f] (double centre, double width) { return std::exp (-std::pow (std::log2 (f / centre) / width, 2.0)); };
            shape += 3.0 * bump (70.0, 0.6) - 2.0 * bump (320.0, 0.8) + 1.8 * bump (3000.0, 0.9) + 1.2 * bump (11000.0, 0.7);
            // Group 1 lies 0.6 below the base shape and loses another 0.3 per octave above 1 kHz;
            // below 1 kHz the max keeps that second part at zero.
            if (group == 1)
                shape += -0.3 * std::max (std::log2 (f / 1000.0), 0.0) - 0.6;
            // Group 2 lies 11 lower and falls by 14 per octave below 150 Hz, so at 75 Hz it is 25
            // below the base shape.
            if (group == 2)
                shape += -11.0 - (f < 150.0 ? 14.0 * std::log2 (150.0 / f) : 0.0);

            // Three sines across the bands, from slow to fast, with the drawn phases and
            // amplitudes. x runs over the band index, so the ripple is even in octaves if the
            // bands are.
            const auto n = std::sin (8.164f * x + 6.28f * r[0]) * (r[3] + 0.6f)
                           + std::sin (19.468f * x + 6.28f * r[1]) * (0.8f * r[4] + 0.4f)
                           + std::sin (46.472f * x + 6.28f * r[2]) * (0.6f * r[5] + 0.3f);
            // The tilt turns around the middle band. With a tilt of -1.5, band 0 gains -0.5 * -1.5
            // * 1.6 = 1.2 and the top bands lose nearly as much. Group 2 gets the ripple 1.8
            // times. The grouping of the additions affects rounding, and the stored bits are
            // compared exactly below.
            auto value = (x - 0.5f) * tilt * 1.6f + (n + (float) shape) + (group == 2 ? 0.8f * n : 0.0f);

            // Stored to the nearest half float; the bin is within half a half-float step of the value.
            const auto stored = curve->windowBin (0, group, band);
            // A half float has 11 significant bits, so rounding is off by at most about 0.00049 of
            // the value; the absolute part covers values near zero.
            EXPECT_NEAR (stored, value, std::abs (value) * 0.0005f + 1.0e-4f) << group << "/" << band;
            // A window stores its groups one after another with 240 bands each, so group 2, band
            // 37 is at 517.
            EXPECT_EQ (curve->windowBins[0][(size_t) (group * 240 + band)], floatToHalf (value));
        }
    }
}

TEST (TourExample, CurveHoldsTheTrackFactsBlocksAndRegion)
{
    const auto curve = tourExampleCurve();
    EXPECT_EQ (curve, tourExampleCurve()); // built once, shared
    EXPECT_EQ (curve->id, "tour-example");
    EXPECT_EQ (curve->name, "The Best Track");
    EXPECT_EQ (curve->colour, "#7D86FF");
    EXPECT_EQ (curve->durationSeconds, 210.0);
    EXPECT_EQ (curve->sampleRate, 48000.0);
    EXPECT_EQ (curve->channels, 2);
    EXPECT_EQ (curve->integrated, -10.1);
    EXPECT_EQ (curve->truePeakMax, -0.4);
    EXPECT_EQ (curve->lra, 6.4);
    EXPECT_EQ (curve->rms.p50, -12.4f);
    EXPECT_EQ (curve->width.p90, 0.46f);

    ASSERT_EQ (curve->regions.size(), 1u);
    EXPECT_EQ (curve->regions[0].id, "example-chorus");
    EXPECT_EQ (curve->regions[0].name, "Chorus");
    EXPECT_EQ (curve->regions[0].start, 62.0);
    EXPECT_EQ (curve->regions[0].end, 92.0);
    EXPECT_TRUE (curve->regions[0].loop);

    // The loudness profile at window centres: L(61.5) lies on the 58..62 s rise.
    EXPECT_FLOAT_EQ (curve->windowLoudness[60], -11.0f + 2.0f * 3.5f / 4.0f);
    // Window 100 is centred at 101.5 s, which is 7.5 s into a stretch of 26 s that starts at 94 s.
    EXPECT_FLOAT_EQ (curve->windowLoudness[100], (float) (-11.2 + 0.4 * 7.5 / 26.0));
    // The last window is centred at 208.5 s, 28.5 s into the final 30 s fade: -12 - 11.4 = -23.4.
    EXPECT_FLOAT_EQ (curve->windowLoudness[207], (float) (-12.0 - 12.0 * 28.5 / 30.0));

    const auto& blocks = curve->blocks;
    // Ten blocks per second over 210 s.
    ASSERT_EQ (blocks.momentary.size(), 2100u);

    // The step of 97 samples 22 blocks spread over the whole track, without checking each one.
    for (size_t j = 0; j < 2100; j += 97)
    {
        EXPECT_LE (blocks.truePeak[j], -0.4f);
        EXPECT_EQ (blocks.samplePeak[j], blocks.truePeak[j] - 0.3f);
        EXPECT_FLOAT_EQ (blocks.rightMeanSquare[j], 0.97f * blocks.leftMeanSquare[j]);
        EXPECT_FLOAT_EQ (blocks.leftRightMean[j], 0.58f * blocks.leftMeanSquare[j]);
        // Turns the left mean square back into the momentary level: 0.05 is a tenth of 0.5, so it
        // stands for -10 - 0.691 = -10.691. The right channel and the product mean are fixed
        // shares of the left, as the lines above check.
        EXPECT_NEAR (10.0 * std::log10 (blocks.leftMeanSquare[j] / 0.5) - 0.691, blocks.momentary[j], 1.0e-3);
    }

    EXPECT_EQ (curve->timeSeries.momentary, blocks.momentary);
    EXPECT_EQ (curve->timeSeries.shortTerm, blocks.shortTerm);
    EXPECT_EQ (curve->timeSeries.truePeak, blocks.truePeak);

    // The curves were rebuilt from the windows: every median is a finite level.
    for (int band = 0; band < 240; ++band)
        ASSERT_TRUE (std::isfinite (curve->curves[(size_t) ReferenceCurve::curveIndex (0, 1, band)])) << band;
}

TEST (TourExample, ShortTermFollowsTheLoudnessProfile)
{
    // Between 20 s and 58 s the profile runs from −11.5 to −11 LUFS.
    const auto& blocks = tourExampleCurve()->blocks;

    // Block j ends at 0.1 * (j + 1) s, so 199 is exactly 20.0 s and 578 is 57.9 s: both lie on the
    // same straight piece of the profile.
    for (const auto j : { 199, 250, 400, 578 })
    {
        const auto t = 0.1 * (j + 1);
        const auto l = (float) (-11.5 + 0.5 * (t - 20.0) / 38.0);
        // Short-term loudness swings around the profile by up to 0.4, so it is not a straight
        // line.
        EXPECT_NEAR (blocks.shortTerm[(size_t) j], l + 0.4f * std::sin (0.9f * (float) t), 1.0e-5f) << j;
    }
}

TEST (TourExample, SpectrumLiftsTheLowsAndCutsThePresenceAroundTheMedian)
{
    const auto curve = tourExampleCurve();
    const auto& frame = tourExampleSpectrum();

    for (const auto group : { 0, 1, 2 })
    {
        for (const auto band : { 3, 51, 139, 170, 232 })
        {
            // The example mix is derived from the median of the same group, so a change to the
            // example curve moves the spectrum with it.
            const auto m = curve->curves[(size_t) ReferenceCurve::curveIndex (group, 1, band)];
            const auto f = BandLayout::centreHz (band);
            const auto x = (float) band / 240.0f;
            // Adds up to 6.5 around 80 Hz and takes up to 5 away around 3200 Hz, then lays two
            // ripples of at most 1.1 together on top. Far from both centres the frame stays within
            // that ripple of the median.
            const auto v = m + (float) (6.5 * std::exp (-std::pow (std::log2 (f / 80.0) / 0.9, 2.0)))
                           - (float) (5.0 * std::exp (-std::pow (std::log2 (f / 3200.0), 2.0))) + 0.7f * std::sin (31.4f * x)
                           + 0.4f * std::sin (69.08f * x + 1.0f);
            const auto i = (size_t) (group * 240 + band);
            EXPECT_FLOAT_EQ (frame.current[i], v) << group << "/" << band;
            // The range is 5 wide but not centred: it reaches further below the current level than
            // above it.
            EXPECT_FLOAT_EQ (frame.lower[i], v - 2.8f);
            EXPECT_FLOAT_EQ (frame.upper[i], v + 2.2f);
        }
    }

    EXPECT_EQ (frame.hasRange, 1);
    EXPECT_EQ (frame.windowCount, 40);
    EXPECT_EQ (frame.speed, ResponseMode::medium);
    EXPECT_EQ (frame.silent, 0);
    EXPECT_EQ (frame.frameCount, 1000);
    EXPECT_EQ (frame.overflowCount, 0);
    EXPECT_EQ (frame.loudness, -11.0f);
}

//==================================================================================================
// The tour in the main view, on screen under Xvfb.

class TourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        // Ending a tour starts an update check, so checks are pointed at the local machine before
        // any view exists.
        UpdateFeed::setServerOverride ("http://127.0.0.1:9");
        // The marker is a file that can survive an earlier test. Removing it means that one found
        // later was written by the current test.
        updateCheckMarker().deleteFile();
    }

    void TearDown() override
    {
        // The view goes first, then any check it started, and after that the server override.
        // Clearing the override earlier could let a running check use the normal server.
        view.reset();
        stopUpdateChecks();
        UpdateFeed::setServerOverride ({});
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LibraryService& service() { return model.getLibraryService(); }

    // The view must be on the desktop and visible, because a hidden one keeps its tour pending.
    MainView& show()
    {
        view = std::make_unique<MainView> (model);
        view->addToDesktop (0);
        view->setVisible (true);
        return *view;
    }

    void addReference()
    {
        const auto curve = test::makeStoredCurve ("ref-1", "Late Train", 12);
        // The file has to be in place before the rescan, which is what makes the library find it.
        test::writeStoredCurve (service().getLibrary().fileFor (curve.name, {}), curve);
        service().rescanLibrary();
    }

    // Asks the view for its steps afresh on each call, so the list shows the layout and library of
    // that moment. A view must have been shown first.
    juce::StringArray titles()
    {
        juce::StringArray list;

        for (const auto& step : view->tourSteps())
            list.add (step.title);

        return list;
    }

    ZizivediLookAndFeel look;
    test::FakeEditorModel model;
    std::unique_ptr<MainView> view;
};

TEST_F (TourTest, StepsFollowThePanelsShown)
{
    auto& v = show();
    // Stops the timer from starting the tour while the test changes the layout.
    v.stopTimer();
    EXPECT_EQ (titles(), juce::StringArray ({ "Welcome to Zizivedi", "Your References", "Tonal Balance", "Meters", "Listen A/B",
                                              "Overload Protection", "Add Your First Reference" }));

    // Each of these three settings removes one step, which turns seven into four.
    model.view.referencesCollapsed = true;
    model.view.showMeters = false;
    model.view.listenBar = false;
    v.updateWindowSize();
    EXPECT_EQ (titles(), juce::StringArray ({ "Welcome to Zizivedi", "Tonal Balance", "Overload Protection", "Add Your First Reference" }));

    addReference();
    // The closing step depends on the library: with a reference present it speaks of choosing
    // instead of adding.
    EXPECT_EQ (titles()[3], "Choose A Reference");
}

TEST_F (TourTest, TargetsFollowTheLayout)
{
    auto& v = show();
    v.stopTimer();
    // Fetched once and used again after the layout has changed: targets are functions and measure
    // when they are called.
    const auto steps = v.tourSteps();
    ASSERT_EQ (steps.size(), 7u);
    auto& panel = v.getReferencesPanel();

    EXPECT_FALSE ((bool) steps[0].target);
    EXPECT_EQ (steps[1].target(), panel.getBounds());
    EXPECT_EQ (steps[2].target(), v.getTonalView().getBounds());
    EXPECT_EQ (steps[3].target(), v.getMetersView().getBounds());
    EXPECT_EQ (steps[4].target(), v.getListenBar().getBounds());
    // The pill's bounds are relative to the toolbar, so the toolbar's position is added to get
    // view coordinates. The add button is treated the same way through its panel.
    EXPECT_EQ (steps[5].target(), v.getToolbar().getPill().getBounds() + v.getToolbar().getPosition());
    // Two empty rectangles would also be equal, so the comparison above is backed by a check that
    // there is something to point at.
    EXPECT_FALSE (steps[5].target().isEmpty());
    EXPECT_EQ (steps[6].target(), panel.getAddButton().getBounds() + panel.getPosition());
    EXPECT_FALSE (steps[6].target().isEmpty());

    // Later layout changes move the targets: collapsed, the "+" takes the add button's place.
    model.view.referencesCollapsed = true;
    panel.setCollapsed (true);
    v.updateWindowSize();
    ASSERT_FALSE (panel.getAddButton().isVisible());
    EXPECT_EQ (steps[6].target(), panel.getPlusButton().getBounds() + panel.getPosition());
    EXPECT_EQ (steps[2].target(), v.getTonalView().getBounds());
    EXPECT_EQ (v.getTonalView().getX(), 52);
}

TEST_F (TourTest, StartsOnceWithTheExampleWhenTheLibraryIsEmpty)
{
    auto& v = show();
    ASSERT_TRUE (v.isTourPending());
    // One timer call is enough to start a pending tour on a visible view.
    v.timerCallback();

    EXPECT_FALSE (v.isTourPending());
    EXPECT_EQ (v.getTourOverlay().stepCount(), 7);
    EXPECT_TRUE (v.getTourModel().active);
    EXPECT_EQ (v.getTonalView().regionLabel, "Example: add a reference to compare your own mix");

    // While the example shows, the A/B switch and seeking reach nothing.
    v.getTourModel().setListenB (true);
    v.getTourModel().seek (30.0);
    EXPECT_EQ (model.count ("setListenB"), 0);
    EXPECT_EQ (model.count ("seek"), 0);

    // The end: the example goes, the add button glows, the daily check runs.
    v.getTourOverlay().end();
    EXPECT_FALSE (v.getTourModel().active);
    EXPECT_EQ (v.getTonalView().regionLabel, "");
    EXPECT_TRUE (v.getReferencesPanel().isAddPulseActive());
    EXPECT_TRUE (updateCheckMarker().existsAsFile());
}

TEST_F (TourTest, ReferenceChosenDuringTheExampleShowsWhenTheTourEnds)
{
    auto& v = show();
    v.timerCallback();
    ASSERT_TRUE (v.getTourModel().active);

    addReference();
    const auto curve = service().getCurve ("ref-1");
    ASSERT_NE (curve, nullptr);
    // The panel's callback is called directly, in place of a click on the list.
    v.getReferencesPanel().onReferenceChosen (curve);
    v.timerCallback();

    // The choice is remembered as the current reference but not yet compared, because the views
    // still belong to the example.
    EXPECT_EQ (v.getCurrentReference(), curve);
    EXPECT_EQ (v.getCompareReference(), nullptr); // the example owns the views
    EXPECT_EQ (v.getTonalView().regionLabel, "Example: add a reference to compare your own mix");

    v.getTourOverlay().end();
    EXPECT_EQ (v.getCompareReference(), curve);
    EXPECT_EQ (v.getTonalView().regionLabel, "");
    EXPECT_FALSE (v.getReferencesPanel().isAddPulseActive()); // the library is no longer empty
}

TEST_F (TourTest, LibraryWithReferencesShowsNoExampleAndNoGlow)
{
    // Added before the view exists, so the library is not empty when the tour starts. The number
    // of steps stays at seven; the example and the glow are what fall away.
    addReference();
    auto& v = show();
    v.timerCallback();

    EXPECT_EQ (v.getTourOverlay().stepCount(), 7);
    EXPECT_FALSE (v.getTourModel().active);
    EXPECT_EQ (v.getTourOverlay().getHighlight(), juce::Rectangle<int>()); // the welcome has no target

    v.getTourOverlay().end();
    EXPECT_FALSE (v.getReferencesPanel().isAddPulseActive());
    EXPECT_TRUE (updateCheckMarker().existsAsFile());
}

TEST_F (TourTest, OpenSheetPostponesTheTour)
{
    auto& v = show();
    // An open sheet holds the tour back however often the timer fires, and the tour stays pending
    // instead of being skipped.
    v.getSettingsSheet().show();
    v.timerCallback();
    v.timerCallback();
    EXPECT_TRUE (v.isTourPending());
    EXPECT_EQ (v.getTourOverlay().stepCount(), 0);

    v.getSettingsSheet().setVisible (false);
    // The sheet is gone, so the next timer call starts the tour that was held back.
    v.timerCallback();
    EXPECT_FALSE (v.isTourPending());
    EXPECT_GT (v.getTourOverlay().stepCount(), 0);
}

TEST_F (TourTest, SeenIsWrittenWhenTheOverlaySaysSo)
{
    auto& v = show();
    const auto marker = service().getTourMarks().markerFile (MainView::tourName);
    v.timerCallback();
    // Starting alone does not count as seen, so a tour cut off by closing the view can be offered
    // again.
    EXPECT_FALSE (marker.existsAsFile()); // not at the start

    // Calling an empty std::function throws, so the test stops here if the view has not set the
    // callback.
    ASSERT_TRUE ((bool) v.getTourOverlay().onSeen);
    v.getTourOverlay().onSeen();
    EXPECT_TRUE (marker.existsAsFile());
    EXPECT_TRUE (service().getTourMarks().hasSeen ("plugin"));

    // A second view in the same process starts no tour.
    v.getTourOverlay().end();
    // Destroys the first view before the second is built; show alone would build the new one
    // first. From here on v dangles.
    view.reset();
    auto& again = show();
    EXPECT_FALSE (again.isTourPending());
    again.timerCallback();
    EXPECT_EQ (again.getTourOverlay().stepCount(), 0);
}

TEST_F (TourTest, HiddenViewDoesNotStartTheTour)
{
    // Built without show, so it is neither on the desktop nor visible. The timer call must leave
    // the tour pending for when the view appears.
    view = std::make_unique<MainView> (model);
    view->timerCallback();
    EXPECT_TRUE (view->isTourPending());
    EXPECT_EQ (view->getTourOverlay().stepCount(), 0);
}

} // namespace
} // namespace zizivedi
