#pragma once

#include <cstddef>
#include <cstdint>

namespace zizivedi::test
{

/** Counts the heap allocations made on the calling thread while it exists: every call of the
    global operator new (every form, also aligned and nothrow) and of malloc, calloc, realloc,
    aligned_alloc, memalign and posix_memalign, whoever makes it (JUCE, the standard library, C
    libraries). The test binary replaces these functions for this; an allocation through new counts
    once. Under a sanitizer, which intercepts malloc itself, only operator new counts (see
    countsMalloc). Other threads and other times are not counted.

        AllocationCounter counter;
        bank.process (...);
        EXPECT_EQ (counter.allocations(), 0);

    Guards may nest; each counts from its own construction. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations on this thread since construction. */
    std::int64_t allocations() const noexcept;

    /** Calls of operator delete or free with a non-null pointer on this thread since construction. */
    std::int64_t deallocations() const noexcept;

    /** The size in bytes of the largest allocation on this thread since construction (as
        counted above; while a guard nested in this one lives, since the nested one's). */
    std::size_t largestAllocation() const noexcept;

    /** True when malloc and its kin are counted too (not under a sanitizer). */
    static bool countsMalloc() noexcept;

private:
    std::int64_t allocationsAtStart;
    std::int64_t deallocationsAtStart;
    std::size_t largestBefore;
};

/** Returns p through a volatile store, so the compiler cannot elide the allocation behind it. */
template <typename T>
T* escape (T* p)
{
    static void* volatile sink;
    sink = p;
    return static_cast<T*> (sink);
}

} // namespace zizivedi::test
