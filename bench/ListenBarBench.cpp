// The listen bar's 30 Hz tick while B plays with nothing else changing: updateStatus (a copy of
// the listen state and of the view from the model, which allocates) plus drawing the strip it
// asks to repaint around the old and new playhead, with the heap allocations per tick. And
// rebuildWaveform for an hour-long reference at the 680 px of a 1240 px bar: the level list and
// the picture at twice the resolution.

#include "support/AllocationCounter.h"
#include "support/FakeEditorModel.h"
#include "support/ListenBarTestAccess.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace zizivedi
{
namespace
{

bool haveDisplay (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return true;

    state.SkipWithError ("needs an X display (run under xvfb-run)");
    return false;
}

/** An hour or so of a loud song: verses, choruses and a beat, in LUFS per 100 ms block. */
float loudnessAt (int block)
{
    const auto t = block / 10.0;
    return (float) (-12.0 + 4.0 * std::sin (t / 30.0) + 2.0 * std::abs (std::sin (6.283 * t)));
}

std::vector<ReferenceCurve::Region> someRegions()
{
    return { test::region ("1", "Verse", 12.0, 44.0), test::region ("2", "Chorus", 44.0, 76.0), test::region ("3", "Drop", 140.0) };
}

void ListenBarTick (benchmark::State& state)
{
    if (! haveDisplay (state))
        return;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        ZizivediLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);

        test::FakeEditorModel model;
        model.recording = false;
        model.listen.state = ListenState::ready;
        model.listen.listeningB = true;
        model.listen.hostPlaying = true;
        model.listen.positionSeconds = 30.0;
        model.view.listenRegion = "2";

        {
            ListenBar bar (model, model);
            bar.setSize (1240, 142);
            bar.setReference (test::listenReference ("ref", "Northern Lights", 204.0, someRegions(), loudnessAt));
            bar.updateStatus();

            juce::Image canvas (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
            const auto plot = bar.plotArea();
            std::int64_t allocations = 0, statusAllocations = 0;

            for (auto _ : state)
            {
                const test::AllocationCounter counter;
                const auto before = model.listen.positionSeconds;
                model.listen.positionSeconds = before + 1.0 / 30.0;

                if (model.listen.positionSeconds > 200.0)
                    model.listen.positionSeconds = 30.0;

                bar.updateStatus();
                statusAllocations += counter.allocations();

                // The strip updateStatus asked for, painted as the window would.
                const auto x0 = juce::roundToInt (bar.xForTime (before)),
                           x1 = juce::roundToInt (bar.xForTime (model.listen.positionSeconds));
                const juce::Rectangle<int> strip (juce::jmin (x0, x1) - 7, juce::roundToInt (plot.getY()) - 1, std::abs (x1 - x0) + 14,
                                                  juce::roundToInt (plot.getHeight()) + 2);
                juce::Graphics g (canvas);
                g.reduceClipRegion (strip);
                bar.paintEntireComponent (g, false);
                allocations += counter.allocations();
            }

            state.counters["allocations/tick"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
            state.counters["of which updateStatus"] = benchmark::Counter ((double) statusAllocations, benchmark::Counter::kAvgIterations);
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
BENCHMARK (ListenBarTick)->Unit (benchmark::kMicrosecond);

void ListenBarRebuildWaveform (benchmark::State& state)
{
    if (! haveDisplay (state))
        return;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        test::FakeEditorModel model;
        model.recording = false;
        model.view.listenRegion = "2";

        {
            ListenBar bar (model, model);
            bar.setSize (1240, 142);
            bar.setReference (test::listenReference ("ref", "An hour", 3600.0, someRegions(), loudnessAt));

            for (auto _ : state)
                bar.rebuildWaveform();

            state.counters["levels"] = (double) ListenBarTestAccess::levels (bar).size();
            state.counters["picture px"] = (double) ListenBarTestAccess::waveImage (bar).getWidth();
        }
    }
}
BENCHMARK (ListenBarRebuildWaveform)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
