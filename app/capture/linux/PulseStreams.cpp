/*
 * Lists the sound server's playback streams, each with the process it names and whether it is
 * playing now. One connection serves two requests in a row: the client list fills a map, then each
 * stream looks up its client there. Both callbacks write to one Listing on the caller's stack and
 * run inside connection.wait, so they need no lock. A list that did not reach its end marker
 * counts as a failure.
 */
#include "app/capture/CapturePlatform.h"
#include "app/capture/linux/PulseConnection.h"
#include "app/capture/linux/StreamOwner.h"

#include <chrono>
#include <map>

namespace zizivedi::app::platform
{

namespace
{
struct Listing
{
    std::vector<AudioStream>* out = nullptr;
    // The info structures last only for the callback, so their property lists are copied, and the
    // copies are owned here.
    std::map<uint32_t, pa_proplist*> clients; // copies, by client index
    bool complete = false;

    ~Listing()
    {
        for (auto& [index, properties] : clients)
            pa_proplist_free (properties);
    }
};

void onClient (pa_context*, const pa_client_info* info, int eol, void* userData)
{
    auto& listing = *static_cast<Listing*> (userData);

    // An index already in the map is skipped, since overwriting its pointer would leak the first
    // copy.
    if (eol == 0 && info != nullptr && info->proplist != nullptr && listing.clients.count (info->index) == 0)
        listing.clients[info->index] = pa_proplist_copy (info->proplist);
}

void onSinkInput (pa_context*, const pa_sink_input_info* info, int eol, void* userData)
{
    auto& listing = *static_cast<Listing*> (userData);

    if (eol != 0 || info == nullptr)
    {
        // eol is positive at the end of the list and negative on an error, so a failed request
        // leaves complete false.
        listing.complete = eol > 0;
        return;
    }

    const auto client = listing.clients.find (info->client);
    const auto owner = streamOwner (info->proplist, client != listing.clients.end() ? client->second : nullptr);

    AudioStream stream;
    stream.index = info->index;
    stream.binary = owner.binary;
    stream.pid = owner.pid;
    stream.active = info->corked == 0;

    // A rejected claim costs the stream its pid only: it stays listed under its binary.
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

    const auto left = [&]
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        // One budget covers all steps: of 2000 ms with 1900 spent, 100 are left. An overspent
        // budget still gives 1, not a negative wait.
        return std::max (1, timeoutMs - (int) spent);
    };

    // The clients first: a stream that does not name its process is named by its client.
    Listing listing;
    listing.out = &out;

    if (! connection.wait (pa_context_get_client_info_list (connection.getContext(), onClient, &listing), left())
        || ! connection.wait (pa_context_get_sink_input_info_list (connection.getContext(), onSinkInput, &listing), left())
        || ! listing.complete)
    {
        // Streams added before the failure are dropped, so false comes with an empty list.
        out.clear();
        return false;
    }

    return true;
}

} // namespace zizivedi::app::platform
