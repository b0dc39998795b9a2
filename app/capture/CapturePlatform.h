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
    int pid = 0;        ///< the process that plays it (0 unknown)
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

/** The capture side of the sound server: one connection, a record stream on the monitor of each
    playback stream of the target processes, and the capture thread's loop. */
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    /** Connects within timeoutMs. Returns 0, or a code. [the starting thread] */
    virtual uint32_t connect (int timeoutMs) = 0;

    /** The default output's rate, 0 when unknown. [the starting thread, after connect] */
    virtual double defaultOutputRate() = 0;

    /** Follows the playback streams of rootPid, its descendants and sessionPids, recording each
        at rate into sink. Returns 0, or a code. [the starting thread, after connect] */
    virtual uint32_t follow (int rootPid, const std::vector<int>& sessionPids, double rate, CaptureSink& sink) = 0;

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
