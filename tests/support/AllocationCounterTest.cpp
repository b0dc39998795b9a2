#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace zizivedi::test
{
namespace
{

TEST (AllocationCounter, CountsEveryFormOfNewOnThisThread)
{
    std::int64_t allocations = 0, deallocations = 0;
    {
        AllocationCounter counter;
        delete escape (new int (1));
        delete[] escape (new char[100]);
        ::operator delete (escape (::operator new (64, std::align_val_t { 64 })), std::align_val_t { 64 });
        delete escape (new (std::nothrow) double (2.0));
        std::vector<float> v (1000);
        allocations = counter.allocations();
        deallocations = counter.deallocations();
    }

    EXPECT_EQ (allocations, 5);
    EXPECT_EQ (deallocations, 4);
}

TEST (AllocationCounter, AlignedAllocationsAreAligned)
{
    struct alignas (128) Wide
    {
        float x[3];
    };

    std::unique_ptr<Wide> w (new Wide());
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (w.get()) % 128, 0u);
}

TEST (AllocationCounterThreaded, IgnoresOtherThreads)
{
    // What starting a thread allocates on this thread: its state, and whatever the C library
    // allocates for it (counted now that malloc is).
    std::int64_t start = 0;
    {
        AllocationCounter counter;
        std::thread idle ([] {});
        idle.join();
        start = counter.allocations();
    }
    EXPECT_LE (start, AllocationCounter::countsMalloc() ? 2 : 1);

    AllocationCounter counter;
    std::thread other (
        []
        {
            for (int i = 0; i < 10; ++i)
                delete new int (i);
        });
    other.join();
    EXPECT_LE (counter.allocations(), start); // at most the thread's own state, made on this thread
}

} // namespace
} // namespace zizivedi::test
