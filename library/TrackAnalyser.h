#pragma once

#include "analysis/LoudnessConstants.h"
#include "analysis/WindowClock.h"
#include "library/ReferenceCurve.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <deque>
#include <functional>
#include <optional>

namespace zizivedi
{

/** The outcome of one track analysis: a curve exactly when error is 0. */
struct AnalysisResult
{
    static constexpr std::int32_t ok = 0;
    static constexpr std::int32_t undecodable = 1;  ///< no reader, unusable format values or a failed read
    static constexpr std::int32_t tooShort = 2;     ///< under 10 seconds
    static constexpr std::int32_t mostlySilent = 3; ///< too little of the file is loud enough
    static constexpr std::int32_t cancelled = 4;

    std::int32_t error = ok;
    std::optional<ReferenceCurve> curve;
};

/** Reads an audio file once, start to end, and turns it into a ReferenceCurve: loudness and peak
    statistics from a MeterBank on the file's own rate, one 3-second window with its 240-band
    spectrum per second from an FftAnalyser at 48000 Hz, 100 ms loudness and peak series, per-block
    level sums for the stereo statistics, and the percentile curves.

    Every call reads, meters and calls back on the calling thread; the spectrum half (resampling,
    FFT frames, windows) runs alongside on a thread the call starts and joins before it returns.
    A call shares nothing, so any number of analyses may run at once on different threads. */
class TrackAnalyser
{
public:
    struct Options
    {
        double absoluteGate = loudness::absoluteGateLufs; ///< LUFS, for windows and statistics
        double relativeGate = loudness::relativeGateLu;   ///< LU below the integrated loudness
        double progressSeconds = 0.5;                     ///< least wall-clock time between two progress reports
    };

    /** Fraction done (0..1) and a partial curve, valid only during the call. */
    using ProgressCallback = std::function<void (double fraction, const ReferenceCurve& partial)>;

    /** Returns true to stop the analysis; polled before every 100 ms block. */
    using CancelCallback = std::function<bool()>;

    /** Level sums of one 100 ms block (the last, shorter block too). */
    struct BlockStats
    {
        double sumLeftSquared = 0.0;
        double sumRightSquared = 0.0;
        double sumLeftRight = 0.0;
        std::int32_t samples = 0;
    };

    /** Gathers FFT frames into 3-second windows that start every second, on the WindowClock of
        the spectral windows, and appends each completed window's loudness and its 720 band levels
        relative to that loudness (as half floats) to the curve. Windows still open at the end of
        the file are never completed. */
    struct WindowSink
    {
        WindowSink (ReferenceCurve& curveToFill, const FftAnalyser& analyser);

        /** The frame sink of FftAnalyser::push. */
        void addFrame (const FftFrame& frame);

        ReferenceCurve& curve;
        WindowClock clock;

    private:
        void complete (const WindowAccumulator& window);
    };

    static constexpr double shortestSeconds = 10.0;
    static constexpr std::int32_t analysisVersion = 2;
    static constexpr std::int64_t hashedBytes = 1048576;
    static constexpr const char* newReferenceColour = "#7D86FF";

    /** Analyses a file opened with AudioFileReader and fills the source facts: a new random id,
        the title from the file's metadata (or its name without extension), the path, size, source
        hash, creation time and colour. */
    static AnalysisResult analyseFile (const juce::File& file, const Options& options, const ProgressCallback& progress = {},
                                       const CancelCallback& cancel = {});

    /** Analyses an opened reader; the curve carries everything but the source facts (id, name,
        colour, sourcePath, sourceHash, sourceSize, created). */
    static AnalysisResult analyseReader (juce::AudioFormatReader& reader, const Options& options, const ProgressCallback& progress = {},
                                         const CancelCallback& cancel = {});

    /** The fixed text of an outcome code; empty for 0 and for unknown codes. */
    static juce::String errorText (int code);

    /** FftAnalyser::push of samples at 48000 Hz with the window sink as its frame sink. */
    static void collectWindows (FftAnalyser& analyser, const float* left, const float* right, int count, WindowSink& sink);

    TrackAnalyser() = delete;
};

/** Lower-case hexadecimal SHA-256 of the first 1,048,576 bytes of the file (all of it when
    shorter); empty when the file cannot be opened. */
juce::String hashSourceFile (const juce::File& file);

/** The first non-empty value (trimmed) of a metadata key that reads "title", "inam" or "©nam", or
    ends in "title", letter case ignored, in stored order; empty when there is none. */
juce::String titleFromMetadata (const juce::StringPairArray& metadata);

} // namespace zizivedi
