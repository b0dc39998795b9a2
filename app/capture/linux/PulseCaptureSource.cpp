#include "app/capture/CapturePlatform.h"
#include "app/capture/linux/PulseConnection.h"
#include "app/capture/linux/StreamOwner.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>

#include <unistd.h>

namespace zizivedi::app::platform
{

namespace
{
constexpr int infoTimeoutMs = 2000;

double monotonicMs() noexcept
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** The target processes: the root, its descendants and the session ids. */
std::set<int> targetProcesses (int rootPid, const std::vector<int>& sessionPids)
{
    std::set<int> targets (sessionPids.begin(), sessionPids.end());
    targets.insert (rootPid);
    const auto table = readProcessTable();

    // Every process whose chain of parents reaches the root (32 levels at most).
    for (const auto& [pid, entry] : table)
    {
        auto parent = entry.parent;

        for (int level = 0; level < 32 && parent > 1; ++level)
        {
            if (parent == rootPid)
            {
                targets.insert (pid);
                break;
            }

            const auto up = table.find (parent);

            if (up == table.end())
                break;

            parent = up->second.parent;
        }
    }

    return targets;
}

class PulseCaptureSource final : public CaptureSource
{
public:
    ~PulseCaptureSource() override
    {
        // The answers still on their way start no recording and no move now (each ends in a
        // stream's listing or its output's): the loop runs on below only to put streams back.
        closing = true;

        for (auto& [index, recording] : recordings)
            endRecording (recording);

        restoreMovedStreams();
    }

    uint32_t connect (int timeoutMs) override { return connection.connect ("Zizivedi App capture", timeoutMs); }

    double defaultOutputRate() override
    {
        struct Query
        {
            std::string defaultSink;
            double rate = 0.0;
        } query;

        query.defaultSink = serverInfo().defaultSink;

        if (query.defaultSink.empty())
            return 0.0;

        connection.wait (pa_context_get_sink_info_by_name (
                             connection.getContext(), query.defaultSink.c_str(),
                             [] (pa_context*, const pa_sink_info* info, int eol, void* userData)
                             {
                                 if (eol == 0 && info != nullptr)
                                     static_cast<Query*> (userData)->rate = (double) info->sample_spec.rate;
                             },
                             &query),
                         infoTimeoutMs);
        return query.rate;
    }

    juce::String serverName() override { return soundServerName (serverInfo().name); }

    uint32_t follow (const CaptureTarget& targetToFollow, double sampleRate, CaptureSink& target) override
    {
        followed = targetToFollow;
        rate = sampleRate;
        sink = &target;
        auto* context = connection.getContext();
        pa_context_set_subscribe_callback (context, onEvent, this);

        if (! connection.wait (pa_context_subscribe (context,
                                                     (pa_subscription_mask_t) (PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK),
                                                     nullptr, nullptr),
                               infoTimeoutMs))
            return connection.lastErrorCode();

        if (followed.mute)
            if (const auto code = openMuteSink(); code != 0)
                return code;

        // What already plays; the answers start recordings as the loop runs.
        refreshTargets();
        auto* operation = pa_context_get_sink_input_info_list (context, onSinkInput, this);

        if (operation == nullptr)
            return connection.lastErrorCode();

        pa_operation_unref (operation);
        return 0;
    }

    bool iterate (int maxWaitMs) override
    {
        if (! connection.iterate (maxWaitMs) || ! connection.isAlive())
        {
            if (failure.isEmpty())
                failure = "the connection to the sound server ended";
            return false;
        }

        sink->tick (monotonicMs());
        return failure.isEmpty();
    }

    int numRecording() const override
    {
        return (int) std::count_if (recordings.begin(), recordings.end(), [] (const auto& r) { return r.second.stream != nullptr; });
    }

    void wakeUp() override { pa_mainloop_wakeup (connection.getMainloop()); }

    juce::String failureNote() const override { return failure; }

private:
    struct ServerInfo
    {
        juce::String name;
        std::string defaultSink;
    };

    ServerInfo serverInfo()
    {
        ServerInfo result;
        connection.wait (pa_context_get_server_info (
                             connection.getContext(),
                             [] (pa_context*, const pa_server_info* info, void* userData)
                             {
                                 auto& out = *static_cast<ServerInfo*> (userData);

                                 if (info != nullptr && info->server_name != nullptr)
                                     out.name = juce::String::fromUTF8 (info->server_name);

                                 if (info != nullptr && info->default_sink_name != nullptr)
                                     out.defaultSink = info->default_sink_name;
                             },
                             &result),
                         infoTimeoutMs);
        return result;
    }

    struct Recording
    {
        PulseCaptureSource* owner = nullptr;
        pa_stream* stream = nullptr;
        uint32_t sinkInput = 0, sinkIndex = 0;
        int slot = -1;
    };

    int numEverRecorded() const override { return everRecorded; }

    //==============================================================================================
    // Streams that name their process only on their client (native PipeWire streams).

    struct Client
    {
        PulseCaptureSource* owner = nullptr;
        bool asked = false, known = false;
        StreamOwner process;
        std::vector<uint32_t> waiting; ///< sink inputs to look at again once it is known
    };

    /** Whether the stream's process is known: named by the stream itself, or by its client once
        the server told it. Else the client is asked, and the stream is looked at again then. */
    bool ownerKnown (pa_context* context, const pa_sink_input_info& info)
    {
        if (namesItsProcess (info.proplist) || info.client == PA_INVALID_INDEX)
            return true;

        auto& client = clients[info.client];

        if (client.known)
            return true;

        client.waiting.push_back (info.index);

        if (! client.asked)
        {
            client.owner = this;
            client.asked = true;

            if (auto* operation = pa_context_get_client_info (context, info.client, onClient, &client))
                pa_operation_unref (operation);
            else
                client.known = true;
        }

        return client.known;
    }

    static void onClient (pa_context* context, const pa_client_info* info, int eol, void* userData)
    {
        auto& client = *static_cast<Client*> (userData);

        if (eol == 0)
        {
            if (info != nullptr)
                client.process = streamOwner (nullptr, info->proplist);

            return;
        }

        // Known from now on, even when the client had gone: its streams are not asked about again.
        client.known = true;

        for (const auto input : client.waiting)
            if (auto* operation = pa_context_get_sink_input_info (context, input, onSinkInput, client.owner))
                pa_operation_unref (operation);

        client.waiting.clear();
    }

    StreamOwner ownerOf (const pa_sink_input_info& info) const
    {
        if (! namesItsProcess (info.proplist))
            if (const auto found = clients.find (info.client); found != clients.end())
                return found->second.process;

        return streamOwner (info.proplist, nullptr);
    }

    //==============================================================================================
    // Muting: the target's streams play into a null sink of our own while they are recorded.

    struct Move
    {
        PulseCaptureSource* owner = nullptr;
        uint32_t input = 0, originalSink = 0;
        bool refused = false;
    };

    uint32_t openMuteSink()
    {
        auto* context = connection.getContext();
        muteSinkName = juce::String (muteSinkPrefix) + juce::String ((int) ::getpid());
        const auto arguments = "sink_name=" + muteSinkName + " rate=" + juce::String ((int) rate)
                               + " channels=2 sink_properties=device.description=Zizivedi-capture";

        // pipewire-pulse takes no sample format for a null sink (it renders float anyway).
        for (const auto* format : { " format=float32le", "" })
        {
            auto loaded = PA_INVALID_INDEX;
            connection.wait (pa_context_load_module (
                                 context, "module-null-sink", (arguments + format).toRawUTF8(),
                                 [] (pa_context*, uint32_t index, void* userData) { *static_cast<uint32_t*> (userData) = index; }, &loaded),
                             infoTimeoutMs);

            if (loaded != PA_INVALID_INDEX)
            {
                muteModule = loaded;
                break;
            }
        }

        if (muteModule == PA_INVALID_INDEX)
            return soundServerCode (PA_ERR_NOTSUPPORTED);

        connection.wait (pa_context_get_sink_info_by_name (
                             context, muteSinkName.toRawUTF8(),
                             [] (pa_context*, const pa_sink_info* info, int eol, void* userData)
                             {
                                 if (eol == 0 && info != nullptr)
                                     static_cast<PulseCaptureSource*> (userData)->muteSink = info->index;
                             },
                             this),
                         infoTimeoutMs);

        return muteSink != PA_INVALID_INDEX ? 0 : soundServerCode (PA_ERR_NOENTITY);
    }

    /** For a muted capture, whether the stream is to be recorded where it is now; else it is
        moved to the mute sink first (a refused move records it where it plays). A stream that
        comes while the mute sink is being made waits for the listing that follows it. */
    bool readyToRecord (pa_context* context, const pa_sink_input_info& info)
    {
        if (! followed.mute || info.sink == muteSink)
            return true;

        if (muteSink == PA_INVALID_INDEX)
            return false;

        auto& move = moves[info.index];

        if (move.refused)
            return true;

        if (move.owner == nullptr)
        {
            move.owner = this;
            move.input = info.index;
            move.originalSink = info.sink;

            if (auto* operation = pa_context_move_sink_input_by_index (context, info.index, muteSink, onMoved, &move))
                pa_operation_unref (operation);
            else
                move.refused = true;
        }

        return move.refused;
    }

    /** Looks at the stream again once the server has answered: on the mute sink it is recorded
        there, after a refused move where it plays. The change event of the move alone is not
        enough: a server may send it before the stream reports its new sink. */
    static void onMoved (pa_context* context, int success, void* userData)
    {
        auto& move = *static_cast<Move*> (userData);

        if (success == 0)
            move.refused = true;

        if (auto* operation = pa_context_get_sink_input_info (context, move.input, onSinkInput, move.owner))
            pa_operation_unref (operation);
    }

    /** Moves the streams back where they played (to the default output when that is gone) and
        removes the mute sink. Bounded; after the capture thread ended. */
    void restoreMovedStreams()
    {
        if (muteModule == PA_INVALID_INDEX || ! connection.isAlive())
            return;

        auto* context = connection.getContext();
        pa_context_set_subscribe_callback (context, nullptr, nullptr);

        for (auto& [input, move] : moves)
        {
            if (move.refused || move.owner == nullptr)
                continue;

            auto moved = 0;
            connection.wait (pa_context_move_sink_input_by_index (
                                 context, input, move.originalSink,
                                 [] (pa_context*, int success, void* userData) { *static_cast<int*> (userData) = success; }, &moved),
                             infoTimeoutMs);

            if (moved == 0)
                connection.wait (pa_context_move_sink_input_by_name (context, input, "@DEFAULT_SINK@", nullptr, nullptr), infoTimeoutMs);
        }

        // What is still on it (a stream that came as the capture ended) the server moves on.
        connection.wait (pa_context_unload_module (context, muteModule, nullptr, nullptr), infoTimeoutMs);
        muteModule = PA_INVALID_INDEX;
        moves.clear();
    }

    void refreshTargets()
    {
        if (followed.rootPid > 0)
            targets = targetProcesses (followed.rootPid, followed.sessionPids);
    }

    /** Whether a new stream belongs to the target: by its process when its claim holds, else by
        being one of the target's own streams or, for a target without a process, by naming the
        same program. A stream whose claim does not hold is never taken for the process it names. */
    bool isTarget (const pa_sink_input_info& info) const
    {
        const auto [pid, binary] = ownerOf (info);

        if (std::find (followed.streams.begin(), followed.streams.end(), info.index) != followed.streams.end())
            return true;

        const auto holds = claimedProcessHolds (pid, binary);

        if (followed.rootPid > 0)
            return holds && targets.count (pid) != 0;

        return ! holds && info.client != PA_INVALID_INDEX && binary == followed.binary
               && property (info.proplist, PA_PROP_APPLICATION_NAME) == followed.applicationName;
    }

    void fail (const juce::String& why)
    {
        if (failure.isEmpty())
            failure = why;
    }

    static void onEvent (pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* userData)
    {
        auto& self = *static_cast<PulseCaptureSource*> (userData);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;

        if (facility == PA_SUBSCRIPTION_EVENT_SINK)
        {
            // The server may end an output's streams before it reports the output gone.
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE && self.sinksUsed.count (index) != 0)
                self.fail ("the output device of a captured stream was removed");
            return;
        }

        if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
            return;

        self.refreshTargets();

        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        {
            const auto found = self.recordings.find (index);

            if (found != self.recordings.end())
            {
                self.endRecording (found->second);
                self.recordings.erase (found);
            }

            return;
        }

        if (auto* operation = pa_context_get_sink_input_info (context, index, onSinkInput, &self))
            pa_operation_unref (operation);
    }

    static void onSinkInput (pa_context* context, const pa_sink_input_info* info, int eol, void* userData)
    {
        auto& self = *static_cast<PulseCaptureSource*> (userData);

        if (self.closing || eol != 0 || info == nullptr)
            return;

        const auto found = self.recordings.find (info->index);

        if (found != self.recordings.end())
        {
            if (found->second.sinkIndex != info->sink)
                self.fail ("a captured stream moved to another output");
            return;
        }

        // A stream not yet linked to an output (PipeWire reports some so) comes again once it is.
        if (info->sink == PA_INVALID_INDEX || ! self.ownerKnown (context, *info) || ! self.isTarget (*info)
            || ! self.readyToRecord (context, *info))
            return;

        auto& recording = self.recordings[info->index];
        recording.owner = &self;
        recording.sinkInput = info->index;
        recording.sinkIndex = info->sink;

        if (auto* operation = pa_context_get_sink_info_by_index (context, info->sink, onSinkOfInput, &self))
            pa_operation_unref (operation);
    }

    /** Starts the recordings that wait for this output's monitor. */
    static void onSinkOfInput (pa_context* context, const pa_sink_info* info, int eol, void* userData)
    {
        auto& self = *static_cast<PulseCaptureSource*> (userData);

        if (self.closing || eol != 0 || info == nullptr || info->monitor_source_name == nullptr)
            return;

        for (auto& [index, recording] : self.recordings)
            if (recording.stream == nullptr && recording.sinkIndex == info->index)
                self.startRecording (context, recording, info->monitor_source_name);
    }

    void startRecording (pa_context* context, Recording& recording, const char* monitorSource)
    {
        auto& self = *this;

        const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, (uint32_t) self.rate, 2 };
        auto* stream = pa_stream_new (context, "Zizivedi capture", &spec, nullptr);

        if (stream == nullptr)
            return;

        const auto fragmentBytes = (uint32_t) (spec.rate / 100) * 8; // ~10 ms
        const pa_buffer_attr attributes { (uint32_t) -1, (uint32_t) -1, (uint32_t) -1, (uint32_t) -1, fragmentBytes };
        pa_stream_set_monitor_stream (stream, recording.sinkInput);
        pa_stream_set_read_callback (stream, onRead, &recording);
        pa_stream_set_overflow_callback (stream, onOverflow, &recording);

        if (pa_stream_connect_record (stream, monitorSource, &attributes,
                                      (pa_stream_flags_t) (PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY))
            < 0)
        {
            pa_stream_unref (stream);
            return;
        }

        recording.stream = stream;
        recording.slot = self.sink->streamAttached();
        ++self.everRecorded;
        self.sinksUsed.insert (recording.sinkIndex);
    }

    /** The capture thread's data path: allocates nothing and takes no lock of ours. */
    static void onRead (pa_stream* stream, size_t, void* userData)
    {
        auto& recording = *static_cast<Recording*> (userData);

        for (;;)
        {
            const void* data = nullptr;
            size_t bytes = 0;

            if (pa_stream_peek (stream, &data, &bytes) < 0 || bytes == 0)
                return;

            if (recording.slot >= 0)
                recording.owner->sink->streamData (recording.slot, static_cast<const float*> (data), (int) (bytes / 8));

            pa_stream_drop (stream);
        }
    }

    static void onOverflow (pa_stream*, void* userData)
    {
        auto& recording = *static_cast<Recording*> (userData);

        if (recording.slot >= 0)
            recording.owner->sink->streamOverflow (recording.slot);
    }

    void endRecording (Recording& recording)
    {
        if (recording.stream != nullptr)
        {
            pa_stream_set_read_callback (recording.stream, nullptr, nullptr);
            pa_stream_set_overflow_callback (recording.stream, nullptr, nullptr);
            pa_stream_disconnect (recording.stream);
            pa_stream_unref (recording.stream);
            recording.stream = nullptr;
        }

        if (recording.slot >= 0 && sink != nullptr)
            sink->streamDetached (recording.slot);

        recording.slot = -1;
    }

    PulseConnection connection;
    CaptureSink* sink = nullptr;
    CaptureTarget followed;
    int everRecorded = 0;
    juce::String muteSinkName;
    uint32_t muteModule = PA_INVALID_INDEX, muteSink = PA_INVALID_INDEX;
    std::map<uint32_t, Move> moves; // by sink input; nodes stay put for the callbacks
    double rate = 48000.0;
    std::set<int> targets;
    std::set<uint32_t> sinksUsed;             // outputs that carried a captured stream
    std::map<uint32_t, Recording> recordings; // by sink input; nodes stay put for the callbacks
    std::map<uint32_t, Client> clients;       // by client, as asked; nodes stay put for the callbacks
    juce::String failure;
    bool closing = false;
};
} // namespace

juce::String soundServerName (const juce::String& serverInfoName)
{
    // pipewire-pulse answers "PulseAudio (on PipeWire 0.3.65)"; PulseAudio itself "pulseaudio".
    return serverInfoName.containsIgnoreCase ("pipewire") ? "PipeWire" : "PulseAudio";
}

void releaseLeftoverMuteSinks (int timeoutMs)
{
    PulseConnection connection;

    if (connection.connect ("Zizivedi App", timeoutMs) != 0)
        return;

    std::vector<uint32_t> leftovers;
    connection.wait (pa_context_get_module_info_list (
                         connection.getContext(),
                         [] (pa_context*, const pa_module_info* info, int eol, void* userData)
                         {
                             if (eol != 0 || info == nullptr || info->name == nullptr || info->argument == nullptr
                                 || juce::String (info->name) != "module-null-sink")
                                 return;

                             const auto arguments = juce::String::fromUTF8 (info->argument);
                             const auto prefix = juce::String ("sink_name=") + muteSinkPrefix;

                             if (! arguments.contains (prefix))
                                 return;

                             // A capture of another running instance keeps its sink; a process
                             // that took the id of one that ended runs another program.
                             const auto pid = arguments.fromFirstOccurrenceOf (prefix, false, false).getIntValue();

                             if (pid > 0 && pid != (int) ::getpid() && processIsRunning (pid)
                                 && claimedProcessHolds (pid, executablePath (currentProcessId()).fromLastOccurrenceOf ("/", false, false)))
                                 return;

                             static_cast<std::vector<uint32_t>*> (userData)->push_back (info->index);
                         },
                         &leftovers),
                     timeoutMs);

    for (const auto module : leftovers)
        connection.wait (pa_context_unload_module (connection.getContext(), module, nullptr, nullptr), timeoutMs);
}

std::unique_ptr<CaptureSource> createCaptureSource()
{
    return std::make_unique<PulseCaptureSource>();
}

} // namespace zizivedi::app::platform
