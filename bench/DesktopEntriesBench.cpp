// Desktop entries: the index the application list looks names up in, over an applications
// folder of 100 000 entries. The walk stops after 5000 entries, so a rebuild (the first call,
// and any call after a folder changed) stays bounded; a call with nothing changed only compares
// the folders' stamps.
//
//   build/bench/zizivedi_bench --benchmark_filter='DesktopEntries'

#include "app/capture/DesktopEntries.h"

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace zizivedi;
using namespace zizivedi::app;

constexpr int entryFiles = 100000;

/** A share folder with entryFiles entries, and an empty one to switch to, made once. */
struct EntriesRig
{
    test::TempFolder temp;
    test::ScopedEnvironment environment;
    juce::String full, other;

    EntriesRig()
    {
        const auto applications = temp / "full/applications";
        applications.createDirectory();
        (temp / "empty/applications").createDirectory();

        for (int i = 0; i < entryFiles; ++i)
            applications.getChildFile ("entry-" + juce::String (i) + ".desktop")
                .replaceWithText ("[Desktop Entry]\nType=Application\nName=Entry " + juce::String (i) + "\nExec=entry-" + juce::String (i)
                                  + " %U\n");

        full = (temp / "full").getFullPathName();
        other = full + ":" + (temp / "empty").getFullPathName();
        environment.set ("XDG_DATA_HOME", (temp / "home").getFullPathName());
    }

    static EntriesRig& get()
    {
        static auto rig = std::make_unique<EntriesRig>();
        return *rig;
    }
};

/** Every call sees other folders than the last, so the index is built anew. */
void DesktopEntriesRebuild (benchmark::State& state)
{
    auto& rig = EntriesRig::get();
    auto flip = false;

    for (auto _ : state)
    {
        rig.environment.set ("XDG_DATA_DIRS", (flip = ! flip) ? rig.full : rig.other);
        benchmark::DoNotOptimize (DesktopEntries::find ("entry-7"));
    }
}
BENCHMARK (DesktopEntriesRebuild)->Unit (benchmark::kMillisecond);

/** Nothing changed: one look-up as each listing makes it. */
void DesktopEntriesFindUnchanged (benchmark::State& state)
{
    auto& rig = EntriesRig::get();
    rig.environment.set ("XDG_DATA_DIRS", rig.full);
    DesktopEntries::find ("entry-7");

    for (auto _ : state)
        benchmark::DoNotOptimize (DesktopEntries::find ("entry-7"));
}
BENCHMARK (DesktopEntriesFindUnchanged)->Unit (benchmark::kMicrosecond);
} // namespace
