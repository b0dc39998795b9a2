#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zizivedi
{

/** Hands the newest of a stream of records from one writer thread to one reader thread without
    locks or waiting: three slots, one owned by the writer, one by the reader and one shared.

    The writer fills its slot and publishes it by exchanging its index with the shared one, marked
    new (bit 2); the reader, when the shared index is marked, exchanges its own index for it and
    reads that slot. Records in between are skipped, and a record is never read while it is being
    written. The slots are constructed once; nothing is allocated or copied by the hand-over. */
template <typename Record>
class TripleBuffer
{
public:
    static constexpr int32_t newRecordBit = 4; ///< set in the shared index while its slot is untaken

    /** Slots value-initialised: writer slot 0, reader slot 1, shared slot 2, nothing new. */
    TripleBuffer() = default;

    TripleBuffer (const TripleBuffer&) = delete;
    TripleBuffer& operator= (const TripleBuffer&) = delete;

    /** The slot to fill next; it holds whatever was written there last. [writer] */
    Record& getWriteSlot() noexcept { return slots[(size_t) writer]; }

    /** Hands the filled write slot over as the newest record and takes a free slot to write next. [writer] */
    void publish() noexcept { writer = shared.exchange (writer | newRecordBit, std::memory_order_acq_rel) & 3; }

    /** The newest record published since the last call, or null when none was; the record stays
        valid and unchanged until the next call. [reader] */
    const Record* takeNewest() noexcept
    {
        if ((shared.load (std::memory_order_acquire) & newRecordBit) == 0)
            return nullptr;

        reader = shared.exchange (reader, std::memory_order_acq_rel) & 3;
        return &slots[(size_t) reader];
    }

private:
    std::array<Record, 3> slots {};
    int32_t writer = 0;                             // the writer's own
    alignas (64) int32_t reader = 1;                // the reader's own
    alignas (64) std::atomic<int32_t> shared { 2 }; // the slot in between, with newRecordBit
};

} // namespace zizivedi
