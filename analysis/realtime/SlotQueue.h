#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** A single-producer, single-consumer queue of fixed slots with absolute 64-bit indexes: the
    producer fills the slot at its write index in place and publishes it, the consumer reads the
    slots from its read index in place and then frees them. Indexes count slots ever published and
    ever freed since the last clear and never wrap; slot i lives at i & (length - 1).

    Each index has one writer: the producer publishes its index with release ordering after the
    slot, the consumer frees slots with release ordering after reading them, and each side reads
    the other's index with acquire ordering. prepare() allocates and clear() empties; neither may
    run while the other side uses the queue. Nothing else allocates, locks or waits. */
template <typename Slot>
class SlotQueue
{
public:
    /** Makes length slots (a power of two), value-initialised, and empties the queue. Allocates.
        [neither side running] */
    void prepare (int length)
    {
        slots.assign ((size_t) length, Slot {});
        mask = length - 1;
        writeIndex.store (0);
        readIndex.store (0);
    }

    int getLength() const noexcept { return (int) slots.size(); }

    /** Both indexes back to 0; the slots keep their contents. [producer, consumer not reading] */
    void clear() noexcept
    {
        writeIndex.store (0, std::memory_order_relaxed);
        readIndex.store (0, std::memory_order_relaxed);
    }

    /** Slots published: exact on the producer, a lower bound elsewhere. [any thread] */
    std::int64_t getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

    /** Slots freed: exact on the consumer, a lower bound elsewhere. [any thread] */
    std::int64_t getReadIndex() const noexcept { return readIndex.load (std::memory_order_acquire); }

    //==============================================================================================
    /** True when one more slot is free. [producer] */
    bool hasRoom() const noexcept
    {
        return writeIndex.load (std::memory_order_relaxed) - readIndex.load (std::memory_order_acquire) <= mask;
    }

    /** The slot to fill next; valid while hasRoom(). [producer] */
    Slot& slotToWrite() noexcept { return slots[(size_t) (writeIndex.load (std::memory_order_relaxed) & mask)]; }

    /** Hands the filled slot to the consumer. [producer] */
    void publish() noexcept { writeIndex.store (writeIndex.load (std::memory_order_relaxed) + 1, std::memory_order_release); }

    //==============================================================================================
    bool isEmpty() const noexcept { return getNumReady() == 0; }

    /** Slots published and not yet freed. [consumer] */
    std::int64_t getNumReady() const noexcept
    {
        return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_relaxed);
    }

    /** The slot of an absolute index; valid from the read index for getNumReady() slots. [consumer] */
    const Slot& slotAt (std::int64_t index) const noexcept { return slots[(size_t) (index & mask)]; }

    /** The oldest slot not yet freed; the queue is not empty. [consumer] */
    const Slot& front() const noexcept { return slotAt (readIndex.load (std::memory_order_relaxed)); }

    /** The newest slot published; the queue is not empty. [consumer] */
    const Slot& back() const noexcept { return slotAt (writeIndex.load (std::memory_order_acquire) - 1); }

    /** Frees the count oldest slots (at most getNumReady()) for the producer. [consumer] */
    void pop (std::int64_t count = 1) noexcept
    {
        readIndex.store (readIndex.load (std::memory_order_relaxed) + count, std::memory_order_release);
    }

private:
    std::vector<Slot> slots;
    std::int64_t mask = 0;
    alignas (64) std::atomic<std::int64_t> writeIndex { 0 }; // producer
    alignas (64) std::atomic<std::int64_t> readIndex { 0 };  // consumer
};

} // namespace zizivedi
