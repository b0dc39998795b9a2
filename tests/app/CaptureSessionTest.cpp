/*
 * Drives a CaptureSession from a test producer in place of the system's audio and checks the file,
 * the counters and the stop reason it leaves. Frames go from the producer into a ring; the
 * session's worker takes them out in chunks, writes them to a WAV file, tracks the first and last
 * loud frame and, once there is sound, feeds the meters and the analysis. Most tests queue or push
 * frames, settle, stop and compare the file bit for bit. Settling matters, because the worker runs
 * on its own thread and a check made earlier would race with it. Later tests add player events and
 * a disk that is really full.
 */
#include "app/capture/CaptureSession.h"
#include "app/capture/CaptureFiles.h"
#include "app/captureview/PlayerEventHandling.h"
#include "support/AllocationCounter.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestCaptureSource.h"
#include "support/TestSupport.h"
#include "support/Waiting.h"
#include "support/WavFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace zizivedi::app
{
namespace
{

using test::TestCaptureSource;
using Frames = TestCaptureSource::Frames;

// An upper limit for waits on the worker, generous so that a loaded machine does not fail a test;
// a wait that succeeds returns early.
constexpr int waitMs = 30000;
// With two 4-byte floats to a frame, n frames end at byte 104 + 8n. The disk-full tests use this
// to place a size limit at a chosen frame.
constexpr int64_t juceDataStart = 104; // JUCE's stereo float WAV header

/** Frames whose every sample differs from its neighbours: a capture file can be checked bit for
    bit. Quiet (below -60 dBFS) unless loud. */
Frames distinctFrames (int64_t first, int count, bool loud = true)
{
    // Samples depend on the absolute frame number, so distinctFrames (10000, n) continues
    // distinctFrames (0, 10000), and a shifted or repeated block in a file shows up.
    Frames frames;
    frames.left.resize ((size_t) count);
    frames.right.resize ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto n = first + i;
        const auto scale = loud ? 1.0f / 32768.0f : 1.0e-8f;
        // Even frames are raised by 40000 before scaling, which forces neighbours apart. When
        // loud, frame 0 gives 7232 / 32768 * 0.5 = 0.110 and frame 1 gives -24849 / 32768 * 0.5 =
        // -0.379.
        frames.left[(size_t) i] = (float) (((n * 7919) % 65536) - 32768 + 40000 * ((n & 1) == 0)) * scale * 0.5f;
        // The 0.3 offset keeps the loud right channel between 0.05 and 0.55, so every loud frame
        // is above the threshold whatever its left sample is. Quiet samples stay below 0.0004 on
        // both channels.
        frames.right[(size_t) i] = (float) (((n * 104729) % 65536) - 32768) * scale * 0.25f + (loud ? 0.3f : 0.0f);
    }

    return frames;
}

Frames silence (int count)
{
    Frames frames;
    frames.left.assign ((size_t) count, 0.0f);
    frames.right.assign ((size_t) count, 0.0f);
    return frames;
}

// Joins two stretches in time; it does not mix them. The first is taken by value, so the caller's
// frames are unchanged.
Frames operator+ (Frames a, const Frames& b)
{
    a.left.insert (a.left.end(), b.left.begin(), b.left.end());
    a.right.insert (a.right.end(), b.right.begin(), b.right.end());
    return a;
}

/** A session on a test producer, writing into a folder of its own. */
struct Rig
{
    // The pointer is taken before the move because the session then owns the producer. It stays
    // valid for as long as the session exists.
    explicit Rig (double rate = 48000.0)
    {
        auto owned = std::make_unique<TestCaptureSource> (rate);
        source = owned.get();
        session = std::make_unique<CaptureSession> (std::move (owned));
    }

    // A failure is recorded with its message and also returned, so a test can wrap the call in
    // ASSERT_TRUE and leave before it uses a session that is not running.
    bool start (const CaptureOptions& options = {})
    {
        juce::String error;
        const auto started = session->start (options, file, error);
        EXPECT_TRUE (started) << error;
        return started;
    }

    /** Waits until the worker has taken everything from the ring and then run its slow checks
        twice: every rule that the frames so far can fire has had its cycle. */
    void settle()
    {
        // An empty ring means the frames were taken, not that they were dealt with, hence the
        // second wait. Both waits also end when the session leaves the running state, since a
        // stopped worker empties nothing and runs no more checks.
        auto& ring = source->getRing();
        ASSERT_TRUE (test::sleepUntil (
            [&] { return ring.getReadPosition() == ring.getWritePosition() || session->state != CaptureSession::running; }, waitMs, 1));
        // Read after the ring is empty. A check already under way may have started before the last
        // frames were handled, so one more is not enough; two guarantee a complete one.
        const auto checks = source->slowChecks.load();
        ASSERT_TRUE (
            test::sleepUntil ([&] { return source->slowChecks >= checks + 2 || session->state != CaptureSession::running; }, waitMs, 1));
    }

    // For captures that end by themselves: it does not call stop(), which could put the user's
    // reason in place of the expected one.
    bool waitStopped()
    {
        return test::sleepUntil ([&] { return session->state == CaptureSession::stopped; }, waitMs, 1);
    }

    /** The file's samples against the frames, bit for bit, and both readers agree on the count. */
    void expectFile (const Frames& expected)
    {
        // Compares the data on disk, so the session must have stopped and closed the file. The
        // size is asserted first because the comparison runs over the full length of both.
        const auto samples = test::wavDataOnDisk (file);
        ASSERT_EQ (samples.size(), (size_t) expected.size() * 2);

        std::vector<float> interleaved;

        for (int i = 0; i < expected.size(); ++i)
        {
            interleaved.push_back (expected.left[(size_t) i]);
            interleaved.push_back (expected.right[(size_t) i]);
        }

        // Bits rather than values: a NaN is not equal to itself, and a float comparison would
        // accept -0 for +0.
        EXPECT_TRUE (test::sameBits (samples.data(), interleaved.data(), samples.size()));
        // Two unrelated readers take the frame count from the file, which catches a header that
        // disagrees with the data.
        const auto readable = test::readableFrames (file);
        EXPECT_EQ (readable.juce, expected.size());

        if (expected.size() > 0) // ffprobe finds no duration in an empty file
        {
            EXPECT_EQ (readable.ffprobe, expected.size());
        }
    }

    // The order of the members matters. The path is built from the temporary folder, so that comes
    // first; the session comes last and is therefore destroyed first, while its file's folder
    // still exists.
    test::TempFolder temp;
    // The subfolder is not created here, so a successful start also shows that the session makes
    // it.
    juce::File file = temp.get().getChildFile ("Zizivedi Capture").getChildFile ("capture.wav");
    TestCaptureSource* source = nullptr;
    std::unique_ptr<CaptureSession> session;
};

// Takes the leading frames; count must not exceed the number there are.
Frames first (const Frames& frames, int count)
{
    Frames part;
    part.left.assign (frames.left.begin(), frames.left.begin() + count);
    part.right.assign (frames.right.begin(), frames.right.begin() + count);
    return part;
}

//==================================================================================================
TEST (CaptureSession, AStopWithoutAStartReturnsAtOnce)
{
    Rig rig;
    // Must neither wait for a worker that was never started nor leave the idle state; a reason of
    // 0 means that no capture has ended.
    rig.session->stop();
    EXPECT_EQ (rig.session->state, CaptureSession::idle);
    EXPECT_EQ (rig.session->stopReason, 0);
    EXPECT_EQ (rig.session->sampleRate(), 0.0);
    EXPECT_EQ (rig.session->elapsedSeconds(), 0.0);
    EXPECT_EQ (rig.session->keptSeconds(), 0.0);
    EXPECT_EQ (rig.session->secondsSinceSound(), 0.0);
    EXPECT_EQ (CaptureSession::reasonText (6), "The disk is full, so the capture stopped. What was captured is kept.");
    // These values fit a threshold of two seconds of audio with a floor of 1 MiB. At 48 kHz two
    // seconds are 768000 bytes, so the floor applies; at 96 kHz they are 1536000.
    EXPECT_EQ (CaptureSession::diskThresholdBytes (48000.0), 1048576);
    EXPECT_EQ (CaptureSession::diskThresholdBytes (96000.0), 1536000);
}

TEST (CaptureSession, AFailedStartSaysWhy)
{
    {
        Rig rig;
        // The producer's own message must reach the caller unchanged, with the session left idle.
        rig.source->startError = "Player has no audio to capture.";
        juce::String error;
        EXPECT_FALSE (rig.session->start ({}, rig.file, error));
        EXPECT_EQ (error, "Player has no audio to capture.");
        EXPECT_EQ (rig.session->state, CaptureSession::idle);
    }

    {
        Rig rig;
        // A regular file stands where the parent folder should be, so the capture file cannot be
        // created.
        const auto blocked = rig.temp.get().getChildFile ("blocked");
        ASSERT_TRUE (blocked.replaceWithText ("a file where the folder would be"));
        juce::String error;
        EXPECT_FALSE (rig.session->start ({}, blocked.getChildFile ("capture.wav"), error));
        EXPECT_EQ (error, "Couldn't create the temporary capture file in " + blocked.getFullPathName() + ".");
        // Whatever a start has set going must be undone when the file fails, or the producer would
        // run on without a consumer.
        EXPECT_FALSE (rig.source->isRunning());
        EXPECT_EQ (rig.session->state, CaptureSession::idle);
    }
}

TEST (CaptureSession, TheApplicationGoesToTheBackend)
{
    Rig rig;
    AudioAppInfo app;
    app.name = "Player";
    app.appId = "spotify";
    app.pid = 42;
    juce::String error;
    ASSERT_TRUE (rig.session->start (app, true, {}, rig.file, error)) << error;
    EXPECT_EQ (rig.source->target.appId, "spotify");
    EXPECT_EQ (rig.source->target.pid, 42);
    EXPECT_TRUE (rig.source->muted);
    rig.session->stop();

    // The system's backend refuses an application without a process.
    CaptureSession system;
    // A session built without a producer uses the real backend. The request fails with the
    // application's name in the message, and nothing is captured from the machine running the
    // test.
    app.pid = 0;
    EXPECT_FALSE (system.start (app, false, {}, rig.file, error));
    EXPECT_EQ (error, "Player has no audio to capture.");
    EXPECT_EQ (system.state, CaptureSession::idle);
}

TEST (CaptureSession, TheFileHoldsEveryFrameBitForBit)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Rig rig (rate);

        // Denormals, infinities and NaNs go into the file as they came.
        auto queued = distinctFrames (0, 10000);
        // Each special value sits on a frame of its own, so a bad sample can be traced to one
        // kind. The mismatch would be invisible to a comparison by value for the NaN.
        queued.left[10] = std::numeric_limits<float>::quiet_NaN();
        queued.right[11] = std::numeric_limits<float>::infinity();
        queued.left[12] = -std::numeric_limits<float>::infinity();
        queued.right[13] = std::numeric_limits<float>::denorm_min();
        rig.source->queueAtStart (queued);
        ASSERT_TRUE (rig.start());
        EXPECT_EQ (rig.session->sampleRate(), rate);
        EXPECT_EQ (rig.session->state, CaptureSession::running);

        const auto pushed = distinctFrames (10000, 30000);
        // The return value is the number of frames the ring accepted. All 30000 must fit, or the
        // missing ones would look like a fault of the file.
        EXPECT_EQ (rig.source->push (pushed), 30000);
        rig.settle();
        rig.session->stop();

        EXPECT_EQ (rig.session->state, CaptureSession::stopped);
        EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::stoppedByUser);
        EXPECT_EQ (rig.session->framesWritten, 40000);
        EXPECT_EQ (rig.session->gapCount, 0);
        EXPECT_FALSE (rig.source->isRunning());
        rig.expectFile (queued + pushed);

        MeterReadings meters;
        // The readings remain available after the stop.
        ASSERT_TRUE (rig.session->readMeters (meters));
        EXPECT_GT (meters.blockCount, 0);
    }
}

TEST (CaptureSession, LoudFramesAndTheKeptRange)
{
    constexpr float t = 0.001f; // -60 dBFS as the session computes it
    // Guards the premise of the table below: if the power did not round to exactly this float,
    // "equal to the threshold" would test some other value.
    ASSERT_EQ ((float) std::pow (10.0, -60.0 / 20.0), t);
    const auto above = std::nextafter (t, 1.0f);

    struct Loud
    {
        int frame, channel;
        float value;
    };

    // The kept range is half open: keptEnd is one past the last loud frame. A sound frame of -1
    // means nothing loud was found.
    struct Case
    {
        const char* name;
        std::vector<Loud> samples;
        bool trim;
        int64_t trimStart, keptEnd, firstSound, lastSound;
    };

    // In the second case 2000 and 3000 are just above the threshold and 3500 is equal to it, so
    // the kept range is [2000, 3001). With trimming on and nothing loud the range is empty, [0,
    // 0); with trimming off it is all 5000 frames.
    const Case cases[] = {
        { "a sample equal to the threshold is not loud", { { 1000, 0, t }, { 1500, 1, -t } }, true, 0, 0, -1, -1 },
        { "just above it is", { { 1000, 0, t }, { 2000, 0, above }, { 3000, 1, -above }, { 3500, 0, -t } }, true, 2000, 3001, 2000, 3000 },
        { "infinity is loud, NaN is not",
          { { 100, 0, std::numeric_limits<float>::quiet_NaN() }, { 200, 1, -std::numeric_limits<float>::infinity() } },
          true,
          200,
          201,
          200,
          200 },
        { "a loud first frame", { { 0, 1, 0.5f } }, true, 0, 1, 0, 0 },
        { "trimming off keeps everything", { { 2000, 0, 0.5f } }, false, 0, 5000, 2000, 2000 },
        { "trimming off and nothing loud", {}, false, 0, 5000, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        auto frames = silence (5000);

        for (const auto& loud : c.samples)
            (loud.channel == 0 ? frames.left : frames.right)[(size_t) loud.frame] = loud.value;

        CaptureOptions options;
        options.trimSilence = c.trim;
        ASSERT_TRUE (rig.start (options));
        // With trimming off there is nothing to wait for, so the flag is down from the start, even
        // in a capture that stays silent.
        EXPECT_EQ (rig.session->waitingForSound.load(), c.trim);
        rig.source->push (frames);
        rig.settle();

        EXPECT_EQ (rig.session->waitingForSound.load(), c.trim && c.firstSound < 0);
        rig.session->stop();
        EXPECT_EQ (rig.session->trimStart, c.trimStart);
        EXPECT_EQ (rig.session->keptEnd, c.keptEnd);
        EXPECT_EQ (rig.session->firstSoundFrame, c.firstSound);
        EXPECT_EQ (rig.session->lastSoundFrame, c.lastSound);
        // Trimming sets the bounds and leaves the file alone: the silence is still written.
        EXPECT_EQ (rig.session->framesWritten, 5000);
        // For the second case this is 1001 / 48000, about 0.0209 seconds.
        EXPECT_NEAR (rig.session->keptSeconds(), (double) (c.keptEnd - c.trimStart) / 48000.0, 1e-12);

        // Nothing loud: the meters and the analysis received nothing.
        MeterReadings meters;
        ASSERT_TRUE (rig.session->readMeters (meters));
        // Compares two truths: the meters are empty exactly when no loud frame came, in both
        // directions.
        EXPECT_EQ (meters.blockCount == 0, c.firstSound < 0);
        SpectrumSnapshot snapshot;
        // Zero in the loud cases too: at most 5000 frames follow the first sound, and no snapshot
        // is ready after so few.
        EXPECT_EQ (rig.session->takeAnalysisSnapshot (snapshot, 0), 0);
    }
}

TEST (CaptureSession, TheSilenceStopNeedsItsToggleASoundAndPermission)
{
    constexpr int silenceFrames = 240000; // 5 s at 48 kHz

    struct Case
    {
        const char* name;
        bool toggle, sound, allowed;
    };

    const Case cases[] = {
        { "all three", true, true, true },
        { "toggle off", false, true, true },
        { "no sound", true, false, true },
        { "not allowed", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto loud = c.sound ? distinctFrames (0, 100) : silence (100);
        // The silence queued is one frame short of the limit, so no case can stop before the
        // permission below has been set.
        rig.source->queueAtStart (loud + silence (silenceFrames - 1));

        CaptureOptions options;
        options.stopWhenTrackEnds = c.toggle;
        ASSERT_TRUE (rig.start (options));
        rig.session->silenceStopAllowed = c.allowed;

        // One frame short of five seconds after the last loud one.
        rig.settle();
        ASSERT_EQ (rig.session->state, CaptureSession::running);
        EXPECT_EQ (rig.session->framesWritten, 100 + silenceFrames - 1);

        // This frame completes the five seconds: 100 loud frames and 240000 silent ones, 240100 in
        // all.
        rig.source->push (silence (1));
        rig.settle();

        if (c.toggle && c.sound && c.allowed)
        {
            ASSERT_TRUE (rig.waitStopped());
            EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::silence);
            EXPECT_EQ (rig.session->framesWritten, 100 + silenceFrames);
            // The silence that triggered the stop is in the file but outside the kept range, which
            // ends after the last loud frame, number 99.
            EXPECT_EQ (rig.session->keptEnd, 100);
            EXPECT_NEAR (rig.session->secondsSinceSound(), 5.0, 1e-12);
            continue;
        }

        // Settling ran complete checks after the last frame, so still running means the rule
        // declined, not that it had no chance to fire.
        EXPECT_EQ (rig.session->state, CaptureSession::running);

        if (! c.allowed)
        {
            // Allowed again: the rule fires without another frame.
            rig.session->silenceStopAllowed = true;
            ASSERT_TRUE (rig.waitStopped());
            EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::silence);
        }

        rig.session->stop();
        EXPECT_EQ (rig.session->state, CaptureSession::stopped);
    }
}

TEST (CaptureSession, TheAnalysersStartAtTheFirstLoudFrameInsideAChunk)
{
    // The frames are all in the ring before the worker starts, so it reads them in whole chunks
    // of 4096: [0, 4096) with sound from frame 100, then 4096 at a time.
    constexpr int total = 30100;
    auto frames = silence (100) + distinctFrames (100, total - 100);

    // The meters take samples that are not finite as they come; the loudness and the spectrum
    // take them as 0.
    frames.left[5000] = std::numeric_limits<float>::quiet_NaN();
    frames.right[6000] = -std::numeric_limits<float>::infinity();
    // A second copy with zeros in place of the two odd samples, since the meters and the spectrum
    // must be fed different input to match the session.
    auto finite = frames;
    finite.left[5000] = 0.0f;
    finite.right[6000] = 0.0f;

    Rig rig;
    rig.source->queueAtStart (frames);
    ASSERT_TRUE (rig.start());
    rig.settle();
    rig.session->stop();
    EXPECT_EQ (rig.session->firstSoundFrame, 100);
    EXPECT_EQ (rig.session->trimStart, 100);

    // Repeats the worker's feeding by hand with fresh analysers. The chunk edges stay at multiples
    // of 4096 wherever the feed begins: from frame 100 the first block is [100, 4096), 3996 frames
    // long, and the last is [28672, 30100).
    const auto feed = [&] (int from, MeterBank& bank, SpectralWindows& windows, FftAnalyser& analyser)
    {
        bank.prepare (48000.0);
        analyser.prepare (48000.0);
        windows.prepare (48000.0, analyser);
        // Has to be the response the session itself uses, or the snapshots would differ for a
        // reason that is not under test.
        windows.setSpeed (ResponseMode::playthrough);
        bool ready = false;

        for (int chunk = 0; chunk < total; chunk += CaptureSession::maxChunkFrames)
        {
            const auto start = std::max (chunk, from);
            const auto n = std::min (chunk + CaptureSession::maxChunkFrames, total) - start;
            bank.process (frames.left.data() + start, frames.right.data() + start, n, 0);
            windows.processLoudness (finite.left.data() + start, finite.right.data() + start, n);
            analyser.pushInput (finite.left.data() + start, finite.right.data() + start, n, windows, ready);
        }

        // Without a finished analysis the snapshots could match simply by being empty.
        EXPECT_TRUE (ready);
    };

    MeterReadings published;
    ASSERT_TRUE (rig.session->readMeters (published));
    SpectrumSnapshot analysed;
    EXPECT_GT (rig.session->takeAnalysisSnapshot (analysed, 0), 0);

    // The feed from 0 is the counter-check: 100 extra frames of silence must change both results,
    // which proves that the comparison can tell the two starts apart.
    for (const auto from : { 100, 0 })
    {
        SCOPED_TRACE (from);
        MeterBank bank;
        SpectralWindows windows;
        FftAnalyser analyser;
        feed (from, bank, windows, analyser);

        MeterReadings expected;
        bank.readings (expected);
        SpectrumSnapshot expectedAnalysis;
        windows.snapshot (expectedAnalysis);

        const auto metersAlike = published == expected;
        // Byte for byte, so even a difference in the last bit of one value counts.
        const auto analysisAlike = std::memcmp (&analysed, &expectedAnalysis, sizeof (SpectrumSnapshot)) == 0;

        // Fed from the first loud frame, exactly; fed from the start of the chunk, not.
        EXPECT_EQ (metersAlike, from == 100);
        EXPECT_EQ (analysisAlike, from == 100);
    }
}

TEST (CaptureSession, TheWorkerAllocatesOnlyTheAnalysisWindowRecords)
{
    for (const auto sound : { false, true })
    {
        SCOPED_TRACE (sound ? "sound: meters and analysis" : "waiting for sound: the file alone");
        Rig rig;

        // Counted on the worker from its 2nd slow check to its 10th: 200 cycles, about 2 s.
        std::unique_ptr<test::AllocationCounter> counter;
        // Set on the worker and polled by the loop below, hence atomic; -1 means that counting has
        // not finished.
        std::atomic<int64_t> allocations { -1 };
        int64_t firstFrame = 0, lastFrame = 0;
        // Runs on the worker, so the counter is created on the thread whose allocations are of
        // interest. It refers to local variables, which is why the session is stopped before they
        // go away.
        rig.source->onSlowCheck = [&] (int check)
        {
            if (check == 2)
            {
                firstFrame = rig.session->framesWritten;
                counter = std::make_unique<test::AllocationCounter>();
            }
            else if (check == 10)
            {
                allocations = counter->allocations();
                lastFrame = rig.session->framesWritten;
            }
        };

        ASSERT_TRUE (rig.start());
        // The loop feeds blocks of 960 frames, 20 ms each, until the tenth check has reported. The
        // cap of 300 seconds of audio ends it if that never happens, and the assertion after it
        // then fails.
        int64_t pushed = 0;

        // Five times as fast as real time.
        while (allocations < 0 && pushed < 48000 * 300)
        {
            rig.source->push (sound ? distinctFrames (pushed, 960) : silence (960));
            pushed += 960;
            juce::Thread::sleep (2);
        }

        rig.session->stop();
        // Follows the stop, since until then the callback on the worker could still be using the
        // counter.
        counter.reset();
        ASSERT_GE (allocations, 0);

        if (! sound)
        {
            EXPECT_EQ (allocations, 0);
            continue;
        }

        // A window record a second and, with each snapshot, its statistics.
        const auto countedSeconds = (double) (lastFrame - firstFrame) / 48000.0;
        EXPECT_GT (countedSeconds, 2.0);
        // Two allocations a second and ten to spare: if 10 seconds of audio were counted, up to 30
        // are accepted. A single allocation per chunk or cycle would go far beyond that.
        EXPECT_LE ((double) allocations, 2.0 * countedSeconds + 10.0);
    }
}

TEST (CaptureSession, TheSongEndFrameEndsTheKeptRange)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> loud; // loud stretches [from, to) of 20000 frames
        int64_t songEnd;
        bool setBeforeTheFrames;
        int64_t framesWritten, trimStart, keptEnd;
    };

    // In the second case the song ends at 11000 but the last loud frame before it is 9999, so the
    // range ends at 10000; cutting a range that ran to 20000 down to the song's end would give
    // 11000. When the end comes before any sound, the range is empty. Frame 0 is a valid end, so
    // it must not be taken for "not set".
    const Case cases[] = {
        { "before the frames consumed, inside a block loud before and after it", { { 0, 20000 } }, 15000, false, 20000, 0, 15000 },
        { "inside a block whose loud frames all follow it", { { 500, 10000 }, { 11100, 20000 } }, 11000, false, 20000, 500, 10000 },
        { "after the last loud frame", { { 500, 3000 } }, 15000, false, 20000, 500, 3000 },
        { "before the first loud frame", { { 8000, 20000 } }, 6000, false, 20000, 0, 0 },
        { "set before the frames arrive: none written past it", { { 0, 20000 } }, 5000, true, 5000, 0, 5000 },
        { "at frame 0", { { 0, 20000 } }, 0, true, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto frames = silence (20000);
        const auto sound = distinctFrames (0, 20000);

        // Cuts the loud stretches out of one continuous signal, with the upper bound excluded, so
        // a sample keeps the value that belongs to its frame number.
        for (const auto& [from, to] : c.loud)
            for (int i = from; i < to; ++i)
            {
                frames.left[(size_t) i] = sound.left[(size_t) i];
                frames.right[(size_t) i] = sound.right[(size_t) i];
            }

        Rig rig;
        ASSERT_TRUE (rig.start());

        // Two situations: an end known ahead stops the writing at that frame, while an end learned
        // after the frames were written leaves all 20000 in the file and only moves the end of the
        // kept range.
        if (c.setBeforeTheFrames)
            rig.session->songEndFrame = c.songEnd;

        rig.source->push (frames);
        // When the end was set ahead, the worker may stop with frames left in the ring; settling
        // returns then because the state has changed.
        rig.settle();

        if (! c.setBeforeTheFrames)
            rig.session->songEndFrame = c.songEnd;

        ASSERT_TRUE (rig.waitStopped());
        EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::songEnded);
        EXPECT_EQ (rig.session->framesWritten, c.framesWritten);
        EXPECT_EQ (rig.session->trimStart, c.trimStart);
        EXPECT_EQ (rig.session->keptEnd, c.keptEnd);
        EXPECT_FALSE (rig.source->isRunning());
        rig.expectFile (first (frames, (int) c.framesWritten));

        // The first reason stands: a user stop after the end of the song does not replace it.
        rig.session->stop();
        EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::songEnded);
    }
}

TEST (CaptureSession, AWorkerHeldBackPastTheRingSeesOneGap)
{
    // The ring is full before the worker runs, and the next packet finds no room.
    constexpr int capacity = (int) CaptureRing::capacity;
    constexpr int packet = 4096;
    const auto kept = distinctFrames (0, capacity);
    const auto dropped = distinctFrames (capacity, packet);
    const auto after = distinctFrames (capacity + packet, packet);

    Rig rig;
    // Makes the excess exactly one packet. The ring takes the packets before it and refuses that
    // one whole.
    rig.source->packetFrames = packet;
    rig.source->queueAtStart (kept + dropped);
    ASSERT_TRUE (rig.start());
    // The write position counts accepted frames only, so the refused packet has not moved it.
    EXPECT_EQ (rig.source->getRing().getWritePosition(), capacity);

    // Waits until two packets' worth of room is free, so that the next push is accepted and the
    // refused packet remains the only loss.
    ASSERT_TRUE (test::sleepUntil ([&] { return rig.source->getRing().getReadPosition() >= 2 * packet; }, waitMs, 1));
    EXPECT_EQ (rig.source->push (after), packet);
    rig.settle();
    rig.session->stop();

    EXPECT_EQ (rig.session->gapCount, 1);
    // A gap is counted, not filled: the file goes straight from the last frame kept to the first
    // one after the gap.
    EXPECT_EQ (rig.session->framesWritten, capacity + packet);
    EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::stoppedByUser);
    rig.expectFile (kept + after);
}

TEST (CaptureSession, TheBackendEndsTheCapture)
{
    struct Case
    {
        const char* name;
        // A pointer to a member, so one loop body can raise either flag on the producer.
        std::atomic<bool> TestCaptureSource::*flag;
        CaptureStopReason reason;
    };

    const Case cases[] = {
        { "the output changed", &TestCaptureSource::failed, CaptureStopReason::outputChanged },
        { "the app quit", &TestCaptureSource::exited, CaptureStopReason::appQuit },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto frames = distinctFrames (0, 5000);
        rig.source->queueAtStart (frames);
        ASSERT_TRUE (rig.start());
        // The frames must be in the file before the flag goes up, or the comparison below would
        // depend on which the worker saw first.
        rig.settle();

        (rig.source->*c.flag) = true;
        ASSERT_TRUE (rig.waitStopped());
        EXPECT_EQ (rig.session->stopReason, (int) c.reason);
        EXPECT_FALSE (rig.source->isRunning());
        rig.expectFile (frames);

        // Final: a user stop afterwards changes nothing.
        rig.session->stop();
        EXPECT_EQ (rig.session->stopReason, (int) c.reason);
    }
}

TEST (CaptureSession, AWriteThatFailsIsADiskFullAndKeepsTheFramesOnDisk)
{
    // The disk fills in the middle of the capture, in the 13th chunk of 4096 frames: the header is
    // repaired to the twelve chunks written whole. The part of the 13th on disk is not claimed.
    Rig rig;
    const auto frames = distinctFrames (0, 100000);
    rig.source->queueAtStart (frames);
    bool stopped = false;

    {
        // Room for 50000 frames and 3 bytes. Twelve chunks are 49152 frames, so the 13th is cut
        // off after 848 frames and part of a sample.
        test::ScopedFileSizeLimit full (juceDataStart + 50000 * 8 + 3);
        ASSERT_TRUE (full.isActive());
        ASSERT_TRUE (rig.start());
        // Waits inside the limit and examines the file outside it, once writing is possible again.
        stopped = rig.waitStopped();
    }

    ASSERT_TRUE (stopped);
    EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::diskFull);
    EXPECT_FALSE (rig.source->isRunning());
    // The chunk that failed is not counted, although part of it reached the disk.
    EXPECT_EQ (rig.session->framesWritten, 12 * 4096);
    rig.expectFile (first (frames, 12 * 4096));
}

TEST (CaptureSession, AUserStopWhoseLastWriteFailsIsADiskFull)
{
    struct Case
    {
        const char* name;
        int tail; // frames that arrive as the capture stops
        int64_t framesWritten, framesKept;
    };

    // The disk has room for two more frames. A tail larger than the stream's buffer fails as it is
    // written and is not counted; a short one is taken into the buffer, counted, and lost when the
    // file is closed: the header claims only the two frames that reached the disk.
    const Case cases[] = { { "a write that fails", 5000, 10000, 10000 }, { "bytes lost in the stream's buffer", 100, 10100, 10002 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto frames = distinctFrames (0, 10000);
        rig.source->queueAtStart (frames);
        // These frames arrive during stop() itself, after the limit is in force, so the failure
        // falls on the last write.
        rig.source->queueAtStop (distinctFrames (10000, c.tail));
        ASSERT_TRUE (rig.start());
        // The first 10000 frames must be through the worker before the limit is set, to leave the
        // tail as the only thing that can fail.
        rig.settle();

        {
            // Room for 10002 frames, two more than have been captured. The tails need 40000 and
            // 800 bytes; 16 are left.
            test::ScopedFileSizeLimit full (juceDataStart + 10002 * 8);
            ASSERT_TRUE (full.isActive());
            rig.session->stop();
        }

        EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::diskFull);
        EXPECT_EQ (rig.session->state, CaptureSession::stopped);
        // The counter and the file may disagree: with the short tail 10100 frames were taken, yet
        // the file holds 10002.
        EXPECT_EQ (rig.session->framesWritten, c.framesWritten);
        rig.expectFile (distinctFrames (0, (int) c.framesKept));
    }
}

//==================================================================================================
// Player events on a running capture

/** A watcher whose snapshot the test sets. */
struct FixedWatcher : PlayerWatcher
{
    PlayerEvent snapshot;
    PlayerEvent current() const override { return snapshot; }
};

// A position of -1 means the player gave none, which makes the handler consult the watcher's
// snapshot. The time is on the same clock as the time given to push().
PlayerEvent playerEvent (PlayerEvent::State state, const char* title, double timeMs, double position = -1.0)
{
    PlayerEvent e;
    e.state = state;
    e.title = title;
    e.artist = "Band";
    e.duration = 200.0;
    e.position = position;
    e.timeMs = timeMs;
    return e;
}

TEST (CaptureSongEnd, PlayerEventsNameTheCaptureAndEndIt)
{
    for (const auto toggle : { true, false })
    {
        SCOPED_TRACE (toggle ? "stop when the track ends" : "toggle off");
        Rig rig;
        ASSERT_TRUE (rig.start());
        // The second argument dates the end of these frames: 144000 frames are 3 s, so the capture
        // covers 7000 to 10000 ms.
        rig.source->push (distinctFrames (0, 144000), 10000.0);
        rig.settle();
        ASSERT_EQ (rig.session->firstSoundFrame, 0);

        SongEndDetector detector;
        // Comes after the start, because the sample rate is not known before it.
        detector.reset (rig.session->sampleRate());
        FixedWatcher watcher;
        juce::String name = "before";

        // The view's first call: the watcher's blank snapshot.
        EXPECT_FALSE (handlePlayerEvent (PlayerEvent {}, *rig.session, detector, &watcher, toggle, name));
        EXPECT_EQ (name, "before");

        // 8000 ms is 2 s before the end: 144000 - 2 * 48000 = 48000.
        EXPECT_EQ (frameAtTime (*rig.session, 8000.0), 48000);
        EXPECT_FALSE (
            handlePlayerEvent (playerEvent (PlayerEvent::playing, "Song", 8000.0, 20.0), *rig.session, detector, &watcher, toggle, name));
        EXPECT_EQ (name, "Band - Song");

        // Playing without a position: the watcher's snapshot follows, and is logged too.
        watcher.snapshot = playerEvent (PlayerEvent::playing, "Song", 8500.0, 20.5);
        EXPECT_FALSE (
            handlePlayerEvent (playerEvent (PlayerEvent::playing, "Song", 8400.0), *rig.session, detector, &watcher, toggle, name));
        // The same sum gives the frames in the log: 8400 ms is 144000 - 76800 = 67200, and 8500 ms
        // is 72000. The event comes first, then the snapshot.
        EXPECT_TRUE (detector.getLog().contains ("frame 67200: playing \"Band - Song\" id  duration 200.000 position -1.000\n"
                                                 "frame 72000: playing \"Band - Song\" id  duration 200.000 position 20.500\n"));

        // The next track, 3 s after the first sound: the end.
        EXPECT_TRUE (
            handlePlayerEvent (playerEvent (PlayerEvent::playing, "Next", 10000.0, 0.0), *rig.session, detector, &watcher, toggle, name));
        // The event's time is that of the last push, so the end falls exactly behind the last
        // frame captured.
        EXPECT_EQ (detector.getEndFrame(), 144000);
        EXPECT_EQ (name, "Band - Song") << "the capture keeps the ended song's name";

        // Afterwards every event is ignored, and leaves no line.
        const auto log = detector.getLog();
        EXPECT_FALSE (
            handlePlayerEvent (playerEvent (PlayerEvent::playing, "Later", 11000.0), *rig.session, detector, &watcher, toggle, name));
        EXPECT_EQ (detector.getLog(), log);
        EXPECT_EQ (name, "Band - Song");

        if (toggle)
        {
            EXPECT_EQ (rig.session->songEndFrame, 144000);
            ASSERT_TRUE (rig.waitStopped());
            EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::songEnded);
            EXPECT_EQ (rig.session->keptEnd, 144000);
        }
        else
        {
            // The toggle governs the session alone: the detector has found the end either way, but
            // without the toggle it is not passed on and the capture keeps running.
            EXPECT_EQ (rig.session->songEndFrame, -1);
            rig.settle();
            EXPECT_EQ (rig.session->state, CaptureSession::running);
            rig.session->stop();
        }

        const auto facts = songEndReportFacts (*rig.session, "spotify", toggle);
        EXPECT_EQ (facts.sampleRate, 48000.0);
        EXPECT_EQ (facts.firstSoundFrame, 0);
        EXPECT_EQ (facts.framesWritten, 144000);
        // The same for both toggles, since every pushed frame is loud and the song's end coincides
        // with the last of them.
        EXPECT_EQ (facts.keptEnd, 144000);
        EXPECT_EQ (facts.stopReason, (int) (toggle ? CaptureStopReason::songEnded : CaptureStopReason::stoppedByUser));
        EXPECT_TRUE (songEndReportText (facts, detector).contains (toggle ? "stopped: song ended\r\n" : "stopped: by the user\r\n"));
    }
}

//==================================================================================================
// A real full disk: a small tmpfs, mounted in a mount namespace of a child copy of this test.

constexpr const char* fullDiskVariable = "ZIZIVEDI_TEST_FULL_DISK";

// Runs in the child process, where the folder is a 4 MiB file system of its own. The two parts
// reach a full disk in different ways: a failed write, then the check of the free space.
void captureOntoAFullDisk (const juce::File& disk)
{
    // Frames faster than the disk can take: the write fails before the free space is checked.
    {
        Rig rig;
        rig.file = disk.getChildFile ("capture.wav");
        const auto frames = distinctFrames (0, 600000); // 4.8 MB on a 4 MiB disk
        rig.source->queueAtStart (frames);
        ASSERT_TRUE (rig.start());
        ASSERT_TRUE (rig.waitStopped());
        EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::diskFull);

        // The number of whole frames on disk, from the size less the header; the division drops a
        // partial frame.
        const auto present = (int) ((rig.file.getSize() - juceDataStart) / 8);
        EXPECT_LT (present, 600000);
        EXPECT_GT (present, 0);
        rig.expectFile (first (frames, present));

        // The kept range cannot be copied on this disk: the capture keeps it in place.
        const auto kept = keepCapturedAudio (rig.file, disk.getChildFile ("capture-kept.wav"), 1000, present, 32);
        // A copy would need room this disk lacks, so the range is moved to the front of the
        // capture file instead: frame 1000 becomes frame 0.
        EXPECT_FALSE (kept.copied);
        EXPECT_TRUE (kept.keptInPlace);
        // The attempt must not leave a partial copy behind, which would take up space and look
        // like a finished file.
        EXPECT_FALSE (disk.getChildFile ("capture-kept.wav").exists());
        rig.expectFile (first (distinctFrames (1000, present - 1000), present - 1000));
        // Frees the disk for the second part, which would otherwise begin below the threshold.
        rig.file.deleteFile();
    }

    // Frames at ten times real time: the free space runs below the threshold first.
    {
        Rig rig;
        rig.file = disk.getChildFile ("capture.wav");
        ASSERT_TRUE (rig.start());
        int64_t pushed = 0;
        Frames all;

        // The bound of 1000000 frames is 8 MB, twice the disk, so the loop ends even if the
        // session never stops.
        while (rig.session->state == CaptureSession::running && pushed < 1000000)
        {
            const auto packet = distinctFrames (pushed, 480);
            rig.source->push (packet);
            // Records what was pushed, including frames the session may no longer have written;
            // the final comparison cuts it to the count written.
            all.left.insert (all.left.end(), packet.left.begin(), packet.left.end());
            all.right.insert (all.right.end(), packet.right.begin(), packet.right.end());
            pushed += 480;
            juce::Thread::sleep (1);
        }

        ASSERT_TRUE (rig.waitStopped());
        EXPECT_EQ (rig.session->stopReason, (int) CaptureStopReason::diskFull);
        EXPECT_GE (rig.file.getBytesFreeOnVolume(), 0);
        // The space left is below the 1 MiB threshold for 48 kHz but was not used up, so this stop
        // came from the check and not from a failed write.
        EXPECT_LT (rig.file.getBytesFreeOnVolume(), CaptureSession::diskThresholdBytes (48000.0));
        rig.expectFile (first (all, (int) rig.session->framesWritten.load()));
    }
}

TEST (CaptureSession, AFullDiskStopsTheCaptureAndKeepsIt)
{
    // The test plays two parts. With the variable set it is the child and runs the capture;
    // without it, it is the parent that prepares the disk and starts the child.
    if (const auto disk = juce::SystemStats::getEnvironmentVariable (fullDiskVariable, {}); disk.isNotEmpty())
    {
        captureOntoAFullDisk (juce::File (disk));
        return;
    }

    if (! test::haveProgram ("unshare"))
        GTEST_SKIP() << "unshare is not installed";

    test::TempFolder mountPoint;
    test::ScopedEnvironment environment;
    // Set before the child is started, which inherits it and so knows its part and its folder.
    environment.set (fullDiskVariable, mountPoint.get().getFullPathName());

    // A trial mount first, so a system that forbids it skips the test instead of failing it. The
    // mount lives in the shell's own namespace and disappears with it. The argument after the
    // script arrives there as $0.
    const auto probe = test::runCommand (
        { "unshare", "-Urm", "/bin/sh", "-c", "mount -t tmpfs -o size=4m zizivedi-full \"$0\"", mountPoint.get().getFullPathName() });

    if (probe.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << probe.output;

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The exec puts the test program in the shell's place, so the exit code is the test's own, and
    // it runs inside the namespace that has the mount.
    const auto child = test::runCommand (
        { "unshare", "-Urm", "/bin/sh", "-c",
          "mount -t tmpfs -o size=4m zizivedi-full \"$0\" && exec \"$1\" --gtest_filter=CaptureSession.AFullDiskStopsTheCaptureAndKeepsIt",
          mountPoint.get().getFullPathName(), self });
    EXPECT_EQ (child.exitCode, 0) << child.output;
    // The exit code alone is not enough: a filter that matches nothing, or a skipped test, also
    // exits with 0.
    EXPECT_TRUE (child.output.contains ("[  PASSED  ] 1 test")) << child.output;
}

} // namespace
} // namespace zizivedi::app
