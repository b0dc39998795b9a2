// processBlock at 48 kHz, stereo, 512 samples a block, per real-time scenario.
//
//   build/bench/zizivedi_bench --benchmark_filter='ProcessBlock'
//
// "real_time_percent" is the share of one core the audio path takes: the time for 512 samples
// over the 10.667 ms they last. "64-sample blocks" processes the same 512 samples as eight blocks.
// B plays a minute of pink noise, analysed into the library first (ffmpeg makes the file); each
// block waits, untimed, until the player's worker has queued it, as a host's audio would.

#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"
#include "support/Waiting.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{

using zizivedi::ZizivediProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int smallBlockSize = 64;
constexpr double blockSeconds = blockSize / sampleRate; // 10.667 ms
constexpr double referenceSeconds = 60.0;

enum class Scenario
{
    aOnly,           // A only, lookahead 1 ms
    editorAttached,  // spectrum and scope fed
    bLevelMatched,   // a reference playing on B, level-matched
    bandSoloGliding, // 5 crossovers, band 2 soloed, one crossover always moving
    lookaheadOff,
    lookahead5ms,
    bypassed,
    smallBlocks, // eight 64-sample blocks
    mono
};

/** Analyses a minute of pink noise into the library, selects it and switches to B; false with the
    reason set when any step fails. */
bool playReferenceOnB (ZizivediProcessor& processor, const juce::File& folder, juce::String& error)
{
    const auto file = folder.getChildFile ("audio/Noise.wav");
    file.getParentDirectory().createDirectory();

    if (! zizivedi::test::makeAudioFile (file, "anoisesrc=color=pink:amplitude=0.2:seed=4", referenceSeconds, 48000, 2))
    {
        error = "ffmpeg could not make the reference";
        return false;
    }

    auto& service = processor.getLibraryService();
    const auto job = service.startAnalysis (file);
    service.requestCommit (job, {});
    std::optional<zizivedi::LibraryService::JobInfo> info;

    const auto done = [&]
    {
        info = service.jobInfo (job);
        return ! info || info->committed || info->error.isNotEmpty();
    };

    if (! zizivedi::test::runLoopUntil (done, 180000) || ! info || ! info->committed)
    {
        error = "the reference was not analysed";
        return false;
    }

    processor.setReference (info->referenceId, "Noise");
    processor.setListenB (true);

    if (! zizivedi::test::runLoopUntil ([&] { return processor.getPlayer().getState() == zizivedi::PlayerControl::ready; }, 10000))
    {
        error = "the player did not load the reference";
        return false;
    }

    return true;
}

void waitForPlayer (ZizivediProcessor& processor, int frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);

    while (processor.getPlayer().getQueuedFrames() < frames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

void BM_ProcessBlock (benchmark::State& state, Scenario scenario)
{
    const juce::ScopedJuceInitialiser_GUI messageThread; // this thread: the listen controller's timer
    zizivedi::test::UserFoldersSandbox sandbox;
    ZizivediProcessor processor;

    auto settings = processor.getLibraryService().getSettings();
    settings.protectionLookahead = scenario != Scenario::lookaheadOff;
    settings.lookaheadMs = scenario == Scenario::lookahead5ms ? 5.0 : 1.0;
    processor.getLibraryService().applySettings (settings);
    processor.refreshProtectionSettings();

    const auto hostBlock = scenario == Scenario::smallBlocks ? smallBlockSize : blockSize;
    processor.setPlayConfigDetails (2, 2, sampleRate, hostBlock);
    processor.prepareToPlay (sampleRate, hostBlock);
    processor.setEditorAttached (scenario == Scenario::editorAttached);
    processor.setMono (scenario == Scenario::mono);

    if (scenario == Scenario::bLevelMatched)
    {
        juce::String error;

        if (! playReferenceOnB (processor, sandbox.root(), error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
    }

    auto view = processor.getView();

    if (scenario == Scenario::bandSoloGliding)
    {
        view.crossovers = { 100.0, 400.0, 1600.0, 5000.0, 12000.0 };
        processor.setView (view);
        processor.setSoloBand (2);
    }

    const auto blocksPerIteration = blockSize / hostBlock;
    std::vector<juce::AudioBuffer<float>> blocks ((size_t) blocksPerIteration, juce::AudioBuffer<float> (2, hostBlock));
    juce::MidiBuffer midi;
    juce::Random random (7);
    std::int64_t iteration = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        for (auto& block : blocks)
        {
            for (int i = 0; i < hostBlock; ++i)
            {
                block.setSample (0, i, 0.25f * (random.nextFloat() - 0.5f));
                block.setSample (1, i, 0.25f * (random.nextFloat() - 0.5f));
            }
        }

        if (scenario == Scenario::bandSoloGliding && iteration % 8 == 0)
        {
            view.crossovers[1] = 300.0 + 200.0 * (double) ((iteration / 8) % 2);
            processor.setView (view);
        }

        if (scenario == Scenario::bLevelMatched)
            waitForPlayer (processor, blockSize);

        state.ResumeTiming();

        for (auto& block : blocks)
        {
            if (scenario == Scenario::bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }

        benchmark::DoNotOptimize (blocks.back().getReadPointer (0));
        ++iteration;
    }

    if (scenario == Scenario::bLevelMatched)
    {
        const auto listen = processor.getListenState();

        if (! listen.listeningB || listen.playedToEnd)
            state.SkipWithError ("B was not playing throughout");

        state.counters["match_gain_db"] = listen.matchGainDb;
    }

    processor.setEditorAttached (false);
    processor.releaseResources();

    // Share of real time: the time for 512 samples over the 10.667 ms they last.
    state.counters["real_time_percent"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 100.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE (BM_ProcessBlock, AOnly, Scenario::aOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, EditorAttached, Scenario::editorAttached)->Unit (benchmark::kMicrosecond);
// B plays a one-minute file: a fixed count of blocks (about 43 s) keeps it playing throughout.
BENCHMARK_CAPTURE (BM_ProcessBlock, BLevelMatched, Scenario::bLevelMatched)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, BandSoloGliding, Scenario::bandSoloGliding)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, LookaheadOff, Scenario::lookaheadOff)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, Lookahead5ms, Scenario::lookahead5ms)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, Bypassed, Scenario::bypassed)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, Blocks64, Scenario::smallBlocks)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ProcessBlock, Mono, Scenario::mono)->Unit (benchmark::kMicrosecond);

} // namespace
