// Capture: the application list as the capture view polls it (once a second on the message
// thread; goal under 20 ms with ~300 processes and 10 playback streams), and the capture thread's
// cost per second of audio.
//
//   build/bench/zizivedi_bench --benchmark_filter='AudioApps|CaptureFeed|CaptureThread'
//
// AudioAppsList runs on a private PulseAudio server with 10 paused streams, with sleeping
// processes added until the system lists about 300. ServerQuery, ProcessTable and BuildList are
// its parts.
// CaptureFeed is the packet path alone (10 ms packets into the ring, one or two streams), with
// deinterleaving alone as a baseline;
// CaptureThread is a real capture of a player on the private server, measured as the process's
// CPU time per second of captured audio (the test thread reading the ring is included).

#include "app/capture/AudioApps.h"
#include "app/capture/CaptureFeed.h"
#include "app/capture/LoopbackCapture.h"
#include "app/captureview/AudioAppListing.h"

#include "support/PulseAudioRig.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace
{
using namespace zizivedi::app;
using zizivedi::test::PulseAudioRig;
using zizivedi::test::SpawnedProcess;

constexpr int targetProcesses = 300;
constexpr int streamsPlaying = 10;

/** A private server with 10 streams and about 300 processes, made once. */
struct ListRig
{
    PulseAudioRig rig;
    std::vector<std::unique_ptr<SpawnedProcess>> processes;

    ListRig()
    {
        if (! rig.isRunning())
            return;

        for (int i = 0; i < streamsPlaying; ++i)
            processes.push_back (std::make_unique<SpawnedProcess> (juce::StringArray { ZIZIVEDI_BENCH_CORKED_PLAYER }));

        const auto existing = (int) zizivedi::app::platform::readProcessTable().size();

        for (int i = existing; i < targetProcesses; ++i)
            processes.push_back (std::make_unique<SpawnedProcess> (juce::StringArray { "sleep", "600" }));

        for (int attempt = 0; attempt < 200 && listAudioApps (true).size() < (size_t) streamsPlaying; ++attempt)
            juce::Thread::sleep (20);
    }

    static ListRig& get()
    {
        static ListRig instance;
        return instance;
    }
};

void AudioAppsList (benchmark::State& state)
{
    auto& setup = ListRig::get();

    if (! setup.rig.isRunning())
    {
        state.SkipWithError (setup.rig.error().toRawUTF8());
        return;
    }

    size_t apps = 0;

    for (auto _ : state)
        apps = listAudioApps (true).size();

    state.counters["apps"] = (double) apps;
    state.counters["processes"] = (double) platform::readProcessTable().size();
}
BENCHMARK (AudioAppsList)->Unit (benchmark::kMillisecond);

void AudioAppsProcessTable (benchmark::State& state)
{
    ListRig::get();

    for (auto _ : state)
        benchmark::DoNotOptimize (platform::readProcessTable());
}
BENCHMARK (AudioAppsProcessTable)->Unit (benchmark::kMillisecond);

void AudioAppsServerQuery (benchmark::State& state)
{
    auto& setup = ListRig::get();
    std::vector<platform::AudioStream> streams;

    for (auto _ : state)
        platform::listAudioStreams (streams, 1000);

    state.counters["streams"] = (double) streams.size();
    (void) setup;
}
BENCHMARK (AudioAppsServerQuery)->Unit (benchmark::kMillisecond);

void AudioAppsBuildList (benchmark::State& state)
{
    // 300 processes in families of three, 10 streams; icons served from the cache.
    platform::ProcessTable table;
    std::vector<platform::AudioStream> streams;

    for (int i = 0; i < targetProcesses; ++i)
        table[1000 + i] = { i % 3 == 0 ? 1 : 1000 + i - 1, "app" + juce::String (i / 3) };

    for (int i = 0; i < streamsPlaying; ++i)
    {
        platform::AudioStream s;
        s.pid = 1000 + i * 3 + 2;
        s.active = i % 2 == 0;
        s.applicationName = "App " + juce::String (i);
        streams.push_back (s);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (buildAudioAppList (streams, table, 1, true, describeAudioApp));
}
BENCHMARK (AudioAppsBuildList)->Unit (benchmark::kMicrosecond);

//==================================================================================================
void CaptureFeedSecond (benchmark::State& state)
{
    const auto numStreams = (int) state.range (0);
    auto ring = std::make_unique<CaptureRing>();
    CaptureClock clock;
    CaptureFeed feed (*ring, clock);
    feed.start (48000.0);
    std::vector<int> slots;

    for (int i = 0; i < numStreams; ++i)
        slots.push_back (feed.streamAttached());

    std::vector<float> packet (480 * 2, 0.25f), left (4096), right (4096);

    for (auto _ : state)
    {
        for (int p = 0; p < 100; ++p) // one second in 10 ms packets
        {
            for (const auto slot : slots)
                feed.streamData (slot, packet.data(), 480);

            while (ring->read (left.data(), right.data(), 4096).numFrames > 0)
            {
            }
        }
    }

    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (CaptureFeedSecond)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

#ifdef ZIZIVEDI_BENCH_PLAYER
/** Baseline: only deinterleaving the same packets into two channels. */
void CaptureFeedBaselineDeinterleave (benchmark::State& state)
{
    std::vector<float> packet (480 * 2, 0.25f), left (480), right (480);

    for (auto _ : state)
    {
        for (int p = 0; p < 100; ++p)
        {
            for (int i = 0; i < 480; ++i)
            {
                left[(size_t) i] = packet[(size_t) i * 2];
                right[(size_t) i] = packet[(size_t) i * 2 + 1];
            }

            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }

    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (CaptureFeedBaselineDeinterleave)->Unit (benchmark::kMicrosecond);

void CaptureThreadOnServer (benchmark::State& state)
{
    PulseAudioRig rig;

    if (! rig.isRunning())
    {
        state.SkipWithError (rig.error().toRawUTF8());
        return;
    }

    const auto file = rig.folder().getChildFile ("tone.wav");

    if (! zizivedi::test::makeAudioFile (file, "sine=frequency=1000", 6.0, 48000, 2, { "-c:a", "pcm_f32le" }))
    {
        state.SkipWithError ("ffmpeg failed");
        return;
    }

    double cpuMsPerSecond = 0.0;

    for (auto _ : state)
    {
        SpawnedProcess player ({ ZIZIVEDI_BENCH_PLAYER, file.getFullPathName() });
        LoopbackCapture capture;
        juce::String error;

        AudioAppInfo app;
        app.name = "player";
        app.appId = "ZizivediPlayer";
        app.pid = (int) player.pid();
        app.sessionPids = { app.pid };
        app.playing = true;

        if (! capture.start (app, false, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        std::vector<float> left (4096), right (4096);
        int64_t frames = 0;
        const auto cpuStart = std::clock();

        while (player.isRunning())
        {
            frames += capture.ring.read (left.data(), right.data(), 4096).numFrames;
            juce::Thread::sleep (10);
        }

        const auto cpuMs = 1000.0 * (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
        capture.stop();
        cpuMsPerSecond = cpuMs / ((double) frames / capture.sampleRate);
    }

    state.counters["cpuMsPerAudioSecond"] = cpuMsPerSecond;
}
BENCHMARK (CaptureThreadOnServer)->Iterations (1)->Unit (benchmark::kMillisecond);
#endif

} // namespace
