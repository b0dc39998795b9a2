#include "app/capture/CaptureRing.h"

#include <algorithm>

namespace zizivedi::app
{

CaptureRing::CaptureRing()
    : ring (2, capacity)
{
    gaps.prepare (maxPendingGaps);
}

CaptureRing::~CaptureRing() = default;

void CaptureRing::reset() noexcept
{
    ring.reset();
    gaps.clear();
    dropping = false;
}

bool CaptureRing::push (const float* leftSamples, const float* rightSamples, int numFrames) noexcept
{
    if (numFrames <= 0)
        return true;

    if (ring.getFreeSpace() < numFrames)
    {
        dropping = true;
        return false;
    }

    if (dropping)
    {
        // The slot is free once the consumer has moved past it; the gap goes out before its frames.
        if (gaps.hasRoom())
        {
            gaps.slotToWrite() = ring.getWriteCount();
            gaps.publish();
        }

        dropping = false;
    }

    const float* channels[] = { leftSamples, rightSamples };
    ring.write (channels, numFrames); // fits: the free space only grows while the producer waits
    return true;
}

CaptureRing::ReadResult CaptureRing::read (float* leftSamples, float* rightSamples, int maxFrames) noexcept
{
    ReadResult result;
    const auto r = ring.getReadCount();

    // The write position first: a gap behind frames it covers is then visible too.
    const auto w = ring.getWriteCount();
    const auto firstGap = gaps.getReadIndex();
    const auto pendingGaps = gaps.getNumReady();
    int64_t passed = 0;
    auto end = w;

    for (; passed < pendingGaps; ++passed)
    {
        const auto position = gaps.slotAt (firstGap + passed);

        if (position > r)
        {
            end = std::min (w, position);
            break;
        }
    }

    if (passed > 0)
    {
        gaps.pop (passed);
        result.gapPassed = true;
    }

    const auto n = (int) std::min<int64_t> (end - r, std::max (maxFrames, 0));

    if (n <= 0)
        return result;

    float* channels[] = { leftSamples, rightSamples };
    result.numFrames = ring.read (channels, n);
    return result;
}

} // namespace zizivedi::app
