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

    /** The root of the folded process group; 0 = unset or a program known by its streams alone
        (the capture refuses pids below 1 without streams). */
    int pid = 0;

    /** The distinct processes of its streams, in the order first met. */
    std::vector<int> pids;

    /** The same ids: the capture watches these (and pid) for the application's exit. */
    std::vector<int> sessionPids;

    /** At least one of its streams plays (is not paused). */
    bool playing = false;

    /** Its icon as PNG, 64 x 64 with alpha; empty when none was found. */
    juce::MemoryBlock icon;

    /** For a program whose streams name no process that holds (pid 0): those streams, captured
        by themselves, and the binary and application name they give, which later streams of
        the same program match. Empty otherwise. */
    std::vector<uint32_t> streams;
    juce::String streamBinary, streamApplication;
};

} // namespace zizivedi::app
