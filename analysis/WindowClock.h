#pragma once

#include "analysis/BandLayout.h"
#include "analysis/FftAnalyser.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** 720 relative band levels in dB (stereo, mid, side; 240 bands each). */
using WindowBands = std::array<float, BandLayout::numValues>;

/** "No value" in every 240-band curve. */
constexpr float noValueDb = -150.0f;

/** A 3-second analysis window still collecting frames. */
struct WindowAccumulator
{
    int64_t start = 0;                                 ///< first sample of the window, at 48000 Hz from the start of the stream
    std::array<double, BandLayout::numValues> sums {}; ///< summed band powers of its frames
    double energySum = 0.0;                            ///< summed K-weighted frame energies
    int32_t frames = 0;

    /** LUFS of the mean frame energy; -inf without frames or energy. */
    double loudnessLufs() const noexcept;

    /** The mean power of each band in dB relative to windowLoudness (that of loudnessLufs()):
        noValueDb for a band without power, and everywhere when the loudness is not finite. */
    void relativeBands (double windowLoudness, WindowBands& out) const noexcept;
};

/** The clock of the overlapping spectral windows, shared by the live analysis and the track
    analysis so that their windows cannot drift apart: a window 3 s long opens every second,
    counted in samples at the analysis rate from the first sample of the stream, and each FFT
    frame counts at its centre (hop x frame number + half the frame size). A frame joins every
    open window it falls in; a window completes with the first frame at or past its end, before
    that frame is added anywhere.

    prepare() allocates the open windows; everything else allocates nothing. One thread at a time. */
class WindowClock
{
public:
    static constexpr double stepSeconds = 1.0;   ///< between window starts
    static constexpr double lengthSeconds = 3.0; ///< of each window

    WindowClock() = default;

    /** Sets the clock for frames of fftSize samples every hop samples (at most a step) at
        analysisRate Hz and restarts it. Allocates. */
    void prepare (double analysisRate, int fftSize, int hop);

    /** Drops the open windows unfinished and starts counting frames from 0 again. */
    void restart() noexcept;

    /** Counts one frame: opens the windows that start by its centre, hands every window that
        ends by then to onComplete (const WindowAccumulator&), oldest first, and adds the frame
        to the windows still open. */
    template <typename OnComplete>
    void addFrame (const FftFrame& frame, OnComplete&& onComplete)
    {
        const auto t = (int64_t) hop * frameIndex + fftSize / 2;
        ++frameIndex;

        while (nextWindowStart <= t)
        {
            openWindow (nextWindowStart);
            nextWindowStart += stepSamples;
        }

        while (numOpen > 0 && t >= oldest().start + lengthSamples)
        {
            onComplete (oldest());
            firstOpen = (firstOpen + 1) % (int) open.size();
            --numOpen;
        }

        for (int i = 0; i < numOpen; ++i)
        {
            auto& w = open[(size_t) ((firstOpen + i) % (int) open.size())];

            if (w.start <= t && t < w.start + lengthSamples)
            {
                for (size_t v = 0; v < w.sums.size(); ++v)
                    w.sums[v] += frame.bands[v];

                w.energySum += frame.kEnergy;
                ++w.frames;
            }
        }
    }

    int64_t getStepSamples() const noexcept { return stepSamples; }
    int64_t getLengthSamples() const noexcept { return lengthSamples; }

    /** Frames counted since the last restart. */
    int64_t getFrameIndex() const noexcept { return frameIndex; }

    /** Windows opened and not yet completed. */
    int getNumOpenWindows() const noexcept { return numOpen; }

private:
    void openWindow (int64_t start) noexcept;
    WindowAccumulator& oldest() noexcept { return open[(size_t) firstOpen]; }

    int64_t stepSamples = 48000;
    int64_t lengthSamples = 144000;
    int32_t fftSize = FftAnalyser::defaultFftSize;
    int32_t hop = FftAnalyser::defaultHop;
    int64_t frameIndex = 0;
    int64_t nextWindowStart = 0;
    std::vector<WindowAccumulator> open; // a ring, oldest at firstOpen
    int firstOpen = 0, numOpen = 0;
};

} // namespace zizivedi
