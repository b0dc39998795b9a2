#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zizivedi
{

/** A single-producer, single-consumer ring of multichannel float frames.

    The producer writes whole blocks or nothing; the consumer reads what has arrived. Both sides
    count frames ever written and ever read in 64-bit counters, so positions in the stream stay
    absolute (a producer can note where something happened and the consumer compare it with its
    read position). The capacity is rounded up to a power of two and is all usable: a ring of
    131072 frames holds 131072 frames.

    Each counter has one writer: the producer publishes its write count with release ordering
    after the samples, the consumer its read count after copying them out, and each side reads
    the other's count with acquire ordering. prepare() and reset() allocate or clear and must not
    run while either side is active; write() and read() allocate nothing, take no lock and never
    wait. juce::AbstractFifo is not used because its positions wrap at the buffer size and it keeps
    one slot empty, so it can give neither absolute positions nor a full power-of-two capacity. */
class SampleRing
{
public:
    /** Empty: prepare() before use. */
    SampleRing() = default;

    /** The same as prepare(). Allocates. */
    SampleRing (int channels, int64_t minimumCapacity) { prepare (channels, minimumCapacity); }

    SampleRing (const SampleRing&) = delete;
    SampleRing& operator= (const SampleRing&) = delete;

    /** Sizes the ring for numChannels (at least 1) and at least minimumCapacity frames (at least
        1, rounded up to a power of two), zeroes the samples and both counters. Allocates.
        [neither side running] */
    void prepare (int channels, int64_t minimumCapacity)
    {
        numChannels = std::max (1, channels);
        capacity = 1;

        while (capacity < minimumCapacity)
            capacity <<= 1;

        mask = capacity - 1;
        samples.assign ((size_t) numChannels * (size_t) capacity, 0.0f);
        reset();
    }

    /** Empties the ring: both counters back to 0. [neither side running] */
    void reset() noexcept
    {
        writeCount.exchange (0);
        readCount.exchange (0);
    }

    int getNumChannels() const noexcept { return numChannels; }

    /** Frames the ring holds when full. */
    int64_t getCapacity() const noexcept { return capacity; }

    /** Frames ever written; exact on the producer, a lower bound elsewhere. [any thread] */
    int64_t getWriteCount() const noexcept { return writeCount.load (std::memory_order_acquire); }

    /** Frames ever read; exact on the consumer, a lower bound elsewhere. [any thread] */
    int64_t getReadCount() const noexcept { return readCount.load (std::memory_order_acquire); }

    //==============================================================================================
    /** Room for this many frames at least. [producer] */
    int64_t getFreeSpace() const noexcept
    {
        return capacity - (writeCount.load (std::memory_order_relaxed) - readCount.load (std::memory_order_acquire));
    }

    /** Copies numFrames frames (one pointer per channel, getNumChannels() of them) into the ring
        and publishes them, or writes nothing and returns false when they do not fit. A count of
        0 or less writes nothing and returns true. [producer] */
    bool write (const float* const* channels, int numFrames) noexcept
    {
        if (numFrames <= 0)
            return true;

        const auto w = writeCount.load (std::memory_order_relaxed);

        if (w + numFrames - readCount.load (std::memory_order_acquire) > capacity)
            return false;

        const auto start = (size_t) (w & mask);
        const auto first = std::min ((size_t) numFrames, (size_t) capacity - start);
        const auto second = (size_t) numFrames - first;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* ring = channelData (c);
            std::memcpy (ring + start, channels[c], first * sizeof (float));
            std::memcpy (ring, channels[c] + first, second * sizeof (float));
        }

        writeCount.store (w + numFrames, std::memory_order_release);
        return true;
    }

    //==============================================================================================
    /** Frames waiting to be read. [consumer] */
    int64_t getNumReady() const noexcept
    {
        return writeCount.load (std::memory_order_acquire) - readCount.load (std::memory_order_relaxed);
    }

    /** Copies up to maxFrames of the oldest frames into dest (one pointer per channel) and frees
        their room; returns how many. [consumer] */
    int read (float* const* dest, int maxFrames) noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        const auto n = (int) std::min<int64_t> (std::max (maxFrames, 0), writeCount.load (std::memory_order_acquire) - r);

        if (n <= 0)
            return 0;

        const auto start = (size_t) (r & mask);
        const auto first = std::min ((size_t) n, (size_t) capacity - start);
        const auto second = (size_t) n - first;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* ring = channelData (c);
            std::memcpy (dest[c], ring + start, first * sizeof (float));
            std::memcpy (dest[c] + first, ring, second * sizeof (float));
        }

        readCount.store (r + n, std::memory_order_release);
        return n;
    }

    /** Drops everything written so far, unread. [consumer] */
    void discardAll() noexcept { readCount.store (writeCount.load (std::memory_order_acquire), std::memory_order_release); }

private:
    float* channelData (int channel) noexcept { return samples.data() + (size_t) channel * (size_t) capacity; }
    const float* channelData (int channel) const noexcept { return samples.data() + (size_t) channel * (size_t) capacity; }

    int numChannels = 1;
    int64_t capacity = 0, mask = 0;
    std::vector<float> samples;                      // channel-major, capacity frames per channel
    alignas (64) std::atomic<int64_t> writeCount {}; // frames ever written (producer)
    alignas (64) std::atomic<int64_t> readCount {};  // frames ever read (consumer)
};

} // namespace zizivedi
