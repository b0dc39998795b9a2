#pragma once

// Set-up the interface benchmarks share.

#include "support/AllocationCounter.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace juce
{
// One step of JUCE's dispatch loop (the library is built without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zizivedi::bench
{

/** The high-resolution millisecond counter. */
inline double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Dispatches one message as the app's loop does; false when none was waiting and
    returnIfNoPendingMessages is set. */
inline bool dispatchOneMessage (bool returnIfNoPendingMessages)
{
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
}

/** True when there is an X display; otherwise the benchmark is skipped with the reason. */
inline bool haveDisplay (benchmark::State& state, const char* reason = "needs an X display (run under xvfb-run)")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return true;

    state.SkipWithError (reason);
    return false;
}

/** JUCE's interface side on this thread while it lives. The benchmark counts as a standalone app,
    so that JUCE's X error handlers are installed; the app's factory is never called. */
class ScopedGui
{
    struct NoApplication
    {
        NoApplication()
        {
            juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        }
    };

    NoApplication noApplication; // before the initialiser, which reads the factory
    const juce::ScopedJuceInitialiser_GUI gui;
};

/** Our look as the default while it lives. */
struct ScopedLook
{
    ScopedLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ScopedLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    ZizivediLookAndFeel look;
    JUCE_DECLARE_NON_COPYABLE (ScopedLook)
};

/** Resident memory of this process in MB, from /proc/self/status. */
inline double residentMegabytes()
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

/** Times tick over the benchmark's loop and reports its heap allocations as "allocations/tick". */
template <typename Tick>
void timeTicks (benchmark::State& state, Tick&& tick)
{
    std::int64_t allocations = 0;

    for (auto _ : state)
    {
        const test::AllocationCounter counter;
        tick();
        allocations += counter.allocations();
    }

    state.counters["allocations/tick"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

} // namespace zizivedi::bench
