#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

/** What the capture code asks of the operating system and the sound server. Declared here without
    a system header; the Linux implementation (PulseAudio through libpulse, /proc, pidfd) lives in
    app/capture/linux/. */
namespace zizivedi::app::platform
{

//==================================================================================================
// Processes

struct ProcessEntry
{
    int parent = 0;
    juce::String executable; ///< file name of the executable, else the process's command name
};

/** Process id to parent and executable; the later of two records for one id wins. */
using ProcessTable = std::map<int, ProcessEntry>;

/** Every process the system lists now. Empty when the list cannot be read. */
ProcessTable readProcessTable();

/** The full path of a process's executable, or empty when it cannot be read. */
juce::String executablePath (int pid);

int currentProcessId() noexcept;

/** Whether process pid exists and has not ended: one that exited but was not yet reaped by its
    parent (a zombie) has ended. */
bool processIsRunning (int pid);

/** Whether a sound-server client's claim to be process pid (its application.process.id, which
    neither server vouches for) holds: the process exists, is not init (what a client in a pid
    namespace of its own calls itself), and runs the executable the client names (binary, a file
    name; for a process whose executable cannot be read, its command name). */
bool claimedProcessHolds (int pid, const juce::String& binary);

/** Watches processes for their exit. Processes that cannot be watched (already gone, not ours to
    see) are left out. [one thread at a time] */
class ExitWatch
{
public:
    ExitWatch();
    ~ExitWatch();

    /** Stops watching everything, then watches these. */
    void watch (const std::vector<int>& pids);
    void clear();

    /** How many processes are watched. */
    int size() const noexcept { return (int) handles.size(); }

    /** False when nothing is watched; else whether every watched process has exited. */
    bool allExited() const;

private:
    std::vector<int> handles;
    JUCE_DECLARE_NON_COPYABLE (ExitWatch)
};

/** Raises the calling thread to SCHED_FIFO when the limits allow it; else leaves it as it is. */
bool promoteCurrentThreadToRealtime() noexcept;

//==================================================================================================
// Codes: one 32-bit scheme for every failure (shown through formatHresult).

constexpr uint32_t timeoutCode = 0x800705b4u;
constexpr uint32_t errnoCode (int e) noexcept
{
    return 0x80070000u | ((uint32_t) e & 0xffffu);
}
constexpr uint32_t soundServerCode (int e) noexcept
{
    return 0x80500000u | ((uint32_t) e & 0xffffu);
}

//==================================================================================================
// Sound server

/** One playback stream of the sound server. */
struct AudioStream
{
    uint32_t index = 0; ///< the server's id of the stream
    int pid = 0;        ///< the process that plays it: 0 when unknown or its claim does not hold
    bool active = false;
    bool systemSound = false; ///< an event sound or a sample-cache playback
    juce::String binary, applicationName, iconName;
};

/** The playback streams now, or false (with out empty) when no server answers within timeoutMs. */
bool listAudioStreams (std::vector<AudioStream>& out, int timeoutMs);

/** Receives the capture thread's audio. Every call comes on the capture thread. */
class CaptureSink
{
public:
    virtual ~CaptureSink() = default;

    /** A new stream of one target process begins; returns its slot, or -1 when none is free. */
    virtual int streamAttached() = 0;

    /** numFrames interleaved stereo float frames of a slot, or that many zero frames when
        interleaved is null (a hole). Must allocate nothing and take no lock. */
    virtual void streamData (int slot, const float* interleaved, int numFrames) noexcept = 0;

    /** The server dropped audio of that slot. */
    virtual void streamOverflow (int slot) noexcept = 0;

    /** The stream ended (its player closed it or quit): no failure. */
    virtual void streamDetached (int slot) = 0;

    /** Called after every wake-up of the capture thread with CLOCK_MONOTONIC in ms. */
    virtual void tick (double monotonicMs) noexcept = 0;
};

/** What a capture follows: the playback streams of a process, its descendants and its session
    processes (streams whose claimed pid holds); or, for a program whose streams name no process
    that holds (rootPid 0), the given streams and later ones of the same binary and application
    name that name none either. */
struct CaptureTarget
{
    int rootPid = 0;
    std::vector<int> sessionPids;
    std::vector<uint32_t> streams;
    juce::String binary, applicationName;

    /** Keep the speakers silent: move the target's streams to a private null sink, record them
        there, and move them back at the end. */
    bool mute = false;
};

/** The name to show for a server that calls itself serverInfoName (pa_server_info's server_name):
    "PipeWire" for PipeWire's pulse server ("PulseAudio (on PipeWire 0.3.65)"), else "PulseAudio". */
juce::String soundServerName (const juce::String& serverInfoName);

/** The prefix of the private null sinks that muted captures move streams to. */
inline const char* const muteSinkPrefix = "zizivedi_mute_";

/** Unloads the null sinks that a muted capture of a process no longer running left behind (the
    app ended without its stop): the server moves their streams back to the default output.
    Bounded by timeoutMs; nothing without a server. [any thread] */
void releaseLeftoverMuteSinks (int timeoutMs);

/** The capture side of the sound server: one connection, a record stream on the monitor of each
    playback stream of the target, and the capture thread's loop. */
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    /** Connects within timeoutMs. Returns 0, or a code. [the starting thread] */
    virtual uint32_t connect (int timeoutMs) = 0;

    /** The default output's rate, 0 when unknown. [the starting thread, after connect] */
    virtual double defaultOutputRate() = 0;

    /** The server's name for texts, from what it says of itself ("PulseAudio" when it says
        nothing). [the starting thread, after connect] */
    virtual juce::String serverName() = 0;

    /** Follows the target's playback streams, recording each at rate into sink. Returns 0, or a
        code. [the starting thread, after connect] */
    virtual uint32_t follow (const CaptureTarget& target, double rate, CaptureSink& sink) = 0;

    /** Streams that have been recorded since follow, ended or not. [capture thread] */
    virtual int numEverRecorded() const = 0;

    /** Runs the server's loop once, waiting at most maxWaitMs. False once the capture can no
        longer go on: the connection died, or a captured stream moved or lost its output.
        [capture thread] */
    virtual bool iterate (int maxWaitMs) = 0;

    /** Streams currently recorded. [capture thread] */
    virtual int numRecording() const = 0;

    /** Ends a wait of iterate early. [any thread] */
    virtual void wakeUp() = 0;

    /** A description of what ended the capture, for the diagnostic log. [after the thread ended] */
    virtual juce::String failureNote() const = 0;
};

std::unique_ptr<CaptureSource> createCaptureSource();

} // namespace zizivedi::app::platform
