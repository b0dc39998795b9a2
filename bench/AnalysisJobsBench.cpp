// Twenty four-minute files dropped on the library at once: every one analysed on the service's
// two pool threads and committed as a new reference, measured as wall time from the drop to the
// last commit. Beside it, one of the files analysed directly on one thread (the pool's ideal is
// ten of these), and the same files only decoded on two threads: the floor set by reading.

#include "bench/BenchSupport.h"
#include "library/LibraryService.h"
#include "library/TrackAnalyser.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace
{

constexpr int droppedFiles = 20;
constexpr double trackSeconds = 240.0;

/** HOME and the XDG folders pointed into a temporary folder while it lives. */
class HomeSandbox
{
public:
    HomeSandbox()
    {
        // The old values are saved before anything is changed. A variable that wasn't set is kept
        // as nullopt, not as an empty string, so the destructor can unset it again.
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        {
            const char* old = std::getenv (name);
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }

        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }

    ~HomeSandbox()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }

        folder.deleteRecursively();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("zizivedi-bench-home-" + juce::String (juce::Random::getSystemRandom().nextInt64()),
                                                      "", false);

private:
    std::map<std::string, std::optional<std::string>> saved;
};

/** Twenty four-minute stereo WAV files at 44.1 kHz, 16-bit, made once per run. */
const juce::Array<juce::File>& droppedTracks()
{
    static const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile ("zizivedi-bench-tracks-" + juce::String (juce::Random::getSystemRandom().nextInt64()), "", false);
    static juce::Array<juce::File> files;

    // The first call makes the files and later calls return the same list, so the three benchmarks
    // share one set. The callers ask for it before their timed loop, which keeps the making of the
    // files out of the results.
    if (files.isEmpty())
    {
        folder.createDirectory();
        const auto first = folder.getChildFile ("Track 1.wav");
        juce::ChildProcess ffmpeg;
        ffmpeg.start (juce::StringArray { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "anoisesrc=color=pink:amplitude=0.25:sample_rate=44100:duration=" + juce::String (trackSeconds),
                                          "-ac", "2", "-c:a", "pcm_s16le", first.getFullPathName() });
        ffmpeg.waitForProcessToFinish (120000);

        // Track 1 comes from ffmpeg and the others are copies of it, so the jobs have equal work.
        // The paths are listed even if ffmpeg failed, so a filled list doesn't prove that the
        // files exist.
        for (int i = 0; i < droppedFiles; ++i)
        {
            const auto file = folder.getChildFile ("Track " + juce::String (i + 1) + ".wav");

            if (i > 0)
                first.copyFileTo (file);

            files.add (file);
        }

        // Registered after the static folder was constructed, so it runs before that object is
        // destroyed at exit.
        std::atexit ([] { folder.deleteRecursively(); });
    }

    return files;
}

void pumpMessages()
{
    // Sleeps for a millisecond when no message was dispatched, so the waiting loop doesn't keep a
    // core busy that the analysis threads could use.
    if (! zizivedi::bench::dispatchOneMessage (true))
        juce::Thread::sleep (1);
}

void BM_TwentyFourMinuteFilesDroppedAtOnce (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI messageThread; // this thread
    const auto& tracks = droppedTracks();

    if (! tracks.getFirst().existsAsFile())
    {
        state.SkipWithError ("ffmpeg could not make the tracks");
        return;
    }

    for (auto _ : state)
    {
        // Declared before the service, so the service is created with the temporary folders in
        // place and is gone before they are deleted. Each iteration gets a new folder and starts
        // from a library without earlier results.
        const HomeSandbox home;
        zizivedi::LibraryService service;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        std::vector<int> jobs;

        for (const auto& track : tracks)
        {
            jobs.push_back (service.startAnalysis (track));
            // The commit is asked for while the analysis may still be running, so no step of this
            // thread lies between the end of a job and its commit.
            service.requestCommit (jobs.back(), {});
        }

        size_t committed = 0;

        while (committed < jobs.size())
        {
            pumpMessages();
            // Counted afresh on each pass over the jobs; adding to the old count would count a
            // committed job again and end the loop too early.
            committed = 0;

            for (const auto id : jobs)
            {
                const auto info = service.jobInfo (id);

                // A job seen as finished but not committed is taken as failed. This holds as long
                // as the service doesn't let this thread see the first without the second when a
                // commit succeeds.
                if (info && info->finished && ! info->committed)
                {
                    state.SkipWithError (("job failed: " + info->error).toRawUTF8());
                    return;
                }

                committed += info && info->committed ? 1 : 0;
            }
        }

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        // The time is set by hand, so creating and destroying the sandbox and the service stays
        // out of it.
        state.SetIterationTime (seconds);

        // Committed jobs alone don't prove separate references: if two of the identical files
        // ended up as one entry, the count would fall short of 20 and the run is marked as an
        // error.
        if (service.getLibrary().entries.size() != (size_t) tracks.size())
            state.SkipWithError ("not every track became a reference");
    }

    state.counters["files"] = droppedFiles;
    // Seconds of audio per second of wall time: 20 files of 240 s are 4800 s, so an iteration of
    // 12 s shows as 400.
    state.counters["xRealTime"] = benchmark::Counter (droppedFiles * trackSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_TwentyFourMinuteFilesDroppedAtOnce)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (3);

/** One of the files analysed directly, with the options and progress copies of a job. */
void BM_OneFourMinuteFileAnalysedDirectly (benchmark::State& state)
{
    const auto& tracks = droppedTracks();
    zizivedi::TrackAnalyser::Options options;

    for (auto _ : state)
    {
        std::shared_ptr<const zizivedi::ReferenceCurve> latest;
        auto result = zizivedi::TrackAnalyser::analyseFile (tracks.getFirst(), options,
                                                            [&] (double, const zizivedi::ReferenceCurve& partial)
                                                            {
                                                                // The partial curve is const and belongs to the
                                                                // analyser, so it is copied before its window bins
                                                                // are dropped. Each copy replaces the one before,
                                                                // and their cost is part of the measured time.
                                                                auto copy = std::make_shared<zizivedi::ReferenceCurve> (partial);
                                                                copy->windowBins.clear();
                                                                latest = std::move (copy);
                                                            });

        if (result.error != 0)
            state.SkipWithError ("analysis failed");

        benchmark::DoNotOptimize (result.curve);
    }

    state.counters["xRealTime"] = benchmark::Counter (trackSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_OneFourMinuteFileAnalysedDirectly)->UseRealTime()->Unit (benchmark::kSecond)->Iterations (3);

/** The floor: the same files only read and decoded, two at a time. */
void BM_TwentyFourMinuteFilesDecodeOnly (benchmark::State& state)
{
    const auto& tracks = droppedTracks();

    for (auto _ : state)
    {
        juce::ThreadPool pool (2);

        for (const auto& track : tracks)
            pool.addJob (
                [track]
                {
                    // Each job has its own format manager, reader and buffer, so the two threads
                    // share no decoding state.
                    juce::AudioFormatManager formats;
                    formats.registerBasicFormats();
                    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (track));

                    if (reader == nullptr)
                        return;

                    // Reads a tenth of a second at a time: 4410 frames at 44100 Hz, or 2400 reads
                    // for a file of 240 s. When the length isn't a multiple of the block, the last
                    // read runs past the end and the reader fills the rest with silence.
                    const int block = juce::roundToInt (reader->sampleRate / 10.0);
                    juce::AudioBuffer<float> buffer (2, block);

                    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += block)
                        reader->read (&buffer, 0, block, pos, true, true);

                    benchmark::DoNotOptimize (buffer.getReadPointer (0));
                });

        // Waits for the jobs inside the timed loop. Leaving the scope earlier would destroy the
        // pool, which drops jobs that haven't started.
        while (pool.getNumJobs() > 0)
            juce::Thread::sleep (1);
    }

    state.counters["xRealTime"] = benchmark::Counter (droppedFiles * trackSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_TwentyFourMinuteFilesDecodeOnly)->UseRealTime()->Unit (benchmark::kSecond)->Iterations (3);

} // namespace
