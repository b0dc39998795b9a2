/*
 * Runs the capture of one application's audio on a thread of its own. start connects a platform
 * source, settles the rate, points the source at the target's streams and launches the thread,
 * which then keeps calling iterate. The source is given the feed, which is built on the owner's
 * ring and clock. Other threads learn the outcome through atomic flags. stop undoes all of it in
 * reverse and also serves as cleanup for a start that fails halfway.
 */
#include "app/capture/LoopbackCapture.h"

#include "app/capture/CaptureFeed.h"
#include "app/capture/CaptureFolder.h"
#include "app/capture/CapturePlatform.h"
#include "app/capture/SongEndReport.h"
#include "library/platform/FileSafety.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace zizivedi::app
{

namespace
{
// Applies separately to releasing old mutes and to connecting, so start can wait for both in turn.
constexpr int connectTimeoutMs = 5000;
constexpr double fallbackRate = 48000.0;
constexpr double lowestRate = 8000.0;
constexpr int streamingWaitMs = 100; // the server's loop with streams to wake it
constexpr int pacingWaitMs = 10;     // zeros are made in steps this long
constexpr double streamsEndedMs = 1000.0;
} // namespace

class LoopbackCapture::Impl
{
public:
    // The feed is built on the owner's ring and clock. LoopbackCapture declares those before impl,
    // so they outlive the feed; that order must stay.
    explicit Impl (LoopbackCapture& o)
        : owner (o)
        , feed (o.ring, o.clock)
    {
    }

    ~Impl() { stop(); }

    /** Joins the capture thread before the connection goes, so the thread never uses it after.
        Never called from the capture thread. */
    void stop()
    {
        // Set before the wake-up, so the thread finds it true when iterate returns instead of
        // starting another wait.
        stopRequested = true;

        if (source != nullptr)
            source->wakeUp();

        if (thread.joinable())
            thread.join();

        // Read after the join, when the thread no longer uses the source, and before the reset
        // destroys it.
        if (source != nullptr)
            failureNote = source->failureNote();

        source.reset();
        exits.clear();
        // Cleared only after the join; left true, it would end the next capture's thread at once.
        stopRequested = false;
    }

    // Uses source without a lock: start sets it before the thread exists, and stop resets it only
    // after the join.
    void runCaptureThread()
    {
        platform::promoteCurrentThreadToRealtime();

        auto lastRecordingMs = juce::Time::getMillisecondCounterHiRes();

        while (! stopRequested.load())
        {
            if (! source->iterate (source->numRecording() > 0 ? streamingWaitMs : pacingWaitMs))
            {
                // The thread ends here by itself but must still be joined, and running stays true
                // until stop is called.
                owner.failed = true;
                break;
            }

            // Without a process to watch, the program has quit once its streams ended and no
            // other came for a while.
            const auto nowMs = juce::Time::getMillisecondCounterHiRes();

            // If a stream was last seen at 5000 ms, the first pass after 6000 ms sets the flag,
            // unless a new stream restarts the wait. Having recorded at least one stream is
            // required, so a program that has not played yet doesn't count as quit.
            if (source->numRecording() > 0)
                lastRecordingMs = nowMs;
            else if (byStreams && source->numEverRecorded() > 0 && nowMs - lastRecordingMs > streamsEndedMs)
                streamsEnded = true;
        }
    }

    LoopbackCapture& owner;
    CaptureFeed feed;
    std::unique_ptr<platform::CaptureSource> source;
    std::thread thread;
    std::atomic<bool> stopRequested { false };
    platform::ExitWatch exits;
    // A plain bool is enough, since start writes it before the thread is launched.
    bool byStreams = false;
    std::atomic<bool> streamsEnded { false };
    juce::String appName, failureNote;
    // start does not reset it, so one LoopbackCapture writes at most one log however often it is
    // restarted.
    bool diagnosticWritten = false;
};

//==================================================================================================
LoopbackCapture::LoopbackCapture()
    : impl (std::make_unique<Impl> (*this))
{
}

LoopbackCapture::~LoopbackCapture()
{
    impl->stop();
    running = false;
}

void LoopbackCapture::stop()
{
    if (impl != nullptr)
        impl->stop();

    // Falls only after the thread is joined.
    running = false;
}

bool LoopbackCapture::start (const AudioAppInfo& app, bool mute, juce::String& error)
{
    // Also needed for the thread assignment below: assigning over a std::thread that is still
    // joinable ends the whole program.
    stop();

    if (app.pid < 1 && app.streams.empty())
    {
        error = app.name + " has no audio to capture.";
        return false;
    }

    impl->appName = app.name;
    impl->failureNote.clear();
    failed = false;

    // What a capture that ended without its stop left muted plays again.
    platform::releaseLeftoverMuteSinks (connectTimeoutMs);
    impl->source = platform::createCaptureSource();

    if (const auto code = impl->source->connect (connectTimeoutMs); code != 0)
    {
        impl->source.reset();
        error = "Couldn't start capturing " + app.name + " (" + formatHresult (code)
                + "). Capturing an app needs a running PulseAudio or PipeWire sound server.";
        return false;
    }

    const auto outputRate = impl->source->defaultOutputRate();
    const auto server = impl->source->serverName();
    // A reported rate under 8000, 0 included, gives 48000. The feed is started at this rate before
    // follow receives it.
    sampleRate = outputRate >= lowestRate ? outputRate : fallbackRate;
    impl->feed.start (sampleRate);

    platform::CaptureTarget target;
    // 0 stands for no process. The capture then goes by the app's streams, and their end is judged
    // by streamsEnded instead of by process exits.
    target.rootPid = std::max (app.pid, 0);
    target.sessionPids = app.sessionPids;
    target.streams = app.streams;
    target.binary = app.streamBinary;
    target.applicationName = app.streamApplication;
    target.mute = mute;
    impl->byStreams = target.rootPid == 0;
    impl->streamsEnded = false;

    if (const auto code = impl->source->follow (target, sampleRate, impl->feed); code != 0)
    {
        error = "Couldn't set up the capture of " + app.name + " (" + formatHresult (code) + ").";
        impl->stop();
        return false;
    }

    auto watched = app.sessionPids;

    // Adds the root process only when the session list lacks it, so it is not watched twice.
    if (std::find (watched.begin(), watched.end(), app.pid) == watched.end())
        watched.push_back (app.pid);

    if (! impl->byStreams)
        impl->exits.watch (watched);

    description = (impl->byStreams ? server + " capture of the streams of " + app.streamBinary + " (no process to check)"
                                   : server + " capture of pid " + juce::String (app.pid) + " and its children")
                  + ", " + juce::String (juce::roundToInt (sampleRate)) + " Hz float stereo" + (mute ? ", muted on the speakers" : "");

    // The system can refuse a new thread. The source is already following streams by then, so stop
    // has to release it.
    try
    {
        impl->thread = std::thread ([this] { impl->runCaptureThread(); });
    }
    catch (const std::system_error& e)
    {
        error = "Couldn't start capturing " + app.name + " (" + formatHresult (platform::errnoCode (e.code().value())) + ").";
        impl->stop();
        return false;
    }

    // Set last, so every failed start leaves running false.
    running = true;
    return true;
}

juce::String LoopbackCapture::firstPacketNote() const
{
    auto note = description;

    if (impl->feed.firstPacketTick.load() != 0)
        note << "; first packet " << juce::String (impl->feed.firstPacketFrames.load()) << " frames, flags "
             << juce::String (impl->feed.firstPacketFlags.load());

    return note;
}

void LoopbackCapture::writeDiagnosticLog()
{
    // Before the first packet this returns without setting the flag, so a later call can still
    // write the log.
    if (impl->diagnosticWritten || impl->feed.firstPacketTick.load() == 0)
        return;

    // Set before the folder is prepared: a folder that can't be used is not tried again.
    impl->diagnosticWritten = true;
    const auto folder = captureLogsFolder();

    if (! prepareCaptureFolder (folder))
        return;

    const auto text = juce::Time::getCurrentTime().toISO8601 (true) + "\r\n" + "Source: " + impl->appName + "\r\n" + firstPacketNote()
                      + "\r\n";
    const auto utf8 = text.toStdString();
    FileSafety::replaceWithData (folder.getChildFile ("capture-diagnostic.txt"), utf8.data(), utf8.size());
}

bool LoopbackCapture::allTargetsExited()
{
    if (impl->byStreams)
        return impl->streamsEnded.load();

    return impl->exits.allExited();
}

//==================================================================================================
juce::String formatHresult (uint32_t code)
{
    // Padding keeps small codes at full width: 5 becomes 0x00000005.
    return "0x" + juce::String::toHexString ((juce::int64) code).paddedLeft ('0', 8);
}

bool captureLooksBlocked (const LoopbackCapture&, double)
{
    return false;
}

bool canMuteCapturedApp()
{
    return true;
}

void releaseLeftoverMutes()
{
    // Waits less than start does for the same cleanup, 1000 against 5000.
    platform::releaseLeftoverMuteSinks (1000);
}

} // namespace zizivedi::app
