#pragma once

#include "analysis/BandLayout.h"
#include "analysis/KWeighting.h"
#include "analysis/Resampler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

namespace zizivedi
{

/** One analysed FFT frame at 48000 Hz. */
struct FftFrame
{
    /** Linear band powers (mean square of the signal's content in each band), group-major:
        [0, 240) stereo = power of L plus power of R, [240, 480) mid = power of (L + R) / 2,
        [480, 720) side = power of (L - R) / 2. */
    std::array<float, BandLayout::numValues> bands {};

    /** The frame's K-weighted mean square, left and right summed, under the analysis window. */
    double kEnergy = 0.0;

    /** New samples the frame adds to the stream: the hop. */
    int32_t samples = 0;
};

/** Turns a stereo stream at 48000 Hz into spectral frames on the 240-band grid: every 2048
    samples it Hann-windows the newest 8192 samples of both channels, transforms them and reduces
    the bins to stereo, mid and side band powers, plus the frame's K-weighted energy.

    pushInput() takes audio at the prepared input rate and resamples it to 48000 Hz first; push()
    takes audio already at 48000 Hz. Callers that run their own hop loop write a hop of samples
    with writeSamples() and call analyseFrame(), then read getFrame().

    prepare() allocates; everything else allocates nothing. One thread at a time. */
class FftAnalyser
{
public:
    static constexpr double analysisRate = 48000.0;
    static constexpr int fftOrder = 13;
    static constexpr int defaultFftSize = 1 << fftOrder;
    static constexpr int defaultHop = 2048;
    static constexpr int maxInputBlock = 2048; ///< input samples per resampler call

    /** Unprepared: call prepare() before the first sample. */
    FftAnalyser();
    ~FftAnalyser();

    FftAnalyser (const FftAnalyser&) = delete;
    FftAnalyser& operator= (const FftAnalyser&) = delete;

    /** Builds everything for audio at inputRate Hz (the resampler converts it to 48000 Hz) and
        resets. Allocates. */
    void prepare (double inputRate);

    /** Forgets the stream: clears the frame buffers and filter states, resets the resampler. */
    void reset() noexcept;

    /** Takes count samples per channel at 48000 Hz; at every hop analyses a frame, and once the
        first 8192 real samples are in hands each frame to sink.addFrame (const FftFrame&) and sets
        frameAdded. The first three frames after a reset overlap the silence before the stream and
        are not handed on. A count of 0 or less does nothing. */
    template <typename FrameSink>
    void push (const float* left, const float* right, int count, FrameSink& sink, bool& frameAdded) noexcept
    {
        for (int taken = 0; taken < count;)
        {
            const auto n = std::min (hop - sinceHop, count - taken);
            writeSamples (left + taken, right + taken, n);
            taken += n;

            if (sinceHop == hop)
            {
                if (seen < fftSize)
                    seen += hop;

                analyseFrame();

                if (seen >= fftSize)
                {
                    sink.addFrame (frame);
                    frameAdded = true;
                }
            }
        }
    }

    /** Takes count samples per channel at the input rate given to prepare(): straight to push()
        at 48000 Hz, otherwise through the resampler in runs of at most maxInputBlock input
        samples, each run's output pushed as it comes. */
    template <typename FrameSink>
    void pushInput (const float* left, const float* right, int count, FrameSink& sink, bool& frameAdded) noexcept
    {
        if (resampler.isBypassed())
        {
            push (left, right, count, sink, frameAdded);
            return;
        }

        for (int done = 0; done < count;)
        {
            const auto chunk = std::min (count - done, maxInputBlock);
            const auto produced = resampler.process (left + done, right + done, chunk, resampledL.data(), resampledR.data());
            push (resampledL.data(), resampledR.data(), produced, sink, frameAdded);
            done += chunk;
        }
    }

    /** Stores n samples per channel at 48000 Hz, with their K-weighted power, behind those held.
        n must not take the samples since the last frame past the hop. */
    void writeSamples (const float* left, const float* right, int n) noexcept;

    /** Analyses the newest fftSize samples into getFrame(), discards the oldest hop and starts
        counting the next. */
    void analyseFrame() noexcept;

    /** The frame analyseFrame() made last. */
    const FftFrame& getFrame() const noexcept { return frame; }

    int getFftSize() const noexcept { return fftSize; }
    int getHop() const noexcept { return hop; }

    /** Samples written since the last frame: 0 .. hop. */
    int getSamplesSinceHop() const noexcept { return sinceHop; }

    /** Samples held, the oldest first: fftSize - hop after a reset, fftSize when a frame is due. */
    int getNumHeld() const noexcept { return writePos; }

    /** True when the input rate is not 48000 Hz and pushInput() resamples. */
    bool isResampling() const noexcept { return ! resampler.isBypassed(); }

    /** Output samples one run of maxInputBlock input samples can give; 0 without resampling. */
    int getResampledBlockSize() const noexcept { return (int) resampledL.size(); }

    /** The periodic Hann window, fftSize coefficients, and the sum of their squares. */
    const std::vector<float>& getWindow() const noexcept { return window; }
    double getWindowPower() const noexcept { return windowPower; }

    /** The map from FFT bins to the 240 bands. */
    const BandMap& getBandMap() const noexcept { return bandMap; }

private:
    double inputRate = analysisRate;
    Resampler resampler;
    std::vector<float> resampledL, resampledR; // resampler output for maxInputBlock inputs; empty when bypassed

    int32_t fftSize = defaultFftSize;
    int32_t hop = defaultHop;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window; // periodic Hann, fftSize coefficients

    std::vector<float> frameL, frameR; // the last fftSize + hop samples at 48000 Hz
    std::vector<float> workL, workR;   // 2 * fftSize each: transform buffers
    std::vector<float> binPower;       // bin powers of the stereo, mid and side groups, fftSize / 2 + 1 each
    std::vector<double> kPower;        // K-weighted kL^2 + kR^2 per stored sample

    int32_t writePos = defaultFftSize - defaultHop;
    int32_t sinceHop = 0;     // samples since the last frame
    int32_t seen = 0;         // samples taken, counted in hops, held once it reaches fftSize
    double windowPower = 0.0; // sum of the squared window coefficients

    KWeighting kWeightL, kWeightR; // designed for 48000 Hz whatever the input rate
    BandMap bandMap;
    FftFrame frame;
};

} // namespace zizivedi
