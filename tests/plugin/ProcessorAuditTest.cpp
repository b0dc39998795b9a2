/*
 * Runs the whole processor under eight set-ups and requires that its audio callbacks neither touch
 * the heap nor lock a mutex. The test body prepares the processor, then starts a thread that feeds
 * it blocks, while the body itself keeps the message loop turning. The counters live on the audio
 * thread and hand over their totals through plain variables, which are read after the join. Each
 * scenario differs from the defaults in at most one field.
 */
#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LibraryServiceFixture.h"
#include "support/MutexLockCounter.h"
#include "support/PlayerTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace zizivedi::test
{
namespace
{

/** One real-time scenario: how the processor is set up and how the host calls it. */
struct AuditCase
{
    const char* name;
    int blockSize = 512;
    bool editorAttached = false;
    bool lookahead = true;
    double lookaheadMs = 1.0;
    bool bypassed = false;
    bool playB = false;           // a reference plays on B, level-matched
    bool bandSoloGliding = false; // band 2 of 5 soloed while the message thread moves a crossover
};

class ProcessorAudit : public ::testing::TestWithParam<AuditCase>
{
};

/** Ten seconds of a sine pair at 48 kHz, processed on a thread of its own as a host's audio
    thread would, while this (the message) thread runs its timers; counts allocations and mutex
    locks on the audio thread only. */
TEST_P (ProcessorAudit, AudioThreadNeitherAllocatesNorLocks)
{
    const auto& c = GetParam();
    UserFoldersSandbox sandbox;
    ZizivediProcessor processor;

    auto settings = processor.getLibraryService().getSettings();
    settings.protectionLookahead = c.lookahead;
    settings.lookaheadMs = c.lookaheadMs;
    processor.getLibraryService().applySettings (settings);
    // Applying the settings to the library service is followed by this refresh on the processor,
    // and both come before prepareToPlay, so the run starts with the scenario's lookahead.
    processor.refreshProtectionSettings();

    constexpr double rate = 48000.0;
    processor.setPlayConfigDetails (2, 2, rate, c.blockSize);
    processor.prepareToPlay (rate, c.blockSize);
    processor.setEditorAttached (c.editorAttached);

    if (c.playB)
    {
        ASSERT_TRUE (haveProgram ("ffmpeg"));
        const auto id = analyseReference (processor.getLibraryService(), sandbox.root().getChildFile ("audio/Noise.wav"),
                                          "anoisesrc=color=pink:amplitude=0.2:seed=4", 20.0);
        processor.setReference (id, "Noise");
        processor.setListenB (true);
        // The player has to be ready before the audio thread starts, or the first blocks would run
        // without the reference this scenario is about.
        ASSERT_TRUE (runLoopUntil ([&] { return processor.getPlayer().getState() == PlayerControl::ready; }, 10000));
    }

    auto view = processor.getView();

    if (c.bandSoloGliding)
    {
        view.crossovers = { 100.0, 400.0, 1600.0, 5000.0, 12000.0 };
        processor.setView (view);
        processor.setSoloBand (2);
    }

    std::atomic<bool> finished { false };
    // Starting at -1 keeps a total that was not written from passing as zero.
    std::int64_t allocations = -1, locks = -1;
    float lastSample = 0.0f;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, c.blockSize);
            juce::MidiBuffer midi;
            // 480000 samples in blocks of 512 give 937 blocks; the remainder is dropped.
            const auto blocks = (int) (10.0 * rate) / c.blockSize;
            std::int64_t n = 0;

            // The counters come after the two buffers, whose own allocation is test set-up and
            // must stay out of the count.
            AllocationCounter counter;
            MutexLockCounter lockCounter;

            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < c.blockSize; ++i, ++n)
                {
                    const auto x = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / rate);
                    block.setSample (0, i, x);
                    block.setSample (1, i, 0.5f * x);
                }

                if (c.bypassed)
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);

                // Waits for the player to have a block's worth of frames. This happens inside the
                // counted stretch, so the wait itself must not allocate or lock either.
                if (c.playB)
                    PlayerDriver (processor.getPlayer(), c.blockSize).waitForFrames (c.blockSize);
                else if (b % 64 == 0)
                    std::this_thread::yield(); // leave the timers some room
            }

            // Freeing memory counts as much as allocating it. The totals are taken before the
            // buffers go out of scope and release theirs.
            allocations = counter.allocations() + counter.deallocations();
            locks = lockCounter.locks();
            lastSample = block.getSample (0, c.blockSize - 1);
            finished.store (true);
        });

    // The message thread runs its timers; with band solo it also glides crossover 1 (200..800 Hz).
    double phase = 0.0;
    runLoopUntil (
        [&]
        {
            if (c.bandSoloGliding)
            {
                phase += 0.01;
                // view belongs to the message thread alone; the audio thread learns of the new
                // crossover only through setView.
                view.crossovers[1] = 400.0 * std::pow (2.0, std::sin (phase));
                processor.setView (view);
            }

            return finished.load();
        },
        120000);

    // Has to come before the results are read and before releaseResources, which must not run
    // while blocks are still being processed.
    audio.join();
    processor.setEditorAttached (false);
    processor.releaseResources();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_TRUE (std::isfinite (lastSample));
    // Fails where malloc is counted but mutex locks are not, since the zero lock count above would
    // then prove nothing.
    EXPECT_TRUE (MutexLockCounter::isCounting() || ! AllocationCounter::countsMalloc());
}

AuditCase scenario (const char* name)
{
    AuditCase c;
    c.name = name;
    return c;
}

std::vector<AuditCase> auditCases()
{
    auto aOnly = scenario ("AOnly");
    auto editor = scenario ("EditorAttached");
    editor.editorAttached = true;
    auto off = scenario ("LookaheadOff");
    off.lookahead = false;
    auto five = scenario ("Lookahead5ms");
    five.lookaheadMs = 5.0;
    auto bypassed = scenario ("Bypassed");
    bypassed.bypassed = true;
    auto small = scenario ("Blocks64");
    small.blockSize = 64;
    auto b = scenario ("BLevelMatched");
    b.playB = true;
    auto solo = scenario ("BandSoloGliding");
    solo.bandSoloGliding = true;
    return { aOnly, editor, b, solo, off, five, bypassed, small };
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Scenarios, ProcessorAudit, ::testing::ValuesIn (auditCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
} // namespace zizivedi::test
