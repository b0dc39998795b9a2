#pragma once

#include "library/Library.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zizivedi
{

/** Walks the library folder on a thread of its own ("Zizivedi library scan"), so that the
    library service's poll never waits on the disk however large the folder is.

    A walk that finds the tree as its request knew it gives nothing; one that finds a change
    keeps its result until take() and calls the ready function on the message thread. A new
    request waits behind the walk under way, replacing any request still waiting; a walk of an
    older index (another generation: the library was switched or rescanned since) is cancelled
    first, as its result could never be adopted.

    Create, use and destroy it on the message thread; destruction cancels the walk under way and
    waits for the thread. */
class LibraryScanner
{
public:
    /** ready is called on the message thread whenever a result waits in take(). */
    explicit LibraryScanner (std::function<void()> ready);
    ~LibraryScanner();

    /** Walks the request as soon as the thread is free. */
    void request (Library::ScanRequest scanRequest);

    /** True when no walk is under way or waiting. */
    bool isIdle() const;

    /** Waits at most ms for every walk requested so far to end; true when they all did. */
    bool waitUntilIdle (int ms);

    /** The result of the last walk that found a change, once. */
    std::optional<Library::ScanResult> take();

private:
    struct Shared;

    void run();

    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LibraryScanner)
};

} // namespace zizivedi
