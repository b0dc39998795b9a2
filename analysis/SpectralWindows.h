#pragma once

#include "analysis/BandLayout.h"
#include "analysis/FftAnalyser.h"
#include "analysis/LoudnessConstants.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/ResponseMode.h"
#include "analysis/WindowClock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace zizivedi
{

/** The display record of the mix spectrum; copied whole between threads. */
struct SpectrumSnapshot
{
    /** Fast, Medium, Slow: the smoothed relative curve; Playthrough: the median of the selected
        windows (all noValueDb while none is selected). dB relative to the loudness measured. */
    WindowBands current = filled (noValueDb);
    WindowBands lower = filled (noValueDb);                   ///< 10th percentile of the selected windows
    WindowBands upper = filled (noValueDb);                   ///< 90th percentile of the selected windows
    int32_t hasRange = 0;                                     ///< 1 when three or more windows were selected
    int32_t windowCount = 0;                                  ///< windows selected for the percentiles
    ResponseMode speed = ResponseMode::medium;                ///< 0 Fast, 1 Medium, 2 Slow, 3 Playthrough
    int32_t silent = 1;                                       ///< 1 while the last 3 s are at or below -70 LUFS, or unmeasured
    int32_t frameCount = 0;                                   ///< frames since the last reset; 0 = nothing measured yet
    int32_t overflowCount = 0;                                ///< blocks the live worker had to drop (low 32 bits)
    float loudness = -std::numeric_limits<float>::infinity(); ///< LUFS of the last 3 s

    static WindowBands filled (float value) noexcept
    {
        WindowBands b;
        b.fill (value);
        return b;
    }
};

/** Fills the 10th, 50th and 90th percentile of every value of the given windows (linear
    interpolation between the sorted values); null outputs are skipped, and nothing is written for
    an empty list. Allocates one buffer of windows.size() floats. Any thread. */
void windowPercentiles (const std::vector<const WindowBands*>& windows, float* p10, float* p50, float* p90);

//==================================================================================================
/** Turns the stream of FFT frames into what the tonal view shows: the live curve of the mix
    relative to its own loudness, smoothed over 1, 3 or 10 s, and the spread of the mix across
    overlapping 3-second windows (one starts every second), over the last windows or the whole
    playthrough.

    All levels are power dB; a band value is the band's power in dB minus the loudness (LUFS) of
    the stretch it was measured over.

    The owner drives setRunning() (while false, windows still feed the recent list, but nothing
    joins the track list and the loudness meter does not integrate, so Playthrough holds). No lock:
    one thread at a time. prepare() allocates; addFrame() allocates only as the Playthrough
    statistics grow with the track; processLoudness() allocates nothing. */
class SpectralWindows
{
public:
    static constexpr double defaultAnalysisRate = 48000.0;
    static constexpr double ringSeconds = 3.0; ///< length of the live ring, 144000 samples
    static constexpr int maxRecentWindows = 30;
    static constexpr int maxTrackWindows = 10800; ///< 3 hours
    static constexpr int reservedTrackWindows = 600;
    static constexpr int recentCounts[3] = { 5, 10, 30 };          ///< windows looked at by Fast, Medium, Slow
    static constexpr double timeConstants[3] = { 1.0, 3.0, 10.0 }; ///< smoothing of Fast, Medium, Slow, s
    static constexpr double absoluteGate = loudness::absoluteGateLufs;
    static constexpr double relativeGate = loudness::relativeGateLu; ///< below the reference loudness
    static constexpr double integratedTolerance = 0.05;              ///< LU of drift that recomputes Playthrough

    SpectralWindows();
    ~SpectralWindows();

    SpectralWindows (const SpectralWindows&) = delete;
    SpectralWindows& operator= (const SpectralWindows&) = delete;

    /** Sizes the ring for the analyser's hop, starts the window clock, prepares the loudness meter
        for inputRate (the rate of the raw audio given to processLoudness) and resets. Allocates. */
    void prepare (double inputRate, const FftAnalyser& analyser);

    /** The same for frames of fftSize samples every hop samples at 48000 Hz. Allocates. */
    void prepare (double inputRate, int fftSize, int hop);

    /** Fast, Medium, Slow or Playthrough (numbers outside 0 .. 3 are clamped). Recomputes the
        smoothing coefficient and marks the statistics for recomputation; resets nothing. */
    void setSpeed (ResponseMode mode) noexcept;

    /** Clears the live ring, the smoothed curve and the recent windows, then restartTrack(). */
    void reset() noexcept;

    /** Starts Playthrough over: closes the open windows, restarts the window clock and the loudness
        meter, empties the track list. The ring, the smoothed curve, the recent windows and the
        last statistic curves stay. */
    void restartTrack() noexcept;

    /** Runs the loudness meter (its running flag follows setRunning()) over raw input samples at the
        input rate; they must be finite. Allocates nothing. */
    void processLoudness (const float* left, const float* right, int numSamples) noexcept;

    /** Adds one frame of the analyser: ring, smoothed curve, window clock. */
    void addFrame (const FftFrame& frame);

    /** Fills everything but overflowCount, recomputing the statistic curves first when a window
        completed, the speed changed or (Playthrough) the integrated loudness moved by more than
        0.05 LU. */
    void snapshot (SpectrumSnapshot& out);

    /** Follows the meters: while false nothing joins the track list and the loudness meter holds. */
    void setRunning (bool shouldRun) noexcept { running = shouldRun; }
    bool isRunning() const noexcept { return running; }

    /** As set by setSpeed(). */
    ResponseMode getSpeed() const noexcept { return speed; }

    /** The one-pole smoothing coefficient per frame for the current speed. */
    double getCoefficient() const noexcept { return coefficient; }

    /** Frames in the live ring when full: 3 s of hops. */
    int getRingLength() const noexcept { return ringLength; }

    /** The window clock: its step and length, and the frames counted since the track started. */
    const WindowClock& getClock() const noexcept { return clock; }

    /** The last completed windows (at most 30), oldest first, with their loudness in LUFS. */
    const std::deque<WindowBands>& getRecentWindows() const noexcept { return recentWindows; }
    const std::deque<float>& getRecentLoudness() const noexcept { return recentLoudness; }

    /** Every window completed while running since the track started (at most 10800), with its loudness. */
    const std::vector<WindowBands>& getTrackWindows() const noexcept { return trackWindows; }
    const std::vector<float>& getTrackLoudness() const noexcept { return trackLoudness; }

    /** The integrated loudness of the raw input since the track started, LUFS; -inf before any. */
    double getIntegratedLoudness() const noexcept { return loudnessMeter.integrated; }

    /** Replaces the integrated loudness measured so far, until the loudness meter next updates it
        (every 100 ms of input): moves the Playthrough gate directly, as the gate benchmark does. */
    void setIntegratedLoudness (double lufs) noexcept { loudnessMeter.integrated = lufs; }

    /** The integrated loudness the statistic curves were last computed for (their gate is 10 LU below it). */
    double getStatisticsLoudness() const noexcept { return lastIntegrated; }

    /** True when the next snapshot() recomputes the statistic curves whatever the loudness did. */
    bool statisticsOutdated() const noexcept { return dirty; }

    /** Windows selected for the statistic curves at the last recomputation. */
    int getSelectedCount() const noexcept { return selectedCount; }

private:
    /** A sorted list of floats in chunks of at most 512, so that inserting or removing one value
        moves at most one chunk rather than the whole list. */
    class ChunkedSortedValues
    {
    public:
        static constexpr size_t maxChunk = 512;

        void clear() noexcept;
        size_t size() const noexcept { return total; }

        /** Inserts x after any equal values. */
        void insert (float x);

        /** Removes one value equal to x, which must be present. */
        void erase (float x);

        /** Replaces everything by the given ascending values. */
        void assign (const std::vector<float>& ascending);

        /** The values at the given ranks (each below size()); ascending ranks cost one walk. */
        void valuesAt (const size_t* ranks, int numRanks, float* out) const noexcept;

    private:
        std::vector<std::vector<float>> chunks; // none empty, each ascending, in order
        std::vector<float> lasts;               // the largest value of each chunk, searched first
        size_t total = 0;
    };

    /** The values of the windows currently selected for Playthrough, kept sorted per band, so
        that a recomputation costs the windows that joined or left instead of a full sort. */
    class SortedSelection
    {
    public:
        void clear() noexcept;

        /** Brings the sorted values up to the windows whose flag is set in wanted. */
        void update (const std::vector<WindowBands>& windows, const std::vector<uint8_t>& wanted);

        int size() const noexcept { return count; }

        /** Percentiles as windowPercentiles gives them for the selected windows. */
        void percentiles (float* p10, float* p50, float* p90) const noexcept;

    private:
        void rebuild (const std::vector<WindowBands>& windows);

        std::array<ChunkedSortedValues, BandLayout::numValues> values; // per band
        std::vector<uint8_t> member;                                   // per track window: its values are in `values`
        std::vector<int> joining, leaving;
        std::vector<float> gathered;
        int count = 0;
    };

    void completeWindow (const WindowAccumulator& w);
    void selectRecent();
    void selectTrack (double gate);

    double inputRate = defaultAnalysisRate;
    double analysisRate = defaultAnalysisRate;
    int32_t hop = FftAnalyser::defaultHop;
    ResponseMode speed = ResponseMode::medium;
    bool running = true;

    std::vector<float> ring; // ringLength band sets of 720 values, oldest overwritten first
    std::vector<double> ringEnergy;
    std::array<double, BandLayout::numValues> ringSum {};
    double ringEnergySum = 0.0;
    int32_t ringWrite = 0;
    int32_t ringFilled = 0;
    int32_t ringLength = 0;
    int32_t sinceResum = 0;

    std::array<double, BandLayout::numValues> smoothed {}; // energy-weighted relative levels
    double smoothedEnergy = 0.0;                           // 0 until the first update
    double coefficient = 0.1;                              // one-pole coefficient per frame
    bool silent = true;
    float loudness = -std::numeric_limits<float>::infinity();

    WindowClock clock;
    std::deque<WindowBands> recentWindows; // the last completed windows, at most 30
    std::deque<float> recentLoudness;
    std::vector<WindowBands> trackWindows; // every window completed while running, at most 10800
    std::vector<float> trackLoudness;

    LoudnessMeter loudnessMeter;

    bool dirty = true;
    double lastIntegrated = -std::numeric_limits<double>::infinity();
    WindowBands median = SpectrumSnapshot::filled (noValueDb);
    WindowBands lower = SpectrumSnapshot::filled (noValueDb);
    WindowBands upper = SpectrumSnapshot::filled (noValueDb);
    int32_t selectedCount = 0;
    int32_t framesSinceReset = 0;

    std::vector<const WindowBands*> selection;
    std::vector<uint8_t> wanted;
    SortedSelection sortedSelection;
};

} // namespace zizivedi
