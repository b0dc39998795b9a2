#pragma once

#include <cstdint>

namespace zizivedi::test
{

/** Counts the heap allocations made through the global operator new (every form, also aligned
    and nothrow) on the calling thread while it exists. The test binary replaces the global
    operator new and delete for this; other threads and other times are not counted.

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

    /** Calls of operator new on this thread since construction. */
    std::int64_t allocations() const noexcept;

    /** Calls of operator delete with a non-null pointer on this thread since construction. */
    std::int64_t deallocations() const noexcept;

private:
    std::int64_t allocationsAtStart;
    std::int64_t deallocationsAtStart;
};

} // namespace zizivedi::test
