/*
 * Times the loudness and level meters and the protection limiter over fixed synthetic stereo
 * noise, with libebur128 as the yardstick for the whole bank. Each benchmark builds its noise and
 * prepares its meter before the timed loop, then feeds whole blocks through it, so setup costs
 * nothing in the figures. A meter is prepared once per run and keeps its state from one pass over
 * the noise to the next. The bank comparison times itself with a steady clock because two
 * contestants share each iteration; the others use the library's own timing.
 */
#include "analysis/MeterBank.h"
#include "analysis/ProtectionLimiter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

// Ten seconds of band-limited stereo noise around -20 dBFS, partly correlated: enough to run
// the gating and the loudness range, and never silent (no denormals).
struct StereoBuffers
{
    std::vector<float> left, right, interleaved;

    StereoBuffers (double sampleRate, double seconds = 10.0)
    {
        const auto frames = (size_t) (sampleRate * seconds);
        left.resize (frames);
        right.resize (frames);
        interleaved.resize (2 * frames);
        // The fixed seed gives the same noise on every run, so figures from different runs compare
        // like with like.
        juce::Random random (42);
        float stateL = 0.0f, stateR = 0.0f;

        for (size_t i = 0; i < frames; ++i)
        {
            // The shared part has twice the amplitude of each channel's own part, so four times
            // its variance: the correlation between left and right is 1 / (1 + 0.25) = 0.8.
            const auto common = random.nextFloat() - 0.5f;
            // One-pole low-pass whose weights add up to 1: the input stays within ±0.75 (0.5
            // shared plus 0.25 own), and so does the state.
            stateL = 0.8f * stateL + 0.2f * (common + 0.5f * (random.nextFloat() - 0.5f));
            stateR = 0.8f * stateR + 0.2f * (common + 0.5f * (random.nextFloat() - 0.5f));
            // Swings the level between 0.2 and 1.0, about 14 dB, every 3.3 seconds, which gives
            // the loudness range something to measure.
            const auto envelope = 0.6f + 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.3 * (double) i / sampleRate);
            // Samples can't exceed 0.5 * 1.0 * 0.75 = 0.375, well below full scale.
            left[i] = 0.5f * envelope * stateL;
            right[i] = 0.5f * envelope * stateR;
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
    }
};

struct Ebur128Deleter
{
    // ebur128_destroy wants the address of the pointer so that it can null it; here it nulls only
    // the local parameter.
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};

// The library does just the work its mode flags ask for, so removing one would make the reference
// cheaper and change the speed-up.
constexpr int referenceMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK;

// MeterBank::process and libebur128 (momentary, short-term, integrated, range, true peak) over
// the same buffers in host-sized blocks. The reported time is the bank's; the counters give both
// costs per frame and the speed-up (libebur128 time / bank time).
void BM_MeterBankAgainstLibebur128 (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto maxVectorBits = (int) state.range (2);
    const StereoBuffers buffers (sampleRate);
    const auto frames = (int) buffers.left.size();
    // Integer division drops the last partial block: 441000 frames in blocks of 512 give 861
    // blocks, or 440832 frames. Both contestants process this same count.
    const auto usableFrames = frames / blockSize * blockSize;

    zizivedi::MeterBank bank;
    bank.prepare (sampleRate, maxVectorBits);
    std::unique_ptr<ebur128_state, Ebur128Deleter> reference (ebur128_init (2, (unsigned long) sampleRate, referenceMode));

    double bankSeconds = 0.0, referenceSeconds = 0.0;
    zizivedi::MeterReadings readings;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < usableFrames; i += blockSize)
        {
            bank.process (buffers.left.data() + i, buffers.right.data() + i, blockSize, 0);
            bank.readings (readings); // the plug-in reads the record after every block
        }

        benchmark::DoNotOptimize (readings);
        // One time stamp ends the bank's share and starts the library's, so nothing else falls
        // between the two.
        const auto middle = std::chrono::steady_clock::now();

        // The offset is doubled because the samples are interleaved, while the count passed is in
        // frames per channel. Only feeding is timed: no loudness value is requested here, whereas
        // the bank's share includes its readings.
        for (int i = 0; i < usableFrames; i += blockSize)
            ebur128_add_frames_float (reference.get(), buffers.interleaved.data() + 2 * i, (size_t) blockSize);

        const auto end = std::chrono::steady_clock::now();
        const auto ours = std::chrono::duration<double> (middle - start).count();
        bankSeconds += ours;
        referenceSeconds += std::chrono::duration<double> (end - middle).count();
        // Only the bank's time is handed over, so it alone decides how many iterations run.
        state.SetIterationTime (ours);
    }

    const auto totalFrames = (double) usableFrames * (double) state.iterations();
    // For example, 0.01 s over 440832 frames comes to about 22.7 ns per frame.
    state.counters["bank_ns_per_frame"] = 1.0e9 * bankSeconds / totalFrames;
    state.counters["ebur128_ns_per_frame"] = 1.0e9 * referenceSeconds / totalFrames;
    state.counters["speedup"] = referenceSeconds / bankSeconds;
    state.counters["bank_x_realtime"] = totalFrames / sampleRate / bankSeconds;
    state.SetItemsProcessed ((int64_t) totalFrames);
}

// simd: the widest registers the true-peak filters may use (512 runs in 256-bit ones on
// processors without AVX-512, and both in 128-bit ones without AVX2).
BENCHMARK (BM_MeterBankAgainstLibebur128)
    ->ArgNames ({ "rate", "block", "simd" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 }, { 512, 256, 128 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0);

} // namespace

namespace
{

// The meters one by one, 512-sample blocks: where the bank's time goes.
template <typename Meter, typename Run>
void runMeter (benchmark::State& state, Run&& run)
{
    const auto sampleRate = (double) state.range (0);
    constexpr int blockSize = 512;
    const StereoBuffers buffers (sampleRate, 2.0);
    // Two seconds at 48 kHz are 96000 frames, of which 187 whole blocks, or 95744 frames, are
    // used.
    const auto usableFrames = (int) buffers.left.size() / blockSize * blockSize;
    // Any type passed as Meter must be default-constructible and have prepare (sampleRate).
    Meter meter;
    meter.prepare (sampleRate);

    for (auto _ : state)
        for (int i = 0; i < usableFrames; i += blockSize)
            run (meter, buffers.left.data() + i, buffers.right.data() + i, blockSize);

    state.SetItemsProcessed ((int64_t) usableFrames * state.iterations());
    // Rate and invert together give elapsed seconds per stereo frame: 95744 frames in 1 ms come to
    // about 10.4 ns.
    state.counters["time_per_frame"] = benchmark::Counter ((double) usableFrames * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One meter takes both channels in turn, so any state it keeps is shared between them. That serves
// for timing the work of two channels, not for reading a level.
void BM_TruePeakMeterStereo (benchmark::State& state)
{
    runMeter<zizivedi::TruePeakMeter> (state, [] (auto& m, const float* l, const float* r, int n)
                                       { benchmark::DoNotOptimize (m.process (l, n) + m.process (r, n)); });
}

void BM_LoudnessMeter (benchmark::State& state)
{
    runMeter<zizivedi::LoudnessMeter> (state, [] (auto& m, const float* l, const float* r, int n) { m.process (l, r, n); });
}

void BM_BlockMeterStereo (benchmark::State& state)
{
    runMeter<zizivedi::BlockMeter> (state,
                                    [] (auto& m, const float* l, const float* r, int n)
                                    {
                                        m.process (l, n);
                                        m.process (r, n);
                                    });
}

void BM_VuMeterStereo (benchmark::State& state)
{
    runMeter<zizivedi::VuMeter> (state,
                                 [] (auto& m, const float* l, const float* r, int n)
                                 {
                                     m.process (l, n);
                                     m.process (r, n);
                                 });
}

// Wraps two meters as one object with a prepare method, the shape runMeter needs, so that
// processPair can be timed through the same loop.
struct VuPair
{
    zizivedi::VuMeter left, right;

    void prepare (double sampleRate)
    {
        left.prepare (sampleRate);
        right.prepare (sampleRate);
    }
};

// Handles the same samples as BM_VuMeterStereo but in one joint call, so the two figures show what
// pairing the channels gains or costs.
void BM_VuMeterPair (benchmark::State& state)
{
    runMeter<VuPair> (state,
                      [] (auto& m, const float* l, const float* r, int n) { zizivedi::VuMeter::processPair (m.left, l, m.right, r, n); });
}

void BM_CorrelationMeter (benchmark::State& state)
{
    runMeter<zizivedi::CorrelationMeter> (state, [] (auto& m, const float* l, const float* r, int n) { m.process (l, r, n); });
}

BENCHMARK (BM_TruePeakMeterStereo)->Arg (48000)->Arg (96000);
BENCHMARK (BM_LoudnessMeter)->Arg (48000);
BENCHMARK (BM_BlockMeterStereo)->Arg (48000);
BENCHMARK (BM_VuMeterStereo)->Arg (48000);
BENCHMARK (BM_VuMeterPair)->Arg (48000);
BENCHMARK (BM_CorrelationMeter)->Arg (48000);

} // namespace

namespace
{

// The protection limiter, armed and never tripping (the noise stays under 0 dB), at 48 kHz in
// 512-sample blocks; items per second are frames per second. Lookahead 0 is the direct path,
// 1 the 2 ms lookahead with its true-peak detectors.
void BM_ProtectionLimiter (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const StereoBuffers source (sampleRate, 1.0);
    // The limiter takes writable buffers, so it gets copies. They aren't refilled between
    // iterations: later passes run over whatever the earlier ones left in them.
    auto left = source.left, right = source.right;
    const auto usableFrames = (int) left.size() / blockSize * blockSize;

    zizivedi::ProtectionLimiter limiter;
    limiter.prepare (sampleRate, (int) state.range (0), 2.0);
    limiter.setLimitDb (0.0f);

    for (auto _ : state)
    {
        for (int i = 0; i < usableFrames; i += blockSize)
            limiter.process (left.data() + i, right.data() + i, blockSize, false, -1.0);

        benchmark::DoNotOptimize (left.data());
    }

    // A tripped limiter would mean that something other than the armed path was timed, so the
    // result is marked as an error instead of being reported.
    if (limiter.getState() != zizivedi::ProtectionLimiter::armed)
        state.SkipWithError ("the limiter tripped");

    state.SetItemsProcessed ((int64_t) usableFrames * state.iterations());
}

BENCHMARK (BM_ProtectionLimiter)->ArgName ("lookahead")->Arg (0)->Arg (1);

} // namespace
