/*
 * Checks a queue that hands over slots in place: the producer fills slotToWrite() and then calls
 * publish(), and the consumer looks at slots by index and frees them with pop(). Read and write
 * indexes count up without wrapping, which the tests use to predict each slot's content. The last
 * test runs both sides on separate threads.
 */
#include "analysis/realtime/SlotQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace zizivedi
{
namespace
{

// The value must be stored before publish(), which makes the slot visible to the reader. A failed
// assertion leaves only this helper, not the test that called it.
void push (SlotQueue<std::int64_t>& queue, std::int64_t value)
{
    ASSERT_TRUE (queue.hasRoom());
    queue.slotToWrite() = value;
    queue.publish();
}

TEST (SlotQueue, HoldsItsWholeLengthAndFreesInOrder)
{
    SlotQueue<std::int64_t> queue;
    queue.prepare (4);
    EXPECT_EQ (queue.getLength(), 4);
    EXPECT_TRUE (queue.isEmpty());

    for (int i = 0; i < 4; ++i)
        push (queue, 10 + i);

    EXPECT_FALSE (queue.hasRoom()) << "all four slots are usable, none more";
    EXPECT_EQ (queue.getNumReady(), 4);
    EXPECT_EQ (queue.front(), 10);
    EXPECT_EQ (queue.back(), 13);

    queue.pop();
    EXPECT_TRUE (queue.hasRoom());
    EXPECT_EQ (queue.front(), 11);
    EXPECT_EQ (queue.getReadIndex(), 1);

    queue.pop (3);
    EXPECT_TRUE (queue.isEmpty());
    // Both indexes stand at 4, the number of slots passed so far, although the queue is empty
    // again.
    EXPECT_EQ (queue.getReadIndex(), 4);
    EXPECT_EQ (queue.getWriteIndex(), 4);
}

TEST (SlotQueue, IndexesStayAbsoluteAcrossWraps)
{
    SlotQueue<std::int64_t> queue;
    queue.prepare (8);

    std::int64_t next = 0;

    for (int round = 0; round < 300; ++round)
    {
        // Batches cycle through 1 to 8, so the start moves around the queue and the largest batch
        // fills it. Round 3 starts at index 6 with four values and already runs past the length of
        // 8.
        const auto batch = 1 + round % 8;

        for (int i = 0; i < batch; ++i)
            push (queue, next + i);

        const auto first = queue.getReadIndex();
        ASSERT_EQ (first, next);
        ASSERT_EQ (queue.getNumReady(), batch);

        for (int i = 0; i < batch; ++i)
            ASSERT_EQ (queue.slotAt (first + i), next + i) << "slot " << first + i;

        ASSERT_EQ (queue.back(), next + batch - 1);
        queue.pop (batch);
        next += batch;
    }

    EXPECT_EQ (queue.getWriteIndex(), next);
    EXPECT_TRUE (queue.isEmpty());
}

TEST (SlotQueue, ClearEmptiesAndRestartsTheIndexes)
{
    SlotQueue<std::int64_t> queue;
    queue.prepare (2);
    push (queue, 1);
    push (queue, 2);
    // One value is left unread, so clear() has to drop content as well as restart the indexes from
    // 2 and 1.
    queue.pop();

    queue.clear();
    EXPECT_TRUE (queue.isEmpty());
    EXPECT_TRUE (queue.hasRoom());
    EXPECT_EQ (queue.getWriteIndex(), 0);
    EXPECT_EQ (queue.getReadIndex(), 0);

    push (queue, 3);
    EXPECT_EQ (queue.front(), 3);
}

TEST (SlotQueueThreaded, HandsEverySlotOverInOrder)
{
    struct Record
    {
        std::int64_t value = 0, check = 0;
    };

    SlotQueue<Record> queue;
    queue.prepare (16);
    constexpr std::int64_t records = 200000;

    std::thread producer (
        [&]
        {
            for (std::int64_t i = 0; i < records; ++i)
            {
                while (! queue.hasRoom())
                    std::this_thread::yield();

                auto& r = queue.slotToWrite();
                r.value = i;
                // The complement ties both fields together, so a record seen half written fails
                // one of the two checks.
                r.check = ~i;
                queue.publish();
            }
        });

    std::int64_t expected = 0;

    while (expected < records)
    {
        // The count is taken once per pass. More records may arrive meanwhile, but only these are
        // read and popped; the others wait for the next pass.
        const auto ready = queue.getNumReady();

        if (ready == 0)
        {
            std::this_thread::yield();
            continue;
        }

        const auto first = queue.getReadIndex();

        for (std::int64_t i = 0; i < ready; ++i, ++expected)
        {
            const auto& r = queue.slotAt (first + i);
            ASSERT_EQ (r.value, expected);
            ASSERT_EQ (r.check, ~expected);
        }

        // The slots are released only after the last check, because the producer may reuse them as
        // soon as they are popped.
        queue.pop (ready);
    }

    producer.join();
    EXPECT_TRUE (queue.isEmpty());
}

} // namespace
} // namespace zizivedi
