#include "app/capture/CaptureRing.h"

#include <algorithm>
#include <cstring>

namespace zizivedi::app
{

CaptureRing::CaptureRing()
    : left (std::make_unique<Channel>())
    , right (std::make_unique<Channel>())
{
}

CaptureRing::~CaptureRing() = default;

void CaptureRing::reset() noexcept
{
    writePos.store (0);
    readPos.store (0);
    gapWriteIndex.store (0);
    gapReadIndex.store (0);
    dropping = false;
}

namespace
{
void copyIn (float* ring, const float* source, int64_t position, int numFrames) noexcept
{
    const auto start = (size_t) (position & CaptureRing::mask);
    const auto first = std::min ((size_t) numFrames, (size_t) CaptureRing::capacity - start);
    std::memcpy (ring + start, source, first * sizeof (float));
    std::memcpy (ring, source + first, ((size_t) numFrames - first) * sizeof (float));
}

void copyOut (float* dest, const float* ring, int64_t position, int numFrames) noexcept
{
    const auto start = (size_t) (position & CaptureRing::mask);
    const auto first = std::min ((size_t) numFrames, (size_t) CaptureRing::capacity - start);
    std::memcpy (dest, ring + start, first * sizeof (float));
    std::memcpy (dest + first, ring, ((size_t) numFrames - first) * sizeof (float));
}
} // namespace

bool CaptureRing::push (const float* leftSamples, const float* rightSamples, int numFrames) noexcept
{
    if (numFrames <= 0)
        return true;

    const auto w = writePos.load (std::memory_order_relaxed);

    if (w + numFrames - readPos.load (std::memory_order_acquire) > capacity)
    {
        dropping = true;
        return false;
    }

    if (dropping)
    {
        const auto gap = gapWriteIndex.load (std::memory_order_relaxed);

        // The slot is free once the consumer has moved its read index past it.
        if (gap - gapReadIndex.load (std::memory_order_acquire) < maxPendingGaps)
        {
            gapPositions[gap % maxPendingGaps] = w;
            gapWriteIndex.store (gap + 1, std::memory_order_release);
        }

        dropping = false;
    }

    copyIn (left->samples, leftSamples, w, numFrames);
    copyIn (right->samples, rightSamples, w, numFrames);
    writePos.store (w + numFrames, std::memory_order_release);
    return true;
}

CaptureRing::ReadResult CaptureRing::read (float* leftSamples, float* rightSamples, int maxFrames) noexcept
{
    ReadResult result;
    const auto r = readPos.load (std::memory_order_relaxed);

    // The write position first: a gap behind frames it covers is then visible too.
    const auto w = writePos.load (std::memory_order_acquire);
    const auto gapsWritten = gapWriteIndex.load (std::memory_order_acquire);
    auto gap = gapReadIndex.load (std::memory_order_relaxed);
    auto end = w;

    while (gap < gapsWritten)
    {
        const auto position = gapPositions[gap % maxPendingGaps];

        if (position > r)
        {
            end = std::min (w, position);
            break;
        }

        ++gap;
        result.gapPassed = true;
    }

    if (result.gapPassed)
        gapReadIndex.store (gap, std::memory_order_release);

    const auto n = (int) std::min<int64_t> (end - r, std::max (maxFrames, 0));

    if (n <= 0)
        return result;

    copyOut (leftSamples, left->samples, r, n);
    copyOut (rightSamples, right->samples, r, n);
    readPos.store (r + n, std::memory_order_release);
    result.numFrames = n;
    return result;
}

} // namespace zizivedi::app
