/*
 * Downloads the version feed on the calling thread, with a bounded size and a bounded time. A
 * process-wide Fetches object holds the open streams, the generation number and the server
 * override, so another thread can cancel a fetch that is blocked. fetchUpdateFeed registers its
 * stream there, starts a watchdog thread for the deadline, reads the body in pieces, and passes it
 * to readUpdateFeed only if neither a cancel nor the deadline intervened.
 */
#include "library/VersionFeedFetch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zizivedi
{

namespace
{
/** The feed streams open now, the generation they were opened in and the server override. */
class Fetches
{
public:
    static Fetches& get()
    {
        static Fetches fetches;
        return fetches;
    }

    int generation() const noexcept { return currentGeneration; }

    /** Registers a stream that cancel() may reach; false when the generation it was started in
        has already ended. */
    bool open (juce::WebInputStream& stream, int startGeneration)
    {
        // Comparing and registering under one lock leaves no gap: a cancel() either comes first
        // and is seen in the generation, or comes later and finds the stream.
        const std::lock_guard<std::mutex> guard (lock);
        if (startGeneration != currentGeneration)
            return false;
        streams.push_back (&stream);
        return true;
    }

    void close (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> guard (lock);
        streams.erase (std::remove (streams.begin(), streams.end(), &stream), streams.end());
    }

    void cancel()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++currentGeneration;
        // Called with the lock held, so close() cannot return, and the stream cannot be destroyed,
        // during this call.
        for (auto* stream : streams)
            stream->cancel();
    }

    juce::String server()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return serverOverride;
    }

    void setServer (const juce::String& base)
    {
        const std::lock_guard<std::mutex> guard (lock);
        serverOverride = base;
    }

private:
    Fetches() = default;

    std::mutex lock;
    std::vector<juce::WebInputStream*> streams;
    std::atomic<int> currentGeneration { 0 };
    juce::String serverOverride;
};
} // namespace

juce::String UpdateFeed::address()
{
    const auto base = Fetches::get().server();
    return (base.isNotEmpty() ? base : juce::String (server)) + feedPath;
}

void UpdateFeed::setServerOverride (const juce::String& base)
{
    Fetches::get().setServer (base);
}

int UpdateFeed::fetchGeneration() noexcept
{
    return Fetches::get().generation();
}

void UpdateFeed::cancelFetches()
{
    Fetches::get().cancel();
}

UpdateInfo fetchUpdateFeed (const juce::String& runningVersion)
{
    auto& fetches = Fetches::get();
    // Taken before the stream exists, so a cancel during its setup makes open() fail.
    const auto generation = fetches.generation();

    juce::WebInputStream stream (juce::URL (UpdateFeed::address()), false);
    stream.withConnectionTimeout (UpdateFeed::timeoutMs);

    if (! fetches.open (stream, generation))
        return {};

    // Cancels the stream at the deadline, wherever the fetch is waiting: connecting, in the
    // answer's headers or between the body's bytes.
    std::mutex watchLock;
    // watchLock guards both flags below, which the two threads share.
    std::condition_variable watchWake;
    bool fetchEnded = false, deadlinePassed = false;
    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> lock (watchLock);
            if (! watchWake.wait_for (lock, std::chrono::milliseconds (UpdateFeed::deadlineMs), [&] { return fetchEnded; }))
            {
                deadlinePassed = true;
                stream.cancel();
            }
        });

    juce::MemoryBlock body;
    // An unknown length is reported as -1 and passes this test; the loop then enforces the limit
    // as bytes arrive.
    auto complete = stream.connect (nullptr) && ! stream.isError() && stream.getTotalLength() <= (juce::int64) UpdateFeed::maxBodyBytes;

    while (complete && ! stream.isExhausted())
    {
        char buffer[4096];
        const auto n = stream.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        body.append (buffer, (size_t) n);
        complete = body.getSize() <= UpdateFeed::maxBodyBytes;
    }

    {
        // Settles the race with the watchdog: either it has already cancelled and complete becomes
        // false, or it sees fetchEnded and leaves the stream alone.
        const std::lock_guard<std::mutex> lock (watchLock);
        fetchEnded = true;
        complete = complete && ! deadlinePassed && ! stream.isError();
    }
    watchWake.notify_one();
    // The watchdog refers to locals of this function, so it must finish before they go.
    watchdog.join();
    // Must come before stream is destroyed, or cancel() would reach a dangling pointer.
    fetches.close (stream);

    if (! complete || fetches.generation() != generation)
        return {};

    return readUpdateFeed (body.getData(), body.getSize(), runningVersion);
}

} // namespace zizivedi
