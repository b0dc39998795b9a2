// The library service's poll over huge or hostile library folders and over a library of 10,000
// references in 300 folders.
//
// LibraryServiceWorstTick runs the real service with its library folder at /proc or / for three
// polls and reports the longest any message-thread callback took (the poll ticks and the taking
// of walk results): the message thread must never wait on the disk. LibraryServiceStart is a
// service made on a library of n new curve files until its index lists them all (the app's start
// up to a library it can paint); LibraryServiceWalkUnchanged is the poll's walk of that library
// unchanged, off the message thread, and LibraryServiceAdopt the taking of a changed walk's
// result on the message thread.

#include "bench/BenchSupport.h"
#include "bench/GeneratedLibrary.h"
#include "library/LibraryService.h"
#include "support/UserFoldersSandbox.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace zizivedi
{
namespace
{

//==================================================================================================
void LibraryServiceWorstTick (benchmark::State& state)
{
    const juce::File folder (state.range (0) == 0 ? "/proc" : "/");
    const test::UserFoldersSandbox home;
    const juce::ScopedJuceInitialiser_GUI messages;
    bench::useLibraryFolder (folder);
    constexpr double runMs = 6500.0; // three polls

    double worst = 0.0, startMs = 0.0;
    int callbacks = 0, changes = 0;

    for (auto _ : state)
    {
        const auto made = bench::nowMs();
        LibraryService service;
        startMs = bench::nowMs() - made;

        struct Counter final : public juce::ChangeListener
        {
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int count = 0;
        } counter;

        service.addChangeListener (&counter);
        const auto end = bench::nowMs() + runMs;

        while (bench::nowMs() < end)
        {
            const auto before = bench::nowMs();

            if (bench::dispatchOneMessage (true))
            {
                worst = std::max (worst, bench::nowMs() - before);
                ++callbacks;
            }
            else
            {
                juce::Thread::sleep (1);
            }
        }

        service.removeChangeListener (&counter);
        changes = counter.count;
    }

    state.counters["worstTickMs"] = worst;
    state.counters["startMs"] = startMs;
    state.counters["callbacks"] = callbacks;
    state.counters["changes"] = changes;
}
BENCHMARK (LibraryServiceWorstTick)->Arg (0)->Arg (1)->ArgName ("root")->Iterations (1)->Unit (benchmark::kMillisecond);

// The app's start up to an index it can paint: the service made on a library of new files, and
// any result still to come taken.
void LibraryServiceStart (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto& root = bench::generatedLibrary (n);
    const test::UserFoldersSandbox home;
    const juce::ScopedJuceInitialiser_GUI messages;
    bench::useLibraryFolder (root);
    size_t listed = 0;
    double memory = 0.0;

    for (auto _ : state)
    {
        LibraryService service;
        service.waitForScan (60000);
        listed = service.getLibrary().entries.size();
        memory = bench::residentMegabytes();
    }

    if ((int) listed != n)
        state.SkipWithError ("the library was not listed whole");

    state.counters["entries"] = (double) listed;
    state.counters["residentMB"] = memory;
}
BENCHMARK (LibraryServiceStart)->Arg (1000)->Arg (10000)->Iterations (3)->Unit (benchmark::kMillisecond);

// The poll's walk of an unchanged library, as the scanning thread runs it.
void LibraryServiceWalkUnchanged (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Library library (bench::generatedLibrary (n));
    library.rescan();
    const auto request = library.scanRequest();
    bool changed = false;

    for (auto _ : state)
    {
        const auto result = Library::scan (request);
        changed |= ! result.has_value() || result->changed;
    }

    if (changed || (int) library.entries.size() != n)
        state.SkipWithError ("an unchanged walk found a change");

    state.counters["entries"] = (double) library.entries.size();
}
BENCHMARK (LibraryServiceWalkUnchanged)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

// The message thread's share of a changed walk (one file of the library rewritten): taking its
// result as the index, with the index it replaced freed right there (free:0) or handed to the
// scanning thread as the service does (free:1).
void LibraryServiceAdopt (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto handedBack = state.range (1) != 0;
    const auto& root = bench::generatedLibrary (n);
    Library library (root);
    library.rescan();
    LibraryScanner scanner ([] {});
    const auto changing = root.getChildFile ("Set 0").getChildFile ("Track 0.zarudor");
    auto curve = bench::makeTrackCurve (0);
    size_t listed = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        scanner.waitUntilIdle (10000);
        curve.integrated -= 0.1; // another size or time: a change the walk sees
        bench::writeCurveFile (curve, changing);
        changing.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (1.0 + (double) state.iterations()));
        auto result = Library::scan (library.scanRequest());

        if (! result.has_value() || ! result->complete)
        {
            state.SkipWithError ("the walk saw no change");
            break;
        }

        state.ResumeTiming();

        if (! library.adopt (std::move (*result)))
            state.SkipWithError ("the result was refused");

        if (handedBack)
            scanner.dispose (std::move (*result));
        else
            result.reset();
    }

    listed = library.entries.size();

    if ((int) listed != n)
        state.SkipWithError ("the library was not listed whole");
}
BENCHMARK (LibraryServiceAdopt)
    ->ArgsProduct ({ { 10000 }, { 0, 1 } })
    ->ArgNames ({ "refs", "free" })
    ->Iterations (40) // each walks the library first, untimed
    ->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
