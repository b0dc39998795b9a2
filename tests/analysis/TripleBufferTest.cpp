#include "analysis/realtime/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

using namespace zizivedi;

namespace
{
/** A record whose every field follows from its number, so that a torn copy shows. */
struct Numbered
{
    int64_t number = 0;
    std::array<int64_t, 61> derived {};

    void fill (int64_t n)
    {
        number = n;
        for (size_t i = 0; i < derived.size(); ++i)
            derived[i] = n * 7 + (int64_t) i;
    }

    bool consistent() const
    {
        for (size_t i = 0; i < derived.size(); ++i)
            if (derived[i] != number * 7 + (int64_t) i)
                return false;

        return true;
    }
};
} // namespace

TEST (TripleBuffer, NothingUntilPublishedAndEachRecordOnce)
{
    TripleBuffer<Numbered> buffer;
    EXPECT_EQ (buffer.takeNewest(), nullptr);

    buffer.getWriteSlot().fill (1);
    EXPECT_EQ (buffer.takeNewest(), nullptr); // written, not published

    buffer.publish();
    const auto* r = buffer.takeNewest();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->number, 1);
    EXPECT_EQ (buffer.takeNewest(), nullptr);
}

TEST (TripleBuffer, NewestWinsAndTheTakenRecordStays)
{
    TripleBuffer<Numbered> buffer;

    for (int n = 1; n <= 2; ++n)
    {
        buffer.getWriteSlot().fill (n);
        buffer.publish();
    }

    const auto* r = buffer.takeNewest();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->number, 2); // the first was skipped

    // The writer goes on through the other two slots; the record taken is left alone.
    for (int n = 3; n <= 10; ++n)
    {
        buffer.getWriteSlot().fill (n);
        ASSERT_NE (&buffer.getWriteSlot(), r);
        buffer.publish();
        EXPECT_EQ (r->number, 2);
    }

    r = buffer.takeNewest();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->number, 10);
    EXPECT_TRUE (r->consistent());
}

// A writer thread publishes numbered records as fast as it can while this thread takes them:
// every record taken is whole and newer than the one before.
TEST (TripleBufferThreaded, WholeRecordsInOrder)
{
    TripleBuffer<Numbered> buffer;
    std::atomic<bool> stop { false };
    std::atomic<int64_t> published { 0 };

    std::thread writer (
        [&]
        {
            for (int64_t n = 1; ! stop.load(); ++n)
            {
                buffer.getWriteSlot().fill (n);
                buffer.publish();
                published.store (n);
            }
        });

    int64_t last = 0, taken = 0;
    auto whole = true, ordered = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);

    while (std::chrono::steady_clock::now() < end)
    {
        if (const auto* r = buffer.takeNewest())
        {
            whole = whole && r->consistent();
            ordered = ordered && r->number > last;
            last = r->number;
            ++taken;
        }
    }

    stop = true;
    writer.join();

    EXPECT_TRUE (whole);
    EXPECT_TRUE (ordered);
    EXPECT_GT (taken, 10);
    EXPECT_LE (last, published.load());

    // After the writer stopped, the newest record is the last one published.
    const auto* r = buffer.takeNewest();
    if (r != nullptr)
        last = r->number;

    EXPECT_EQ (last, published.load());
}
