#pragma once

#include "analysis/LoudnessConstants.h"
#include "library/JsonArray.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace zizivedi
{

/** Everything kept of one analysed track: source facts, loudness and stereo statistics, one
    3-second window with its 240-band spectrum per second, 100 ms loudness and peak series,
    percentile curves and the user's regions.

    Units: loudness in LUFS, loudness differences in LU, levels in dB (true peak in dBTP, sample
    peak in dBFS), times in seconds; a loudness or peak never measured is minus infinity. Channel
    groups are 0 stereo, 1 mid, 2 side. Blocks are 100 ms (block k ends at (k + 1) / 10 s);
    window i covers i s to i + 3 s, that is blocks 10·i to 10·i + 29.

    A value type: copies are deep (the markers included). Once built, a curve is shared as a
    std::shared_ptr<const ReferenceCurve> and never changed; editing means copying. No locks:
    one thread builds or edits a curve, after that any thread may read it. */
struct ReferenceCurve
{
    static constexpr int numBands = 240;
    static constexpr int numGroups = 3;
    static constexpr int binsPerWindow = numGroups * numBands;                  ///< 720
    static constexpr int numStatistics = 3;                                     ///< p10, p50, p90
    static constexpr int numCurveValues = numGroups * numStatistics * numBands; ///< 2160
    static constexpr int blocksPerSecond = 10;
    static constexpr int blocksPerWindow = 30;
    static constexpr float noValueDb = -150.0f; ///< a band without power in a window

    /** 10th, 50th and 90th percentile of one per-window statistic; NaN when no window had a value. */
    struct Percentiles
    {
        float p10 = 0.0f, p50 = 0.0f, p90 = 0.0f;
    };

    /** Per-block series, one value per 100 ms block. All seven have the same length, or all are
        empty. Loudness in LUFS, peaks in dB, the three mean squares linear (a mono source counts
        its channel as both left and right). */
    struct Blocks
    {
        std::vector<float> momentary, shortTerm, truePeak, samplePeak;
        std::vector<float> leftMeanSquare, rightMeanSquare, leftRightMean;

        bool hasData() const noexcept { return ! momentary.empty(); }
    };

    /** Per-block loudness and true-peak series at half-float precision once read from a file;
        the loudness graph's data and the fallback of forTimeRange() without block data. */
    struct TimeSeries
    {
        std::vector<float> momentary, shortTerm, truePeak;
    };

    /** A region (a span of at least 1 s that can loop) or a start point (end = -1). */
    struct Region
    {
        juce::String id;    ///< a positive whole number as text, unique in the reference
        juce::String name;  ///< trimmed, at most 64 characters
        double start = 0.0; ///< seconds from the start of the track
        double end = -1.0;  ///< seconds; -1 (or anything not after start) for a start point
        bool loop = true;

        bool isStartPoint() const noexcept { return start >= end; }
    };

    /** A curve-file chunk of a kind the reader does not interpret, kept to be written back. */
    struct ExtraChunk
    {
        juce::String tag;
        juce::MemoryBlock payload;
    };

    /** One window's 720 half floats at group·240 + band: band level in dB relative to the
        window's loudness, -150 for a band without power. */
    using WindowBins = std::array<std::uint16_t, binsPerWindow>;

    //==============================================================================================
    // Metadata (the curve file's META chunk)
    juce::String id;
    juce::String name;
    juce::String colour;                ///< "#" and six hexadecimal digits
    juce::String sourceType { "file" }; ///< "file" or "capture"
    juce::String sourceApp;
    juce::String sourcePath;
    juce::String sourceHash;
    juce::int64 sourceSize = 0; ///< bytes
    juce::String keptCapturePath;
    double durationSeconds = 0.0;
    double sampleRate = 0.0; ///< Hz
    std::int32_t channels = 0;
    juce::String created;                             ///< ISO 8601
    double absoluteGate = loudness::absoluteGateLufs; ///< LUFS, the gate the curves were built with
    double relativeGate = loudness::relativeGateLu;   ///< LU below integrated, the gate the curves were built with
    std::int32_t analysisVersion = 0;
    JsonArray markers; ///< carried unchanged

    // Statistics (the STAT chunk)
    double integrated = -std::numeric_limits<double>::infinity();
    double maxShortTerm = -std::numeric_limits<double>::infinity();
    double maxMomentary = -std::numeric_limits<double>::infinity();
    double truePeakMax = -std::numeric_limits<double>::infinity();   ///< dBTP
    double samplePeakMax = -std::numeric_limits<double>::infinity(); ///< dBFS
    double lra = 0.0;                                                ///< LU; NaN when not measurable
    double plr = 0.0;                                                ///< truePeakMax - integrated, dB
    Percentiles rms;                                                 ///< per-window RMS level, dBFS
    Percentiles correlation;                                         ///< -1 .. 1
    Percentiles width;                                               ///< side-to-mid amplitude ratio
    Percentiles balance;                                             ///< -1 all left .. +1 all right

    // Analysis data
    Blocks blocks;
    std::vector<Region> regions;        ///< sorted by start, ties in insertion order
    std::vector<float> windowLoudness;  ///< LUFS per window, -inf when silent
    std::vector<WindowBins> windowBins; ///< one per window, as many as windowLoudness
    TimeSeries timeSeries;
    std::array<float, numCurveValues> curves {}; ///< group·720 + statistic·240 + band, dB re loudness
    std::vector<ExtraChunk> extraChunks;

    //==============================================================================================
    /** Index into curves of a group (0..2), a statistic (0 p10, 1 p50, 2 p90) and a band. */
    static constexpr int curveIndex (int group, int statistic, int band) noexcept
    {
        return group * numStatistics * numBands + statistic * numBands + band;
    }

    /** The stored level of one band of one window (dB re the window's loudness). No bounds
        checks: window < windowBins.size(), group 0..2, band 0..239. */
    float windowBin (size_t window, int group, int band) const noexcept;

    /** One flag per entry of windowLoudness: true when the window is louder than the absolute gate
        (LUFS) and than integrated + relativeGate (LU), both strictly. NaN loudness never passes;
        with integrated at -inf only the absolute gate counts. */
    std::vector<bool> gatedWindows (double absoluteGateLufs, double relativeGateLu) const;

    /** Recomputes all 2160 curve values as the 10th, 50th and 90th percentiles of the gated
        windows' bins (NaN where no window is gated), stores the two gates and returns the number
        of gated windows. windowBins must hold as many windows as windowLoudness. */
    int rebuildCurves (double absoluteGateLufs, double relativeGateLu);

    /** A new curve for the time range from startSeconds to endSeconds (clamped to 0 and to
        durationSeconds when that is above 0): loudness, maxima and peaks from the blocks (or the
        time series when there are no blocks) inside the range, the windows lying wholly inside it
        (or else the one window that overlaps it most), curves rebuilt from those windows and the
        stereo statistics from their block sums. Loudness range is NaN for ranges under 10 s.
        Metadata, gates, markers and regions are copied (durationSeconds stays the whole
        track's); blocks, time series and extra chunks stay empty. Without block data the sample
        peak and the stereo statistics are this curve's own. */
    ReferenceCurve forTimeRange (double startSeconds, double endSeconds) const;
};

/** The linearly interpolated q-quantile (q clamped to 0..1) of the values, which are sorted
    ascending in place (NaNs sort last). NaN for an empty vector. */
float percentile (std::vector<float>& values, double q);

/** The 10th, 50th and 90th percentiles of the values (NaN for none). */
ReferenceCurve::Percentiles percentilesOf (std::vector<float> values);

/** The stereo figures of analysis windows, gathered one window at a time from summed squares
    and products of the two channels, then read out as percentiles. */
struct StereoWindowStatistics
{
    /** One window: the sums of L², R² and L·R over `count` samples (or of per-block means over
        `count` blocks). RMS is that of both channels; correlation, width (side to mid) and
        balance are taken only where they are defined. */
    void addWindow (double left, double right, double cross, double count);

    /** The percentiles of every figure, into a curve's statistics. The lists are used up. */
    void storeInto (ReferenceCurve& curve);

    std::vector<float> rms, correlation, width, balance;
};

} // namespace zizivedi
