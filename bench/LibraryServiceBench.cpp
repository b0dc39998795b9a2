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

#include "library/CurveFile.h"
#include "library/LibraryService.h"
#include "support/UserFoldersSandbox.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <fstream>
#include <map>

namespace juce
{
// One step of JUCE's dispatch loop (the library is built without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zizivedi
{
namespace
{

constexpr int manyFolders = 300;
constexpr double trackSeconds = 180.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Resident memory of this process in MB, from /proc/self/status. */
double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string key;

    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            double kb = 0.0;
            status >> kb;
            return kb / 1024.0;
        }

        status.ignore (4096, '\n');
    }

    return 0.0;
}

/** A curve of a three-minute track, as large as the analysis makes it. */
ReferenceCurve makeTrackCurve (int index)
{
    ReferenceCurve curve;
    curve.id = juce::Uuid().toDashedString();
    curve.name = "Track " + juce::String (index);
    curve.colour = "#7D86FF";
    curve.durationSeconds = trackSeconds;
    curve.analysisVersion = 2;
    curve.integrated = -9.0 - (index % 50) * 0.1;
    curve.created = "2024-05-01T10:00:00.000+02:00";

    const auto windows = (size_t) trackSeconds - 2;
    const auto blocks = (size_t) (trackSeconds * ReferenceCurve::blocksPerSecond);
    curve.windowLoudness.assign (windows, -9.0f);
    curve.windowBins.assign (windows, {});

    for (auto* series : { &curve.blocks.momentary, &curve.blocks.shortTerm, &curve.blocks.truePeak, &curve.blocks.samplePeak,
                          &curve.blocks.leftMeanSquare, &curve.blocks.rightMeanSquare, &curve.blocks.leftRightMean,
                          &curve.timeSeries.momentary, &curve.timeSeries.shortTerm, &curve.timeSeries.truePeak })
        series->assign (blocks, -10.0f);

    curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
    return curve;
}

/** A library of n curve files in manyFolders folders under a temporary folder, made once per
    process and deleted at exit. */
const juce::File& generatedLibrary (int n)
{
    struct Made
    {
        explicit Made (int count)
            : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zizivedi-bench-", "", false))
        {
            for (int i = 0; i < count; ++i)
            {
                const auto file =
                    root.getChildFile ("Set " + juce::String (i % manyFolders)).getChildFile ("Track " + juce::String (i) + ".zarudor");
                file.getParentDirectory().createDirectory();
                CurveFile::save (makeTrackCurve (i), file);
            }
        }

        ~Made() { root.deleteRecursively(); }

        juce::File root;
    };

    static std::map<int, std::unique_ptr<Made>> made;
    auto& library = made[n];

    if (library == nullptr)
        library = std::make_unique<Made> (n);

    return library->root;
}

/** The settings of a sandboxed home name the folder as the library. */
void useLibraryFolder (const juce::File& folder)
{
    Settings settings;
    settings.libraryFolder = folder;
    settings.save();
}

//==================================================================================================
void LibraryServiceWorstTick (benchmark::State& state)
{
    const juce::File folder (state.range (0) == 0 ? "/proc" : "/");
    const test::UserFoldersSandbox home;
    const juce::ScopedJuceInitialiser_GUI messages;
    useLibraryFolder (folder);
    constexpr double runMs = 6500.0; // three polls

    double worst = 0.0, startMs = 0.0;
    int callbacks = 0, changes = 0;

    for (auto _ : state)
    {
        const auto made = nowMs();
        LibraryService service;
        startMs = nowMs() - made;

        struct Counter final : public juce::ChangeListener
        {
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int count = 0;
        } counter;

        service.addChangeListener (&counter);
        const auto end = nowMs() + runMs;

        while (nowMs() < end)
        {
            const auto before = nowMs();

            if (juce::dispatchNextMessageOnSystemQueue (true))
            {
                worst = std::max (worst, nowMs() - before);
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
    const auto& root = generatedLibrary (n);
    const test::UserFoldersSandbox home;
    const juce::ScopedJuceInitialiser_GUI messages;
    useLibraryFolder (root);
    size_t listed = 0;
    double memory = 0.0;

    for (auto _ : state)
    {
        LibraryService service;
        service.waitForScan (60000);
        listed = service.getLibrary().entries.size();
        memory = residentMegabytes();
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
    Library library (generatedLibrary (n));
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

// The message thread's share of a changed walk: taking its result as the index.
void LibraryServiceAdopt (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Library library (generatedLibrary (n));
    library.rescan();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto request = library.scanRequest();
        auto result = Library::scan (request);
        state.ResumeTiming();

        if (! library.adopt (std::move (*result)))
            state.SkipWithError ("the result was refused");
    }
}
BENCHMARK (LibraryServiceAdopt)->Arg (10000)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
