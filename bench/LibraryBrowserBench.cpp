// The app's library browser over a generated library of 1000 references in 30 folders, or of
// 10,000 in 300 where a benchmark takes the size as its first argument: the list's selection and
// order (sortedEntries) in every order and with a search, the list's rebuild (run at 10 Hz while
// analyses are pending, and on every change of the library) and a keystroke in the search field,
// and a full repaint of the library mode at 1240 × 780 in the software renderer at pixel scales 1 and 2,
// over the panels' cached images and afresh. A naive sort that parses the sort keys inside the
// comparator stands beside the order for comparison. The rebuild reports the process's resident
// memory with the library loaded (the heap the generator freed given back first).

#include "app/browser/LibraryHelpers.h"
#include "bench/BenchSupport.h"
#include "shots/BrowserScene.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace zizivedi
{
namespace
{

constexpr int smallLibrary = 1000;

/** 30 folders for the small library, 300 for the large ones. */
int foldersFor (int references)
{
    return references <= smallLibrary ? 30 : 300;
}

struct BrowserBench
{
    explicit BrowserBench (int references)
        : referenceCount (references)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        scene = std::make_unique<shots::BrowserScene>();
        scene->fillLibrary (referenceCount, foldersFor (referenceCount));
        scene->show (app::collectionAll, {}, "ref-500");
        scene->detail->getCompareBox().setSelectedId (3, juce::sendNotificationSync);
    }

    ~BrowserBench()
    {
        scene.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    const std::vector<Library::Entry>& entries() const { return scene->getService().getLibrary().entries; }

    const int referenceCount;
    ZizivediLookAndFeel look;
    std::unique_ptr<shots::BrowserScene> scene;
};

bool haveDisplay (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return true;

    state.SkipWithError ("needs an X display (run under xvfb-run)");
    return false;
}

template <typename Body>
void withBrowser (benchmark::State& state, int references, Body&& body)
{
    if (! haveDisplay (state))
        return;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;
    {
        BrowserBench bench (references);

        if (bench.entries().size() != (size_t) references
            || bench.scene->getService().getLibrary().folders.size() != foldersFor (references))
            state.SkipWithError ("the generated library is incomplete");
        else
            body (bench);
    }
}

void LibraryBrowserSortedEntries (benchmark::State& state)
{
    const auto order = (app::SortOrder) state.range (1);
    const auto search = state.range (2) != 0 ? juce::String ("mix 3") : juce::String();

    withBrowser (state, (int) state.range (0),
                 [&] (BrowserBench& bench)
                 {
                     size_t shown = 0;

                     for (auto _ : state)
                     {
                         const auto indices = app::sortedEntries (bench.entries(), app::collectionAll, search, order,
                                                                  juce::Time::getCurrentTime());
                         shown = indices.size();
                         benchmark::DoNotOptimize (indices.data());
                     }

                     state.counters["rows"] = (double) shown;
                 });
}

/** The baseline: every comparison parses both creation times and compares the names. */
void LibraryBrowserNaiveRecentSort (benchmark::State& state)
{
    withBrowser (state, smallLibrary,
                 [&] (BrowserBench& bench)
                 {
                     const auto& entries = bench.entries();

                     for (auto _ : state)
                     {
                         std::vector<size_t> indices (entries.size());
                         std::iota (indices.begin(), indices.end(), (size_t) 0);
                         std::stable_sort (indices.begin(), indices.end(),
                                           [&] (size_t a, size_t b)
                                           {
                                               const auto ta = app::addedTime (entries[a]).toMilliseconds();
                                               const auto tb = app::addedTime (entries[b]).toMilliseconds();
                                               return ta != tb ? ta > tb : entries[a].name.compareNatural (entries[b].name, false) < 0;
                                           });
                         benchmark::DoNotOptimize (indices.data());
                     }
                 });
}

void LibraryBrowserListRebuild (benchmark::State& state)
{
    withBrowser (state, (int) state.range (0),
                 [&] (BrowserBench& bench)
                 {
                     auto& list = *bench.scene->list;
                     list.getSortBox().setSelectedId ((int) state.range (1) + 1, juce::sendNotificationSync);

                     for (auto _ : state)
                         list.rebuild();

                     state.counters["rows"] = (double) list.getRowCount();
                     malloc_trim (0); // what generating the library freed goes back first
                     state.counters["residentMB"] = bench::residentMegabytes();
                 });
}

/** A keystroke in the search field: the list filtered by the next of a word typed letter by
    letter (most letters match every reference, the last a seventh of them). */
void LibraryBrowserSearchKeystroke (benchmark::State& state)
{
    withBrowser (state, (int) state.range (0),
                 [&] (BrowserBench& bench)
                 {
                     auto& list = *bench.scene->list;
                     const juce::String typed[] = { "m", "mi", "mix", "mix ", "mix 3" };
                     size_t next = 0;

                     for (auto _ : state)
                     {
                         list.setFilter (app::collectionAll, typed[next]);
                         next = (next + 1) % std::size (typed);
                     }

                     state.counters["rows"] = (double) list.getRowCount();
                 });
}

/** The whole window repainted at a pixel scale (Arg 1): with cold:1 every panel is drawn afresh (a
    resize, a new selection everywhere); with cold:0 the panels' cached images are current (the
    window uncovered, a sheet closed), so only the background is drawn. */
void LibraryBrowserRepaint (benchmark::State& state)
{
    const auto cold = state.range (0) != 0;
    const auto scale = (int) state.range (1);

    withBrowser (state, smallLibrary,
                 [&] (BrowserBench& bench)
                 {
                     auto& scene = *bench.scene;
                     juce::Image image (juce::Image::ARGB, scene.getWidth() * scale, scene.getHeight() * scale, true,
                                        juce::SoftwareImageType());

                     for (auto _ : state)
                     {
                         if (cold)
                             for (auto* panel : scene.getChildren())
                                 panel->repaint();

                         juce::Graphics g (image);
                         g.addTransform (juce::AffineTransform::scale ((float) scale));
                         scene.paintEntireComponent (g, true);
                     }
                 });
}

/** One panel alone: 0 the sidebar, 1 the list, 2 the detail pane, 3 its curve plot, 4 its loudness
    graph; 5 the window's background alone (the app view's gradient and header strip). */
void LibraryBrowserPanelRepaint (benchmark::State& state)
{
    withBrowser (state, smallLibrary,
                 [&] (BrowserBench& bench)
                 {
                     auto& scene = *bench.scene;
                     juce::Component* panels[] = { scene.sidebar.get(), scene.list.get(), scene.detail.get(), &scene.detail->getCurvePlot(),
                                                   &scene.detail->getLoudnessGraph() };
                     const auto backgroundOnly = state.range (0) == 5;
                     auto& panel = backgroundOnly ? scene : *panels[state.range (0)];
                     juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());

                     for (auto _ : state)
                     {
                         juce::Graphics g (image);

                         if (backgroundOnly)
                             scene.paint (g);
                         else
                             panel.paintEntireComponent (g, true);
                     }
                 });
}

} // namespace
} // namespace zizivedi

BENCHMARK (zizivedi::LibraryBrowserSortedEntries)
    ->ArgsProduct ({ { 1000, 10000 }, { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames ({ "refs", "order", "search" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (zizivedi::LibraryBrowserNaiveRecentSort)->Unit (benchmark::kMicrosecond);
BENCHMARK (zizivedi::LibraryBrowserListRebuild)
    ->ArgsProduct ({ { 1000, 10000 }, { 0, 1, 2, 3 } })
    ->ArgNames ({ "refs", "order" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (zizivedi::LibraryBrowserSearchKeystroke)->Arg (1000)->Arg (10000)->ArgName ("refs")->Unit (benchmark::kMicrosecond);
BENCHMARK (zizivedi::LibraryBrowserRepaint)
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 } })
    ->ArgNames ({ "cold", "scale" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (zizivedi::LibraryBrowserPanelRepaint)->DenseRange (0, 5)->ArgName ("panel")->Unit (benchmark::kMillisecond);
