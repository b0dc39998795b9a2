#include "library/LibraryScanner.h"

#include "library/platform/ThreadName.h"

#include <juce_events/juce_events.h>

namespace zizivedi
{

/** The state the thread and the messages it posts share with the owner. */
struct LibraryScanner::Shared
{
    explicit Shared (std::function<void()> readyFunction)
        : ready (std::move (readyFunction))
    {
    }

    const std::function<void()> ready;
    bool alive = true; ///< false once the owner is gone [message thread]

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::optional<Library::ScanRequest> waiting;
    bool running = false;
    std::uint64_t runningGeneration = 0;
    bool quit = false;
    std::optional<Library::ScanResult> result;
    std::atomic<bool> cancelled { false };
};

LibraryScanner::LibraryScanner (std::function<void()> ready)
    : shared (std::make_shared<Shared> (std::move (ready)))
{
    thread = std::thread ([this] { run(); });
}

LibraryScanner::~LibraryScanner()
{
    {
        const std::lock_guard<std::mutex> scoped (shared->lock);
        shared->quit = true;
        shared->cancelled = true;
    }

    shared->wake.notify_all();
    thread.join();
    shared->alive = false;
}

void LibraryScanner::request (Library::ScanRequest scanRequest)
{
    {
        const std::lock_guard<std::mutex> scoped (shared->lock);

        if (shared->running && shared->runningGeneration != scanRequest.generation)
            shared->cancelled = true;

        shared->waiting = std::move (scanRequest);
    }

    shared->wake.notify_all();
}

bool LibraryScanner::isIdle() const
{
    const std::lock_guard<std::mutex> scoped (shared->lock);
    return ! shared->running && ! shared->waiting.has_value();
}

bool LibraryScanner::waitUntilIdle (int ms)
{
    std::unique_lock<std::mutex> scoped (shared->lock);
    return shared->idle.wait_for (scoped, std::chrono::milliseconds (ms),
                                  [this] { return ! shared->running && ! shared->waiting.has_value(); });
}

std::optional<Library::ScanResult> LibraryScanner::take()
{
    const std::lock_guard<std::mutex> scoped (shared->lock);
    auto taken = std::move (shared->result);
    shared->result.reset();
    return taken;
}

void LibraryScanner::run()
{
    nameCurrentThread ("Zizivedi library scan");

    for (;;)
    {
        Library::ScanRequest next;

        {
            std::unique_lock<std::mutex> scoped (shared->lock);
            shared->wake.wait (scoped, [this] { return shared->quit || shared->waiting.has_value(); });

            if (shared->quit)
                break;

            next = std::move (*shared->waiting);
            shared->waiting.reset();
            shared->running = true;
            shared->runningGeneration = next.generation;
            shared->cancelled = false;
        }

        auto found = Library::scan (next, &shared->cancelled);
        const auto post = found.has_value() && found->changed;

        // An unchanged tree is dropped here, off the message thread, with everything it holds.
        if (! post)
            found.reset();

        {
            const std::lock_guard<std::mutex> scoped (shared->lock);
            shared->running = false;

            if (post)
                shared->result = std::move (found);
        }

        shared->idle.notify_all();

        if (post)
            juce::MessageManager::callAsync (
                [state = shared]
                {
                    if (state->alive && state->ready)
                        state->ready();
                });
    }

    shared->idle.notify_all();
}

} // namespace zizivedi
