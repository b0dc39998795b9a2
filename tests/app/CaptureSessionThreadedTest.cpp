#include "app/capture/CaptureSession.h"
#include "support/TestCaptureSource.h"
#include "support/TestSupport.h"
#include "support/WavFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zizivedi::app
{
namespace
{

using test::TestCaptureSource;

/** A producer thread feeds packets as a capture thread does while this thread reads everything the
    session publishes, as the capture view does: the meters and the clock stamp never read torn,
    the counters only grow, and the file holds every frame. */
TEST (CaptureSessionThreaded, ProducerWorkerAndOwnerRunTogether)
{
    constexpr int rate = 48000;
    constexpr int totalFrames = 5 * rate;
    constexpr int packet = 480;

    auto frames = test::silenceThenSine (totalFrames, rate / 2, 0.5f);

    test::TempFolder temp;
    auto owned = std::make_unique<TestCaptureSource> ((double) rate);
    auto& source = *owned;
    source.stampsFromFrames = true;
    CaptureSession session (std::move (owned));

    juce::String error;
    ASSERT_TRUE (session.start ({}, temp / "capture.wav", error)) << error;

    std::atomic<bool> produced { false };
    std::thread producer (
        [&]
        {
            for (int done = 0; done < totalFrames; done += packet)
            {
                source.push (frames.left.data() + done, frames.right.data() + done, packet);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }

            produced = true;
        });

    int64_t lastWritten = 0;
    int32_t lastBlocks = 0;
    int version = 0;
    int stampReads = 0, meterReads = 0;
    SpectrumSnapshot snapshot;

    while (! produced || session.framesWritten < totalFrames)
    {
        const auto written = session.framesWritten.load();
        EXPECT_GE (written, lastWritten);
        EXPECT_LE (written, totalFrames);
        lastWritten = written;

        MeterReadings meters;

        if (session.readMeters (meters))
        {
            ++meterReads;
            EXPECT_GE (meters.blockCount, lastBlocks);
            EXPECT_TRUE (meters.running == 0 || meters.running == 1);
            lastBlocks = meters.blockCount;
        }

        CaptureClockStamp stamp;

        if (source.getClock().read (stamp) && stamp.frames > 0)
        {
            ++stampReads;
            ASSERT_EQ (stamp.timeMs, 1000.0 + (double) stamp.frames * 1000.0 / rate) << "a torn clock stamp";

            // A later stamp maps the time to the same frame; a reader that met a write in each
            // of its 64 tries (a writer preempted mid-write) places it at 0.
            const auto frame = frameAtTime (session, stamp.timeMs);
            EXPECT_TRUE (frame == stamp.frames || frame == 0) << frame << " for " << stamp.frames;
        }

        version = session.takeAnalysisSnapshot (snapshot, version);
        EXPECT_GE (session.keptEnd.load(), session.trimStart.load());
        std::this_thread::yield();
    }

    producer.join();
    session.stop();
    version = session.takeAnalysisSnapshot (snapshot, version);

    EXPECT_GT (stampReads, 0);
    EXPECT_GT (meterReads, 0);
    EXPECT_GT (version, 0) << "the analysis was published";
    EXPECT_EQ (session.state, CaptureSession::stopped);
    EXPECT_EQ (session.framesWritten, totalFrames);
    EXPECT_EQ (session.firstSoundFrame, rate / 2);
    EXPECT_EQ (session.trimStart, rate / 2);
    EXPECT_EQ (session.gapCount, 0);

    const auto samples = test::wavDataOnDisk (temp / "capture.wav");
    ASSERT_EQ (samples.size(), (size_t) totalFrames * 2);

    std::vector<float> interleaved;

    for (int i = 0; i < totalFrames; ++i)
    {
        interleaved.push_back (frames.left[(size_t) i]);
        interleaved.push_back (frames.right[(size_t) i]);
    }

    EXPECT_TRUE (test::sameBits (samples.data(), interleaved.data(), samples.size()));
}

/** The owner stops the capture while the producer still pushes: the stop waits for the worker's
    last drain, and whatever the ring held by then is in the file. */
TEST (CaptureSessionThreaded, StopWhileThePacketsStillArrive)
{
    constexpr int packet = 480;
    auto frames = test::silenceThenSine (200 * packet, 0, 0.25f);

    test::TempFolder temp;
    auto owned = std::make_unique<TestCaptureSource>();
    auto& source = *owned;
    CaptureSession session (std::move (owned));

    juce::String error;
    ASSERT_TRUE (session.start ({}, temp / "capture.wav", error)) << error;

    std::atomic<int> pushed { 0 };
    std::atomic<bool> stopProducing { false };
    std::thread producer (
        [&]
        {
            for (int done = 0; done < frames.size() && ! stopProducing; done += packet)
            {
                if (source.isRunning())
                    source.push (frames.left.data() + done, frames.right.data() + done, packet);

                pushed = done + packet;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    while (pushed < 50 * packet)
        std::this_thread::yield();

    session.stop();
    stopProducing = true;
    producer.join();

    EXPECT_EQ (session.state, CaptureSession::stopped);
    EXPECT_EQ (session.stopReason, (int) CaptureStopReason::stoppedByUser);
    const auto written = session.framesWritten.load();
    EXPECT_GE (written, 50 * packet);
    EXPECT_EQ (test::readableFrames (temp / "capture.wav").juce, written);
}

} // namespace
} // namespace zizivedi::app
