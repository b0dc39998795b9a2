#include "analysis/SpectrumWorker.h"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <time.h>

using namespace zizivedi;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** A few seconds of music-like stereo audio: noise with a falling slope and some tones. */
struct TestAudio
{
    std::vector<float> left, right;

    TestAudio (double rate, double seconds)
    {
        const auto n = (size_t) (rate * seconds);
        left.resize (n);
        right.resize (n);
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        float lowL = 0.0f, lowR = 0.0f;

        for (size_t i = 0; i < n; ++i)
        {
            lowL = 0.97f * lowL + noise (random);
            lowR = 0.97f * lowR + noise (random);
            const auto t = (double) i / rate;
            left[i] = 0.1f * lowL + 0.2f * (float) std::sin (twoPi * 220.0 * t) + 0.02f * noise (random);
            right[i] = 0.1f * lowR + 0.15f * (float) std::sin (twoPi * 330.0 * t + 1.0) + 0.02f * noise (random);
        }
    }
};

double threadCpuSeconds (pthread_t thread)
{
    clockid_t clock;
    timespec ts {};

    if (pthread_getcpuclockid (thread, &clock) != 0 || clock_gettime (clock, &ts) != 0)
        return 0.0;

    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}
} // namespace

//==================================================================================================
// 44.1 kHz stereo through the whole analysis of one worker: resampling to 48 kHz, 8192-point
// frames every 2048 samples, loudness, windows and a snapshot for every frame.
static void BM_SpectrumChain44k (benchmark::State& state)
{
    const auto speed = (ResponseMode) state.range (0);
    constexpr double rate = 44100.0, seconds = 10.0;
    static const TestAudio audio (rate, seconds);

    FftAnalyser analyser;
    SpectralWindows windows;
    SpectrumSnapshot snapshot;
    analyser.prepare (rate);
    windows.setSpeed (speed);
    windows.prepare (rate, analyser);

    for (auto _ : state)
    {
        analyser.reset();
        windows.reset();

        for (size_t pos = 0; pos < audio.left.size(); pos += 2048)
        {
            const auto n = (int) std::min<size_t> (2048, audio.left.size() - pos);
            windows.processLoudness (audio.left.data() + pos, audio.right.data() + pos, n);
            auto added = false;
            analyser.pushInput (audio.left.data() + pos, audio.right.data() + pos, n, windows, added);

            if (added)
                windows.snapshot (snapshot);
        }

        benchmark::DoNotOptimize (snapshot.current.data());
    }

    state.counters["audio_s_per_cpu_s"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SpectrumChain44k)->Arg (1)->Arg (3)->Unit (benchmark::kMillisecond);

// The parts of the chain on their own.
static void BM_Resampler44kTo48k (benchmark::State& state)
{
    constexpr double rate = 44100.0, seconds = 10.0;
    static const TestAudio audio (rate, seconds);
    Resampler resampler;
    resampler.prepare (rate, 48000.0);
    std::vector<float> outL ((size_t) resampler.maxOutput (2048)), outR (outL.size());

    for (auto _ : state)
    {
        for (size_t pos = 0; pos < audio.left.size(); pos += 2048)
        {
            const auto n = (int) std::min<size_t> (2048, audio.left.size() - pos);
            benchmark::DoNotOptimize (resampler.process (audio.left.data() + pos, audio.right.data() + pos, n, outL.data(), outR.data()));
        }
    }

    state.counters["audio_s_per_cpu_s"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Resampler44kTo48k)->Unit (benchmark::kMillisecond);

static void BM_FftAnalyserFrame (benchmark::State& state)
{
    static const TestAudio audio (48000.0, 1.0);
    FftAnalyser analyser;
    analyser.prepare (48000.0);
    const auto hop = analyser.getHop();
    analyser.writeSamples (audio.left.data(), audio.right.data(), hop);
    size_t pos = (size_t) hop;

    // Timed: the frame alone, not the hop of samples written before it.
    for (auto _ : state)
    {
        if (pos + (size_t) hop > audio.left.size())
            pos = 0;

        const auto start = std::chrono::steady_clock::now();
        analyser.analyseFrame();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (analyser.getFrame().bands.data());
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());

        analyser.writeSamples (audio.left.data() + pos, audio.right.data() + pos, hop);
        pos += (size_t) hop;
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FftAnalyserFrame)->UseManualTime();

//==================================================================================================
namespace
{
/** A Playthrough state with a given number of stored track windows, from synthetic frames at the
    real frame clock (no loudness feed: no relative gate, every window above -70 LUFS is used). */
struct PlaythroughState
{
    SpectralWindows windows;
    std::mt19937 random { 9 };
    std::uniform_real_distribution<float> spread { 0.05f, 20.0f };
    std::uniform_real_distribution<double> level { -40.0, -10.0 };
    double frameEnergy = 0.01;
    int frames = 0;

    explicit PlaythroughState (int trackWindows)
    {
        windows.setSpeed (ResponseMode::playthrough);
        windows.prepare (48000.0, FftAnalyser::defaultFftSize, FftAnalyser::defaultHop);

        while ((int) windows.getTrackWindows().size() < trackWindows)
            addFrame();
    }

    void addFrame()
    {
        if (frames++ % 23 == 0)
            frameEnergy = loudness::toMeanSquare (level (random));

        FftFrame f;
        f.kEnergy = frameEnergy;
        f.samples = 2048;

        for (auto& v : f.bands)
            v = (float) frameEnergy * 0.004f * spread (random);

        windows.addFrame (f);
    }

    /** Frames up to and including the next one that completes a window. */
    void addWindow()
    {
        const auto before = windows.getTrackWindows().size();
        while (windows.getTrackWindows().size() == before)
            addFrame();
    }
};
} // namespace

// Once a second a window joins the track list and the next snapshot recomputes the 10th, 50th and
// 90th percentiles of 720 bands over every stored window. Timed: that snapshot alone.
static void BM_PlaythroughSnapshot (benchmark::State& state)
{
    const auto target = (int) state.range (0);
    PlaythroughState p (target - 64);
    SpectrumSnapshot s;
    p.windows.snapshot (s); // the first computation sorts everything once

    for (auto _ : state)
    {
        p.addWindow();
        const auto start = std::chrono::steady_clock::now();
        p.windows.snapshot (s);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }

    // The same percentiles as a full sort of the same windows, bit for bit.
    std::vector<const WindowBands*> selected;
    for (size_t i = 0; i < p.windows.getTrackWindows().size(); ++i)
        if (p.windows.getTrackLoudness()[i] > SpectralWindows::absoluteGate)
            selected.push_back (&p.windows.getTrackWindows()[i]);

    WindowBands p10, p50, p90;
    windowPercentiles (selected, p10.data(), p50.data(), p90.data());
    const auto identical = std::memcmp (p10.data(), s.lower.data(), sizeof (p10)) == 0
                           && std::memcmp (p50.data(), s.current.data(), sizeof (p50)) == 0
                           && std::memcmp (p90.data(), s.upper.data(), sizeof (p90)) == 0 && s.windowCount == (int) selected.size();

    if (! identical)
        state.SkipWithError ("percentiles differ from a full sort");

    state.counters["windows"] = (double) s.windowCount;
    state.counters["identical"] = identical ? 1.0 : 0.0;
}
BENCHMARK (BM_PlaythroughSnapshot)->Arg (600)->Arg (3600)->Arg (10800)->Iterations (60)->UseManualTime()->Unit (benchmark::kMillisecond);

// A recomputation after the integrated loudness moved: the relative gate shifts so that a given
// number of stored windows leaves (and, next time, joins) the selection at once. Set directly here.
static void BM_PlaythroughGateMove (benchmark::State& state)
{
    PlaythroughState p ((int) state.range (0));
    auto loudness = p.windows.getTrackLoudness();
    std::sort (loudness.begin(), loudness.end());
    const auto moving = (size_t) state.range (1);
    const auto gatedIntegrated = 0.5 * ((double) loudness[moving - 1] + (double) loudness[moving]) + 10.0;

    SpectrumSnapshot s;
    p.windows.snapshot (s);
    const auto all = s.windowCount;
    int crossing = 0;
    auto gated = false;

    for (auto _ : state)
    {
        gated = ! gated;
        p.windows.setIntegratedLoudness (gated ? gatedIntegrated : -1000.0);
        const auto start = std::chrono::steady_clock::now();
        p.windows.snapshot (s);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        crossing = std::max (crossing, all - s.windowCount);
    }

    state.counters["windows"] = (double) all;
    state.counters["crossing"] = (double) crossing;
}
BENCHMARK (BM_PlaythroughGateMove)
    ->Args ({ 10800, 1 })
    ->Args ({ 10800, 20 })
    ->Args ({ 10800, 500 })
    ->Iterations (20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

// Baseline: sorting every band's values again, as a literal reading of the percentile step would.
static void BM_PlaythroughFullSort (benchmark::State& state)
{
    PlaythroughState p ((int) state.range (0));
    std::vector<const WindowBands*> all;

    for (const auto& w : p.windows.getTrackWindows())
        all.push_back (&w);

    WindowBands p10, p50, p90;

    for (auto _ : state)
    {
        windowPercentiles (all, p10.data(), p50.data(), p90.data());
        benchmark::DoNotOptimize (p50.data());
    }

    state.counters["windows"] = (double) all.size();
}
BENCHMARK (BM_PlaythroughFullSort)->Arg (600)->Arg (3600)->Arg (10800)->Iterations (3)->Unit (benchmark::kMillisecond);

//==================================================================================================
// N workers fed in real time at 48 kHz (blocks of 512, spectrum and scope on, Playthrough) by one
// producer thread, all drained by the one shared analysis thread for a few seconds. Reports the
// blocks dropped, the largest backlog seen and the share of one core the analysis thread used.
static void BM_WorkersOnOneThread (benchmark::State& state)
{
    const auto numWorkers = (int) state.range (0);
    constexpr double rate = 48000.0, seconds = 3.0;
    constexpr int block = 512;
    static const TestAudio audio (rate, 1.0);

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<SpectrumWorker>> workers;

        for (int i = 0; i < numWorkers; ++i)
        {
            auto w = std::make_unique<SpectrumWorker>();
            w->prepare (rate);
            w->setSpeed (ResponseMode::playthrough);
            w->setScopeOn (true);
            w->setSpectrumOn (true);
            w->setEnabled (true);
            workers.push_back (std::move (w));
        }

        auto& thread = workers.front()->getThread();
        const auto handle = (pthread_t) thread.getThreadId();
        std::this_thread::sleep_for (std::chrono::milliseconds (100)); // every worker has seen its switch-on

        const auto blocks = (int) (seconds * rate / block);
        const auto period = std::chrono::duration<double> (block / rate);
        const auto cpuStart = threadCpuSeconds (handle);
        const auto start = std::chrono::steady_clock::now();
        int64_t maxBacklog = 0;
        size_t pos = 0;

        for (int b = 0; b < blocks; ++b)
        {
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * b));

            if (pos + block > audio.left.size())
                pos = 0;

            for (auto& w : workers)
            {
                maxBacklog = std::max (maxBacklog, w->getWriteCount() - w->getReadCount());
                w->push (audio.left.data() + pos, audio.right.data() + pos, block, 0, true);
            }

            pos += block;
        }

        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto cpu = threadCpuSeconds (handle) - cpuStart;

        int64_t overflows = 0;
        for (auto& w : workers)
            overflows += w->getOverflowCount();

        state.counters["overflows"] = (double) overflows;
        state.counters["max_backlog_ms"] = 1000.0 * (double) maxBacklog / rate;
        state.counters["thread_load"] = cpu / wall;
        state.counters["workers_at_full_load"] = cpu > 0.0 ? numWorkers * wall / cpu : 0.0;
    }
}
BENCHMARK (BM_WorkersOnOneThread)
    ->Arg (8)
    ->Arg (32)
    ->Arg (64)
    ->Arg (128)
    ->Arg (256)
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
