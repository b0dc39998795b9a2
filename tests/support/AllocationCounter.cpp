/*
 * Keeps running totals of heap calls per thread and lets a guard object read the difference since
 * it was built. A request through operator new passes through allocateOrThrow or allocate to
 * malloc or aligned_alloc, and a delete passes through release to free; one layer of that path,
 * chosen at compile time, does the counting. The totals move only while activeGuards is above
 * zero, and guards share them, so nested guards must end in reverse order, on the thread that
 * built them.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced global allocation functions, used by the whole test binary. operator new
// allocates with malloc / aligned_alloc; outside sanitizer builds malloc, calloc, realloc, the
// aligned forms and free are replaced too (forwarding to glibc's own allocator) and do the
// counting, so an allocation through new counts once. Sanitizers intercept malloc themselves:
// there only operator new and delete count. Only trivially initialised thread-locals are touched,
// so all of this is safe to call at any time, also while threads start and end.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZIZIVEDI_COUNT_MALLOC 0
#else
#define ZIZIVEDI_COUNT_MALLOC 1
#endif

namespace
{
thread_local int activeGuards = 0;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t deallocationCount = 0;
thread_local std::size_t largestSize = 0;

inline void countAllocation (std::size_t size) noexcept
{
    if (activeGuards > 0)
    {
        ++allocationCount;
        largestSize = size > largestSize ? size : largestSize;
    }
}

inline void countDeallocation (void* p) noexcept
{
    if (p != nullptr && activeGuards > 0)
        ++deallocationCount;
}

void* allocate (std::size_t size, std::size_t alignment) noexcept
{
    // The std::malloc below lands in the replaced malloc, which counts; counting here as well
    // would make one new count twice.
    if (! ZIZIVEDI_COUNT_MALLOC)
        countAllocation (size);

    // operator new must return a non-null pointer even for zero bytes, while malloc (0) may return
    // null, which allocateOrThrow would take as failure.
    if (size == 0)
        size = 1;

    // The plain forms pass alignment 0 and end here, since malloc already aligns for max_align_t.
    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);

    // 100 bytes at alignment 64 gives 163 / 64 = 2, so 128 are requested; where malloc is counted,
    // 128 is also the size recorded.
    const auto rounded = (size + alignment - 1) / alignment * alignment; // aligned_alloc wants a multiple
    return std::aligned_alloc (alignment, rounded);
}

void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    // The handler may free memory, so the request is tried again until it succeeds, the handler
    // throws, or no handler is installed.
    for (;;)
    {
        if (auto* p = allocate (size, alignment))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;

    if (! ZIZIVEDI_COUNT_MALLOC)
        countDeallocation (p);

    // free takes blocks from both malloc and aligned_alloc, so the delete forms can ignore their
    // size and alignment arguments.
    std::free (p);
}
} // namespace

#if ZIZIVEDI_COUNT_MALLOC
extern "C"
{
    // glibc's own entry points; calling malloc from inside its replacement would recurse without
    // end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        countAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        // Only the size record uses the product; glibc gets both factors and checks their overflow
        // itself.
        countAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Counts one allocation per call, also when the block stays in place, and no deallocation
        // for a block that moves.
        countAllocation (size);
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // Refuses before counting: 24 fails as 24 & 23 is 16, while 64 passes as 64 & 63 is 0.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        countAllocation (size);
        auto* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM

        *result = p;
        return 0;
    }

    void free (void* p)
    {
        countDeallocation (p);
        __libc_free (p);
    }
}
#endif

namespace zizivedi::test
{

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocationCount)
    , deallocationsAtStart (deallocationCount)
    , largestBefore (largestSize)
{
    ++activeGuards;
    // Starts this guard's own maximum; the enclosing guard's value waits in largestBefore.
    largestSize = 0;
}

AllocationCounter::~AllocationCounter()
{
    --activeGuards;
    // With 100 before and 40 inside, 100 is restored; with 400 inside, 400 stays.
    largestSize = largestSize > largestBefore ? largestSize : largestBefore; // an enclosing guard saw these too
}

std::size_t AllocationCounter::largestAllocation() const noexcept
{
    return largestSize;
}

std::int64_t AllocationCounter::allocations() const noexcept
{
    // Subtracts from the calling thread's total, so ask on the thread that built the guard.
    return allocationCount - allocationsAtStart;
}

bool AllocationCounter::countsMalloc() noexcept
{
    return ZIZIVEDI_COUNT_MALLOC != 0;
}

std::int64_t AllocationCounter::deallocations() const noexcept
{
    return deallocationCount - deallocationsAtStart;
}

} // namespace zizivedi::test

//==================================================================================================

void* operator new (std::size_t size)
{
    return allocateOrThrow (size, 0);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size, 0);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Tries once and returns null on failure, without calling the new handler.
    return allocate (size, 0);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, 0);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateOrThrow (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateOrThrow (size, (std::size_t) a);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, (std::size_t) a);
}

void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
