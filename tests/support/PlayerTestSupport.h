#pragma once

#include "listen/ReferencePlayer.h"
#include "support/TestSupport.h"

#include <chrono>
#include <thread>
#include <vector>

namespace zizivedi::test
{

/** A ramp file's sample is its frame index times this (left; the right channel is its negative),
    exact in float for every frame below 2^24. */
constexpr double playerRampScale = 1.0 / 4194304.0;

/** A 32-bit float stereo ramp made by ffmpeg, whose frame f names the frame f + offset. */
inline bool makeRampFile (const juce::File& file, double seconds, int rate = 48000, int offset = 0)
{
    const auto n = "(n+" + juce::String (offset) + ")/4194304";
    return makeAudioFile (file, "aevalsrc=exprs='" + n + "|-" + n + "'", seconds, rate, 2, { "-c:a", "pcm_f32le" });
}

/** The frame that a ramp sample names. */
inline double rampFrame (float sample)
{
    return sample / playerRampScale;
}

inline float rampSample (std::int64_t frame)
{
    return (float) ((double) frame * playerRampScale);
}

/** Waits until the worker completed two more passes: every command given before has been taken,
    and a start that found a free slot has asked for its switch. A worker with nothing to play
    sleeps until a command comes, so one that has not passed for 8 ms is woken, as often as it
    used to wake by itself. */
inline bool settle (ReferencePlayer& player, int passes = 2)
{
    const auto target = player.getWorkerPasses() + passes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    auto seen = player.getWorkerPasses();
    auto lastPass = std::chrono::steady_clock::now();
    while (player.getWorkerPasses() < target)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline)
            return false;
        if (const auto p = player.getWorkerPasses(); p != seen)
        {
            seen = p;
            lastPass = now;
        }
        else if (now - lastPass > std::chrono::milliseconds (8))
        {
            player.wakeWorker();
            lastPass = now;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

/** Stands in for the audio thread: renders blocks and keeps everything that came out. */
class PlayerDriver
{
public:
    explicit PlayerDriver (ReferencePlayer& p, int block = 256)
        : player (p)
        , blockSize (block)
    {
    }

    /** Renders frames frames in blocks; before each block waits (up to 3 s) until the worker has
        queued it, so that the output does not depend on the machine's speed. */
    void render (int frames, bool play = true, bool wanted = true, bool waitForData = true)
    {
        for (int done = 0; done < frames;)
        {
            const auto n = std::min (blockSize, frames - done);
            if (waitForData)
                waitForFrames (n);

            const auto at = left.size();
            left.resize (at + (size_t) n);
            right.resize (at + (size_t) n);
            player.render (left.data() + at, right.data() + at, n, play, wanted);
            done += n;
        }
    }

    void waitForFrames (int n) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (player.getQueuedFrames() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    std::int64_t size() const { return (std::int64_t) left.size(); }

    ReferencePlayer& player;
    int blockSize;
    std::vector<float> left, right;
};

} // namespace zizivedi::test
