#include "app/capture/CaptureSession.h"
#include "support/TestCaptureSource.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using namespace zizivedi;

namespace
{
/** Music-like stereo audio: tones over noise with a falling slope. */
test::TestCaptureSource::Frames musicLike (double rate, double seconds)
{
    test::TestCaptureSource::Frames frames;
    const auto n = (size_t) (rate * seconds);
    frames.left.resize (n);
    frames.right.resize (n);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    float lowL = 0.0f, lowR = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        lowL = 0.97f * lowL + noise (random);
        lowR = 0.97f * lowR + noise (random);
        const auto t = (double) i / rate;
        frames.left[i] = 0.1f * lowL + 0.2f * (float) std::sin (6.283185307 * 220.0 * t);
        frames.right[i] = 0.1f * lowR + 0.15f * (float) std::sin (6.283185307 * 330.0 * t + 1.0);
    }

    return frames;
}

/** The worker's drain of a full ring: the frames are in the ring before the worker starts, so its
    first pump writes them all to the file and, from the first loud frame, through the meters and
    the spectral analysis (resampled to 48 kHz). Timed from the start to the last frame written.
    "x_realtime" is seconds of audio per second of draining; silence measures the file alone
    (trimming keeps leading silence from the analysers). */
void drain (benchmark::State& state, double rate, bool sound)
{
    constexpr double seconds = 20.0; // fits the ring at 96 kHz
    const auto frames = sound ? musicLike (rate, seconds)
                              : test::silenceThenSine ((int) (rate * seconds), (int) (rate * seconds), 0.0f, rate);
    test::TempFolder temp;
    double audioSeconds = 0.0, drainSeconds = 0.0;

    for (auto _ : state)
    {
        auto owned = std::make_unique<test::TestCaptureSource> (rate);
        owned->packetFrames = 4096;
        owned->queueAtStart (frames);
        auto* source = owned.get();
        app::CaptureSession session (std::move (owned));
        juce::String error;

        const auto begin = std::chrono::steady_clock::now();

        if (! session.start ({}, temp / "capture.wav", error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        while (session.framesWritten.load() < frames.size())
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - begin).count());
        drainSeconds += std::chrono::duration<double> (end - begin).count();
        audioSeconds += seconds;
        session.stop();
        benchmark::DoNotOptimize (source->getRing().getReadPosition());
    }

    state.counters["x_realtime"] = audioSeconds / drainSeconds;
    state.counters["ns_per_frame"] = drainSeconds * 1.0e9 / (audioSeconds * rate);
}
} // namespace

static void BM_CaptureDrain44k (benchmark::State& state)
{
    drain (state, 44100.0, true);
}
static void BM_CaptureDrain48k (benchmark::State& state)
{
    drain (state, 48000.0, true);
}
static void BM_CaptureDrain96k (benchmark::State& state)
{
    drain (state, 96000.0, true);
}
static void BM_CaptureDrainFileOnly48k (benchmark::State& state)
{
    drain (state, 48000.0, false);
}

BENCHMARK (BM_CaptureDrain44k)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_CaptureDrain48k)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_CaptureDrain96k)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_CaptureDrainFileOnly48k)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
