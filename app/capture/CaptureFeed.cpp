/*
 * Queues the frames of each stream in a ring of its own and mixes the queues onto one timeline
 * whose position is totalFrames. Arriving data, a detach and a tick all lead to emitReady, which
 * decides how far the mix may advance; emit then sums that span chunk by chunk and packet hands
 * each chunk on. When nothing arrives, tick calls emit itself, with an end worked out from a
 * real-time anchor. start resets the state these steps share, so it comes before the first stream
 * of a capture.
 */
#include "app/capture/CaptureFeed.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zizivedi::app
{

CaptureFeed::CaptureFeed (CaptureRing& r, CaptureClock& c)
    : ring (r)
    , clock (c)
    , left ((size_t) chunkFrames)
    , right ((size_t) chunkFrames)
{
    // Sized once here, 512 KiB for each slot, because streamData and emit write into these buffers
    // without growing them.
    for (auto& stream : streams)
        stream.frames.assign ((size_t) streamCapacity * 2, 0.0f);
}

void CaptureFeed::start (double sampleRate)
{
    rate = sampleRate;
    // A tenth of a second in frames: 4800 at 48000 Hz, 4410 at 44100 Hz.
    lagLimit = (int64_t) std::lround (sampleRate / 10.0);
    totalFrames = 0;
    paceStartMs = -1.0;
    lastTickMs = -1.0;
    lookedAgain = false;
    paceStartFrame = 0;
    receivedFrames = receivedAtAnchor = 0;
    firstPacketTick = 0;
    firstPacketFrames = 0;
    firstPacketFlags = 0;
    ring.reset();
    clock.clear();

    // Clearing the flag is enough, as streamAttached resets the other fields when it hands out the
    // slot.
    for (auto& stream : streams)
        stream.attached = false;
}

int CaptureFeed::numAttached() const noexcept
{
    return (int) std::count_if (streams.begin(), streams.end(), [] (const Stream& s) { return s.attached; });
}

int CaptureFeed::streamAttached()
{
    for (int slot = 0; slot < maxStreams; ++slot)
    {
        auto& stream = streams[(size_t) slot];

        if (! stream.attached)
        {
            stream.attached = true;
            stream.holes = false;
            // Earlier frames have already left for the ring. Being empty, the new stream holds the
            // others back at this frame until it delivers or they pass the lag limit.
            stream.next = totalFrames;
            stream.count = 0;
            stream.readIndex = 0;
            return slot;
        }
    }

    return -1;
}

void CaptureFeed::streamDetached (int slot)
{
    if (slot < 0 || slot >= maxStreams || ! streams[(size_t) slot].attached)
        return;

    streams[(size_t) slot].attached = false;

    // What the others hold up to its end can go now; with none left, pacing takes over.
    if (numAttached() == 0)
        paceStartMs = -1.0;
    else
        emitReady();
}

void CaptureFeed::streamOverflow (int slot) noexcept
{
    if (slot >= 0 && slot < maxStreams && streams[(size_t) slot].attached)
        ring.markDiscontinuity();
}

void CaptureFeed::streamData (int slot, const float* interleaved, int numFrames) noexcept
{
    if (slot < 0 || slot >= maxStreams || numFrames <= 0)
        return;

    auto& stream = streams[(size_t) slot];

    if (! stream.attached)
        return;

    // Holes count as well, so a stream that delivers nothing else still keeps tick from pacing.
    receivedFrames += numFrames;

    // An empty queue starts the flag afresh; one recorded block then clears it until the queue has
    // drained.
    if (stream.count == 0)
        stream.holes = true;

    stream.holes = stream.holes && interleaved == nullptr;

    for (int done = 0; done < numFrames;)
    {
        if (stream.count == streamCapacity)
        {
            // Far ahead of a stream that holds it up: that one is given up on below.
            emitReady();

            if (stream.count == streamCapacity)
            {
                ring.markDiscontinuity();
                return;
            }
        }

        const auto writeIndex = (stream.readIndex + stream.count) % streamCapacity;
        // Also stops at the end of the array: 1000 frames at write index 65000 go in as 536, then
        // 464 from index 0.
        const auto n = std::min ({ numFrames - done, streamCapacity - stream.count, streamCapacity - writeIndex });
        auto* dest = stream.frames.data() + (size_t) writeIndex * 2;

        if (interleaved != nullptr)
            std::memcpy (dest, interleaved + (size_t) done * 2, (size_t) n * 2 * sizeof (float));
        else
            std::memset (dest, 0, (size_t) n * 2 * sizeof (float));

        stream.count += n;
        done += n;
    }

    emitReady();
}

void CaptureFeed::tick (double monotonicMs) noexcept
{
    const auto attached = numAttached() > 0;
    // A late tick (this thread was held up) is looked past once: the server's audio of that time
    // is still to be read.
    const auto lookAgain = lastTickMs >= 0.0 && monotonicMs - lastTickMs > lateTickMs && ! lookedAgain;
    lastTickMs = monotonicMs;
    // Of several late ticks in a row every second one counts as on time, so a slow loop cannot put
    // off the zeros for good.
    lookedAgain = lookAgain;

    if (attached)
    {
        emitReady();

        // While audio flows, real time is anchored at the newest frame.
        if (receivedFrames != receivedAtAnchor)
        {
            receivedAtAnchor = receivedFrames;
            paceStartMs = monotonicMs;
            paceStartFrame = totalFrames;
            return;
        }
    }

    // The first tick without an anchor only sets it; frames follow from the next one.
    if (paceStartMs < 0.0)
    {
        paceStartMs = monotonicMs;
        paceStartFrame = totalFrames;
        return;
    }

    // Attached streams that deliver nothing (a suspended output) are waited for a while first.
    if (attached && (lookAgain || monotonicMs - paceStartMs <= stallMs))
        return;

    // Counted from the anchor, not added up per tick, so rounding does not build up. At 48000 Hz,
    // 20 ms after an anchor at frame 96000, due is 96960.
    const auto due = paceStartFrame + (int64_t) std::floor ((monotonicMs - paceStartMs) * rate / 1000.0);

    if (due > totalFrames)
        emit (due, true);
}

void CaptureFeed::emitReady() noexcept
{
    int64_t earliest = -1, latest = -1;
    auto silent = true;

    for (const auto& stream : streams)
    {
        if (! stream.attached)
            continue;

        const auto end = stream.next + stream.count;
        earliest = earliest < 0 ? end : std::min (earliest, end);
        latest = std::max (latest, end);
        // A chunk carries one flag word, so a single stream with the flag cleared marks the whole
        // span as recorded.
        silent = silent && stream.holes;
    }

    if (earliest < 0)
        return;

    // With a limit of 4800 and ends at 100000 and 98000, the mix goes to 98000. Had the slower one
    // ended at 90000, it would go to 95200.
    emit (std::max (earliest, latest - lagLimit), silent);
}

void CaptureFeed::emit (int64_t end, bool silent) noexcept
{
    while (totalFrames < end)
    {
        const auto start = totalFrames;
        // A span of 10000 frames leaves as 4096, 4096 and 1808.
        const auto n = (int) std::min<int64_t> (chunkFrames, end - start);
        std::fill (left.begin(), left.begin() + n, 0.0f);
        std::fill (right.begin(), right.begin() + n, 0.0f);
        auto first = true;

        for (auto& stream : streams)
        {
            if (! stream.attached)
                continue;

            // Frames before this chunk were missed (it lagged): they are gone.
            const auto stale = (int) std::clamp<int64_t> (start - stream.next, 0, stream.count);
            stream.readIndex = (stream.readIndex + stale) % streamCapacity;
            stream.count -= stale;
            stream.next = std::max (stream.next + stale, start);

            const auto offset = (int) (stream.next - start);
            const auto take = (int) std::clamp<int64_t> (std::min<int64_t> (n - offset, stream.count), 0, n);

            for (int i = 0; i < take; ++i)
            {
                const auto* frame = stream.frames.data() + (size_t) ((stream.readIndex + i) % streamCapacity) * 2;
                const auto j = (size_t) (offset + i);

                // The first stream is copied, so a lone stream comes through bit for bit.
                left[j] = first ? frame[0] : left[j] + frame[0];
                right[j] = first ? frame[1] : right[j] + frame[1];
            }

            // Stays true past streams that gave no frame, so an empty slot does not use up the
            // copy. Where the first stream ends early, later ones add to the zeros filled in
            // above.
            first = first && take == 0;
            stream.readIndex = (stream.readIndex + take) % streamCapacity;
            stream.count -= take;
            stream.next += take;

            // A drained stream moves along with the timeline, so what it delivers next lands at
            // the current frame, not in a span already sent.
            if (stream.count == 0)
                stream.next = std::max (stream.next, start + n);
        }

        // Advanced before the call because packet stamps the clock with the count that includes
        // this chunk.
        totalFrames = start + n;
        packet (n, silent ? silentFlag : 0u);
    }
}

void CaptureFeed::packet (int numFrames, uint32_t flags) noexcept
{
    if (firstPacketTick.load (std::memory_order_relaxed) == 0)
    {
        const auto nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        firstPacketFrames.store ((uint32_t) numFrames);
        firstPacketFlags.store (flags);
        // Stored last, so a thread that sees a tick other than 0 also sees its frames and flags.
        // The minimum of 1 keeps 0 free for none yet.
        firstPacketTick.store (std::max<uint64_t> (1, (uint64_t) nowMs));
    }

    // Pushed before the stamp, so the clock names a frame count only after those frames went to
    // the ring.
    ring.push (left.data(), right.data(), numFrames);
    clock.write (totalFrames, juce::Time::getMillisecondCounterHiRes());
}

} // namespace zizivedi::app
