// The app's start over a library of 1000 or 10,000 new curve files in 300 folders: from a fresh
// library service to the first paint of the app's window content that shows the whole library,
// in the software renderer at pixel scale 1, with the resident memory of the process then. The
// first paint comes at once; while the walk of a large library is still under way it shows the
// part known so far, and the messages are dispatched as the app's loop does until the walk's
// result is taken, then the view is painted again. The files are in the page cache (they were
// just written): a first start after a reboot also waits on the disk.

#include "app/AppView.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratedLibrary.h"
#include "support/UserFoldersSandbox.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

void AppStartFirstPaint (benchmark::State& state)
{
    const auto n = (int) state.range (0);

    if (! bench::haveDisplay (state))
        return;

    const auto& root = bench::generatedLibrary (n);
    const test::UserFoldersSandbox home;
    const bench::ScopedGui gui;
    const bench::ScopedLook look;
    bench::useLibraryFolder (root);

    // The tour seen and the update check done, so that nothing opens on its own.
    const auto marks = Settings::file().getParentDirectory();
    marks.createDirectory();
    marks.getChildFile (".tour-app").replaceWithText ("1");
    marks.getChildFile (".update-check").replaceWithText (juce::String (juce::Time::currentTimeMillis()));

    double firstFrameMs = 0.0, memory = 0.0;
    int paints = 0, listed = 0;

    for (auto _ : state)
    {
        const auto start = bench::nowMs();
        auto service = LibraryService::instance();
        auto view = std::make_unique<app::AppView> (*service);
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true, juce::SoftwareImageType());
        paints = 0;

        for (;;)
        {
            {
                juce::Graphics g (image);
                view->paintEntireComponent (g, true);
            }

            if (++paints == 1)
                firstFrameMs = bench::nowMs() - start;

            listed = view->getList().getRowCount();

            if (listed >= n || bench::nowMs() - start > 60000.0)
                break;

            while (view->getList().getRowCount() == listed && bench::nowMs() - start < 60000.0)
                if (! bench::dispatchOneMessage (true))
                    juce::Thread::sleep (1);
        }

        state.SetIterationTime ((bench::nowMs() - start) / 1000.0);
        memory = bench::residentMegabytes();
        view.reset();
        service.reset();
    }

    if (listed != n)
        state.SkipWithError ("the library was not painted whole");

    state.counters["firstFrameMs"] = firstFrameMs;
    state.counters["paints"] = paints;
    state.counters["residentMB"] = memory;
}

} // namespace
} // namespace zizivedi

BENCHMARK (zizivedi::AppStartFirstPaint)
    ->Arg (1000)
    ->Arg (10000)
    ->ArgName ("refs")
    ->Iterations (3)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
