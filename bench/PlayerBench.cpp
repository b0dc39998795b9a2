// The reference player: how fast its source turns files into output-rate audio, how long a seek
// takes to be heard, and a minute of real-time rendering with every core busy.
//
//   build/bench/zizivedi_bench --benchmark_filter='PlayerSource'
//   build/bench/zizivedi_bench --benchmark_filter='PlayerLatency'
//   build/bench/zizivedi_bench --benchmark_filter='PlayerSoak'
//
// "xRealTime" is seconds of output audio per second of wall-clock time, on the worker's one
// thread. DecodeOnly reads the same file at its own rate without resampling, as a baseline.
// The test files (a minute of music-like stereo) are made with ffmpeg the first time they are
// needed and deleted at exit.

#include "library/AudioFileReader.h"
#include "listen/PlayerSource.h"
#include "listen/ReferencePlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using zizivedi::AudioFileReader;
using zizivedi::PlayerSource;
using zizivedi::PlayRequest;
using zizivedi::ReferencePlayer;

constexpr double fileSeconds = 60.0;
constexpr double outputRate = 48000.0;

// Owns the temporary folder of test files for the whole process. Files are made on demand and
// shared by all benchmarks that ask for the same extension and rate.
class PlayerBenchFiles
{
public:
    static PlayerBenchFiles& get()
    {
        // Built on the first call, so a run that filters out these benchmarks creates no folder;
        // its destructor removes the folder at normal exit.
        static PlayerBenchFiles files;
        return files;
    }

    // Returns the cached file or makes it, blocking until ffmpeg has finished. On failure the
    // result is an empty File or a path where nothing exists, so callers must check existsAsFile
    // or a null reader. A failed file is tried again on the next request.
    juce::File file (const juce::String& extension, int rate)
    {
        const auto f = folder.getChildFile ("music-" + juce::String (rate) + "." + extension);
        if (! f.existsAsFile())
        {
            // The arguments go to the process as a list, without a shell; the single quotes belong
            // to ffmpeg's filter syntax. The bar separates the expressions of the two channels.
            // Each peaks at no more than 0.9 * (0.5 + 0.2 + 0.125) = 0.74, so the signal doesn't
            // clip.
            juce::StringArray args {
                "ffmpeg",
                "-nostdin",
                "-hide_banner",
                "-loglevel",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "aevalsrc=exprs='(0.5+0.4*sin(2*PI*t/9))*(0.5*sin(2*PI*220*t)+0.2*sin(2*PI*1760*t)+0.25*(random(0)-0.5))"
                "|(0.5+0.4*cos(2*PI*t/7))*(0.5*sin(2*PI*330*t)+0.2*sin(2*PI*2640*t)+0.25*(random(1)-0.5))'"
                ":sample_rate="
                    + juce::String (rate) + ":duration=" + juce::String (fileSeconds),
                "-ac",
                "2",
                "-ar",
                juce::String (rate)
            };
            // Codec options must come before the output name, since ffmpeg applies them to the
            // file that follows. The other extensions use ffmpeg's default encoder.
            if (extension == "mp3")
                args.addArray ({ "-c:a", "libmp3lame", "-b:a", "256k" });
            if (extension == "m4a")
                args.addArray ({ "-c:a", "aac", "-b:a", "256k" });
            args.add (f.getFullPathName());

            juce::ChildProcess process;
            if (! process.start (args, juce::ChildProcess::wantStdErr))
                return {};
            // Draining the output until it ends keeps ffmpeg from stalling on a full pipe and
            // waits for it before the exit code is read.
            process.readAllProcessOutput();
            // A partial file left behind would pass the existence check on the next call and be
            // used as if it were complete.
            if (process.getExitCode() != 0)
                f.deleteFile();
        }
        return f;
    }

private:
    PlayerBenchFiles()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zizivedi-player-bench-", "", false))
    {
        folder.createDirectory();
    }

    ~PlayerBenchFiles() { folder.deleteRecursively(); }

    juce::File folder;
};

//==================================================================================================

void playerSourceRead (benchmark::State& state, const char* extension, int rate)
{
    auto reader = AudioFileReader::open (PlayerBenchFiles::get().file (extension, rate));
    if (reader == nullptr)
    {
        state.SkipWithError ("ffmpeg could not make the test file");
        return;
    }

    // The source works on the reader, which is declared first and therefore destroyed last.
    PlayerSource source (*reader, outputRate);
    source.seek (0.0);
    float left[256], right[256];
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        source.read (left, right, 256);
        benchmark::DoNotOptimize (left[0] + right[255]);
        frames += 256;
        // Rewinds a second before the end so that reads stay inside the music. The seek falls
        // within the timed loop, but only about once in 11000 reads of 256 frames.
        if (source.getTime() > fileSeconds - 1.0)
            source.seek (0.0);
    }

    // The rate flag divides by elapsed time: 4.8 million frames are 100 s of audio, so producing
    // them in 0.5 s gives 200.
    state.counters["xRealTime"] = benchmark::Counter ((double) frames / outputRate, benchmark::Counter::kIsRate);
    state.counters["ns/frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void decodeOnly (benchmark::State& state, const char* extension, int rate)
{
    auto reader = AudioFileReader::open (PlayerBenchFiles::get().file (extension, rate));
    if (reader == nullptr)
    {
        state.SkipWithError ("ffmpeg could not make the test file");
        return;
    }

    juce::AudioBuffer<float> buffer (2, 8192);
    std::int64_t position = 0, frames = 0;
    for (auto _ : state)
    {
        reader->read (&buffer, 0, 8192, position, true, true);
        benchmark::DoNotOptimize (buffer.getSample (0, 0));
        // Moves on only if the next block lies wholly inside the file, otherwise starts again at
        // 0. A 44.1 kHz file of 2646000 frames gives 322 full blocks per pass.
        position = position + 8192 < reader->lengthInSamples - 8192 ? position + 8192 : 0;
        frames += 8192;
    }
    // Divides by the file's own rate, not the output rate, because nothing is resampled here.
    state.counters["xRealTime"] = benchmark::Counter ((double) frames / rate, benchmark::Counter::kIsRate);
}

// The 48 kHz files already match the output rate; those at 44.1 and 96 kHz add rate conversion in
// either direction.
BENCHMARK_CAPTURE (playerSourceRead, Wav48, "wav", 48000);
BENCHMARK_CAPTURE (playerSourceRead, Wav44, "wav", 44100);
BENCHMARK_CAPTURE (playerSourceRead, Wav96, "wav", 96000);
BENCHMARK_CAPTURE (playerSourceRead, Flac48, "flac", 48000);
BENCHMARK_CAPTURE (playerSourceRead, Flac44, "flac", 44100);
BENCHMARK_CAPTURE (playerSourceRead, Flac96, "flac", 96000);
BENCHMARK_CAPTURE (playerSourceRead, Mp344, "mp3", 44100);
BENCHMARK_CAPTURE (playerSourceRead, Aac44, "m4a", 44100);
BENCHMARK_CAPTURE (playerSourceRead, Aac48, "m4a", 48000);
// Each baseline reads the same file as a playerSourceRead case, so the difference between the two
// is what the source adds to decoding.
BENCHMARK_CAPTURE (decodeOnly, PlayerSourceBaselineFlac44, "flac", 44100);
BENCHMARK_CAPTURE (decodeOnly, PlayerSourceBaselineMp344, "mp3", 44100);
BENCHMARK_CAPTURE (decodeOnly, PlayerSourceBaselineAac44, "m4a", 44100);

//==================================================================================================

/** The time from playFrom (or load) to the first render that plays the new start, with the
    worker idle beforehand (its slot full, as in real-time playback). The audio thread polls with
    one-frame renders, so the figure is the worker's part alone; a host adds up to one block. */
void playerLatency (benchmark::State& state, bool fromLoad)
{
    // Fetched before any timing, since the first request may have to run ffmpeg.
    const auto file = PlayerBenchFiles::get().file ("flac", 44100);
    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg could not make the test file");
        return;
    }

    ReferencePlayer player;
    float left[1], right[1];
    int iteration = 0;
    double worstMs = 0.0;

    if (! fromLoad)
    {
        player.load (file.getFullPathName(), PlayRequest {});
        // Playback must already be running before the first playFrom is timed. This thread stands
        // in for the audio thread, so it has to keep rendering for the position to become valid.
        while (player.getPlayPosition() < 0.0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            player.render (left, right, 1, true, true);
        }
    }

    for (auto _ : state)
    {
        // Cycles through 5 to 44 s in whole seconds. Each start is at least a second from the
        // previous one, so the old playback can't be mistaken for the new.
        const double position = 5.0 + (iteration++ % 40);
        const auto begin = std::chrono::steady_clock::now();
        if (fromLoad)
            player.load (file.getFullPathName(), PlayRequest { position });
        else
            player.playFrom (PlayRequest { position });

        for (;;)
        {
            player.render (left, right, 1, true, true);
            const auto p = player.getPlayPosition();
            // Accepts only the first 10 ms after the requested start; a negative position or one
            // still in the old passage keeps the loop polling.
            if (p >= position && p < position + 0.01)
                break;
            // Without this limit a start that never arrives would hang the benchmark.
            if (std::chrono::steady_clock::now() - begin > std::chrono::seconds (2))
            {
                state.SkipWithError ("the start never played");
                return;
            }
        }

        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        // Reported before the settling below, so those sleeps and renders don't count as latency.
        state.SetIterationTime (seconds);
        worstMs = std::max (worstMs, seconds * 1000.0);

        if (fromLoad)
        {
            // Stops the player and gives it time to settle, so that the next load is timed from a
            // stopped state.
            player.stop();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            player.render (left, right, 1, true, true);
        }
        else
        {
            for (int i = 0; i < 1000; ++i) // the slot crossfade ends
                player.render (left, right, 1, true, true);
            std::this_thread::sleep_for (std::chrono::milliseconds (150)); // the worker fills the slot and idles
        }
    }
    state.counters["worstMs"] = worstMs;
}

void playerLatencySetup (benchmark::State& state, bool fromLoad)
{
    playerLatency (state, fromLoad);
}

// The iteration counts are fixed because the untimed pauses dominate: 100 rounds of playFrom
// already sleep for 15 s, so a count chosen from the reported time could run for very long.
BENCHMARK_CAPTURE (playerLatencySetup, PlayerLatencyPlayFrom, false)->UseManualTime()->Iterations (100)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (playerLatencySetup, PlayerLatencyLoad, true)->UseManualTime()->Iterations (50)->Unit (benchmark::kMillisecond);

//==================================================================================================

/** A minute of renders at real-time pacing (512 frames every 10.67 ms) with one busy thread per
    core, a seek every 2 s and a looping region now and then. Goal: no underrun. */
void playerSoak (benchmark::State& state)
{
    const auto file = PlayerBenchFiles::get().file ("flac", 44100);
    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg could not make the test file");
        return;
    }

    for (auto _ : state)
    {
        ReferencePlayer player;
        player.load (file.getFullPathName(), PlayRequest {});
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        std::atomic<bool> busy { true };
        std::vector<std::thread> burners;
        // hardware_concurrency may return 0 when the count is unknown; one burner still runs then.
        for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
            burners.emplace_back (
                [&busy]
                {
                    double x = 1.0;
                    // The value settles near 1.618, so the loop can spin for a minute without
                    // overflowing. The threads hold a reference to the flag and must be joined
                    // before it goes out of scope.
                    while (busy.load (std::memory_order_relaxed))
                        x = std::sqrt (x + 1.0);
                    benchmark::DoNotOptimize (x);
                });

        constexpr int block = 512;
        const auto period = std::chrono::duration<double> (block / outputRate);
        // 60 * 48000 / 512 = 5625 renders.
        const int renders = (int) (60.0 * outputRate / block);
        std::vector<float> left (block), right (block);
        auto next = std::chrono::steady_clock::now();
        double worstRenderUs = 0.0;

        for (int i = 0; i < renders; ++i)
        {
            // 188 blocks last 2.005 s. The start wraps at 50 s to leave room before the end of the
            // file: i = 100 gives 37 s, i = 288 gives 106.56 - 50 - 50 = 6.56 s.
            if (i % 188 == 100) // about every 2 s
                player.playFrom (PlayRequest { std::fmod (i * 0.37, 50.0) });
            if (i % 1000 == 500)
                player.playFrom (PlayRequest { 20.0, 20.0, 22.0, true });

            // Taken after any seek request, so worstRenderUs covers the render call alone.
            const auto begin = std::chrono::steady_clock::now();
            player.render (left.data(), right.data(), block, true, true);
            worstRenderUs = std::max (worstRenderUs,
                                      std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count());

            // The deadline advances from the previous deadline, not from the current time, so
            // lateness doesn't add up. After a long stall sleep_until returns at once and the
            // renders catch up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }

        // The flag must be cleared before the joins, or the burners would never finish.
        busy = false;
        for (auto& t : burners)
            t.join();

        // Underruns are reported, not enforced: the benchmark completes whatever the count, so the
        // figure has to be read.
        state.counters["underrunFrames"] = (double) player.getUnderrunFrames();
        state.counters["worstRenderUs"] = worstRenderUs;
        state.counters["busyThreads"] = (double) burners.size();
    }
}

BENCHMARK (playerSoak)->Iterations (1)->Unit (benchmark::kSecond);

} // namespace
