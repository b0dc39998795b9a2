#include "analysis/WindowClock.h"
#include "analysis/SpectralWindows.h"
#include "library/HalfFloat.h"
#include "library/TrackAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zizivedi;

namespace
{
struct Completed
{
    int64_t start;
    int32_t frames;
    double energySum;
};

FftFrame frameOf (double energy, float bandPower)
{
    FftFrame f;
    f.bands.fill (bandPower);
    f.kEnergy = energy;
    f.samples = FftAnalyser::defaultHop;
    return f;
}
} // namespace

// Frame k counts at t = 2048 k + 4096. Window i covers [48000 i, 48000 i + 144000): the first
// completes on frame 69 with frames 0 to 68, the second on frame 92 with frames 22 to 91, and so
// on, one a second.
TEST (WindowClock, WindowsOfThreeSecondsEverySecond)
{
    WindowClock clock;
    clock.prepare (48000.0, FftAnalyser::defaultFftSize, FftAnalyser::defaultHop);
    EXPECT_EQ (clock.getStepSamples(), 48000);
    EXPECT_EQ (clock.getLengthSamples(), 144000);

    std::vector<Completed> done;
    const auto collect = [&] (const WindowAccumulator& w) { done.push_back ({ w.start, w.frames, w.energySum }); };

    for (int k = 0; k < 200; ++k)
    {
        clock.addFrame (frameOf ((double) k, 1.0f), collect);

        const auto t = 2048 * k + 4096;
        ASSERT_EQ ((int) done.size(), t >= 144000 ? (t - 144000) / 48000 + 1 : 0) << k;
        ASSERT_LE (clock.getNumOpenWindows(), 3) << k;
    }

    ASSERT_GE (done.size(), 3u);

    for (size_t i = 0; i < done.size(); ++i)
    {
        // The frames whose centre lies inside the window, and the sum of their numbers.
        const auto start = 48000 * (int64_t) i;
        int frames = 0;
        double sum = 0.0;

        for (int k = 0; k < 200; ++k)
        {
            const auto t = 2048 * (int64_t) k + 4096;
            if (t >= start && t < start + 144000)
            {
                ++frames;
                sum += k;
            }
        }

        EXPECT_EQ (done[i].start, start) << i;
        EXPECT_EQ (done[i].frames, frames) << i;
        EXPECT_EQ (done[i].energySum, sum) << i;
    }

    EXPECT_EQ (done[0].frames, 69);
    EXPECT_EQ (done[1].frames, 70);
    EXPECT_EQ (clock.getFrameIndex(), 200);

    clock.restart();
    EXPECT_EQ (clock.getNumOpenWindows(), 0);
    EXPECT_EQ (clock.getFrameIndex(), 0);
}

TEST (WindowClock, WindowLevelsRelativeToTheirLoudness)
{
    WindowAccumulator w;
    WindowBands bands;
    EXPECT_EQ (w.loudnessLufs(), -std::numeric_limits<double>::infinity());
    w.relativeBands (w.loudnessLufs(), bands);

    for (auto v : bands)
        ASSERT_EQ (v, noValueDb);

    // Two frames of mean energy 0.1: -10.691 LUFS. A band of mean power 0.01 (-20 dB) reads
    // -9.309 dB relative to that; a band without power reads no value.
    w.frames = 2;
    w.energySum = 0.2;
    w.sums.fill (0.02);
    w.sums[5] = 0.0;
    EXPECT_NEAR (w.loudnessLufs(), -10.691, 1e-12);
    w.relativeBands (w.loudnessLufs(), bands);
    EXPECT_NEAR (bands[0], -9.309f, 1e-5f);
    EXPECT_EQ (bands[5], noValueDb);
}

// The live windows of the plug-in and the stored windows of the library come from one clock:
// the same frames give the same windows, loudness and band levels bit for bit.
TEST (WindowClock, LiveAndStoredWindowsAgree)
{
    FftAnalyser analyser;
    analyser.prepare (48000.0);
    SpectralWindows live;
    live.setSpeed (ResponseMode::playthrough);
    live.prepare (48000.0, analyser);

    ReferenceCurve curve;
    TrackAnalyser::WindowSink stored (curve, analyser);

    std::mt19937 random (3);
    std::uniform_real_distribution<double> level (-60.0, -5.0);
    std::uniform_real_distribution<float> spread (0.0f, 2.0f);

    for (int k = 0; k < 1000; ++k)
    {
        auto f = frameOf (std::pow (10.0, level (random) / 10.0), 0.0f);
        for (auto& v : f.bands)
            v = (float) f.kEnergy * 0.01f * spread (random) * spread (random);

        if (k % 97 == 5)
            f.kEnergy = 0.0; // a silent frame now and then

        live.addFrame (f);
        stored.addFrame (f);
    }

    const auto& liveWindows = live.getTrackWindows();
    ASSERT_EQ (curve.windowLoudness.size(), liveWindows.size());
    ASSERT_GT (liveWindows.size(), 20u);

    for (size_t i = 0; i < liveWindows.size(); ++i)
    {
        ASSERT_EQ (curve.windowLoudness[i], live.getTrackLoudness()[i]) << i;

        for (size_t v = 0; v < liveWindows[i].size(); ++v)
            ASSERT_EQ (curve.windowBins[i][v], floatToHalf (liveWindows[i][v])) << i << " " << v;
    }
}
