#include "analysis/SpectrumWorker.h"
#include "analysis/MeterBank.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zizivedi;
using namespace zizivedi::test;

namespace
{
constexpr int fullSlice = SpectrumWorker::callAgainAtOnce;
constexpr int partialSlice = SpectrumWorker::afterPartialSlice;
constexpr int idle = SpectrumWorker::whenIdle;
constexpr int disabled = SpectrumWorker::whenDisabled;

/** A prepared worker taken off the shared thread, so that the test alone calls useTimeSlice. */
struct DetachedWorker
{
    SpectrumWorker worker;
    int64_t position = 0; // of the generated signal
    int32_t meterResets = 0;
    bool meterRunning = true;

    explicit DetachedWorker (double rate = 48000.0)
    {
        worker.prepare (rate);
        worker.getThread().removeTimeSliceClient (&worker);
    }

    /** Pushes n frames of a ramp (left) and half the ramp (right). */
    void pushRamp (int n)
    {
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = (float) (position + i);
            r[(size_t) i] = 0.5f * (float) (position + i);
        }

        position += n;
        worker.push (l.data(), r.data(), n, meterResets, meterRunning);
    }

    /** Pushes n frames (one block) of a 1 kHz sine at -6 dBFS (left) and a 3 kHz one 20 dB lower (right). */
    void pushTones (int n)
    {
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = (float) (0.5 * std::sin (twoPi * 1000.0 * (double) (position + i) / 48000.0));
            r[(size_t) i] = (float) (0.05 * std::sin (twoPi * 3000.0 * (double) (position + i) / 48000.0));
        }

        position += n;
        worker.push (l.data(), r.data(), n, meterResets, meterRunning);
    }

    /** The same in blocks of 1024, analysed as they go so that the FIFO never fills. */
    void feedTones (int n)
    {
        for (int done = 0; done < n; done += 1024)
        {
            pushTones (std::min (1024, n - done));

            if (done % 65536 == 0)
                drain();
        }

        drain();
    }

    /** Runs slices until nothing is queued; returns how many there were. */
    int drain()
    {
        int slices = 0;
        while (worker.useTimeSlice() == fullSlice)
            ++slices;

        return slices + 1;
    }

    void enable (bool spectrum, bool scope)
    {
        worker.setEnabled (true);
        worker.setSpectrumOn (spectrum);
        worker.setScopeOn (scope);
        EXPECT_EQ (worker.useTimeSlice(), idle); // the rising edge, nothing queued
    }
};

const SpectrumSnapshot* newest (SpectrumWorker& w)
{
    return w.takeSpectrum();
}
} // namespace

//==================================================================================================
TEST (SpectrumWorker, DisabledWritesAndAnalysesNothing)
{
    DetachedWorker d;
    auto& w = d.worker;

    d.pushRamp (1000);
    EXPECT_EQ (w.getWriteCount(), 0);
    EXPECT_EQ (w.useTimeSlice(), disabled);

    d.enable (false, false);
    d.pushRamp (5000);
    EXPECT_EQ (w.getWriteCount(), 5000);
    EXPECT_EQ (w.useTimeSlice(), fullSlice);
    EXPECT_EQ (w.getReadCount(), 2048);

    // Switching off and on again throws away what was left.
    w.setEnabled (false);
    EXPECT_EQ (w.useTimeSlice(), disabled);
    d.pushRamp (100);
    EXPECT_EQ (w.getWriteCount(), 5000);
    w.setEnabled (true);
    EXPECT_EQ (w.useTimeSlice(), idle);
    EXPECT_EQ (w.getReadCount(), 5000);

    d.pushRamp (3000);
    EXPECT_EQ (w.useTimeSlice(), fullSlice);
    EXPECT_EQ (w.useTimeSlice(), partialSlice);
    EXPECT_EQ (w.getReadCount(), 8000);
    EXPECT_EQ (w.useTimeSlice(), idle);
}

TEST (SpectrumWorker, MeterStateIsStoredEvenWhileDisabled)
{
    DetachedWorker d;
    d.meterResets = 7;
    d.meterRunning = false;
    d.pushRamp (10);
    EXPECT_EQ (d.worker.getMeterResetCount(), 7);
    EXPECT_FALSE (d.worker.isMeterRunning());
}

// The processor passes each block's readings: a stopped transport holds, a new start resets.
TEST (SpectrumWorker, FollowsTheMeterBank)
{
    DetachedWorker d;
    auto& w = d.worker;
    MeterBank bank;
    bank.prepare (48000.0);
    MeterReadings readings;
    std::vector<float> block (512, 0.1f);

    constexpr auto stopped = MeterBank::Transport::of (true, false), playing = MeterBank::Transport::of (true, true);

    bank.process (block.data(), block.data(), 512, stopped);
    bank.readings (readings);
    w.push (block.data(), block.data(), 512, readings);
    EXPECT_FALSE (w.isMeterRunning());
    const auto before = w.getMeterResetCount();

    bank.process (block.data(), block.data(), 512, playing);
    bank.readings (readings);
    w.push (block.data(), block.data(), 512, readings);
    EXPECT_TRUE (w.isMeterRunning());
    EXPECT_EQ (w.getMeterResetCount(), before + 1);
}

TEST (SpectrumWorker, ProducerAllocatesNothing)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, true);
    std::vector<float> block (4096, 0.25f);

    test::AllocationCounter counter;

    for (int i = 0; i < 40; ++i)
        w.push (block.data(), block.data(), 4096, i / 10, true); // fills, then overflows, with marks

    w.push (block.data(), block.data(), 0, 0, true);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_GT (w.getOverflowCount(), 0);
}

// Slices allocate nothing either; only a completing window (once a second) makes a record.
TEST (SpectrumWorker, SlicesAllocateOnlyForWindows)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, true);
    d.feedTones (48000 * 4); // 90 frames; the next window completes on frame 92

    const auto tone = sineWave (1000.0, 48000.0, 4000, 0.5);
    test::AllocationCounter counter;

    for (int pos = 0; pos < 4000; pos += 500)
    {
        w.push (tone.data() + pos, tone.data() + pos, 500, 0, true);
        w.useTimeSlice();
    }

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_NE (w.takeSpectrum(), nullptr);
}

// A block that does not fit is dropped whole; the next block that fits starts with one mark, the
// slice before it stops exactly there and the slice from it restarts the analyser.
TEST (SpectrumWorker, OverflowMarksARestart)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, false);

    for (int i = 0; i < 130; ++i)
        d.pushTones (1000);

    ASSERT_EQ (w.getWriteCount(), 130000);

    for (auto n : { 2000, 1500, 1073 })
    {
        d.pushTones (n);
        EXPECT_EQ (w.getWriteCount(), 130000) << n;
    }

    EXPECT_EQ (w.getOverflowCount(), 3);
    EXPECT_EQ (w.pendingRestartMarks(), 0);

    EXPECT_EQ (w.useTimeSlice(), fullSlice);
    d.position = 0; // the analysis will restart: let the signal do the same
    d.pushTones (1000);
    EXPECT_EQ (w.getWriteCount(), 131000);
    EXPECT_EQ (w.pendingRestartMarks(), 1);
    EXPECT_EQ (w.getOverflowCount(), 3);

    int full = 0;
    while (w.useTimeSlice() == fullSlice)
        ++full;

    EXPECT_EQ (full, 62);
    EXPECT_EQ (w.getReadCount(), 130000); // stopped at the mark
    EXPECT_EQ (w.pendingRestartMarks(), 1);

    // 130000 samples gave 130000 / 2048 - 3 frames.
    const auto* before = newest (w);
    ASSERT_NE (before, nullptr);
    EXPECT_EQ (before->frameCount, 60);
    EXPECT_EQ (before->overflowCount, 3);

    EXPECT_EQ (w.useTimeSlice(), partialSlice);
    EXPECT_EQ (w.getReadCount(), 131000);
    EXPECT_EQ (w.pendingRestartMarks(), 0);

    // Restarted at the mark: the next frame needs 8192 samples from there.
    d.pushTones (8191 - 1000);
    d.drain();
    EXPECT_EQ (newest (w), nullptr);
    d.pushTones (1);
    d.drain();
    const auto* after = newest (w);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->frameCount, 61);
}

TEST (SpectrumWorker, BlockLargerThanTheFifoIsDropped)
{
    DetachedWorker d;
    d.enable (false, true);
    d.pushRamp ((int) SpectrumWorker::fifoCapacity + 1);
    EXPECT_EQ (d.worker.getWriteCount(), 0);
    EXPECT_EQ (d.worker.getOverflowCount(), 1);

    d.pushRamp ((int) SpectrumWorker::fifoCapacity); // exactly full fits
    EXPECT_EQ (d.worker.getWriteCount(), SpectrumWorker::fifoCapacity);
    EXPECT_EQ (d.worker.pendingRestartMarks(), 1);
}

// 65 alternations of a dropped and an accepted block while nothing is read: the first 64 record
// where the stream restarts, the 65th finds the ring full and records nothing.
TEST (SpectrumWorker, SixtyFiveAlternationsRecordSixtyFourRestarts)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (false, false);

    d.pushRamp ((int) SpectrumWorker::fifoCapacity - 65);

    for (int i = 0; i < 65; ++i)
    {
        d.pushRamp (100); // does not fit
        d.pushRamp (1);   // fits, with a mark while there is room for one
    }

    EXPECT_EQ (w.pendingRestartMarks(), 64);
    EXPECT_EQ (w.getWriteCount(), SpectrumWorker::fifoCapacity);
    EXPECT_EQ (w.getOverflowCount(), 65);
    EXPECT_EQ (w.getReadCount(), 0);

    // The marks are consumed one slice each as the reader passes them.
    d.drain();
    int slices = 0;
    while (w.useTimeSlice() != idle)
        ++slices;

    EXPECT_EQ (slices, 64); // one short slice per mark: the gaps are one frame apart
    EXPECT_EQ (w.getReadCount(), w.getWriteCount());
    EXPECT_EQ (w.pendingRestartMarks(), 0);

    // Once read, the ring has room again.
    d.pushRamp (100);
    d.pushRamp (1);
    EXPECT_EQ (w.pendingRestartMarks(), 0) << "nothing was dropped";
    d.pushRamp ((int) SpectrumWorker::fifoCapacity);
    d.pushRamp (1);
    EXPECT_EQ (w.pendingRestartMarks(), 1);
}

//==================================================================================================
struct ScopeCase
{
    double rate;
    int points; // from a full slice
    int step;   // decimation
};

class SpectrumWorkerScope : public ::testing::TestWithParam<ScopeCase>
{
};

// The points are the last points * step samples of the slice, every step-th.
TEST_P (SpectrumWorkerScope, PointsAndDecimation)
{
    const auto c = GetParam();
    DetachedWorker d (c.rate);
    auto& w = d.worker;
    d.enable (false, true);

    EXPECT_EQ (w.takeScope(), nullptr);
    d.pushRamp (2048);
    EXPECT_EQ (w.useTimeSlice(), fullSlice);

    const auto* s = w.takeScope();
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (s->count, c.points);

    for (int j = 0; j < s->count; ++j)
    {
        const auto sample = (float) (2048 - (c.points - j) * c.step);
        ASSERT_EQ (s->mid[(size_t) j], 0.75f * sample) << j;
        ASSERT_EQ (s->side[(size_t) j], 0.25f * sample) << j;
    }

    EXPECT_EQ (w.takeScope(), nullptr);

    // A short slice: 100 / step points from the start of the slice.
    d.pushRamp (100);
    EXPECT_EQ (w.useTimeSlice(), partialSlice);
    s = w.takeScope();
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (s->count, std::min (768, 100 / c.step));
    EXPECT_EQ (s->mid[0], 0.75f * (float) (2048 + 100 - s->count * c.step));
    EXPECT_EQ (w.takeSpectrum(), nullptr); // spectrum is off
}

INSTANTIATE_TEST_SUITE_P (Rates, SpectrumWorkerScope,
                          ::testing::Values (ScopeCase { 48000.0, 768, 2 }, ScopeCase { 44100.0, 768, 2 }, ScopeCase { 96000.0, 512, 4 },
                                             ScopeCase { 192000.0, 256, 8 }, ScopeCase { 22050.0, 768, 1 }));

//==================================================================================================
TEST (SpectrumWorker, SpectrumOnlyWithNewFramesAndNewestWins)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, false);

    d.pushTones (100);
    EXPECT_EQ (w.useTimeSlice(), partialSlice);
    EXPECT_EQ (w.takeSpectrum(), nullptr);
    EXPECT_EQ (w.takeScope(), nullptr); // scope is off

    d.pushTones (8192 + 2048 - 100);
    d.drain();
    const auto* s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->frameCount, 2); // two published; the reader gets the second
    EXPECT_EQ (s->speed, ResponseMode::medium);
    EXPECT_EQ (s->silent, 0);
    EXPECT_EQ (s->overflowCount, 0);
    EXPECT_EQ (w.takeSpectrum(), nullptr);

    // The 1 kHz tone dominates the stereo curve.
    const auto peak = std::max_element (s->current.begin(), s->current.begin() + 240) - s->current.begin();
    EXPECT_LE (BandLayout::edgeHz ((int) peak), 1000.0);
    EXPECT_GT (BandLayout::edgeHz ((int) peak + 1), 1000.0);
}

TEST (SpectrumWorker, FrequenciesSurviveTheResampler)
{
    DetachedWorker d (44100.0);
    auto& w = d.worker;
    d.enable (true, false);

    // 2 kHz at 44.1 kHz in, about 0.5 s.
    std::vector<float> tone = sineWave (2000.0, 44100.0, 22050, 0.5);
    for (size_t pos = 0; pos < tone.size(); pos += 441)
        w.push (tone.data() + pos, tone.data() + pos, 441, 0, true);

    d.drain();
    const auto* s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_GT (s->frameCount, 5);

    const auto peak = std::max_element (s->current.begin(), s->current.begin() + 240) - s->current.begin();
    EXPECT_LE (BandLayout::edgeHz ((int) peak), 2000.0);
    EXPECT_GT (BandLayout::edgeHz ((int) peak + 1), 2000.0);

    // L = R: no side.
    EXPECT_NEAR (s->current[(size_t) (480 + peak)], noValueDb, 1e-3);
}

// A new measurement of the meters restarts Playthrough; Fast, Medium and Slow keep their curve.
TEST (SpectrumWorker, MeterResetRestartsPlaythrough)
{
    DetachedWorker d;
    auto& w = d.worker;
    w.setSpeed (ResponseMode::playthrough);
    d.enable (true, false);

    d.feedTones (48000 * 5);
    const auto* s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    const auto frames = s->frameCount;
    EXPECT_EQ (s->speed, ResponseMode::playthrough);
    EXPECT_GE (s->windowCount, 2);
    EXPECT_NE (s->current[100], noValueDb);

    d.meterResets = 1;
    d.pushTones (8192);
    d.drain();
    s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->frameCount, frames + 1); // the analyser restarted: one frame from 8192 samples
    EXPECT_EQ (s->windowCount, 0);

    for (auto v : s->current)
        ASSERT_EQ (v, noValueDb);

    w.setSpeed (ResponseMode::medium);
    d.pushTones (2048);
    d.drain();
    s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->speed, ResponseMode::medium);
    EXPECT_NE (s->current[100], noValueDb);
}

TEST (SpectrumWorker, HeldMetersHoldPlaythrough)
{
    DetachedWorker d;
    auto& w = d.worker;
    w.setSpeed (ResponseMode::playthrough);
    d.meterRunning = false;
    d.enable (true, false);

    d.feedTones (48000 * 5);
    const auto* s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->windowCount, 0);

    d.meterRunning = true;
    d.feedTones (48000 * 4);
    s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_GE (s->windowCount, 3);
}

TEST (SpectrumWorker, SwitchingTheSpectrumOnRestartsIt)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, false);

    d.pushTones (8192 + 4 * 2048);
    d.drain();
    ASSERT_EQ (w.takeSpectrum()->frameCount, 5);

    w.setSpectrumOn (false);
    d.pushTones (4096);
    d.drain();
    EXPECT_EQ (w.takeSpectrum(), nullptr);

    w.setSpectrumOn (true);
    d.pushTones (8192);
    d.drain();
    const auto* s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->frameCount, 1);
}

// A stopped transport feeds zeros: the worker then waits longer between slices, which only makes
// them larger. Larger slices give the same spectrum, bit for bit.
TEST (SpectrumWorker, SilenceIsTakenInLongerSlicesThatGiveTheSameSpectrum)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, true);

    const std::vector<float> zeros (512, 0.0f);
    w.push (zeros.data(), zeros.data(), 512, 0, true);
    EXPECT_EQ (w.useTimeSlice(), SpectrumWorker::whileSilent);
    EXPECT_EQ (w.useTimeSlice(), SpectrumWorker::whileSilent) << "nothing queued after silence";

    d.pushTones (512);
    EXPECT_EQ (w.useTimeSlice(), partialSlice) << "sound is taken block by block again";
    EXPECT_EQ (w.useTimeSlice(), idle);

    // Music, silence, music: block by block (as before silence waited longer) and four blocks a slice.
    DetachedWorker blockwise, batched;
    blockwise.enable (true, true);
    batched.enable (true, true);
    std::vector<float> l, r;

    for (int part = 0; part < 3; ++part)
    {
        for (int block = 0; block < 40; ++block)
        {
            l.assign (512, 0.0f);
            r.assign (512, 0.0f);

            if (part != 1)
                for (int i = 0; i < 512; ++i)
                {
                    const auto t = (double) ((part * 40 + block) * 512 + i) / 48000.0;
                    l[(size_t) i] = (float) (0.5 * std::sin (twoPi * 1000.0 * t));
                    r[(size_t) i] = (float) (0.1 * std::sin (twoPi * 250.0 * t));
                }

            blockwise.worker.push (l.data(), r.data(), 512, 0, true);
            blockwise.worker.useTimeSlice();
            batched.worker.push (l.data(), r.data(), 512, 0, true);

            if (block % 4 == 3)
                batched.worker.useTimeSlice();
        }

        const auto* a = blockwise.worker.takeSpectrum();
        const auto* b = batched.worker.takeSpectrum();
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (a->frameCount, b->frameCount) << part;
        EXPECT_EQ (a->silent, b->silent) << part;
        EXPECT_EQ (a->loudness, b->loudness) << part;
        EXPECT_EQ (a->current, b->current) << part;
        EXPECT_EQ (a->lower, b->lower) << part;
        EXPECT_EQ (a->upper, b->upper) << part;
    }
}

TEST (SpectrumWorker, NonFiniteSamplesBecomeZero)
{
    DetachedWorker d;
    auto& w = d.worker;
    d.enable (true, true);

    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto left = sineWave (1000.0, 48000.0, 8192 + 2048, 0.5), right = left;
    for (size_t i = 0; i < left.size(); i += 97)
    {
        left[i] = nan;
        right[i + 1] = -inf;
    }

    for (size_t pos = 0; pos < left.size(); pos += 512)
        w.push (left.data() + pos, right.data() + pos, 512, 0, true);

    d.drain();
    const auto* s = w.takeSpectrum();
    ASSERT_NE (s, nullptr);
    EXPECT_TRUE (std::isfinite (s->loudness));

    for (auto v : s->current)
        ASSERT_TRUE (std::isfinite (v));

    const auto* scope = w.takeScope();
    ASSERT_NE (scope, nullptr);
    for (int j = 0; j < scope->count; ++j)
    {
        ASSERT_TRUE (std::isfinite (scope->mid[(size_t) j]));
        ASSERT_TRUE (std::isfinite (scope->side[(size_t) j]));
    }
}

//==================================================================================================
TEST (AnalysisThread, OnePerProcessWhileHeld)
{
    std::weak_ptr<AnalysisThread> weak;

    {
        auto a = AnalysisThread::getShared();
        auto b = AnalysisThread::getShared();
        EXPECT_EQ (a, b);
        EXPECT_EQ (a->getThreadName(), "Zizivedi analysis");
        EXPECT_TRUE (a->isThreadRunning());

        SpectrumWorker worker;
        EXPECT_EQ (&worker.getThread(), a.get());
        EXPECT_FALSE (a->contains (&worker)); // registered only by prepare
        worker.prepare (48000.0);
        EXPECT_TRUE (a->contains (&worker));
        weak = a;
    }

    // The last owner stopped and deleted it; the next user starts a new one.
    EXPECT_TRUE (weak.expired());
    auto again = AnalysisThread::getShared();
    EXPECT_TRUE (again->isThreadRunning());
}
