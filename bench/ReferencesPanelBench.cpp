// The references panel over a library of 1000 references (the top level and nine folders) or of
// 10,000 (the top level and 299 folders), every folder open: a relayout, which rebuilds every row
// from the library, a paint of the list at pixel scale 1, and the 30 Hz tick with nothing
// pending, which must repaint nothing.

#include "bench/BenchSupport.h"
#include "bench/GeneratedLibrary.h"
#include "support/FakeEditorModel.h"
#include "ui/compare/ReferencesPanel.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

// Fixture shared by the three benchmarks: it writes generated curve files to disk, has the library
// service scan them, and only then builds the panel. Members are destroyed in reverse order, so
// the panel goes before the model it was built on, and the look goes last.
struct ReferencesBench
{
    explicit ReferencesBench (int referenceCount)
    {
        const auto root = model.getLibraryService().getLibrary().root;
        const auto groups = referenceCount <= 1000 ? 10 : 300; // the top level and the folders

        for (int i = 0; i < referenceCount; ++i)
        {
            ReferenceCurve curve;
            curve.id = "ref-" + juce::String (i);
            curve.name = "Reference number " + juce::String (i);
            curve.colour = "#7D9CFF";
            // Cycles through ten values, from -14.0 up to -11.3 in steps of 0.3.
            curve.integrated = -14.0 + (i % 10) * 0.3;
            curve.durationSeconds = 120.0 + i;
            // Integer division splits the references into consecutive, nearly equal groups. With
            // 1000 references and 10 groups, 0 to 99 give group 0 and 999 gives group 9; with
            // 10,000 and 300, 0 to 33 give group 0 and 9999 gives group 299. Group 0 has an empty
            // folder name, so its files land directly in the root.
            const auto group = i * groups / referenceCount;
            const auto folder = group == 0 ? juce::String() : "Folder " + juce::String (group);
            const auto file = root.getChildFile (folder).getChildFile (curve.id + ".zarudor");
            file.getParentDirectory().createDirectory();
            bench::writeCurveFile (curve, file);
        }

        // The files were written behind the service's back, so it has to rescan before its folder
        // list can be copied into openFolders.
        model.getLibraryService().rescanLibrary();
        model.view.openFolders = model.getLibraryService().getLibrary().folders;
        // This id exists at both sizes: in Folder 5 of the small library and Folder 15 of the
        // large one.
        model.referenceId = "ref-500";
        model.recording = false;
        panel = std::make_unique<ReferencesPanel> (model, model, model.getLibraryService());
        panel->setSize (248, 636);
    }

    bench::ScopedLook look; // first: the default while the rest lives
    test::FakeEditorModel model;
    std::unique_ptr<ReferencesPanel> panel;
};

// Builds the fixture before the body enters its timing loop, so writing and scanning the library
// is not timed. It is repeated on each call of the benchmark function, however, including the
// calls that settle the iteration count.
template <typename Body>
void withPanel (benchmark::State& state, Body&& body)
{
    if (! bench::haveDisplay (state))
        return;

    // Declared outside the inner block so that the panel and model are destroyed while the GUI is
    // still up.
    const bench::ScopedGui gui;
    {
        ReferencesBench bench ((int) state.range (0));
        body (bench);
    }
}

void ReferencesPanelRelayout (benchmark::State& state)
{
    withPanel (state,
               [&] (ReferencesBench& bench)
               {
                   // Only a lower bound, so rows beyond the references pass. After SkipWithError
                   // the loop below runs no iterations.
                   if (bench.panel->getRows().size() < (size_t) state.range (0))
                       state.SkipWithError ("the library did not list every reference");

                   for (auto _ : state)
                   {
                       // Called directly because setSize with an unchanged size would not trigger
                       // a layout.
                       bench.panel->resized();
                       benchmark::DoNotOptimize (bench.panel->getRows().data());
                   }

                   state.counters["rows"] = (double) bench.panel->getRows().size();
               });
}

void ReferencesPanelPaintList (benchmark::State& state)
{
    withPanel (state,
               [&] (ReferencesBench& bench)
               {
                   auto& content = bench.panel->getContent();
                   // Allocated once, outside the timing; each iteration paints over the previous
                   // one. The height is the panel's own, not that of the whole content.
                   juce::Image image (juce::Image::ARGB, content.getWidth(), 636, true);

                   for (auto _ : state)
                   {
                       juce::Graphics g (image);
                       g.reduceClipRegion (0, 0, content.getWidth(), 636); // what the viewport shows
                       content.paint (g);
                   }
               });
}

void ReferencesPanelIdleTick (benchmark::State& state)
{
    withPanel (state,
               [&] (ReferencesBench& bench)
               {
                   // Taken after construction, so repaints from the setup are not counted against
                   // the ticks.
                   const auto before = bench.panel->getRepaintCount();

                   for (auto _ : state)
                       bench.panel->tick();

                   // Checked once after the loop, so a single repaint in any iteration fails the
                   // whole run.
                   if (bench.panel->getRepaintCount() != before)
                       state.SkipWithError ("an idle tick repainted");

                   state.counters["repaints"] = (double) (bench.panel->getRepaintCount() - before);
               });
}

} // namespace
} // namespace zizivedi

BENCHMARK (zizivedi::ReferencesPanelRelayout)->Arg (1000)->Arg (10000)->ArgName ("refs")->Unit (benchmark::kMicrosecond);
BENCHMARK (zizivedi::ReferencesPanelPaintList)->Arg (1000)->Arg (10000)->ArgName ("refs")->Unit (benchmark::kMicrosecond);
BENCHMARK (zizivedi::ReferencesPanelIdleTick)->Arg (1000)->Arg (10000)->ArgName ("refs")->Unit (benchmark::kNanosecond);
