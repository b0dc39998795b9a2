/*
 * One worker thread loops in run(), sleeping on wake until there is a request, something to free
 * or an order to quit. request() and dispose() hand it work under the lock, and a walk that found
 * a change leaves its result there for take(). The worker then posts a message that calls ready.
 * That message holds the shared state by shared_ptr, so it can still arrive after the scanner is
 * gone.
 */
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
    // Called by the worker without the lock and by isRested() with it, so a supplied clock must
    // bear calls from two threads and must not call back into the scanner.
    std::function<double()> clock;
    bool alive = true; ///< false once the owner is gone [message thread]

    // Guards the fields below it; cancelled is atomic as well because the walk reads it without
    // the lock.
    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::optional<Library::ScanRequest> waiting;
    bool running = false;
    std::uint64_t runningGeneration = 0;
    bool quit = false;
    std::optional<Library::ScanResult> result;
    std::vector<Library::ScanResult> disposed; ///< for the thread to free
    std::atomic<bool> cancelled { false };
    double lastWalkMs = 0.0, lastWalkEnded = 0.0;
};

LibraryScanner::LibraryScanner (std::function<void()> ready, std::function<double()> clock)
    : shared (std::make_shared<Shared> (std::move (ready)))
{
    // Set before the thread starts, since run() reads the clock without the lock.
    shared->clock = clock ? std::move (clock) : [] { return juce::Time::getMillisecondCounterHiRes(); };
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
    // Joined before alive is cleared: run() uses this object until it returns. A message still
    // queued then finds alive false and doesn't call ready.
    thread.join();
    shared->alive = false;
}

void LibraryScanner::request (Library::ScanRequest scanRequest)
{
    {
        const std::lock_guard<std::mutex> scoped (shared->lock);

        // With generation 4 being walked, a request of generation 5 cancels the walk, while
        // another of generation 4 lets it finish and runs after it.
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

bool LibraryScanner::isRested() const
{
    const std::lock_guard<std::mutex> scoped (shared->lock);
    // After a walk of 500 ms that ended at 10000 ms this turns true at 12000 ms. Before the first
    // walk both times are zero, so no rest is asked for.
    return ! shared->running && ! shared->waiting.has_value()
           && shared->clock() - shared->lastWalkEnded >= restPerWalk * shared->lastWalkMs;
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
    // A moved-from optional still counts as holding a value, so without the reset a second take()
    // would return an emptied result.
    shared->result.reset();
    return taken;
}

void LibraryScanner::dispose (Library::ScanResult&& old)
{
    {
        const std::lock_guard<std::mutex> scoped (shared->lock);
        shared->disposed.push_back (std::move (old));
    }

    shared->wake.notify_all();
}

void LibraryScanner::run()
{
    nameCurrentThread ("Zizivedi library scan");

    for (;;)
    {
        Library::ScanRequest next;
        std::vector<Library::ScanResult> garbage;

        {
            std::unique_lock<std::mutex> scoped (shared->lock);
            shared->wake.wait (scoped, [this] { return shared->quit || shared->waiting.has_value() || ! shared->disposed.empty(); });

            // Checked first, so a request still waiting at shutdown is dropped.
            if (shared->quit)
                break;

            garbage.swap (shared->disposed);

            if (! shared->waiting.has_value())
            {
                scoped.unlock();
                garbage.clear(); // outside the lock, so that the owner never waits on it
                continue;
            }

            // waiting is emptied and running set under one lock, so isIdle() can't see a gap
            // between them.
            next = std::move (*shared->waiting);
            shared->waiting.reset();
            shared->running = true;
            shared->runningGeneration = next.generation;
            // Clears a cancellation meant for the previous walk. request() and the destructor set
            // the flag under this same lock, so one meant for this walk comes later and isn't
            // lost.
            shared->cancelled = false;
        }

        // Freed before the clock is read, so that this time doesn't count as walking and lengthen
        // the rest.
        garbage.clear();
        const auto started = shared->clock();
        auto found = Library::scan (next, &shared->cancelled);
        const auto post = found.has_value() && found->changed;

        // An unchanged tree is dropped here, off the message thread, with everything it holds.
        if (! post)
            found.reset();

        const auto ended = shared->clock();

        {
            const std::lock_guard<std::mutex> scoped (shared->lock);
            shared->running = false;
            shared->lastWalkMs = ended - started;
            shared->lastWalkEnded = ended;

            // Replaces an older result not yet taken; a walk without a change leaves that one in
            // place.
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
