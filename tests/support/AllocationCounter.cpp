#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced global allocation functions. They allocate with malloc / aligned_alloc, count
// while an AllocationCounter is alive on the calling thread, and are used by the whole test
// binary. Only trivially initialised thread-locals are touched, so they are safe to call at any
// time, also while threads start and end.

namespace
{
thread_local int activeGuards = 0;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t deallocationCount = 0;

void* allocate (std::size_t size, std::size_t alignment) noexcept
{
    if (activeGuards > 0)
        ++allocationCount;

    if (size == 0)
        size = 1;

    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);

    const auto rounded = (size + alignment - 1) / alignment * alignment; // aligned_alloc wants a multiple
    return std::aligned_alloc (alignment, rounded);
}

void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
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

    if (activeGuards > 0)
        ++deallocationCount;

    std::free (p);
}
} // namespace

namespace zizivedi::test
{

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocationCount)
    , deallocationsAtStart (deallocationCount)
{
    ++activeGuards;
}

AllocationCounter::~AllocationCounter()
{
    --activeGuards;
}

std::int64_t AllocationCounter::allocations() const noexcept
{
    return allocationCount - allocationsAtStart;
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
