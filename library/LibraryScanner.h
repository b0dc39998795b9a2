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
    keeps its result until take() and calls the ready function on the message thread. The index a
    taken result replaced comes back through dispose(), and the thread frees it. A new
    request waits behind the walk under way, replacing any request still waiting; a walk of an
    older index (another generation: the library was switched or rescanned since) is cancelled
    first, as its result could never be adopted.

    Create, use and destroy it on the message thread; destruction cancels the walk under way and
    waits for the thread. */
class LibraryScanner
{
public:
    /** ready is called on the message thread whenever a result waits in take(); clock gives
        the time in milliseconds that walks are measured by (the high-resolution counter when
        empty). */
    explicit LibraryScanner (std::function<void()> ready, std::function<double()> clock = {});
    ~LibraryScanner();

    /** Walks the request as soon as the thread is free. */
    void request (Library::ScanRequest scanRequest);

    /** True when no walk is under way or waiting. */
    bool isIdle() const;

    /** True when idle and rested since the last walk for restPerWalk times as long as that walk
        took: a folder whose walk takes seconds is then not walked back to back. */
    bool isRested() const;

    static constexpr double restPerWalk = 4.0;

    /** Waits at most ms for every walk requested so far to end; true when they all did. */
    bool waitUntilIdle (int ms);

    /** The result of the last walk that found a change, once. */
    std::optional<Library::ScanResult> take();

    /** Frees what the result holds on the scanning thread, after any walk under way: an index
        that adopt() replaced, so that the message thread never spends the time. */
    void dispose (Library::ScanResult&& old);

private:
    struct Shared;

    void run();

    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LibraryScanner)
};

} // namespace zizivedi
