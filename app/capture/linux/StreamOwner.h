#pragma once

#include <juce_core/juce_core.h>

#include <pulse/proplist.h>

namespace zizivedi::app::platform
{

/** A property's text, empty when the list or the key is missing. */
juce::String property (const pa_proplist* list, const char* key);

/** The process a playback stream names, before its claim is checked. */
struct StreamOwner
{
    int pid = 0;
    juce::String binary;
};

/** Whether the stream names its process itself. A native PipeWire stream seen through
    pipewire-pulse names it only on its client. */
bool namesItsProcess (const pa_proplist* stream);

/** The stream's own process properties, else its client's: the client's claim, or for a native
    PipeWire client the pid the server took from its socket. */
StreamOwner streamOwner (const pa_proplist* stream, const pa_proplist* client);

} // namespace zizivedi::app::platform
