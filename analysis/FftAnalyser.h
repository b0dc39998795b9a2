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

    Audio at another rate goes through `resampler` into `resampledL` / `resampledR` first, at most
    2048 input samples at a time, and what it returns is pushed. Callers that run their own hop
    loop write a hop of samples into frameL / frameR / kPower at writePos as push() does (see
    writeSamples()) and call analyseFrame().

    State is public, as in the other analysis records. prepare() allocates; everything else
    allocates nothing. One thread at a time. */
struct FftAnalyser
{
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

                sinceHop = 0;
            }
        }
    }

    /** Stores n samples per channel at writePos, with their K-weighted power, and advances
        writePos and sinceHop. n must not take sinceHop past the hop. */
    void writeSamples (const float* left, const float* right, int n) noexcept;

    /** Analyses the newest fftSize samples into `frame` and discards the oldest hop. */
    void analyseFrame() noexcept;

    //==============================================================================================
    double inputRate = analysisRate;
    Resampler resampler;
    std::vector<float> resampledL, resampledR; ///< resampler output for maxInputBlock inputs; empty when bypassed

    int32_t fftSize = defaultFftSize;
    int32_t hop = defaultHop;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window; ///< periodic Hann, fftSize coefficients

    std::vector<float> frameL, frameR; ///< the last fftSize + hop samples at 48000 Hz
    std::vector<float> workL, workR;   ///< 2 * fftSize each: transform buffers
    std::vector<float> binPower;       ///< bin powers of the stereo, mid and side groups, fftSize / 2 + 1 each
    std::vector<double> kPower;        ///< K-weighted kL^2 + kR^2 per stored sample

    int32_t writePos = defaultFftSize - defaultHop;
    int32_t sinceHop = 0;     ///< samples since the last frame
    int32_t seen = 0;         ///< samples taken, counted in hops, held once it reaches fftSize
    double windowPower = 0.0; ///< sum of the squared window coefficients

    KWeighting kWeightL, kWeightR; ///< designed for 48000 Hz whatever the input rate
    BandMap bandMap;
    FftFrame frame;
};

} // namespace zizivedi
