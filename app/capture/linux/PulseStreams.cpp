#include "app/capture/CapturePlatform.h"
#include "app/capture/linux/PulseConnection.h"

#include <chrono>

namespace zizivedi::app::platform
{

namespace
{
juce::String property (const pa_proplist* list, const char* key)
{
    const auto* value = list != nullptr ? pa_proplist_gets (list, key) : nullptr;
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

struct Listing
{
    std::vector<AudioStream>* out = nullptr;
    bool complete = false;
};

void onSinkInput (pa_context*, const pa_sink_input_info* info, int eol, void* userData)
{
    auto& listing = *static_cast<Listing*> (userData);

    if (eol != 0 || info == nullptr)
    {
        listing.complete = eol > 0;
        return;
    }

    AudioStream stream;
    stream.index = info->index;
    stream.binary = property (info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    stream.pid = property (info->proplist, PA_PROP_APPLICATION_PROCESS_ID).getIntValue();
    stream.active = info->corked == 0;

    if (! claimedProcessHolds (stream.pid, stream.binary))
        stream.pid = 0;

    stream.applicationName = property (info->proplist, PA_PROP_APPLICATION_NAME);
    stream.iconName = property (info->proplist, PA_PROP_APPLICATION_ICON_NAME);

    // Event sounds, and the server's own playback of cached samples (it has no client).
    const auto* driver = info->driver != nullptr ? info->driver : "";
    stream.systemSound = property (info->proplist, PA_PROP_MEDIA_ROLE) == "event"
                         || property (info->proplist, PA_PROP_EVENT_ID).isNotEmpty() || juce::String (driver).contains ("play-memblockq")
                         || info->client == PA_INVALID_INDEX;
    listing.out->push_back (stream);
}
} // namespace

bool listAudioStreams (std::vector<AudioStream>& out, int timeoutMs)
{
    out.clear();
    const auto start = std::chrono::steady_clock::now();
    PulseConnection connection;

    if (connection.connect ("Zizivedi App", timeoutMs) != 0)
        return false;

    const auto spent = (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    Listing listing { &out };

    if (! connection.wait (pa_context_get_sink_input_info_list (connection.getContext(), onSinkInput, &listing),
                           std::max (1, timeoutMs - spent))
        || ! listing.complete)
    {
        out.clear();
        return false;
    }

    return true;
}

} // namespace zizivedi::app::platform
