#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zizivedi::app
{

/** One application with playback streams on the sound server. A plain value. */
struct AudioAppInfo
{
    /** The desktop entry's Name for its executable, else the name it gives the sound server,
        else the executable name, else "Process " + pid. */
    juce::String name;

    /** The executable file name of the root process (e.g. "spotify"); empty when unknown. The
        capture view selects by it, or by name when it is empty. */
    juce::String appId;

    /** The root of the folded process group; 0 = unset (the capture refuses pids below 1). */
    int pid = 0;

    /** The distinct processes of its streams, in the order first met. */
    std::vector<int> pids;

    /** The same ids: the capture watches these (and pid) for the application's exit. */
    std::vector<int> sessionPids;

    /** At least one of its streams plays (is not paused). */
    bool playing = false;

    /** Its icon as PNG, 64 x 64 with alpha; empty when none was found. */
    juce::MemoryBlock icon;
};

} // namespace zizivedi::app
