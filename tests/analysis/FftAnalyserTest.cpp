/*
 * Drives an FftAnalyser with synthetic stereo signals and checks the frames it hands to a sink:
 * when they come, how their band powers are scaled and how loud their K-weighted energy reads.
 * push() takes audio at 48 kHz directly, while pushInput() also accepts other rates and resamples
 * first. An 8192-sample window moves on by 2048 samples, and each frame holds three groups of
 * bands in a row: stereo, mid and side. Expected values come from a separate FFTW computation or
 * from the signal's own amplitudes.
 */
#include "analysis/FftAnalyser.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zizivedi;
using namespace zizivedi::test;

namespace
{
constexpr int fftSize = 8192;
constexpr int hop = 2048;
constexpr int bands = BandLayout::numBands;

// The sink that push() and pushInput() write to. It stores copies, so frames stay readable after
// the analyser has moved on or been reset.
struct FrameCollector
{
    std::vector<FftFrame> frames;
    void addFrame (const FftFrame& f) { frames.push_back (f); }
};

// Does not prepare or reset the analyser, so callers must do that between signals or the first
// frames would still contain the previous one. Samples after the last full hop stay inside the
// analyser and give no frame.
std::vector<FftFrame> analyse (FftAnalyser& a, const std::vector<float>& left, const std::vector<float>& right, int blockSize)
{
    FrameCollector sink;

    for (size_t pos = 0; pos < left.size(); pos += (size_t) blockSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSize, left.size() - pos);
        // Cleared before each push, so the check does not depend on whether push() itself ever
        // sets the flag back to false.
        bool added = false;
        const auto before = sink.frames.size();
        a.push (left.data() + pos, right.data() + pos, n, sink, added);
        EXPECT_EQ (added, sink.frames.size() > before);
    }

    return sink.frames;
}

// Compares the bands bit for bit, without a tolerance; even 0.0f and -0.0f would count as
// different.
bool sameFrame (const FftFrame& a, const FftFrame& b)
{
    return std::memcmp (a.bands.data(), b.bands.data(), sizeof (float) * a.bands.size()) == 0 && a.kEnergy == b.kEnergy
           && a.samples == b.samples;
}

/** The analyser's frame computed independently: double-precision window and FFTW transform,
    the same one-sided scaling, reduced with the band map. */
struct ReferenceFrame
{
    std::vector<double> bands = std::vector<double> ((size_t) BandLayout::numValues, 0.0);
    double windowedMeanSquare = 0.0; ///< sum of (L^2 + R^2) w^2 over the window, / sum w^2
};

// Both pointers must have fftSize samples behind them. Frame f of a stream covers the samples from
// f * hop on, so callers pass left + f * hop.
ReferenceFrame referenceFrame (const float* left, const float* right)
{
    std::vector<double> inL (fftSize), inR (fftSize), window (fftSize);
    auto* outL = fftw_alloc_complex (fftSize / 2 + 1);
    auto* outR = fftw_alloc_complex (fftSize / 2 + 1);

    double windowPower = 0.0;
    ReferenceFrame ref;

    for (int i = 0; i < fftSize; ++i)
    {
        // Dividing by fftSize rather than fftSize - 1 makes the window periodic, which is what
        // gives it a power of exactly 3N/8.
        window[(size_t) i] = 0.5 - 0.5 * std::cos (twoPi * i / fftSize);
        windowPower += window[(size_t) i] * window[(size_t) i];
        inL[(size_t) i] = left[i] * window[(size_t) i];
        inR[(size_t) i] = right[i] * window[(size_t) i];
        ref.windowedMeanSquare += inL[(size_t) i] * inL[(size_t) i] + inR[(size_t) i] * inR[(size_t) i];
    }

    ref.windowedMeanSquare /= windowPower;

    // FFTW_ESTIMATE leaves the arrays alone while planning. FFTW_MEASURE would overwrite the
    // inputs, which are already filled here.
    auto* planL = fftw_plan_dft_r2c_1d (fftSize, inL.data(), outL, FFTW_ESTIMATE);
    auto* planR = fftw_plan_dft_r2c_1d (fftSize, inR.data(), outR, FFTW_ESTIMATE);
    fftw_execute (planL);
    fftw_execute (planR);

    BandMap map;
    map.build (48000.0, fftSize);
    // Parseval gives sum |X|^2 / N for the windowed energy; the 2 stands for the mirrored negative
    // frequencies that a real transform leaves out, and windowPower turns energy into mean square.
    // A sine of amplitude A therefore sums to A^2 / 2 over its bins.
    const auto scale = 2.0 / (fftSize * windowPower);

    for (const auto& e : map.entries)
    {
        const auto lr = outL[e.bin][0], li = outL[e.bin][1], rr = outR[e.bin][0], ri = outR[e.bin][1];
        const auto mr = (lr + rr) * 0.5, mi = (li + ri) * 0.5, sr = (lr - rr) * 0.5, si = (li - ri) * 0.5;
        // One bin can appear in several entries with different weights, so powers are accumulated
        // rather than assigned.
        ref.bands[(size_t) e.band] += e.weight * (lr * lr + li * li + rr * rr + ri * ri) * scale;
        ref.bands[(size_t) (bands + e.band)] += e.weight * (mr * mr + mi * mi) * scale;
        ref.bands[(size_t) (2 * bands + e.band)] += e.weight * (sr * sr + si * si) * scale;
    }

    fftw_destroy_plan (planL);
    fftw_destroy_plan (planR);
    fftw_free (outL);
    fftw_free (outR);
    return ref;
}

/** Uncorrelated noise in both channels with a few tones on top. */
void makeMusicLike (size_t length, std::vector<float>& left, std::vector<float>& right)
{
    // 61 Hz is in the left channel alone and 3000 Hz in the right alone, while 440 Hz is in both
    // at different levels, so stereo, mid and side get clearly different spectra.
    left = mix (whiteNoise (length, 0.2, 1), sineWave (440.0, 48000.0, length, 0.3));
    left = mix (left, sineWave (61.0, 48000.0, length, 0.2));
    right = mix (whiteNoise (length, 0.1, 2), sineWave (3000.0, 48000.0, length, 0.25, 1.0));
    right = mix (right, sineWave (440.0, 48000.0, length, 0.1, 2.0));
}
} // namespace

//==================================================================================================
TEST (FftAnalyser, PreparedLayout)
{
    FftAnalyser a;
    a.prepare (48000.0);

    EXPECT_EQ (a.getFftSize(), fftSize);
    EXPECT_EQ (a.getHop(), hop);
    // The buffer starts out as if 6144 samples had already arrived, so one hop is enough to
    // complete a window.
    EXPECT_EQ (a.getNumHeld(), fftSize - hop);
    EXPECT_EQ (a.getSamplesSinceHop(), 0);
    EXPECT_EQ (a.getBandMap().entries.size(), 3732u);
    EXPECT_FALSE (a.isResampling());
    EXPECT_EQ (a.getResampledBlockSize(), 0);

    ASSERT_EQ (a.getWindow().size(), (size_t) fftSize);
    EXPECT_EQ (a.getWindow()[0], 0.0f);
    EXPECT_EQ (a.getWindow()[fftSize / 2], 1.0f);
    EXPECT_NEAR (a.getWindowPower(), 0.375 * fftSize, 1e-6 * fftSize); // periodic Hann: 3N/8

    // Everything the frames need was allocated by prepare: frame, transform and bin buffers.
    {
        const auto noise = whiteNoise (fftSize + 2 * hop, 0.5, 3);
        FrameCollector sink;
        // Reserved before counting starts, so that growth of the sink's vector is not charged to
        // the analyser.
        sink.frames.reserve (8);
        bool added = false;
        test::AllocationCounter counter;
        a.push (noise.data(), noise.data(), (int) noise.size(), sink, added);
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (sink.frames.size(), 3u);
    }

    a.prepare (44100.0);
    EXPECT_TRUE (a.isResampling());
    // 2048 samples at 44.1 kHz become 2048 * 48000 / 44100 = 2229.1 samples at 48 kHz, which fits
    // in 2232.
    EXPECT_EQ (a.getResampledBlockSize(), 2232);

    {
        // Three times the largest run makes pushInput() split the call, so the splitting is
        // covered by the allocation count too.
        const auto noise = whiteNoise (3 * FftAnalyser::maxInputBlock, 0.5, 4);
        FrameCollector sink;
        sink.frames.reserve (8);
        bool added = false;
        test::AllocationCounter counter;
        a.pushInput (noise.data(), noise.data(), (int) noise.size(), sink, added);
        EXPECT_EQ (counter.allocations(), 0);
    }
}

TEST (FftAnalyser, FirstFrameAtThe8192ndSample)
{
    FftAnalyser a;
    a.prepare (48000.0);
    const auto noise = whiteNoise (fftSize + 3 * hop, 0.5, 7);

    FrameCollector sink;
    bool added = false;
    // Hops complete at 2048, 4096 and 6144 samples, but those windows still reach back into the
    // initial zeros and are withheld. The fourth hop, at 8192, is the first made purely of input.
    a.push (noise.data(), noise.data(), fftSize - 1, sink, added);
    EXPECT_FALSE (added);
    EXPECT_TRUE (sink.frames.empty());

    a.push (noise.data() + fftSize - 1, noise.data() + fftSize - 1, 1, sink, added);
    EXPECT_TRUE (added);
    ASSERT_EQ (sink.frames.size(), 1u);
    EXPECT_EQ (sink.frames[0].samples, hop);

    // Then one frame every hop.
    added = false;
    a.push (noise.data() + fftSize, noise.data() + fftSize, hop - 1, sink, added);
    EXPECT_FALSE (added);
    // The one extra sample completes the second hop after the stream's first frame, and the 2 *
    // hop behind it complete two more: 1 + 3 = 4 frames.
    a.push (noise.data() + fftSize + hop - 1, noise.data() + fftSize + hop - 1, 2 * hop + 1, sink, added);
    EXPECT_TRUE (added);
    EXPECT_EQ (sink.frames.size(), 4u);

    // A reset starts over: the zeros before the stream are not handed on again.
    a.reset();
    sink.frames.clear();
    added = false;
    a.push (noise.data(), noise.data(), fftSize - 1, sink, added);
    EXPECT_FALSE (added);
    // After 8191 samples three hops are done and 2047 samples wait for the fourth, on top of the
    // 6144 kept: 8191 again.
    EXPECT_EQ (a.getNumHeld(), fftSize - 1);
}

TEST (FftAnalyser, SilenceIsExactlyZero)
{
    FftAnalyser a;
    a.prepare (48000.0);
    const std::vector<float> silence (fftSize + 2 * hop, 0.0f);

    const auto frames = analyse (a, silence, silence, 2048);
    ASSERT_EQ (frames.size(), 3u);

    for (const auto& f : frames)
    {
        EXPECT_EQ (f.kEnergy, 0.0);
        for (auto v : f.bands)
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (FftAnalyser, BlockSizeDoesNotChangeTheFrames)
{
    std::vector<float> left, right;
    // Gives (8192 + 6 * 2048 - 8192) / 2048 + 1 = 7 frames; the 100 samples left over must not
    // produce an eighth.
    makeMusicLike (fftSize + 6 * hop + 100, left, right);

    FftAnalyser a;
    a.prepare (48000.0);
    const auto byHop = analyse (a, left, right, 2048);
    a.prepare (48000.0);
    const auto bySample = analyse (a, left, right, 1);
    // The second run follows prepare() and this one reset(), so the comparison also shows that
    // reset() restores the prepared state. 333 does not divide 2048, so frames complete in the
    // middle of calls.
    a.reset();
    const auto byOdd = analyse (a, left, right, 333);

    ASSERT_EQ (byHop.size(), 7u);
    ASSERT_EQ (bySample.size(), byHop.size());
    ASSERT_EQ (byOdd.size(), byHop.size());

    for (size_t i = 0; i < byHop.size(); ++i)
    {
        EXPECT_TRUE (sameFrame (byHop[i], bySample[i])) << "frame " << i;
        EXPECT_TRUE (sameFrame (byHop[i], byOdd[i])) << "frame " << i;
    }
}

// Band powers against FFTW in double precision on the same windowed samples, for every group.
TEST (FftAnalyser, BandPowersMatchAnIndependentTransform)
{
    std::vector<float> left, right;
    makeMusicLike (fftSize + 4 * hop, left, right);

    FftAnalyser a;
    a.prepare (48000.0);
    const auto frames = analyse (a, left, right, 2048);
    ASSERT_EQ (frames.size(), 5u);

    for (size_t f = 0; f < frames.size(); f += 2)
    {
        const auto ref = referenceFrame (left.data() + f * hop, right.data() + f * hop);

        for (int g = 0; g < BandLayout::numGroups; ++g)
        {
            double largest = 0.0;
            for (int b = 0; b < bands; ++b)
                largest = std::max (largest, ref.bands[(size_t) (g * bands + b)]);

            for (int b = 0; b < bands; ++b)
            {
                const auto i = (size_t) (g * bands + b);
                // The relative part covers float rounding in strong bands. The part tied to the
                // group's largest band covers weak ones, where rounding noise spread from the
                // strong tones can exceed 2e-5 of the band itself.
                EXPECT_NEAR (frames[f].bands[i], ref.bands[i], 2e-5 * ref.bands[i] + 1e-7 * largest)
                    << "frame " << f << " group " << g << " band " << b;
            }
        }
    }
}

// The scaling makes the band powers of a signal inside the grid add up to its windowed mean square.
TEST (FftAnalyser, Parseval)
{
    const size_t length = fftSize + 2 * hop;
    auto left = mix (sineWave (100.0, 48000.0, length, 0.4), sineWave (1234.5, 48000.0, length, 0.2));
    left = mix (left, sineWave (15000.0, 48000.0, length, 0.1));
    auto right = mix (sineWave (250.0, 48000.0, length, 0.3, 0.5), sineWave (7777.0, 48000.0, length, 0.3));

    FftAnalyser a;
    a.prepare (48000.0);
    const auto frames = analyse (a, left, right, 2048);
    ASSERT_EQ (frames.size(), 3u);

    for (size_t f = 0; f < frames.size(); ++f)
    {
        // windowedMeanSquare is taken in the time domain, so this check does not depend on the
        // reference transform or the band map.
        const auto ref = referenceFrame (left.data() + f * hop, right.data() + f * hop);
        double stereo = 0.0, mid = 0.0, side = 0.0;

        for (int b = 0; b < bands; ++b)
        {
            stereo += frames[f].bands[(size_t) b];
            mid += frames[f].bands[(size_t) (bands + b)];
            side += frames[f].bands[(size_t) (2 * bands + b)];
        }

        EXPECT_NEAR (stereo, ref.windowedMeanSquare, 1e-5 * ref.windowedMeanSquare) << f;
        EXPECT_NEAR (mid + side, stereo / 2.0, 1e-5 * stereo) << f; // |M|^2 + |S|^2 = (|L|^2 + |R|^2) / 2

        // The steady tones: about 0.4^2/2 + 0.2^2/2 + 0.1^2/2 + 0.3^2/2 + 0.3^2/2 in all.
        EXPECT_NEAR (stereo, (0.16 + 0.04 + 0.01 + 0.09 + 0.09) / 2.0, 2e-3) << f;
    }
}

TEST (FftAnalyser, MidAndSideGroups)
{
    const size_t length = fftSize + hop;
    const auto signal = mix (whiteNoise (length, 0.3, 11), sineWave (997.0, 48000.0, length, 0.5));
    const std::vector<float> silence (length, 0.0f);

    FftAnalyser a;
    a.prepare (48000.0);

    // Left only: mid and side are equal, each a quarter of the stereo power.
    for (const auto& f : analyse (a, signal, silence, 2048))
        for (int b = 0; b < bands; ++b)
        {
            // (L + 0) / 2 and (L - 0) / 2 are the same number, so equality is exact; squaring the
            // half gives the quarter tested next.
            EXPECT_EQ (f.bands[(size_t) (bands + b)], f.bands[(size_t) (2 * bands + b)]) << b;
            EXPECT_FLOAT_EQ (f.bands[(size_t) (bands + b)], f.bands[(size_t) b] / 4.0f) << b;
        }

    // L = R: no side, stereo twice the mid.
    a.reset();
    for (const auto& f : analyse (a, signal, signal, 2048))
        for (int b = 0; b < bands; ++b)
        {
            EXPECT_EQ (f.bands[(size_t) (2 * bands + b)], 0.0f) << b;
            EXPECT_FLOAT_EQ (f.bands[(size_t) b], 2.0f * f.bands[(size_t) (bands + b)]) << b;
        }
}

// K-weighted energy: a full-scale 1 kHz sine in both channels is 0 LUFS, one channel -3 LUFS.
TEST (FftAnalyser, KWeightedEnergyReadsLoudness)
{
    const size_t length = fftSize + 6 * hop;
    const auto sine = sineWave (1000.0, 48000.0, length, 1.0);
    const std::vector<float> silence (length, 0.0f);

    FftAnalyser a;
    a.prepare (48000.0);
    const auto both = analyse (a, sine, sine, 2048);
    a.reset();
    const auto one = analyse (a, sine, silence, 2048);

    ASSERT_EQ (both.size(), 7u);
    // Starts at the third frame, once the tone has run for 8192 + 2 * 2048 = 12288 samples, so the
    // onset does not disturb the level.
    for (size_t f = 2; f < both.size(); ++f)
    {
        // A full-scale sine has mean square 0.5 in each channel, 1.0 together. K-weighting lifts 1
        // kHz by about 0.691 dB, which the offset takes away again; with one channel the sum is
        // 0.5, hence -3.01.
        EXPECT_NEAR (10.0 * std::log10 (both[f].kEnergy) - 0.691, 0.0, 0.01) << f;
        EXPECT_NEAR (10.0 * std::log10 (one[f].kEnergy) - 0.691, -3.01, 0.01) << f;
    }
}

// Audio at 44.1 kHz goes through the resampler in blocks of 2048 input samples.
TEST (FftAnalyser, ResampledInput)
{
    FftAnalyser a;
    a.prepare (44100.0);

    const size_t length = 44100 / 2;
    const auto tone = sineWave (1000.0, 44100.0, length, 0.5);
    FrameCollector sink;
    bool added = false;

    for (size_t pos = 0; pos < length; pos += 2048)
    {
        const auto n = (int) std::min<size_t> (2048, length - pos);
        a.pushInput (tone.data() + pos, tone.data() + pos, n, sink, added);
    }

    // 0.5 s minus the resampler's 52 held-back input samples, at 48000 Hz: the frames, the three
    // silent-edged ones before them and the samples since the last.
    const auto produced = ((int) sink.frames.size() + 3) * hop + a.getSamplesSinceHop();
    // With 22050 input samples: (22050 - 52) * 48000 / 44100 = 23943.4, rounded up to 23944. That
    // is 11 hops and 1416 samples, so 11 - 3 = 8 frames reach the sink.
    EXPECT_EQ (produced, (int) std::ceil ((double) (length - 52) * 48000.0 / 44100.0));
    EXPECT_EQ ((int) sink.frames.size(), produced / hop - 3);

    // The tone keeps its level: 0.5^2 / 2 in each channel, nearly all of it within a few bands of 1 kHz.
    const auto& f = sink.frames.back();
    double total = 0.0;
    for (int b = 0; b < bands; ++b)
        total += f.bands[(size_t) b];

    // The sum over stereo bands adds both channels, hence twice 0.5^2 / 2.
    EXPECT_NEAR (total, 2 * 0.125, 1e-4);
}

// Input at another rate gives the same frames in any block size: pushInput resamples in runs of
// at most 2048 input samples whatever it is given.
TEST (FftAnalyser, ResampledInputInAnyBlockSize)
{
    const auto tone = sineWave (1000.0, 44100.0, 30000, 0.5);
    std::vector<std::vector<FftFrame>> runs;

    for (auto block : { 2048, 1, 441, 5000, 30000 })
    {
        // A fresh analyser for each block size keeps the resampler's history from one run out of
        // the next.
        FftAnalyser a;
        a.prepare (44100.0);
        FrameCollector sink;
        bool added = false;

        for (size_t pos = 0; pos < tone.size(); pos += (size_t) block)
        {
            const auto n = (int) std::min<size_t> ((size_t) block, tone.size() - pos);
            a.pushInput (tone.data() + pos, tone.data() + pos, n, sink, added);
        }

        runs.push_back (sink.frames);
    }

    ASSERT_GT (runs[0].size(), 5u);

    for (size_t r = 1; r < runs.size(); ++r)
    {
        ASSERT_EQ (runs[r].size(), runs[0].size()) << r;
        // Compared with a tolerance, unlike the 48 kHz test, because the call size moves the
        // borders of the resampling runs.
        EXPECT_NEAR (runs[r].back().kEnergy, runs[0].back().kEnergy, 1e-6 * runs[0].back().kEnergy) << r;
    }
}

// The transform library's planner keeps its tables while it is loaded; unloaded with the last
// analyser, each analysis lost them.
TEST (FftAnalyser, TheTransformLibraryStaysLoadedOnceTheLastAnalyserIsGone)
{
    // The second round loads and prepares again after the first analyser was destroyed. The check
    // must stay outside the loop, where no analyser of this test is alive.
    for (int i = 0; i < 2; ++i)
    {
        FftAnalyser a;
        a.prepare (48000.0);
    }

    // /proc/self/maps lists the files mapped into the process, so this test needs Linux.
    EXPECT_TRUE (juce::File ("/proc/self/maps").loadFileAsString().contains ("libfftw3f"));
}
