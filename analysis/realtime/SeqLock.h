#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zizivedi
{

/** Publishes a small trivially copyable record (such as MeterReadings) from one writer thread to
    any number of reader threads under a sequence counter. The writer never waits: it makes the
    counter odd, stores the record, and makes it even again. A reader copies the record between
    two reads of the counter and keeps the copy when the counter was even and unchanged; it tries
    at most 64 times and then reports failure (a writer that never pauses), keeping its old copy.

    The record is held as 32-bit atomic words so that a reader racing the writer reads torn
    words, which it then discards, rather than racing on plain memory. Nothing is allocated. */
template <typename Record>
class SeqLock
{
public:
    static_assert (std::is_trivially_copyable_v<Record>, "records are copied as bytes");

    static constexpr int maxReadAttempts = 64;

    /** Holds a value-initialised record. */
    SeqLock() noexcept { write (Record {}); }

    SeqLock (const SeqLock&) = delete;
    SeqLock& operator= (const SeqLock&) = delete;

    /** Publishes a new record. [the writer thread only; never waits] */
    void write (const Record& record) noexcept
    {
        Words source {};
        std::memcpy (source.data(), &record, sizeof (Record));

        const auto sequence = counter.load (std::memory_order_relaxed);
        counter.store (sequence + 1, std::memory_order_relaxed); // odd: being written

        // Release on each word: a reader that sees any of them also sees the odd counter.
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (source[i], std::memory_order_release);

        counter.store (sequence + 2, std::memory_order_release);
    }

    /** Copies the newest complete record into out and returns true, or returns false after 64
        attempts that all overlapped a write, leaving out unchanged. [any thread but the writer] */
    bool read (Record& out) const noexcept
    {
        Words copy;

        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const auto before = counter.load (std::memory_order_acquire);

            if ((before & 1) != 0)
                continue;

            for (size_t i = 0; i < numWords; ++i)
                copy[i] = words[i].load (std::memory_order_acquire);

            if (counter.load (std::memory_order_relaxed) == before)
            {
                std::memcpy (static_cast<void*> (&out), copy.data(), sizeof (Record));
                return true;
            }
        }

        return false;
    }

    /** Records written since construction. [any thread] */
    uint64_t getNumWrites() const noexcept { return counter.load (std::memory_order_acquire) / 2 - 1; }

private:
    static constexpr size_t numWords = (sizeof (Record) + sizeof (uint32_t) - 1) / sizeof (uint32_t);
    using Words = std::array<uint32_t, numWords>;

    std::atomic<uint64_t> counter { 0 };
    std::array<std::atomic<uint32_t>, numWords> words {};
};

} // namespace zizivedi
