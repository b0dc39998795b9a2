#include "app/capture/CaptureFeed.h"
#include "app/capture/LoopbackCapture.h"

#include "support/AllocationCounter.h"
#include "support/MutexLockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace zizivedi;
using namespace zizivedi::app;

namespace
{
/** A feed on its own ring and clock, with helpers to send interleaved frames and read back. */
struct Fixture
{
    std::unique_ptr<CaptureRing> ring = std::make_unique<CaptureRing>();
    CaptureClock clock;
    std::unique_ptr<CaptureFeed> feed = std::make_unique<CaptureFeed> (*ring, clock);

    explicit Fixture (double rate = 48000.0) { feed->start (rate); }

    /** Frames whose left channel is base + i and right is -(base + i), as float. */
    static std::vector<float> ramp (int frames, float base)
    {
        std::vector<float> data ((size_t) frames * 2);
        for (int i = 0; i < frames; ++i)
        {
            data[(size_t) i * 2] = base + (float) i;
            data[(size_t) i * 2 + 1] = -(base + (float) i);
        }
        return data;
    }

    void send (int slot, const std::vector<float>& interleaved)
    {
        feed->streamData (slot, interleaved.data(), (int) interleaved.size() / 2);
    }

    /** Everything in the ring, and how many reads reported a gap. */
    std::vector<float> drainLeft (std::vector<float>* rightOut = nullptr, int* gaps = nullptr)
    {
        std::vector<float> left, right, l (4096), r (4096);
        for (;;)
        {
            const auto result = ring->read (l.data(), r.data(), 4096);
            if (gaps != nullptr && result.gapPassed)
                ++*gaps;
            if (result.numFrames == 0)
                break;
            left.insert (left.end(), l.begin(), l.begin() + result.numFrames);
            right.insert (right.end(), r.begin(), r.begin() + result.numFrames);
        }
        if (rightOut != nullptr)
            *rightOut = right;
        return left;
    }
};
} // namespace

// A lone stream reaches the ring bit for bit, in chunks of at most 4096 frames, with the clock
// counting every frame.
TEST (CaptureFeed, LoneStreamPassesBitForBitAndStampsTheClock)
{
    Fixture f;
    const auto slot = f.feed->streamAttached();
    ASSERT_EQ (slot, 0);

    auto data = Fixture::ramp (10000, 1.0f);
    data[6] = -0.0f; // a signed zero survives
    f.send (slot, data);

    std::vector<float> right;
    const auto left = f.drainLeft (&right);
    ASSERT_EQ (left.size(), 10000u);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (std::memcmp (&left[i], &data[i * 2], sizeof (float)), 0) << i;
        ASSERT_EQ (std::memcmp (&right[i], &data[i * 2 + 1], sizeof (float)), 0) << i;
    }

    CaptureClockStamp stamp;
    ASSERT_TRUE (f.clock.read (stamp));
    EXPECT_EQ (stamp.frames, 10000);
    EXPECT_GT (stamp.timeMs, 0.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 10000);
    EXPECT_EQ (f.feed->firstPacketFrames.load(), 4096u);
    EXPECT_EQ (f.feed->firstPacketFlags.load(), 0u);
    EXPECT_NE (f.feed->firstPacketTick.load(), 0u);
}

// Two streams are summed, each from the frame at which it attached.
TEST (CaptureFeed, StreamsAreSummedFromTheFrameTheyAttachedAt)
{
    Fixture f;
    const auto a = f.feed->streamAttached();
    f.send (a, Fixture::ramp (100, 0.0f));   // frames 0..99 of the timeline
    const auto b = f.feed->streamAttached(); // attaches at frame 100
    f.send (a, Fixture::ramp (50, 100.0f));
    EXPECT_EQ (f.feed->getTotalFrames(), 100) << "waits for the new stream";
    f.send (b, Fixture::ramp (50, 1000.0f));

    const auto left = f.drainLeft();
    ASSERT_EQ (left.size(), 150u);
    EXPECT_EQ (left[99], 99.0f);
    EXPECT_EQ (left[100], 100.0f + 1000.0f);
    EXPECT_EQ (left[149], 149.0f + 1049.0f);

    // Once b ends, a alone is no longer held up.
    f.feed->streamDetached (b);
    f.send (a, Fixture::ramp (10, 150.0f));
    EXPECT_EQ (f.drainLeft().back(), 159.0f);
}

// A stream that stops delivering holds the others up for 100 ms at most; its missing frames are
// zeros and it goes on from where the others are.
TEST (CaptureFeed, AStalledStreamHoldsTheOthersUpForAtMost100Ms)
{
    Fixture f;
    const auto a = f.feed->streamAttached();
    const auto b = f.feed->streamAttached();
    f.send (a, Fixture::ramp (4800, 1.0f));
    EXPECT_EQ (f.feed->getTotalFrames(), 0);
    f.send (a, Fixture::ramp (1000, 4801.0f));
    EXPECT_EQ (f.feed->getTotalFrames(), 1000);

    f.send (b, Fixture::ramp (10, 0.5f)); // late: lands at frame 1000
    const auto left = f.drainLeft();
    ASSERT_EQ (left.size(), 1010u);
    EXPECT_EQ (left[0], 1.0f);
    EXPECT_EQ (left[1000], 1001.0f + 0.5f);
}

// With no stream the feed makes zeros in real time; the first such packet is flagged silent.
TEST (CaptureFeed, PacesZerosWhileNothingIsAttached)
{
    Fixture f (44100.0);
    f.feed->tick (1000.0); // pacing starts here
    EXPECT_EQ (f.feed->getTotalFrames(), 0);
    f.feed->tick (1010.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 441);
    f.feed->tick (2000.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 44100);
    EXPECT_EQ (f.feed->firstPacketFlags.load(), CaptureFeed::silentFlag);
    EXPECT_EQ (f.feed->firstPacketFrames.load(), 441u);

    const auto left = f.drainLeft();
    ASSERT_EQ (left.size(), 44100u);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }));

    // Real time runs on until an attached stream delivers; its audio follows from the frame
    // reached. When it ends, pacing starts afresh.
    const auto slot = f.feed->streamAttached();
    f.feed->tick (2005.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 44320);
    f.send (slot, Fixture::ramp (100, 1.0f));
    f.feed->tick (2010.0);
    f.feed->tick (2400.0); // within the stall time: waits for more
    const auto resumed = f.drainLeft();
    ASSERT_EQ (resumed.size(), 44320u - 44100u + 100u);
    EXPECT_EQ (resumed[219], 0.0f);
    EXPECT_EQ (resumed[220], 1.0f);
    f.feed->streamDetached (slot);
    f.feed->tick (5000.0);
    f.feed->tick (5100.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 44420 + 4410);
}

// Attached streams that go quiet for longer than the stall time are followed by zeros in real
// time from their last frame; when audio comes again it follows those zeros.
TEST (CaptureFeed, StalledStreamsAreFollowedByZerosInRealTime)
{
    Fixture f;
    const auto slot = f.feed->streamAttached();
    f.send (slot, Fixture::ramp (480, 1.0f));
    f.feed->tick (1000.0); // the newest frame is at 1000 ms
    f.feed->tick (1000.0 + CaptureFeed::stallMs);
    EXPECT_EQ (f.feed->getTotalFrames(), 480) << "waits through short stalls";
    f.feed->tick (1000.0 + CaptureFeed::stallMs + 10.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 480 + (int64_t) ((CaptureFeed::stallMs + 10.0) * 48.0));

    for (auto ms = 1600.0; ms <= 2000.0; ms += 100.0) // the capture loop's pace
        f.feed->tick (ms);

    const auto zerosEnd = 480 + 48000;
    EXPECT_EQ (f.feed->getTotalFrames(), zerosEnd);

    f.send (slot, Fixture::ramp (10, 5.0f));
    f.feed->tick (2005.0);
    const auto left = f.drainLeft();
    ASSERT_EQ (left.size(), (size_t) zerosEnd + 10);
    EXPECT_EQ (left[479], 480.0f);
    EXPECT_EQ (left[480], 0.0f);
    EXPECT_EQ (left[(size_t) zerosEnd - 1], 0.0f);
    EXPECT_EQ (left[(size_t) zerosEnd], 5.0f);
}

// A tick long after the one before means the capture thread was held up, not that the streams
// went quiet: what they recorded meanwhile comes next and follows on without zeros. Only when the
// next look finds nothing either do zeros fill the time, and ticks that always come late still
// pace every other time.
TEST (CaptureFeed, ALateTickLooksAtTheStreamsAgainBeforeMakingZeros)
{
    Fixture f;
    const auto slot = f.feed->streamAttached();
    f.send (slot, Fixture::ramp (480, 1.0f));
    f.feed->tick (1000.0);
    f.feed->tick (1100.0);
    f.feed->tick (2100.0); // held up for a second
    EXPECT_EQ (f.feed->getTotalFrames(), 480);

    f.send (slot, Fixture::ramp (48000, 481.0f)); // what the server kept meanwhile
    f.feed->tick (2105.0);
    const auto left = f.drainLeft();
    ASSERT_EQ (left.size(), 48480u);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i], 1.0f + (float) i) << i;

    f.feed->tick (3200.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 48480) << "late";
    f.feed->tick (3210.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 48480 + 1105 * 48) << "nothing came: zeros up to now";

    f.feed->tick (4210.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 48480 + 1105 * 48);
    f.feed->tick (5210.0);
    EXPECT_EQ (f.feed->getTotalFrames(), 48480 + 3105 * 48);
}

// A hole (no data) is zeros that count like audio; an overflow on the server is a gap.
TEST (CaptureFeed, HolesAreZerosAndOverflowsAreGaps)
{
    Fixture f;
    const auto slot = f.feed->streamAttached();
    f.feed->streamData (slot, nullptr, 480);
    EXPECT_EQ (f.feed->firstPacketFlags.load(), CaptureFeed::silentFlag);
    f.feed->streamOverflow (slot);
    f.send (slot, Fixture::ramp (20, 1.0f));

    int gaps = 0;
    const auto left = f.drainLeft (nullptr, &gaps);
    ASSERT_EQ (left.size(), 500u);
    EXPECT_EQ (left[479], 0.0f);
    EXPECT_EQ (left[480], 1.0f);
    EXPECT_EQ (gaps, 1);
    EXPECT_EQ (f.ring->getNumGapsRecorded(), 1);
}

TEST (CaptureFeed, SlotsRunOutAndStartResets)
{
    Fixture f;
    for (int i = 0; i < CaptureFeed::maxStreams; ++i)
        EXPECT_EQ (f.feed->streamAttached(), i);
    EXPECT_EQ (f.feed->streamAttached(), -1);
    f.feed->streamData (-1, nullptr, 10); // ignored

    f.feed->start (48000.0);
    EXPECT_EQ (f.feed->numAttached(), 0);
    EXPECT_EQ (f.feed->firstPacketTick.load(), 0u);
    EXPECT_EQ (f.ring->getWritePosition(), 0);
}

// The read callback's work (mixing, the ring, the clock, the first-packet fields) allocates
// nothing and takes no lock, with one stream and with several.
TEST (CaptureFeed, ReadPathAllocatesAndLocksNothing)
{
    Fixture f;
    const auto a = f.feed->streamAttached();
    const auto b = f.feed->streamAttached();
    const auto data = Fixture::ramp (5000, 1.0f);
    std::vector<float> l (4096), r (4096);

    test::AllocationCounter allocations;
    test::MutexLockCounter locks;

    for (int round = 0; round < 20; ++round)
    {
        f.feed->streamData (a, data.data(), 480);
        f.feed->streamData (b, data.data(), 480);
        f.feed->streamData (a, nullptr, 4500);
        f.feed->streamData (b, data.data(), 4500);
        f.feed->streamOverflow (b);
        f.feed->tick (1000.0 + round);
        while (f.ring->read (l.data(), r.data(), 4096).numFrames > 0)
        {
        }
    }

    EXPECT_EQ (allocations.allocations(), 0);
    EXPECT_EQ (locks.locks(), 0);
    EXPECT_EQ (f.feed->getTotalFrames(), 20 * 4980);
}

TEST (CaptureCodes, FormatAndPlatformAnswers)
{
    struct Case
    {
        uint32_t code;
        const char* text;
    };

    const Case cases[] = {
        { 0, "0x00000000" },
        { 0x800705b4u, "0x800705b4" },
        { platform::errnoCode (ENOENT), "0x80070002" },
        { platform::soundServerCode (6), "0x80500006" },
        { 0xffffffffu, "0xffffffff" },
        { 0xau, "0x0000000a" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatHresult (c.code), c.text);

    EXPECT_EQ (platform::timeoutCode, 0x800705b4u);
    LoopbackCapture capture;
    EXPECT_FALSE (captureLooksBlocked (capture, 3.0));
    EXPECT_TRUE (canMuteCapturedApp());
}

// The process facts the capture uses: our own entry in the process table, and exit watching
// (nothing watchable: never "all exited").
TEST (CapturePlatform, ProcessTableAndExitWatch)
{
    const auto table = platform::readProcessTable();
    const auto self = table.find (platform::currentProcessId());
    ASSERT_NE (self, table.end());
    EXPECT_EQ (self->second.executable, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName());
    EXPECT_EQ (platform::executablePath (platform::currentProcessId()),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    EXPECT_TRUE (platform::executablePath (0).isEmpty());

    platform::ExitWatch watch;
    watch.watch ({ 0, -3, 2147483600 });
    EXPECT_EQ (watch.size(), 0);
    EXPECT_FALSE (watch.allExited());

    watch.watch ({ platform::currentProcessId() });
    EXPECT_EQ (watch.size(), 1);
    EXPECT_FALSE (watch.allExited());
    watch.clear();
    EXPECT_FALSE (watch.allExited());
}
