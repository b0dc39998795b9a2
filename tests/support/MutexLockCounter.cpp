#include "support/MutexLockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZIZIVEDI_COUNT_LOCKS 0
#else
#define ZIZIVEDI_COUNT_LOCKS 1
#endif

namespace
{
thread_local int activeCounters = 0;
thread_local std::int64_t lockCount = 0;
} // namespace

namespace zizivedi::test
{

MutexLockCounter::MutexLockCounter() noexcept
    : locksAtStart (lockCount)
{
    ++activeCounters;
}

MutexLockCounter::~MutexLockCounter()
{
    --activeCounters;
}

std::int64_t MutexLockCounter::locks() const noexcept
{
    return lockCount - locksAtStart;
}

bool MutexLockCounter::isCounting() noexcept
{
    return ZIZIVEDI_COUNT_LOCKS != 0;
}

} // namespace zizivedi::test

#if ZIZIVEDI_COUNT_LOCKS
// Every pthread_mutex_lock of the process resolves here first (the executable comes first in the
// lookup order); the system's function is the next definition after it.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static std::atomic<Lock> next { nullptr };

    auto lock = next.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        next.store (lock, std::memory_order_release);
    }

    if (activeCounters > 0)
        ++lockCount;

    return lock (mutex);
}
#endif
