/*
 * Plays the part of a capture backend: pushed frames are cut into packets, go into the ring, and
 * are followed by a clock stamp. Starting empties the ring and the clock before the queued opening
 * frames go in, and stopping delivers the queued last frames.
 */
#include "support/TestCaptureSource.h"

#include <algorithm>
#include <cmath>

namespace zizivedi::test
{

TestCaptureSource::TestCaptureSource (double rate)
    : sampleRate (rate)
{
}

int64_t TestCaptureSource::push (const float* left, const float* right, int numFrames, double timeMs)
{
    int64_t taken = 0;

    for (int done = 0; done < numFrames;)
    {
        // 1000 frames in packets of 480 go in as 480, 480 and 40.
        const auto n = std::min (packetFrames, numFrames - done);

        if (ring.push (left + done, right + done, n))
            taken += n;

        // Counted even when the ring refuses the packet, so the clock follows the frames received,
        // not the frames stored.
        totalFrames += n;
        // With stamps from frames, 480 frames at 48000 Hz give 1010 ms.
        clock.write (totalFrames, stampsFromFrames ? 1000.0 + (double) totalFrames * 1000.0 / sampleRate
                                  : timeMs >= 0.0  ? timeMs
                                                   : juce::Time::getMillisecondCounterHiRes());
        done += n;
    }

    return taken;
}

int64_t TestCaptureSource::push (const Frames& frames, double timeMs)
{
    return push (frames.left.data(), frames.right.data(), frames.size(), timeMs);
}

bool TestCaptureSource::start (juce::String& error)
{
    stop();
    ++starts;

    if (startError.isNotEmpty())
    {
        error = startError;
        return false;
    }

    // Reset before the queued frames are pushed, or they would be wiped with the old ones.
    ring.reset();
    clock.clear();
    totalFrames = 0;
    failed = false;
    running = true;
    push (atStart);
    // Emptied, so that a restart does not send them again.
    atStart = {};
    return true;
}

void TestCaptureSource::stop()
{
    // A repeated stop neither counts nor pushes.
    if (! running)
        return;

    ++stops;
    push (atStop);
    atStop = {};
    running = false;
}

bool TestCaptureSource::allTargetsExited()
{
    const auto check = ++slowChecks;

    // Runs before the flag is read, so the hook can make this very check report the exit.
    if (onSlowCheck)
        onSlowCheck (check);

    return exited;
}

TestCaptureSource::Frames silenceThenSine (int numFrames, int soundFrom, float level, double sampleRate)
{
    TestCaptureSource::Frames frames;
    frames.left.assign ((size_t) numFrames, 0.0f);
    frames.right.assign ((size_t) numFrames, 0.0f);

    for (int i = std::max (soundFrom, 0); i < numFrames; ++i)
    {
        // The phase is zero at soundFrom: the left channel starts at 0 and the right, a quarter
        // turn ahead, at the full level.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 997.0 * (double) (i - soundFrom) / sampleRate;
        frames.left[(size_t) i] = level * (float) std::sin (phase);
        frames.right[(size_t) i] = level * (float) std::cos (phase);
    }

    return frames;
}

} // namespace zizivedi::test
