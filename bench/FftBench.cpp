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
