#include "analysis/SpectrumWorker.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zizivedi;

namespace
{
constexpr int rampPeriod = 4096; // the left channel is (n mod 4096) / 4096: exact in float
constexpr float rampStep = 1.0f / rampPeriod;

/** Feeds one worker from its own "audio" thread, faster than real time, in blocks of 512. */
struct Producer
{
    SpectrumWorker& worker;
    std::atomic<bool> stop { false };
    int64_t frames = 0;
    std::thread thread;

    explicit Producer (SpectrumWorker& w)
        : worker (w)
        , thread ([this] { run(); })
    {
    }

    ~Producer()
    {
        stop = true;
        thread.join();
    }

    void run()
    {
        constexpr int block = 512;
        float left[block], right[block];
        int32_t resets = 0;

        while (! stop)
        {
            for (int i = 0; i < block; ++i)
            {
                left[i] = (float) ((frames + i) % rampPeriod) * rampStep;
                right[i] = -0.5f * left[i];
            }

            // Now and then the meters start a new measurement or hold.
            if (frames % (block * 200) == 0)
                ++resets;

            worker.push (left, right, block, resets, (frames / (block * 300)) % 4 != 3);
            frames += block;
            std::this_thread::sleep_for (std::chrono::microseconds (1500));
        }
    }
};

/** Points of one scope frame come from one contiguous stretch of the ramp. */
void checkScope (const ScopeSnapshot& s, float step)
{
    ASSERT_GE (s.count, 0);
    ASSERT_LE (s.count, ScopeSnapshot::maxPoints);

    for (int j = 0; j < s.count; ++j)
    {
        // mid = (x - x/2) / 2 = x/4 and side = (x + x/2) / 2 = 3x/4, both exact.
        ASSERT_EQ (s.side[(size_t) j], 3.0f * s.mid[(size_t) j]) << j;

        if (j > 0)
        {
            const auto d = s.mid[(size_t) j] - s.mid[(size_t) j - 1];
            ASSERT_TRUE (d == step || d < 0.0f) << j << ": " << d; // d < 0 where the ramp wraps
        }
    }
}
} // namespace

// Producers on their own threads, the real shared analysis thread draining two workers, and this
// thread reading the triple buffers and switching options, all at once.
TEST (SpectrumWorkerThreaded, HandOverUnderLoad)
{
    SpectrumWorker a, b;
    a.prepare (48000.0);
    b.prepare (96000.0);
    ASSERT_EQ (&a.getThread(), &b.getThread());

    for (auto* w : { &a, &b })
    {
        w->setEnabled (true);
        w->setSpectrumOn (true);
        w->setScopeOn (true);
    }

    b.setSpeed (ResponseMode::playthrough);

    int spectrumFrames = 0, scopeFrames = 0;
    int32_t lastOverflow = 0;

    {
        Producer pa (a), pb (b);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
        int round = 0;

        while (std::chrono::steady_clock::now() < end)
        {
            for (auto* w : { &a, &b })
            {
                if (const auto* s = w->takeSpectrum())
                {
                    ++spectrumFrames;
                    ASSERT_GE ((int) s->speed, 0);
                    ASSERT_LE ((int) s->speed, 3);
                    ASSERT_GE (s->frameCount, 1);
                    ASSERT_GE (s->windowCount, 0);

                    if (w == &a)
                    {
                        ASSERT_GE (s->overflowCount, lastOverflow);
                        lastOverflow = s->overflowCount;
                    }

                    for (auto v : s->current)
                        ASSERT_FALSE (std::isnan (v));
                }

                if (const auto* s = w->takeScope())
                {
                    ++scopeFrames;
                    checkScope (*s, (w == &a ? 2.0f : 4.0f) * rampStep * 0.25f);
                }
            }

            if (++round % 50 == 0)
                a.setSpeed ((ResponseMode) (((int) a.getSpeed() + 1) % 4));

            if (round % 300 == 0)
                b.setSpectrumOn (! b.isSpectrumOn());

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    // With the producers gone, the analysis thread drains what is left.
    test::sleepUntil ([&] { return a.getReadCount() == a.getWriteCount() && b.getReadCount() == b.getWriteCount(); }, 10000);

    EXPECT_EQ (a.getReadCount(), a.getWriteCount());
    EXPECT_EQ (b.getReadCount(), b.getWriteCount());
    EXPECT_GT (a.getWriteCount(), 48000);
    EXPECT_GT (spectrumFrames, 10);
    EXPECT_GT (scopeFrames, 10);

    // Preparing again while registered: the worker leaves the thread, restarts and joins again.
    a.prepare (44100.0);
    EXPECT_EQ (a.getWriteCount(), 0);
    EXPECT_TRUE (a.getThread().contains (&a));
}

// Workers come and go on the shared thread while it runs.
TEST (SpectrumWorkerThreaded, WorkersComeAndGo)
{
    auto keep = AnalysisThread::getShared();

    for (int i = 0; i < 20; ++i)
    {
        auto w = std::make_unique<SpectrumWorker>();
        w->prepare (i % 2 == 0 ? 48000.0 : 44100.0);
        w->setEnabled (true);
        w->setSpectrumOn (true);

        std::vector<float> block (2048, 0.25f);
        for (int k = 0; k < 8; ++k)
            w->push (block.data(), block.data(), 2048, 0, true);

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_TRUE (keep->contains (w.get()));
        w.reset();
        EXPECT_EQ (keep->getNumClients(), 0);
    }
}
