// Track analysis of whole files against decoding alone and against ffmpeg's loudness and
// true-peak filter on the same file, and the peak memory of analysing an hour of audio.
//
//   build/bench/zizivedi_bench --benchmark_filter='TrackAnalysis|Decode|Ffmpeg'
//
// DecodeOnly reads through AudioFileReader, as the analysis does (libmpg123 for MP3, FFmpeg's
// native decoder for AAC);
// DecodeOnlyJuceMp3Reader is JUCE's own MP3 decoder on the same file, for comparison.
//   build/bench/zizivedi_bench --benchmark_filter=PeakMemory
//
// "xRealTime" is seconds of audio per second of wall-clock time; an analysis runs its spectrum
// on a second thread, so its CPU time is above its real time. The test files are made with
// ffmpeg in a temporary folder the first time a benchmark needs them.

#include "library/AudioFileReader.h"
#include "library/TrackAnalyser.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <map>

namespace
{
using zizivedi::TrackAnalyser;

constexpr double trackSeconds = 240.0;
constexpr double hourSeconds = 3600.0;
constexpr int rate = 44100;

bool runProgram (const juce::StringArray& args)
{
    juce::ChildProcess process;

    if (! process.start (args, juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput(); // drains the pipe and waits for the end
    return process.getExitCode() == 0;
}

/** The benchmark's audio files, made once per process and deleted at exit. */
class BenchFiles
{
public:
    static BenchFiles& get()
    {
        static BenchFiles files;
        return files;
    }

    /** A 4-minute 44.1 kHz stereo file with music-like content: tones and noise under a swell. */
    juce::File track (const juce::String& extension)
    {
        return make ("track." + extension, trackSeconds,
                     "aevalsrc=exprs='(0.5+0.4*sin(2*PI*t/9))*(0.5*sin(2*PI*220*t)+0.2*sin(2*PI*1760*t)+0.25*(random(0)-0.5))"
                     "|(0.5+0.4*cos(2*PI*t/7))*(0.5*sin(2*PI*330*t)+0.2*sin(2*PI*2640*t)+0.25*(random(1)-0.5))'",
                     extension == "mp3"   ? juce::StringArray { "-c:a", "libmp3lame", "-b:a", "256k" }
                     : extension == "m4a" ? juce::StringArray { "-c:a", "aac", "-b:a", "256k" }
                                          : juce::StringArray {});
    }

    /** An hour of 44.1 kHz stereo FLAC (a beeping tone, quick to make and small on disk). */
    juce::File hour() { return make ("hour.flac", hourSeconds, "sine=frequency=220:beep_factor=4", {}); }

private:
    BenchFiles()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zizivedi-bench-", "", false))
    {
        folder.createDirectory();
    }

    ~BenchFiles() { folder.deleteRecursively(); }

    juce::File make (const juce::String& name, double seconds, const juce::String& source, const juce::StringArray& codec)
    {
        const auto file = folder.getChildFile (name);

        if (! file.existsAsFile())
        {
            juce::StringArray args { "ffmpeg",       "-nostdin",
                                     "-hide_banner", "-loglevel",
                                     "error",        "-y",
                                     "-f",           "lavfi",
                                     "-i",           source + ":sample_rate=" + juce::String (rate) + ":duration=" + juce::String (seconds),
                                     "-ac",          "2",
                                     "-ar",          juce::String (rate),
                                     "-af",          "lowpass=f=16000" };
            args.addArray (codec);
            args.add (file.getFullPathName());

            if (! runProgram (args))
                file.deleteFile();
        }

        return file;
    }

    juce::File folder;
};

void setRealTimeRate (benchmark::State& state, double audioSeconds)
{
    state.counters["xRealTime"] = benchmark::Counter (audioSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

//==================================================================================================
void trackAnalysis (benchmark::State& state, const char* extension)
{
    const auto file = BenchFiles::get().track (extension);

    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg could not make the test file");
        return;
    }

    for (auto _ : state)
    {
        const auto result = TrackAnalyser::analyseFile (file, {});

        if (result.error != 0)
        {
            state.SkipWithError ("the analysis failed");
            return;
        }

        benchmark::DoNotOptimize (result.curve->integrated);
    }

    setRealTimeRate (state, trackSeconds);
}

/** Reads a whole file in the analysis's own 100 ms blocks. */
void decodeBlocks (benchmark::State& state, juce::AudioFormatReader& reader)
{
    const auto block = (int) std::round (reader.sampleRate / 10.0);
    juce::AudioBuffer<float> buffer (2, block);
    float sum = 0.0f;

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += block)
    {
        const auto n = (int) std::min ((juce::int64) block, reader.lengthInSamples - pos);

        if (! reader.read (&buffer, 0, n, pos, true, true))
        {
            state.SkipWithError ("a read failed");
            return;
        }

        sum += buffer.getSample (0, 0);
    }

    benchmark::DoNotOptimize (sum);
}

/** Decoding alone through the reader the analysis opens (libmpg123 for MP3). */
void decodeOnly (benchmark::State& state, const char* extension)
{
    const auto file = BenchFiles::get().track (extension);

    for (auto _ : state)
    {
        const auto reader = zizivedi::AudioFileReader::open (file);

        if (reader == nullptr)
        {
            state.SkipWithError ("no reader");
            return;
        }

        decodeBlocks (state, *reader);
    }

    setRealTimeRate (state, trackSeconds);
}

/** Decoding alone through JUCE's own reader of the format (JUCE's MP3 decoder for MP3). */
void decodeWithJuce (benchmark::State& state, const char* extension)
{
    const auto file = BenchFiles::get().track (extension);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            state.SkipWithError ("no reader");
            return;
        }

        decodeBlocks (state, *reader);
    }

    setRealTimeRate (state, trackSeconds);
}

/** ffmpeg decoding the file and measuring loudness and true peak, as a child process. */
void ffmpegLoudness (benchmark::State& state, const char* extension)
{
    const auto file = BenchFiles::get().track (extension);

    for (auto _ : state)
    {
        if (! runProgram ({ "ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-i", file.getFullPathName(), "-af",
                            "ebur128=peak=true", "-f", "null", "-" }))
        {
            state.SkipWithError ("ffmpeg failed");
            return;
        }
    }

    setRealTimeRate (state, trackSeconds);
}

BENCHMARK_CAPTURE (trackAnalysis, flac, "flac")->Name ("TrackAnalysis/flac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (decodeOnly, flac, "flac")->Name ("DecodeOnly/flac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (ffmpegLoudness, flac, "flac")
    ->Name ("FfmpegEbur128/flac")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (3);
BENCHMARK_CAPTURE (trackAnalysis, mp3, "mp3")->Name ("TrackAnalysis/mp3")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (decodeOnly, mp3, "mp3")->Name ("DecodeOnly/mp3")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (decodeWithJuce, mp3, "mp3")
    ->Name ("DecodeOnlyJuceMp3Reader/mp3")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (3);
BENCHMARK_CAPTURE (ffmpegLoudness, mp3, "mp3")->Name ("FfmpegEbur128/mp3")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (trackAnalysis, m4a, "m4a")->Name ("TrackAnalysis/aac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (decodeOnly, m4a, "m4a")->Name ("DecodeOnly/aac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (ffmpegLoudness, m4a, "m4a")->Name ("FfmpegEbur128/aac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

//==================================================================================================
/** A field of /proc/self/status in KiB. */
long statusKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stol (line.substr (std::strlen (field) + 1));

    return -1;
}

/** Peak resident memory that the analysis of an hour of audio adds to the process: freed heap is
    handed back first, the kernel's high-water mark is reset, and the mark is read afterwards. */
void analysisPeakMemory (benchmark::State& state)
{
    const auto file = BenchFiles::get().hour();

    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg could not make the test file");
        return;
    }

    for (auto _ : state)
    {
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5"; // resets VmHWM to the current RSS
        const auto baseline = statusKiB ("VmRSS:");

        const auto result = TrackAnalyser::analyseFile (file, {});
        const auto peak = statusKiB ("VmHWM:");

        if (result.error != 0 || baseline < 0 || peak < 0)
        {
            state.SkipWithError ("the analysis or the memory reading failed");
            return;
        }

        const auto& c = *result.curve;
        const auto curveBytes = sizeof (c) + c.windowLoudness.size() * sizeof (float) + c.windowBins.size() * sizeof (c.windowBins[0])
                                + (c.blocks.momentary.size() * 7 + c.timeSeries.momentary.size() * 3) * sizeof (float);

        state.counters["peakMiB"] = (double) (peak - baseline) / 1024.0;
        state.counters["curveMiB"] = (double) curveBytes / 1048576.0;
        state.counters["windows"] = (double) c.windowLoudness.size();
    }

    setRealTimeRate (state, hourSeconds);
}

BENCHMARK (analysisPeakMemory)->Name ("PeakMemory/sixtyMinuteFlac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

} // namespace
