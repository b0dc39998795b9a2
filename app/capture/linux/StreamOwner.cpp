/*
 * Works out the process behind a playback stream, reading pid and binary from one property list so
 * that the two describe the same process.
 */
#include "app/capture/linux/StreamOwner.h"

#include <pulse/proplist.h>

namespace zizivedi::app::platform
{

juce::String property (const pa_proplist* list, const char* key)
{
    const auto* value = list != nullptr ? pa_proplist_gets (list, key) : nullptr;
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

bool namesItsProcess (const pa_proplist* stream)
{
    return property (stream, PA_PROP_APPLICATION_PROCESS_ID).isNotEmpty();
}

StreamOwner streamOwner (const pa_proplist* stream, const pa_proplist* client)
{
    const auto* source = namesItsProcess (stream) || client == nullptr ? stream : client;
    StreamOwner owner;
    // Missing or non-numeric text gives 0, which means no known pid.
    owner.pid = property (source, PA_PROP_APPLICATION_PROCESS_ID).getIntValue();
    owner.binary = property (source, PA_PROP_APPLICATION_PROCESS_BINARY);

    // Reached only when the client was the source; a stream that names its process keeps its own
    // answer.
    if (owner.pid <= 0 && source == client && property (client, "pipewire.protocol") == "protocol-native")
        owner.pid = property (client, "pipewire.sec.pid").getIntValue();

    return owner;
}

} // namespace zizivedi::app::platform
