// The toolbar's 30 Hz tick with nothing changed, over the tests' fake model: time and heap
// allocations per tick, with no band soloed (no copy of the view) and with one soloed (the band
// name is looked up in a copy of the view every tick). The A/B switch is shown, so the listen
// state is read too.

#include "support/AllocationCounter.h"
#include "support/FakeEditorModel.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/main/Toolbar.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

/** Arg 0: 1 = a band soloed. */
void ToolbarTick (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return;
    }

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        ZizivediLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);

        test::FakeEditorModel model;
        model.recording = false;
        model.view.listenBar = false;
        model.listen.state = ListenState::ready;
        model.listen.listeningB = true;
        model.mono = true;
        model.soloBand = state.range (0) != 0 ? 2 : -1;

        {
            Toolbar toolbar (model);
            toolbar.setSize (1220, 44);
            toolbar.tick();

            std::int64_t allocations = 0;

            for (auto _ : state)
            {
                const test::AllocationCounter counter;
                toolbar.tick();
                allocations += counter.allocations();
            }

            state.counters["allocations/tick"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
BENCHMARK (ToolbarTick)->ArgName ("solo")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
