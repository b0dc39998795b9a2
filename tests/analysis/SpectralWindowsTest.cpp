#include "analysis/SpectralWindows.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace zizivedi;
using namespace zizivedi::test;

namespace
{
constexpr int values = BandLayout::numValues;
constexpr float minusInf = -std::numeric_limits<float>::infinity();

/** Energy of a frame whose K-weighted loudness is the given LUFS. */
double energyAt (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

FftFrame flatFrame (float bandPower, double energy)
{
    FftFrame f;
    f.bands.fill (bandPower);
    f.kEnergy = energy;
    f.samples = 2048;
    return f;
}

struct Prepared
{
    SpectralWindows windows;

    explicit Prepared (ResponseMode speed = ResponseMode::medium, int hop = FftAnalyser::defaultHop)
    {
        windows.setSpeed (speed);
        windows.prepare (48000.0, FftAnalyser::defaultFftSize, hop);
    }
};

std::vector<const WindowBands*> selectedTrack (const SpectralWindows& w)
{
    std::vector<const WindowBands*> list;
    const auto gate = w.getStatisticsLoudness() - 10.0;

    for (size_t i = 0; i < w.getTrackWindows().size(); ++i)
        if (w.getTrackLoudness()[i] > -70.0 && w.getTrackLoudness()[i] > gate)
            list.push_back (&w.getTrackWindows()[i]);

    return list;
}

bool sameBits (const WindowBands& a, const WindowBands& b)
{
    return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
}
} // namespace

//==================================================================================================
TEST (SpectralWindows, BeforeTheFirstFrame)
{
    for (int speed = 0; speed <= 3; ++speed)
    {
        Prepared p ((ResponseMode) speed);
        SpectrumSnapshot s;
        s.current.fill (1.0f);
        p.windows.snapshot (s);

        EXPECT_EQ (s.frameCount, 0);
        EXPECT_EQ (s.silent, 1);
        EXPECT_EQ (s.loudness, minusInf);
        EXPECT_EQ (s.windowCount, 0);
        EXPECT_EQ (s.hasRange, 0);
        EXPECT_EQ (s.speed, (ResponseMode) speed);

        for (auto v : s.current)
            ASSERT_EQ (v, noValueDb);
    }
}

TEST (SpectralWindows, PreparedClockAndCoefficients)
{
    Prepared p;
    EXPECT_EQ (p.windows.getRingLength(), 70);
    EXPECT_EQ (p.windows.getClock().getStepSamples(), 48000);
    EXPECT_EQ (p.windows.getClock().getLengthSamples(), 144000);

    const double expected[] = { 0.04177, 0.01412, 0.004258, 0.004258 };
    for (int speed = 0; speed <= 3; ++speed)
    {
        p.windows.setSpeed ((ResponseMode) speed);
        EXPECT_NEAR (p.windows.getCoefficient(), expected[speed], 5e-6) << speed;
    }

    // Out of range speeds are clamped.
    p.windows.setSpeed ((ResponseMode) 9);
    EXPECT_EQ (p.windows.getSpeed(), ResponseMode::playthrough);
}

TEST (SpectralWindows, SmoothingStartsAtTheTargetThenFollowsTheCoefficient)
{
    Prepared p (ResponseMode::medium);
    auto& w = p.windows;
    const auto energy = energyAt (-20.0);
    const auto ringLoudness = 10.0 * std::log10 (energy) - 0.691;

    w.addFrame (flatFrame (1.0e-3f, energy));
    SpectrumSnapshot s;
    w.snapshot (s);

    const auto target1 = 10.0 * std::log10 (1.0e-3f) - ringLoudness;
    EXPECT_EQ (s.frameCount, 1);
    EXPECT_EQ (s.silent, 0);
    EXPECT_NEAR (s.loudness, -20.0, 1e-4);
    for (auto v : s.current)
        ASSERT_NEAR (v, target1, 1e-4);

    // The second frame doubles... the ring mean, and the curve moves by the coefficient only.
    w.addFrame (flatFrame (3.0e-3f, energy));
    w.snapshot (s);
    const auto target2 = 10.0 * std::log10 ((1.0e-3 + 3.0e-3) / 2.0) - ringLoudness;
    for (auto v : s.current)
        ASSERT_NEAR (v, target1 + (target2 - target1) * w.getCoefficient(), 1e-4);

    // A silent frame inside music enters the ring (its loudness drops) but leaves the curve alone.
    const auto before = s.current;
    w.addFrame (flatFrame (0.0f, 0.0));
    w.snapshot (s);
    EXPECT_EQ (s.frameCount, 3);
    EXPECT_NEAR (s.loudness, 10.0 * std::log10 (2.0 * energy / 3.0) - 0.691, 1e-4);
    EXPECT_EQ (s.current, before);
}

TEST (SpectralWindows, QuietRingIsSilent)
{
    Prepared p (ResponseMode::fast);
    p.windows.addFrame (flatFrame (1.0e-9f, energyAt (-75.0)));
    SpectrumSnapshot s;
    p.windows.snapshot (s);
    EXPECT_EQ (s.silent, 1);
    EXPECT_NEAR (s.loudness, -75.0, 1e-3);

    for (auto v : s.current)
        ASSERT_EQ (v, noValueDb); // never smoothed below the gate
}

//==================================================================================================
// Frame k counts at t = 2048 k + 4096: the first window [0, 144000) completes on the 70th frame
// with 69 frames, the second [48000, 192000) on the 93rd with frames 22 to 91.
TEST (SpectralWindows, WindowClock)
{
    Prepared p;
    auto& w = p.windows;
    constexpr float bandPower = 1.0e-4f;

    for (int k = 0; k < 69; ++k)
        w.addFrame (flatFrame (bandPower, (double) (k + 1) * 1.0e-3));

    EXPECT_TRUE (w.getRecentWindows().empty());
    w.addFrame (flatFrame (bandPower, 70.0e-3));
    ASSERT_EQ (w.getRecentWindows().size(), 1u);

    const auto first = 10.0 * std::log10 (35.0e-3) - 0.691; // mean of 1..69 (x 1e-3)
    EXPECT_NEAR (w.getRecentLoudness()[0], first, 1e-4);
    EXPECT_NEAR (w.getRecentWindows()[0][17], 10.0 * std::log10 (bandPower) - first, 1e-3);

    for (int k = 70; k < 92; ++k)
        w.addFrame (flatFrame (bandPower, (double) (k + 1) * 1.0e-3));

    EXPECT_EQ (w.getRecentWindows().size(), 1u);
    w.addFrame (flatFrame (bandPower, 93.0e-3));
    ASSERT_EQ (w.getRecentWindows().size(), 2u);
    EXPECT_NEAR (w.getRecentLoudness()[1], 10.0 * std::log10 (57.5e-3) - 0.691, 1e-4); // mean of 23..92

    // Afterwards one window a second, and the recent list keeps the last 30.
    const auto framesFor = [] (int windowsDone)
    { return (int) std::ceil ((48000.0 * (windowsDone - 1) + 144000.0 - 4096.0) / 2048.0) + 1; };
    ASSERT_EQ (framesFor (1), 70);
    ASSERT_EQ (framesFor (2), 93);

    for (int k = 93; k < framesFor (30); ++k)
        w.addFrame (flatFrame (bandPower, (double) (k + 1) * 1.0e-3));

    ASSERT_EQ (w.getRecentWindows().size(), 30u);
    const auto oldest = w.getRecentLoudness().front();
    const auto second = w.getRecentLoudness()[1];

    for (int k = framesFor (30); k < framesFor (31); ++k)
        w.addFrame (flatFrame (bandPower, (double) (k + 1) * 1.0e-3));

    EXPECT_EQ (w.getRecentWindows().size(), 30u);
    EXPECT_NE (w.getRecentLoudness().front(), oldest);
    EXPECT_EQ (w.getRecentLoudness().front(), second);
    EXPECT_EQ (w.getTrackWindows().size(), 31u);
}

// The track list stops at 10800 windows (3 hours). A coarse hop of one second drives the same clock
// quickly: every frame opens a window and completes the one three frames older.
TEST (SpectralWindows, TrackListHoldsThreeHours)
{
    Prepared p (ResponseMode::playthrough, 48000);
    auto& w = p.windows;
    int frames = 0;

    while (w.getRecentLoudness().size() < 30 || w.getTrackWindows().size() < 10800)
    {
        w.addFrame (flatFrame (1.0e-4f, energyAt (-20.0 - (frames % 7))));
        ++frames;
        ASSERT_LT (frames, 20000);
    }

    EXPECT_EQ (w.getTrackWindows().size(), 10800u);
    const auto lastStored = w.getTrackLoudness().back();

    w.addFrame (flatFrame (1.0e-4f, energyAt (-3.0))); // completes the 10801st window
    EXPECT_EQ (w.getTrackWindows().size(), 10800u);
    EXPECT_EQ (w.getTrackLoudness().back(), lastStored);
    EXPECT_EQ (w.getRecentWindows().size(), 30u);

    SpectrumSnapshot s;
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 10800);
    EXPECT_EQ (s.hasRange, 1);
}

TEST (SpectralWindows, EmptyOrSilentWindowsAreNoValue)
{
    Prepared p (ResponseMode::fast);
    auto& w = p.windows;

    for (int k = 0; k < 70; ++k)
        w.addFrame (flatFrame (0.0f, 0.0));

    ASSERT_EQ (w.getRecentWindows().size(), 1u);
    EXPECT_EQ (w.getRecentLoudness()[0], minusInf);
    for (auto v : w.getRecentWindows()[0])
        ASSERT_EQ (v, noValueDb);

    SpectrumSnapshot s;
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 0);
    EXPECT_EQ (s.hasRange, 0);

    w.setSpeed (ResponseMode::playthrough);
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 0);
    for (auto v : s.current)
        ASSERT_EQ (v, noValueDb);
}

TEST (SpectralWindows, RangeNeedsThreeWindows)
{
    Prepared p (ResponseMode::slow);
    auto& w = p.windows;
    SpectrumSnapshot s;
    int k = 0;

    const auto addUntil = [&] (size_t windowsDone)
    {
        for (; w.getRecentWindows().size() < windowsDone; ++k)
            w.addFrame (flatFrame (1.0e-3f * (float) (1 + k % 3), energyAt (-18.0 - (k % 5))));
    };

    addUntil (2);
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 2);
    EXPECT_EQ (s.hasRange, 0);

    addUntil (3);
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 3);
    EXPECT_EQ (s.hasRange, 1);

    // Fast looks at the last 5 windows only, Slow at up to 30.
    addUntil (12);
    w.setSpeed (ResponseMode::fast);
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 5);
    w.setSpeed (ResponseMode::slow);
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 12);
}

// Windows more than 10 LU below the power mean of the looked-at windows are left out.
TEST (SpectralWindows, RecentWindowsAreGated)
{
    Prepared p (ResponseMode::medium);
    auto& w = p.windows;

    // 12 s loud, then 40 dB quieter up to 20 s: the last ten windows straddle the change.
    for (int k = 0; k < 470; ++k)
    {
        const auto loud = k * 2048 < 12 * 48000;
        w.addFrame (flatFrame (loud ? 1.0e-2f : 1.0e-6f, loud ? energyAt (-12.0) : energyAt (-52.0)));
    }

    ASSERT_GE (w.getRecentWindows().size(), 10u);
    const auto n = w.getRecentWindows().size();

    double power = 0.0;
    for (auto i = n - 10; i < n; ++i)
        power += std::pow (10.0, (w.getRecentLoudness()[i] + 0.691) / 10.0);

    const auto gate = 10.0 * std::log10 (power / 10.0) - 0.691 - 10.0;
    int expected = 0, quiet = 0;

    for (auto i = n - 10; i < n; ++i)
    {
        expected += w.getRecentLoudness()[i] > gate ? 1 : 0;
        quiet += w.getRecentLoudness()[i] < -50.0f ? 1 : 0;
    }

    ASSERT_GT (quiet, 0);
    ASSERT_LT (expected, 10);

    SpectrumSnapshot s;
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, expected);
}

TEST (SpectralWindows, PlaythroughWithoutWindowsKeepsTheRange)
{
    Prepared p (ResponseMode::fast);
    auto& w = p.windows;
    w.setRunning (false); // windows reach the recent list only

    for (int k = 0; k < 120; ++k)
        w.addFrame (flatFrame (1.0e-3f * (float) (1 + k % 4), energyAt (-15.0)));

    SpectrumSnapshot s;
    w.snapshot (s);
    ASSERT_EQ (s.windowCount, 3);
    EXPECT_TRUE (w.getTrackWindows().empty());
    const auto lower = s.lower, upper = s.upper;
    EXPECT_NE (lower[0], noValueDb);

    w.setSpeed (ResponseMode::playthrough);
    w.snapshot (s);
    EXPECT_EQ (s.windowCount, 0);
    EXPECT_EQ (s.hasRange, 0);
    EXPECT_EQ (s.lower, lower);
    EXPECT_EQ (s.upper, upper);

    for (auto v : s.current)
        ASSERT_EQ (v, noValueDb);
}

TEST (SpectralWindows, RestartTrackKeepsTheLiveCurve)
{
    Prepared p (ResponseMode::medium);
    auto& w = p.windows;

    for (int k = 0; k < 200; ++k)
        w.addFrame (flatFrame (2.0e-3f, energyAt (-14.0)));

    SpectrumSnapshot s;
    w.snapshot (s);
    const auto live = s.current;
    ASSERT_GT (w.getTrackWindows().size(), 3u);
    const auto recent = w.getRecentWindows().size();

    w.restartTrack();
    EXPECT_TRUE (w.getTrackWindows().empty());
    EXPECT_EQ (w.getClock().getNumOpenWindows(), 0);
    EXPECT_EQ (w.getClock().getFrameIndex(), 0);
    EXPECT_EQ (w.getRecentWindows().size(), recent);
    EXPECT_EQ (w.getIntegratedLoudness(), -std::numeric_limits<double>::infinity());

    w.snapshot (s);
    EXPECT_EQ (s.current, live);
    EXPECT_EQ (s.frameCount, 200);

    w.reset();
    w.snapshot (s);
    EXPECT_EQ (s.frameCount, 0);
    EXPECT_TRUE (w.getRecentWindows().empty());
    EXPECT_EQ (s.current[0], noValueDb);
}

//==================================================================================================
TEST (WindowPercentiles, SmallLists)
{
    WindowBands zero, ten, single;
    zero.fill (0.0f);
    ten.fill (10.0f);

    for (int v = 0; v < values; ++v)
        single[(size_t) v] = (float) v * 0.5f - 100.0f;

    WindowBands p10, p50, p90;
    p10.fill (7.0f);
    p50.fill (7.0f);
    p90.fill (7.0f);

    windowPercentiles ({}, p10.data(), p50.data(), p90.data());
    EXPECT_EQ (p10[0], 7.0f); // nothing to write

    windowPercentiles ({ &single }, p10.data(), p50.data(), p90.data());
    EXPECT_EQ (p10, single);
    EXPECT_EQ (p50, single);
    EXPECT_EQ (p90, single);

    windowPercentiles ({ &ten, &zero }, p10.data(), nullptr, p90.data());
    EXPECT_EQ (p50, single); // not asked for, not written

    for (int v = 0; v < values; ++v)
    {
        ASSERT_FLOAT_EQ (p10[(size_t) v], 1.0f);
        ASSERT_FLOAT_EQ (p90[(size_t) v], 9.0f);
    }

    windowPercentiles ({ &zero, &ten }, nullptr, p50.data(), nullptr);
    EXPECT_FLOAT_EQ (p50[3], 5.0f);
}

// Playthrough keeps per-band sorted values up to date instead of sorting every time; whatever
// joins or leaves the selection, the percentiles equal those of a full sort, bit for bit.
TEST (SpectralWindows, PlaythroughPercentilesEqualAFullSort)
{
    Prepared p (ResponseMode::playthrough);
    auto& w = p.windows;
    std::mt19937 random (5);
    std::uniform_real_distribution<double> level (-45.0, -15.0);
    std::uniform_real_distribution<float> spread (0.1f, 10.0f);

    // The gate follows the integrated loudness of the raw audio, driven apart from the frames:
    // quiet at first (everything selected), then loud (many windows leave at once), then in
    // between (some come back while new ones join one by one).
    const double rawDb[] = { -50.0, -50.0, -15.0, -15.0, -15.0, -25.0, -25.0, -25.0, -25.0, -25.0, -25.0, -25.0 };
    constexpr int framesPerSection = 70;
    constexpr int samplesPerFrame = 2048;
    std::vector<float> raw ((size_t) samplesPerFrame);
    int recomputations = 0, checks = 0;
    size_t mostSelected = 0, fewestSelectedAfter = 1000;
    double frameDb = level (random);
    int64_t sample = 0;

    for (int section = 0; section < 12; ++section)
    {
        const auto amplitude = std::pow (10.0, rawDb[section] / 20.0);

        for (int k = 0; k < framesPerSection; ++k)
        {
            for (auto& x : raw)
                x = (float) (amplitude * std::sin (twoPi * 997.0 * (double) sample++ / 48000.0));

            w.processLoudness (raw.data(), raw.data(), samplesPerFrame);

            if (k % 23 == 0)
                frameDb = level (random); // a new level about every second

            auto f = flatFrame (0.0f, energyAt (frameDb));
            for (auto& v : f.bands)
                v = (random() % 13 == 0) ? 0.0f : (float) f.kEnergy * spread (random); // some -150 duplicates

            w.addFrame (f);

            SpectrumSnapshot s;
            const auto previousIntegrated = w.getStatisticsLoudness();
            const auto completed = w.statisticsOutdated();
            w.snapshot (s);

            if (! completed && w.getStatisticsLoudness() == previousIntegrated)
                continue;

            ++recomputations;
            const auto list = selectedTrack (w);
            ASSERT_EQ (s.windowCount, (int) list.size());

            if (section < 2)
                mostSelected = std::max (mostSelected, list.size());
            else if (section < 5)
                fewestSelectedAfter = std::min (fewestSelectedAfter, list.size());

            if (list.empty())
                continue;

            WindowBands p10, p50, p90;
            windowPercentiles (list, p10.data(), p50.data(), p90.data());
            ASSERT_TRUE (sameBits (s.lower, p10)) << "section " << section << " frame " << k;
            ASSERT_TRUE (sameBits (s.current, p50)) << "section " << section << " frame " << k;
            ASSERT_TRUE (sameBits (s.upper, p90)) << "section " << section << " frame " << k;
            ++checks;
        }
    }

    EXPECT_GT (recomputations, 40);
    EXPECT_GT (checks, 30);

    // The loud stretch gated out more than one window at a time, and windows came back later.
    EXPECT_GE (mostSelected, 4u);
    EXPECT_LT (fewestSelectedAfter + 2, mostSelected);
    EXPECT_LT ((size_t) w.getSelectedCount(), w.getTrackWindows().size());
    EXPECT_GT (w.getSelectedCount(), (int) fewestSelectedAfter);
}

// The same over a long track, where the sorted values span many chunks that split and merge as
// windows join and the gate swings up and down. A coarse hop of one second completes a window
// with every frame; the gate follows one second of raw audio per frame, silent at first (no
// gate), then at levels that move the integrated loudness up and down.
TEST (SpectralWindows, PlaythroughStaysExactOverALongTrack)
{
    constexpr int samplesPerFrame = 48000;
    Prepared p (ResponseMode::playthrough, samplesPerFrame);
    auto& w = p.windows;
    std::mt19937 random (17);
    std::uniform_real_distribution<double> level (-50.0, -10.0);
    std::uniform_real_distribution<float> spread (0.1f, 10.0f);
    const double rawDb[] = { -300.0, -40.0, -18.0, -26.0, -27.0, -12.0, -21.0, -21.5, -22.0, -14.0, -23.0, -24.0 };

    // 997 Hz repeats exactly every second.
    std::vector<float> unitSine ((size_t) samplesPerFrame), raw ((size_t) samplesPerFrame);
    for (int i = 0; i < samplesPerFrame; ++i)
        unitSine[(size_t) i] = (float) std::sin (twoPi * 997.0 * i / samplesPerFrame);

    int checks = 0, changedCount = 0, previousCount = 0;
    double lowestGate = 0.0, highestGate = -1000.0;

    for (int k = 0; k < 1101; ++k)
    {
        const auto amplitude = (float) std::pow (10.0, (rawDb[(k / 100) % 12] + (k % 100) * 0.01) / 20.0);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = amplitude * unitSine[i];

        w.processLoudness (raw.data(), raw.data(), samplesPerFrame);

        const auto energy = energyAt (level (random));
        auto f = flatFrame (0.0f, energy);

        for (size_t v = 0; v < f.bands.size(); ++v)
            f.bands[v] = v % 3 == 0 ? (float) energy * 0.01f * (float) (1 + random() % 4) // many equal values
                                    : (float) energy * 0.01f * spread (random);

        w.addFrame (f);

        SpectrumSnapshot s;
        w.snapshot (s);
        changedCount += s.windowCount != previousCount ? 1 : 0;
        previousCount = s.windowCount;

        if (std::isfinite (w.getStatisticsLoudness()))
        {
            lowestGate = std::min (lowestGate, w.getStatisticsLoudness() - 10.0);
            highestGate = std::max (highestGate, w.getStatisticsLoudness() - 10.0);
        }

        if (k % 100 != 0 && k % 100 != 37)
            continue; // right after each swing of the gate, and once between

        const auto list = selectedTrack (w);
        ASSERT_EQ (s.windowCount, (int) list.size()) << k;

        if (list.empty())
            continue;

        WindowBands p10, p50, p90;
        windowPercentiles (list, p10.data(), p50.data(), p90.data());
        ASSERT_TRUE (sameBits (s.lower, p10)) << k;
        ASSERT_TRUE (sameBits (s.current, p50)) << k;
        ASSERT_TRUE (sameBits (s.upper, p90)) << k;
        ++checks;
    }

    EXPECT_GT (w.getTrackWindows().size(), 1000u); // two or three chunks per band
    EXPECT_GE (checks, 20);
    EXPECT_GT (changedCount, 700);
    EXPECT_LT (lowestGate, -45.0); // the gate swept most of the windows' range
    EXPECT_GT (highestGate, -28.0);
}
