#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "support/UserFoldersSandbox.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using zizivedi::ZizivediProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / sampleRate; // 10.667 ms

enum class Scenario
{
    aOnly,          // A only, lookahead 1 ms
    editorAttached, // spectrum and scope fed
    lookaheadOff,
    lookahead5ms,
    bypassed,
    bandSoloGliding, // 5 crossovers, band 2 soloed, one crossover always moving
    mono
};

void BM_ProcessBlock (benchmark::State& state)
{
    const auto scenario = (Scenario) state.range (0);
    zizivedi::test::UserFoldersSandbox sandbox;
    ZizivediProcessor processor;

    auto settings = processor.getLibraryService().getSettings();
    settings.protectionLookahead = scenario != Scenario::lookaheadOff;
    settings.lookaheadMs = scenario == Scenario::lookahead5ms ? 5.0 : 1.0;
    processor.getLibraryService().applySettings (settings);
    processor.refreshProtectionSettings();

    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setEditorAttached (scenario == Scenario::editorAttached);
    processor.setMono (scenario == Scenario::mono);

    auto view = processor.getView();

    if (scenario == Scenario::bandSoloGliding)
    {
        view.crossovers = { 100.0, 400.0, 1600.0, 5000.0, 12000.0 };
        processor.setView (view);
        processor.setSoloBand (2);
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    std::int64_t blocks = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        for (int i = 0; i < blockSize; ++i)
        {
            block.setSample (0, i, 0.25f * (random.nextFloat() - 0.5f));
            block.setSample (1, i, 0.25f * (random.nextFloat() - 0.5f));
        }

        if (scenario == Scenario::bandSoloGliding && blocks % 8 == 0)
        {
            view.crossovers[1] = 300.0 + 200.0 * (double) ((blocks / 8) % 2);
            processor.setView (view);
        }

        state.ResumeTiming();

        if (scenario == Scenario::bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        benchmark::DoNotOptimize (block.getReadPointer (0));
        ++blocks;
    }

    processor.setEditorAttached (false);
    processor.releaseResources();

    // Share of real time: the block's processing time over the 10.667 ms the block lasts.
    state.counters["real_time_percent"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 100.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_ProcessBlock)
    ->ArgName ("scenario")
    ->Arg ((int) Scenario::aOnly)
    ->Arg ((int) Scenario::editorAttached)
    ->Arg ((int) Scenario::lookaheadOff)
    ->Arg ((int) Scenario::lookahead5ms)
    ->Arg ((int) Scenario::bypassed)
    ->Arg ((int) Scenario::bandSoloGliding)
    ->Arg ((int) Scenario::mono)
    ->Unit (benchmark::kMicrosecond);

} // namespace
