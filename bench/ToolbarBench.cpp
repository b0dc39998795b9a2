// The toolbar's 30 Hz tick with nothing changed, over the tests' fake model: time and heap
// allocations per tick, with no band soloed (no copy of the view) and with one soloed (the band
// name is looked up in a copy of the view every tick). The A/B switch is shown, so the listen
// state is read too.

#include "bench/BenchSupport.h"
#include "support/FakeEditorModel.h"
#include "ui/compare/Toolbar.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

/** Arg 0: 1 = a band soloed. */
void ToolbarTick (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        const bench::ScopedLook look;

        test::FakeEditorModel model;
        model.recording = false;
        model.view.listenBar = false;
        model.listen.state = ListenState::ready;
        model.listen.listeningB = true;
        model.mono = true;
        model.soloBand = state.range (0) != 0 ? 2 : -1;

        {
            Toolbar toolbar (model, model, model, model);
            toolbar.setSize (1220, 44);
            toolbar.tick();

            bench::timeTicks (state, [&] { toolbar.tick(); });
        }
    }
}
BENCHMARK (ToolbarTick)->ArgName ("solo")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
