/*
 * Checks that a record read while another thread is writing comes out whole. The writer fills all
 * 39 words of a record with one counter value, so a copy that mixes two writes shows up as unequal
 * words. The reader polls until the writer is done, and also checks that the counter does not go
 * backwards.
 */
#include "plugin/ProcessorPublications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

using namespace zizivedi;

static_assert (sizeof (MeterReadings) == 39 * sizeof (std::uint32_t), "the record is 39 words");

MeterReadings recordOf (std::uint32_t counter)
{
    std::uint32_t words[39];

    for (auto& w : words)
        w = counter;

    MeterReadings r;
    std::memcpy (static_cast<void*> (&r), words, sizeof (words));
    return r;
}

TEST (MeterPublication, ReaderNeverSeesAMixedRecordThreaded)
{
    MeterPublication publication;
    std::atomic<bool> done { false };
    std::atomic<std::uint32_t> written { 0 };
    std::atomic<long> readsSeen { 0 };

    std::thread writer (
        [&]
        {
            // On a loaded machine the reader may not run before 200000 writes are done: go on
            // writing until it has read at least once.
            for (std::uint32_t counter = 1; counter <= 200000 || (readsSeen.load() == 0 && counter < 100000000); ++counter)
            {
                publication.write (recordOf (counter));
                // Holds the last counter written. Relaxed order is enough because the test
                // compares it only after the join.
                written.store (counter, std::memory_order_relaxed);
            }

            done.store (true);
        });

    long consistent = 0, mixed = 0;
    std::uint32_t last = 0;
    bool backwards = false;

    while (! done.load())
    {
        MeterReadings copy;

        if (! publication.read (copy))
            continue;

        std::uint32_t words[39];
        std::memcpy (words, &copy, sizeof (words));

        // A copy holding 7 in some words and 8 in others counts once as mixed, hence the break.
        for (int i = 1; i < 39; ++i)
            if (words[i] != words[0])
            {
                ++mixed;
                break;
            }

        // Equal values are fine, as the reader may fetch the same record twice.
        backwards = backwards || words[0] < last;
        last = words[0];
        ++consistent;
        readsSeen.store (consistent);
    }

    writer.join();
    EXPECT_EQ (mixed, 0);
    EXPECT_FALSE (backwards);
    EXPECT_GT (consistent, 0);

    MeterReadings final;
    ASSERT_TRUE (publication.read (final));
    std::uint32_t first;
    std::memcpy (&first, &final, sizeof (first));
    EXPECT_EQ (first, written.load());
}

} // namespace
