/*
 * Times a band-solo filter, a crossover split built from JUCE's own filters as its yardstick, and
 * an A/B crossfader, on fixed-seed stereo noise. An iteration runs about a second of audio in
 * blocks, copying the noise into scratch buffers before processing them in place. The processors
 * are made and prepared outside the timed loop, so their state carries over between iterations.
 * The three benchmarks end in the same report, which makes their costs per frame directly
 * comparable.
 */
#include "listen/ABCrossfader.h"
#include "listen/BandSoloFilter.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

namespace
{

using zizivedi::ABCrossfader;
using zizivedi::BandSoloFilter;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 94 × 512 = 48128 frames, or 1.003 s at 48 kHz.
constexpr int blocksPerRun = 94; // about one second

// Noise around -12 dBFS, never silent (no denormals in the filter states).
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (int seed)
        : left ((size_t) blockSize)
        , right ((size_t) blockSize)
    {
        // A fixed seed repeats the same noise from run to run; both filter benchmarks use seed 1,
        // so they process identical samples.
        juce::Random random (seed);

        for (size_t i = 0; i < left.size(); ++i)
        {
            // nextFloat() lies in [0, 1), so samples stay within ±0.25, a peak of about -12 dBFS.
            left[i] = 0.5f * (random.nextFloat() - 0.5f);
            right[i] = 0.5f * (random.nextFloat() - 0.5f);
        }
    }
};

// ns per stereo frame, and the share of one core that takes at 48 kHz.
void reportPerFrame (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * blocksPerRun * blockSize;
    // A rate is frames per second; inverting it gives seconds per frame. If an iteration takes 1
    // ms, that is 0.001 / 48128, about 20.8 ns.
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                         benchmark::Counter::kIs1000);
    // Dividing by 100 × the sample rate makes the inverted rate a percentage of real time: 1 ms of
    // work for 1.003 s of audio reads as about 0.1.
    state.counters["core_percent_48k"] = benchmark::Counter (frames / (sampleRate * 100.0),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum class SoloScenario
{
    fiveGliding, // 5 crossovers, band 2 soloed, one crossover always on the move
    fiveSteady,
    oneCrossover,
    idle
};

void BM_BandSoloFilter (benchmark::State& state)
{
    const auto scenario = (SoloScenario) state.range (0);
    const Stereo input (1);
    auto left = input.left, right = input.right;

    BandSoloFilter filter;
    filter.prepare (sampleRate);
    BandSoloFilter::Frequencies f { 80.0f, 300.0f, 1200.0f, 4000.0f, 10000.0f };
    const int count = scenario == SoloScenario::oneCrossover ? 1 : 5;
    // Band -1 solos nothing, which is the idle case; the crossover count stays at 5 there.
    const int band = scenario == SoloScenario::idle ? -1 : (scenario == SoloScenario::oneCrossover ? 0 : 2);
    // Counts on across iterations. Restarting at 0 would join blocks 80 to 93 to the next 0 to 19,
    // leaving 1200 Hz as the target for 34 blocks in a row and giving the glide time to settle.
    int block = 0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerRun; ++b, ++block)
        {
            if (scenario == SoloScenario::fiveGliding)
                f[2] = (block / 20) % 2 == 0 ? 1200.0f : 2400.0f; // the glide never settles in 20 blocks

            filter.setParameters (band, count, f);
            std::copy (input.left.begin(), input.left.end(), left.begin()); // fresh noise, not a filtered filter output
            std::copy (input.right.begin(), input.right.end(), right.begin());

            // Asked after setParameters, since the band set there decides it. An idle filter gets
            // no buffers, but the copies above are still timed, so the idle figure includes them.
            if (filter.isIdle())
                filter.process (nullptr, nullptr, blockSize);
            else
                filter.process (left.data(), right.data(), blockSize);
        }

        // Together these make the compiler assume the output is read, so the processing can't be
        // dropped as dead code.
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    reportPerFrame (state);
}

BENCHMARK (BM_BandSoloFilter)
    ->ArgName ("scenario")
    ->Arg ((int) SoloScenario::fiveGliding)
    ->Arg ((int) SoloScenario::fiveSteady)
    ->Arg ((int) SoloScenario::oneCrossover)
    ->Arg ((int) SoloScenario::idle);

// Baseline: the same five-crossover split (LR4 pairs and the all-passes) from JUCE's own
// Linkwitz-Riley filter, scalar and channel by channel, keeping band 2. Same signal and blocks.
void BM_JuceLinkwitzRileyBaseline (benchmark::State& state)
{
    using Filter = juce::dsp::LinkwitzRileyFilter<float>;
    const float frequencies[] { 80.0f, 300.0f, 1200.0f, 4000.0f, 10000.0f };
    constexpr int count = 5, band = 2;
    // Two channels give the filters separate state for left and right, so one object can serve
    // both in turn.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };

    std::vector<Filter> splits ((size_t) count), allPasses;

    for (int i = 0; i < count; ++i)
    {
        splits[(size_t) i].prepare (spec);
        splits[(size_t) i].setCutoffFrequency (frequencies[i]);
    }

    // The crossovers above the kept band, here 4000 and 10000 Hz, shift the phase of the bands
    // they split. All-passes at the same frequencies give the kept band that shift too, as a split
    // whose bands must sum flat needs.
    for (int j = band + 1; j < count; ++j)
    {
        allPasses.emplace_back();
        allPasses.back().prepare (spec);
        allPasses.back().setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        allPasses.back().setCutoffFrequency (frequencies[j]);
    }

    const Stereo input (1);
    auto left = input.left, right = input.right;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerRun; ++b)
        {
            std::copy (input.left.begin(), input.left.end(), left.begin());
            std::copy (input.right.begin(), input.right.end(), right.begin());

            for (int channel = 0; channel < 2; ++channel)
            {
                auto* data = channel == 0 ? left.data() : right.data();

                for (int i = 0; i < blockSize; ++i)
                {
                    float rest = data[i], low = 0.0f, high = 0.0f, kept = 0.0f;

                    for (int c = 0; c < count; ++c)
                    {
                        // The high output feeds the next split, so the low output of split 2 is
                        // what lies between 300 and 1200 Hz: band 2. The later splits still run,
                        // keeping the cost that of the whole split.
                        splits[(size_t) c].processSample (channel, rest, low, high);
                        rest = high;

                        if (c == band)
                            kept = low;
                    }

                    for (auto& allPass : allPasses)
                        kept = allPass.processSample (channel, kept);

                    data[i] = kept;
                }
            }
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    reportPerFrame (state);
}

BENCHMARK (BM_JuceLinkwitzRileyBaseline);

enum class FadeScenario
{
    fading, // the target flips every block: always in a fade (a fade outlasts a block)
    restingAtB,
    restingAtA
};

void BM_ABCrossfader (benchmark::State& state)
{
    const auto scenario = (FadeScenario) state.range (0);
    const Stereo mix (2), reference (3);
    auto left = mix.left, right = mix.right;

    ABCrossfader fader;
    fader.prepare (sampleRate);
    fader.setTargetB (scenario != FadeScenario::restingAtA);
    // Matches the target set above for the fading case, so the first block already flips it,
    // towards A.
    bool towardsB = true;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerRun; ++b)
        {
            if (scenario == FadeScenario::fading)
            {
                towardsB = ! towardsB;
                fader.setTargetB (towardsB);
            }

            std::copy (mix.left.begin(), mix.left.end(), left.begin());
            std::copy (mix.right.begin(), mix.right.end(), right.begin());
            // Only the mix is overwritten and needs a new copy per block; the reference is const
            // and read in place.
            fader.process (left.data(), right.data(), reference.left.data(), reference.right.data(), blockSize, -3.0f);
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    reportPerFrame (state);
}

BENCHMARK (BM_ABCrossfader)
    ->ArgName ("scenario")
    ->Arg ((int) FadeScenario::fading)
    ->Arg ((int) FadeScenario::restingAtB)
    ->Arg ((int) FadeScenario::restingAtA);

} // namespace
