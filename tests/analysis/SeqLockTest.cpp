#include "analysis/realtime/SeqLock.h"
#include "analysis/MeterReadings.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace zizivedi;

namespace
{
/** Seven bytes: not a whole number of the lock's 32-bit words. */
struct Odd
{
    uint8_t bytes[7];
};

/** A record whose every field follows from its number, so that a torn copy shows. */
template <size_t size>
struct Numbered
{
    uint32_t number = 0;
    std::array<uint32_t, size> derived {};

    void fill (uint32_t n)
    {
        number = n;
        for (size_t i = 0; i < derived.size(); ++i)
            derived[i] = n * 2654435761u + (uint32_t) i;
    }

    bool consistent() const
    {
        for (size_t i = 0; i < derived.size(); ++i)
            if (derived[i] != number * 2654435761u + (uint32_t) i)
                return false;

        return true;
    }
};
} // namespace

TEST (SeqLock, StartsValueInitialisedAndReturnsWhatWasWritten)
{
    SeqLock<MeterReadings> lock;
    MeterReadings r;
    r.momentary = 5.0f;
    ASSERT_TRUE (lock.read (r));
    const MeterReadings zero {};
    EXPECT_EQ (std::memcmp (&r, &zero, sizeof (r)), 0);
    EXPECT_EQ (lock.getNumWrites(), 0u);

    MeterReadings w;
    w.momentary = -23.0f;
    w.integrated = -14.5f;
    w.resetCount = 7;
    w.right.peakHold = 0.25f;
    lock.write (w);
    ASSERT_TRUE (lock.read (r));
    EXPECT_EQ (std::memcmp (&r, &w, sizeof (r)), 0);
    EXPECT_EQ (lock.getNumWrites(), 1u);
}

TEST (SeqLock, RecordsOfAnySizeRoundTripByteForByte)
{
    SeqLock<Odd> lock;
    Odd w { { 1, 2, 3, 250, 251, 252, 253 } }, r {};
    lock.write (w);
    ASSERT_TRUE (lock.read (r));
    EXPECT_EQ (std::memcmp (&r, &w, sizeof (r)), 0);

    SeqLock<double> one;
    one.write (-0.0);
    double d = 1.0;
    ASSERT_TRUE (one.read (d));
    EXPECT_TRUE (std::signbit (d));
}

// A writer thread publishes numbered records nonstop while readers copy them: a read that
// succeeds is whole and never older than the one before.
TEST (SeqLockThreaded, ReadersSeeWholeRecords)
{
    using Record = Numbered<39>; // the size of MeterReadings
    SeqLock<Record> lock;
    Record first;
    first.fill (0);
    lock.write (first);
    std::atomic<bool> stop { false };

    std::thread writer (
        [&]
        {
            Record r;
            for (uint32_t n = 1; ! stop.load(); ++n)
            {
                r.fill (n);
                lock.write (r);

                // Room for the readers now and then, also on a loaded or instrumented machine.
                if (n % 16 == 0)
                    std::this_thread::yield();
            }
        });

    std::atomic<int> torn { 0 }, backwards { 0 }, succeeded { 0 };
    std::vector<std::thread> readers;

    for (int t = 0; t < 2; ++t)
        readers.emplace_back (
            [&]
            {
                uint32_t last = 0;
                int mine = 0;
                const auto start = std::chrono::steady_clock::now();
                const auto busy = [&start] (int ms) { return std::chrono::steady_clock::now() < start + std::chrono::milliseconds (ms); };

                // At least 400 ms and 100 whole copies each, unless 20 s go by first.
                while (busy (400) || (mine < 100 && busy (20000)))
                {
                    Record r;
                    if (! lock.read (r))
                        continue;

                    ++succeeded;
                    ++mine;
                    torn += r.consistent() ? 0 : 1;
                    backwards += r.number < last ? 1 : 0;
                    last = r.number;
                }
            });

    for (auto& r : readers)
        r.join();

    stop = true;
    writer.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_GT (succeeded.load(), 10);
}

// A record so large that the writer, writing nonstop, keeps the counter odd nearly all the time:
// readers give up after 64 tries, report it and keep what they held.
TEST (SeqLockThreaded, ReaderGivesUpOnABusyWriter)
{
    using Record = Numbered<16383>; // 64 KiB
    auto lock = std::make_unique<SeqLock<Record>>();
    auto first = std::make_unique<Record>();
    first->fill (0);
    lock->write (*first);
    std::atomic<bool> stop { false };

    std::thread writer (
        [&]
        {
            auto r = std::make_unique<Record>();
            for (uint32_t n = 1; ! stop.load(); ++n)
            {
                r->fill (n);
                lock->write (*r);
            }
        });

    auto held = std::make_unique<Record>();
    held->fill (0xdead);
    int failures = 0, torn = 0, keptOnFailure = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (failures < 20 && std::chrono::steady_clock::now() < end)
    {
        const auto before = held->number;

        if (lock->read (*held))
        {
            torn += held->consistent() ? 0 : 1;
        }
        else
        {
            ++failures;
            keptOnFailure += held->number == before && held->consistent() ? 1 : 0;
        }
    }

    stop = true;
    writer.join();

    EXPECT_EQ (failures, 20);
    EXPECT_EQ (keptOnFailure, failures);
    EXPECT_EQ (torn, 0);
}
