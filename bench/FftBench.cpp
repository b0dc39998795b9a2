#include "analysis/FftAnalyser.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

// The spectrum analysis runs one order-13 real transform per channel group and frame.
static void BM_RealFftOrder13 (benchmark::State& state)
{
    juce::dsp::FFT fft (13);
    std::vector<float> data (2 * fft.getSize());
    juce::Random random (1);

    for (auto& v : data)
        v = random.nextFloat();

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        benchmark::DoNotOptimize (data.data());
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_RealFftOrder13);

// Each analysed file prepares an analyser of its own and drops it; what the process keeps of
// that is the resident memory's growth per analyser, after the first.
static void BM_AnalyserPreparedAndDropped (benchmark::State& state)
{
    constexpr int analysers = 200;
    {
        zizivedi::FftAnalyser first;
        first.prepare (48000.0);
    }

    double growthKB = 0.0;

    for (auto _ : state)
    {
        const auto before = zizivedi::bench::residentMegabytes();

        for (int i = 0; i < analysers; ++i)
        {
            zizivedi::FftAnalyser analyser;
            analyser.prepare (48000.0);
            benchmark::DoNotOptimize (analyser.getFftSize());
        }

        growthKB = (zizivedi::bench::residentMegabytes() - before) * 1024.0 / analysers;
    }

    state.SetItemsProcessed (state.iterations() * analysers);
    state.counters["residentGrowthKBPerAnalyser"] = growthKB;
}
BENCHMARK (BM_AnalyserPreparedAndDropped)->Iterations (3)->Unit (benchmark::kMillisecond);
