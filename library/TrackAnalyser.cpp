#include "library/TrackAnalyser.h"

#include "analysis/MeterBank.h"
#include "analysis/realtime/SampleRing.h"
#include "library/AudioFileReader.h"
#include "library/HalfFloat.h"
#include "library/platform/ThreadName.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zizivedi
{

static_assert (ReferenceCurve::binsPerWindow == BandLayout::numValues, "curve windows hold one value per band and group");
static_assert (ReferenceCurve::numBands == BandLayout::numBands, "curves live on the band grid");

namespace
{
constexpr double blocksPerSecond = ReferenceCurve::blocksPerSecond;
constexpr juce::int64 maxReservedBlocks = 4 * 3600 * ReferenceCurve::blocksPerSecond; // four hours

inline float levelDb (double linear) noexcept
{
    return linear > 0.0 ? (float) (20.0 * std::log10 (linear)) : -std::numeric_limits<float>::infinity();
}

/** The 100 ms block length: the rate / 10 rounded, halves away from zero, at least 1 sample. */
int blockLength (double sampleRate) noexcept
{
    return std::max (1, (int) std::round (sampleRate / blocksPerSecond));
}

AnalysisResult failure (std::int32_t code)
{
    AnalysisResult result;
    result.error = code;
    return result;
}

/** The spectrum half of one analysis (resampling to 48000 Hz, FFT frames, the windows they
    complete) on a thread of its own, fed through a ring while the analysing thread reads on and
    runs the meters. Its calls are those the analysing thread would make, on the same samples in
    the same order (only their cut into runs differs, which changes no result), so the curve is
    the same to the bit. The analyser and the sink belong to the lane's thread from construction
    until finish() returns, and again from the next push(). */
class SpectrumLane
{
public:
    SpectrumLane (FftAnalyser& analyserToUse, TrackAnalyser::WindowSink& sinkToUse)
        : analyser (analyserToUse)
        , sink (sinkToUse)
        , ring (2, ringFrames)
        , scratchLeft ((size_t) runFrames)
        , scratchRight ((size_t) runFrames)
        , thread ([this] { run(); })
    {
    }

    ~SpectrumLane()
    {
        {
            const std::scoped_lock guard (lock);
            stopping = true;
        }

        changed.notify_all();
        thread.join();
    }

    /** Hands on count samples per channel, waiting for room in the ring. [analysing thread] */
    void push (const float* left, const float* right, int count)
    {
        for (int done = 0; done < count;)
        {
            const auto n = std::min (count - done, runFrames);

            {
                std::unique_lock guard (lock);
                changed.wait (guard, [&] { return ring.getFreeSpace() >= n; });
            }

            const float* channels[] = { left + done, right + done };
            ring.write (channels, n);
            done += n;

            {
                const std::scoped_lock guard (lock); // the lane tests for samples under it
                pushed += n;
            }

            changed.notify_all();
        }
    }

    /** Waits until every sample pushed has gone through the analyser. [analysing thread] */
    void finish()
    {
        std::unique_lock guard (lock);
        changed.wait (guard, [&] { return analysed == pushed; });
    }

private:
    static constexpr int ringFrames = 1 << 16;
    static constexpr int runFrames = 8192; // samples per write and per read

    void run()
    {
        nameCurrentThread ("Zizivedi analysis spectrum");
        const juce::ScopedNoDenormals noDenormals; // as on the analysing thread

        for (;;)
        {
            {
                std::unique_lock guard (lock);
                changed.wait (guard, [&] { return stopping || ring.getNumReady() > 0; });

                if (stopping)
                    return;
            }

            float* channels[] = { scratchLeft.data(), scratchRight.data() };
            const auto n = ring.read (channels, runFrames);
            bool frameAdded = false;
            analyser.pushInput (scratchLeft.data(), scratchRight.data(), n, sink, frameAdded);

            {
                const std::scoped_lock guard (lock);
                analysed += n;
            }

            changed.notify_all();
        }
    }

    FftAnalyser& analyser;
    TrackAnalyser::WindowSink& sink;
    SampleRing ring;
    std::vector<float> scratchLeft, scratchRight;
    std::mutex lock;
    std::condition_variable changed; // room, samples, progress or the stop
    std::int64_t pushed = 0;         // under the lock
    std::int64_t analysed = 0;       // under the lock
    bool stopping = false;           // under the lock
    std::thread thread;              // last: starts once everything else is in place
};

/** Stereo statistics of the gated windows from the per-block sums of the samples they cover. */
void addStereoStatistics (ReferenceCurve& curve, const std::vector<TrackAnalyser::BlockStats>& blockList, const std::vector<bool>& gated)
{
    StereoWindowStatistics stereo;
    const auto blocks = (std::int64_t) blockList.size();

    for (size_t i = 0; i < gated.size(); ++i)
    {
        if (! gated[i])
            continue;

        const auto first = (std::int64_t) i * ReferenceCurve::blocksPerSecond;
        const auto last = std::min (first + ReferenceCurve::blocksPerWindow, blocks);
        double left = 0.0, right = 0.0, cross = 0.0;
        std::int64_t samples = 0;

        for (auto k = first; k < last; ++k)
        {
            const auto& b = blockList[(size_t) k];
            left += b.sumLeftSquared;
            right += b.sumRightSquared;
            cross += b.sumLeftRight;
            samples += b.samples;
        }

        if (samples == 0)
            continue;

        stereo.addWindow (left, right, cross, (double) samples);
    }

    stereo.storeInto (curve);
}
} // namespace

//==================================================================================================
TrackAnalyser::WindowSink::WindowSink (ReferenceCurve& curveToFill, const FftAnalyser& analyser)
    : curve (curveToFill)
{
    clock.prepare (FftAnalyser::analysisRate, analyser.getFftSize(), analyser.getHop());
}

void TrackAnalyser::WindowSink::addFrame (const FftFrame& frame)
{
    clock.addFrame (frame, [this] (const WindowAccumulator& window) { complete (window); });
}

void TrackAnalyser::WindowSink::complete (const WindowAccumulator& window)
{
    const auto loudness = window.loudnessLufs();
    WindowBands levels;
    window.relativeBands (loudness, levels);

    ReferenceCurve::WindowBins bins;

    for (size_t b = 0; b < bins.size(); ++b)
        bins[b] = floatToHalf (levels[b]);

    curve.windowLoudness.push_back ((float) loudness);
    curve.windowBins.push_back (bins);
}

void TrackAnalyser::collectWindows (FftAnalyser& analyser, const float* left, const float* right, int count, WindowSink& sink)
{
    bool frameAdded = false;
    analyser.push (left, right, count, sink, frameAdded);
}

//==================================================================================================
juce::String TrackAnalyser::errorText (int code)
{
    switch (code)
    {
        case AnalysisResult::undecodable:
            return "This file can't be decoded.";
        case AnalysisResult::tooShort:
            return "This file is shorter than 10 seconds.";
        case AnalysisResult::mostlySilent:
            return "This file is mostly silent.";
        case AnalysisResult::cancelled:
            return "Cancelled.";
        default:
            return {};
    }
}

AnalysisResult TrackAnalyser::analyseReader (juce::AudioFormatReader& reader, const Options& options, const ProgressCallback& progress,
                                             const CancelCallback& cancel)
{
    // Quiet passages would otherwise run the filters on denormals.
    const juce::ScopedNoDenormals noDenormals;
    const auto fs = reader.sampleRate;
    const auto length = reader.lengthInSamples;
    const auto channels = (int) reader.numChannels;

    if (! (fs > 0.0) || ! std::isfinite (fs) || length < 1 || channels <= 0)
        return failure (AnalysisResult::undecodable);

    if ((double) length / fs < shortestSeconds)
        return failure (AnalysisResult::tooShort);

    ReferenceCurve curve;
    curve.durationSeconds = (double) length / fs;
    curve.sampleRate = fs;
    curve.channels = channels;
    curve.absoluteGate = options.absoluteGate;
    curve.relativeGate = options.relativeGate;
    curve.analysisVersion = analysisVersion;

    auto meters = std::make_unique<MeterBank>(); // large: its scratch and histograms stay off the stack
    meters->prepare (fs);

    FftAnalyser analyser;
    analyser.prepare (fs);

    const auto blockSamples = blockLength (fs);
    // Only the first two channels are measured, and only they are read: a buffer for every
    // channel a header claims could be far too large to allocate.
    juce::AudioBuffer<float> buffer (2, blockSamples);
    WindowSink sink (curve, analyser);

    // The length comes from the file's header, which a damaged file can make absurd: reserve for
    // at most a few hours, and let longer files grow their series as they are read.
    const auto expectedBlocks = (size_t) std::min (length / blockSamples, maxReservedBlocks);

    std::vector<BlockStats> blockList;
    blockList.reserve (expectedBlocks + 1);

    for (auto* series : { &curve.timeSeries.momentary, &curve.timeSeries.shortTerm, &curve.timeSeries.truePeak, &curve.blocks.momentary,
                          &curve.blocks.shortTerm, &curve.blocks.truePeak, &curve.blocks.samplePeak, &curve.blocks.leftMeanSquare,
                          &curve.blocks.rightMeanSquare, &curve.blocks.leftRightMean })
        series->reserve (expectedBlocks);

    auto spectrum = std::make_unique<SpectrumLane> (analyser, sink);
    auto lastReport = juce::Time::getMillisecondCounterHiRes();
    MeterReadings readings;

    for (juce::int64 pos = 0; pos < length; pos += blockSamples)
    {
        if (cancel && cancel())
            return failure (AnalysisResult::cancelled);

        const auto n = (int) std::min ((juce::int64) blockSamples, length - pos);

        if (! reader.read (&buffer, 0, n, pos, true, true))
            return failure (AnalysisResult::undecodable);

        auto* left = buffer.getWritePointer (0);
        auto* right = channels >= 2 ? buffer.getWritePointer (1) : left;

        meters->process (left, right, n, MeterBank::Transport());
        meters->readings (readings);

        // Level sums and sample peak; a non-finite sample counts as silence here and in the
        // spectrum, as in the meters (the true peak alone reports it).
        double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            auto l = left[i], r = right[i];

            if (! std::isfinite (l))
                left[i] = l = 0.0f;

            if (! std::isfinite (r))
                right[i] = r = 0.0f;

            sumLL += (double) l * l;
            sumRR += (double) r * r;
            sumLR += (double) l * r;
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }

        blockList.push_back ({ sumLL, sumRR, sumLR, n });

        if (n == blockSamples)
        {
            const auto truePeakDb = levelDb (meters->blockTruePeak);

            curve.timeSeries.momentary.push_back (readings.momentary);
            curve.timeSeries.shortTerm.push_back (readings.shortTerm);
            curve.timeSeries.truePeak.push_back (truePeakDb);

            curve.blocks.momentary.push_back (readings.momentary);
            curve.blocks.shortTerm.push_back (readings.shortTerm);
            curve.blocks.truePeak.push_back (truePeakDb);
            curve.blocks.samplePeak.push_back (levelDb (peak));
            curve.blocks.leftMeanSquare.push_back ((float) (sumLL / blockSamples));
            curve.blocks.rightMeanSquare.push_back ((float) (sumRR / blockSamples));
            curve.blocks.leftRightMean.push_back ((float) (sumLR / blockSamples));
        }

        spectrum->push (left, right, n);

        if (progress)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now - lastReport >= options.progressSeconds * 1000.0)
                spectrum->finish(); // the windows of the audio read so far

            if (now - lastReport >= options.progressSeconds * 1000.0 && curve.windowLoudness.size() >= 2)
            {
                auto partial = curve;
                partial.integrated = readings.integrated;
                partial.rebuildCurves (options.absoluteGate, options.relativeGate);
                progress ((double) pos / (double) length, partial);
                lastReport = now;
            }
        }
    }

    spectrum->finish();
    spectrum.reset();

    meters->readings (readings);
    curve.integrated = readings.integrated;
    curve.maxShortTerm = readings.maxShortTerm;
    curve.maxMomentary = readings.maxMomentary;
    curve.lra = readings.loudnessRange;
    curve.truePeakMax = readings.truePeakMax;
    curve.samplePeakMax = std::max (readings.left.peakHold, readings.right.peakHold);
    curve.plr = std::isfinite (curve.truePeakMax) && std::isfinite (curve.integrated) ? curve.truePeakMax - curve.integrated : 0.0;

    const auto gated = curve.rebuildCurves (options.absoluteGate, options.relativeGate);
    const auto windows = curve.windowLoudness.size();
    const auto loud = (size_t) std::count_if (curve.windowLoudness.begin(), curve.windowLoudness.end(),
                                              [&] (float l) { return (double) l > options.absoluteGate; });

    if (gated < 3 || ! std::isfinite (curve.integrated) || 4 * loud < windows)
        return failure (AnalysisResult::mostlySilent);

    addStereoStatistics (curve, blockList, curve.gatedWindows (options.absoluteGate, options.relativeGate));

    if (progress)
        progress (1.0, curve);

    AnalysisResult result;
    result.curve = std::move (curve);
    return result;
}

AnalysisResult TrackAnalyser::analyseFile (const juce::File& file, const Options& options, const ProgressCallback& progress,
                                           const CancelCallback& cancel)
{
    const auto reader = AudioFileReader::open (file);

    if (reader == nullptr)
        return failure (AnalysisResult::undecodable);

    auto result = analyseReader (*reader, options, progress, cancel);

    if (result.curve.has_value())
    {
        auto& curve = *result.curve;
        curve.id = juce::Uuid().toDashedString();
        curve.name = titleFromMetadata (reader->metadataValues);

        if (curve.name.isEmpty())
            curve.name = file.getFileNameWithoutExtension();

        curve.sourceType = "file";
        curve.sourcePath = file.getFullPathName();
        curve.sourceSize = file.getSize();
        curve.sourceHash = hashSourceFile (file);
        curve.created = juce::Time::getCurrentTime().toISO8601 (true);
        curve.colour = newReferenceColour;
    }

    return result;
}

//==================================================================================================
juce::String hashSourceFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || file.isDirectory())
        return {};

    juce::MemoryBlock head;
    in.readIntoMemoryBlock (head, TrackAnalyser::hashedBytes);
    return juce::SHA256 (head.getData(), head.getSize()).toHexString();
}

juce::String titleFromMetadata (const juce::StringPairArray& metadata)
{
    const juce::String copyrightNam (juce::CharPointer_UTF8 ("\xc2\xa9nam"));
    const auto& keys = metadata.getAllKeys();
    const auto& values = metadata.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto key = keys[i].toLowerCase();

        if (key == "title" || key == "inam" || key == copyrightNam || key.endsWith ("title"))
        {
            const auto value = values[i].trim();

            if (value.isNotEmpty())
                return value;
        }
    }

    return {};
}

} // namespace zizivedi
