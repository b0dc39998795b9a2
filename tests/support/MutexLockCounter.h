#pragma once

#include <cstdint>

namespace zizivedi::test
{

/** Counts the calls of pthread_mutex_lock on the calling thread while it exists: std::mutex,
    juce::CriticalSection, juce::WaitableEvent and every other lock built on a pthread mutex. The
    test binary defines pthread_mutex_lock for this and forwards each call to the system's. Not
    counted under a sanitizer, which intercepts the function itself (see isCounting).

        MutexLockCounter locks;
        player.render (...);
        EXPECT_EQ (locks.locks(), 0);

    Counters may nest; each counts from its own construction. */
class MutexLockCounter
{
public:
    MutexLockCounter() noexcept;
    ~MutexLockCounter();

    MutexLockCounter (const MutexLockCounter&) = delete;
    MutexLockCounter& operator= (const MutexLockCounter&) = delete;

    /** Calls of pthread_mutex_lock on this thread since construction. */
    std::int64_t locks() const noexcept;

    /** True when calls are counted (not under a sanitizer). */
    static bool isCounting() noexcept;

private:
    std::int64_t locksAtStart;
};

} // namespace zizivedi::test
