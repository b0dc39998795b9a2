/*
 * Checks the two thread-local style claims the real-time tests rest on: heap calls and mutex locks
 * are counted while a counter object lives, and another thread's locks stay out of the count. A
 * test skips itself where its counter reports that it cannot count, since the expected numbers
 * would then mean nothing.
 */
#include "support/AllocationCounter.h"
#include "support/MutexLockCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace zizivedi::test
{
namespace
{

TEST (AllocationCounter, CountsMallocCallocAndRealloc)
{
    if (! AllocationCounter::countsMalloc())
        GTEST_SKIP() << "a sanitizer intercepts malloc";

    // Copied out while the counter lives, so the checks on them can run after its scope has ended.
    std::int64_t allocations = 0, deallocations = 0;
    {
        AllocationCounter counter;
        auto* a = escape (std::malloc (100));
        auto* b = escape (std::calloc (10, 10));
        a = escape (std::realloc (a, 1000));
        void* c = nullptr;
        EXPECT_EQ (posix_memalign (&c, 64, 256), 0);
        std::free (a);
        std::free (b);
        std::free (escape (c));
        std::free (nullptr);
        delete escape (new int (3)); // new goes through malloc, and counts once
        allocations = counter.allocations();
        deallocations = counter.deallocations();
    }

    // Five: malloc, calloc, realloc, posix_memalign and new.
    EXPECT_EQ (allocations, 5);
    // Four: three frees and the delete. The realloc adds no deallocation, though it may move the
    // block, and freeing null adds none either.
    EXPECT_EQ (deallocations, 4);
}

TEST (AllocationCounter, CountsAllocationsInsideLibraries)
{
    if (! AllocationCounter::countsMalloc())
        GTEST_SKIP() << "a sanitizer intercepts malloc";

    AllocationCounter counter;
    auto* text = escape (strdup ("made by the C library"));
    std::free (text);
    EXPECT_EQ (counter.allocations(), 1);
}

TEST (MutexLockCounter, CountsEveryKindOfLockOnThisThread)
{
    if (! MutexLockCounter::isCounting())
        GTEST_SKIP() << "a sanitizer intercepts pthread_mutex_lock";

    std::mutex mutex;
    juce::CriticalSection section;
    juce::WaitableEvent event;
    MutexLockCounter counter;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    {
        const juce::ScopedLock lock (section);
    }
    event.signal();
    // At least one lock each for the mutex, the critical section and the signal; a lower bound, as
    // the event may lock more than once inside.
    EXPECT_GE (counter.locks(), 3);

    const auto before = counter.locks();
    std::atomic<int> plain { 0 };
    plain.fetch_add (1);
    EXPECT_EQ (counter.locks(), before);
}

TEST (MutexLockCounterThreaded, IgnoresOtherThreads)
{
    if (! MutexLockCounter::isCounting())
        GTEST_SKIP() << "a sanitizer intercepts pthread_mutex_lock";

    std::mutex mutex;
    std::thread other;
    {
        MutexLockCounter counter;
        other = std::thread (
            [&]
            {
                for (int i = 0; i < 100; ++i)
                    const std::lock_guard<std::mutex> lock (mutex);
            });
        // Joined before the count is read, so the other thread's 100 locks have all happened by
        // then.
        other.join();
        EXPECT_LE (counter.locks(), 2); // thread start and join, not the 100 locks
    }
}

} // namespace
} // namespace zizivedi::test
