/*
 * Exercises the processor's public calls one feature at a time: bus layouts, band settings, the
 * A/B switch, latency, bypass, metering, protection, level matching and saved state. Most tests
 * build a fixture that prepares a processor in its own sandbox, change a setting, run a few blocks
 * where sound matters, and read the result back from the records the processor publishes. Many use
 * tables of cases; where the cases share one processor, their order is part of the test.
 */
#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace zizivedi;
using namespace zizivedi::test;

/** A processor in a sandbox of its own, prepared at a rate. */
struct ProcessorFixture
{
    explicit ProcessorFixture (double rate = 48000.0, int blockSize = 512)
    {
        processor = std::make_unique<ZizivediProcessor>();
        // The channel counts, rate and block size are set before prepareToPlay, in the order a
        // host would do it.
        processor->setPlayConfigDetails (2, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    ~ProcessorFixture()
    {
        processor->releaseResources();
        processor = nullptr;
    }

    void applyLookahead (bool on, double ms)
    {
        auto settings = processor->getLibraryService().getSettings();
        settings.protectionLookahead = on;
        settings.lookaheadMs = ms;
        processor->getLibraryService().applySettings (settings);
        // The library service holds the settings; the processor takes over the new lookahead, and
        // with it the latency, through this call.
        processor->refreshProtectionSettings();
    }

    // Declared before the processor, so the sandbox exists when the processor is built and is
    // still there when it is destroyed.
    UserFoldersSandbox sandbox;
    std::unique_ptr<ZizivediProcessor> processor;
};

/** Where a unit impulse at sample 10 comes out of repeated blocks; -1 when nowhere. */
int impulseDelay (ZizivediProcessor& p, bool bypassed, int blockSize = 128, int blocks = 8)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        // The processor writes its output into the same buffer, so each block must be cleared
        // before it serves as input again.
        block.clear();

        if (b == 0)
            block.setSample (0, 10, 0.25f), block.setSample (1, 10, 0.25f);

        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        // The exact comparison works only while the path is a pure delay at unity gain. With a
        // latency of 240 the impulse leaves at sample 250, which is index 122 of block 1: 128 +
        // 122 - 10 = 240. The default 8 blocks of 128 can show a delay of up to 1013 samples.
        for (int i = 0; i < blockSize; ++i)
            if (block.getSample (0, i) == 0.25f)
                return b * blockSize + i - 10;
    }

    return -1;
}

TEST (Processor, RefusesEveryLayoutButStereo)
{
    ProcessorFixture f;
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (Set::stereo());
    stereo.outputBuses.add (Set::stereo());
    EXPECT_TRUE (f.processor->checkBusesLayoutSupported (stereo));

    struct Case
    {
        const char* name;
        juce::Array<Set> in, out;
    };
    const Case cases[] = { { "mono input", { Set::mono() }, { Set::stereo() } },
                           { "no input bus", {}, { Set::stereo() } },
                           { "surround output", { Set::stereo() }, { Set::create5point1() } },
                           { "disabled input", { Set::disabled() }, { Set::stereo() } } };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.in;
        layout.outputBuses = c.out;
        // Asks the processor's own rule directly. checkBusesLayoutSupported would compare the
        // number of buses first and turn down the case without an input bus before that rule was
        // reached.
        EXPECT_FALSE (f.processor->isBusesLayoutSupported (layout)) << c.name;
    }
}

TEST (Processor, BandPublication)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    struct Case
    {
        const char* name;
        std::vector<double> crossovers;
        int count;
        std::array<float, 5> frequencies;
    };
    // The record has five slots, so seven crossovers are cut to the first five. Slots beyond the
    // count hold default frequencies, not leftovers: "one" follows "seven" on the same processor
    // and still expects 500, 4000, 8000 and 12000 after its 300.
    const Case cases[] = {
        { "initial", { 120.0, 500.0, 4000.0 }, 3, { 120.0f, 500.0f, 4000.0f, 8000.0f, 12000.0f } },
        { "seven", { 50.0, 100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0 }, 5, { 50.0f, 100.0f, 200.0f, 400.0f, 800.0f } },
        { "one", { 300.0 }, 1, { 300.0f, 500.0f, 4000.0f, 8000.0f, 12000.0f } },
    };

    BandRecord record;
    ASSERT_TRUE (p.readBandSettings (record));
    EXPECT_EQ (record.count, 3);
    EXPECT_EQ (record.soloBand, -1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = p.getView();
        view.crossovers = c.crossovers;
        p.setView (view);
        ASSERT_TRUE (p.readBandSettings (record));
        EXPECT_EQ (record.count, c.count);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (record.frequencies[i], c.frequencies[(size_t) i]) << i;
    }
}

TEST (Processor, SoloBandAboveTheCrossoverCountIsRefused)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    BandRecord record;

    // The three initial crossovers make four bands, numbered 0 to 3, so 4 is one too many. A
    // refused call leaves the solo at -1, both in the getter and in the published record.
    p.setSoloBand (4);
    EXPECT_EQ (p.getSoloBand(), -1);
    ASSERT_TRUE (p.readBandSettings (record));
    EXPECT_EQ (record.soloBand, -1);

    p.setSoloBand (3);
    EXPECT_EQ (p.getSoloBand(), 3);
    ASSERT_TRUE (p.readBandSettings (record));
    EXPECT_EQ (record.soloBand, 3);
}

struct ParameterChangeCounter : juce::AudioProcessorListener
{
    // Counts without looking at the parameter index, which is enough as long as the test changes
    // nothing but the one parameter.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0, gestures = 0;
};

TEST (Processor, SetListenBSendsOnlyChanges)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    ParameterChangeCounter counter;
    p.addListener (&counter);

    // B is off from the start, so this asks for the value already set, and the host must hear
    // nothing of it.
    p.setListenB (false);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (counter.gestures, 0);

    p.setListenB (true);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.gestures, 1);
    EXPECT_TRUE (p.isListeningB());
    EXPECT_EQ (p.getListenBParameter().getCurrentValueAsText(), "B (reference)");

    p.setListenB (true);
    EXPECT_EQ (counter.changes, 1);
    // The counter is destroyed before the fixture, so it has to be taken off the processor's
    // listener list first.
    p.removeListener (&counter);
}

TEST (Processor, LatencyFollowsTheLookaheadSettings)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    // The initial lookahead is 1 ms, which is 48 samples at 48 kHz; the 5 ms set further down make
    // 240.
    EXPECT_EQ (p.getLatencySamples(), 48);

    f.applyLookahead (false, 1.0);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // Changing the time while lookahead is off changes nothing.
    f.applyLookahead (false, 4.0);
    EXPECT_EQ (p.getLatencySamples(), 0);

    f.applyLookahead (true, 5.0);
    EXPECT_EQ (p.getLatencySamples(), 240);
}

TEST (Processor, ImpulseIsDelayedByTheLatency)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorFixture f (rate);
        const auto latency = f.processor->getLatencySamples();
        // One millisecond rounded to whole samples: 44.1 becomes 44 at 44100 Hz, and the other
        // rates give 48 and 96.
        EXPECT_EQ (latency, (int) std::lround (rate / 1000.0));
        EXPECT_EQ (impulseDelay (*f.processor, false), latency);
        // Bypass must delay by the same amount, otherwise switching it would shift the track
        // against the latency the host compensates for.
        EXPECT_EQ (impulseDelay (*f.processor, true), latency);
    }
}

TEST (Processor, BypassedDelayFollowsASettingsChangeAtOnce)
{
    ProcessorFixture f;
    EXPECT_EQ (impulseDelay (*f.processor, true), 48);

    // No processBlock runs in between: the bypassed path must follow the reported latency itself.
    f.applyLookahead (true, 5.0);
    EXPECT_EQ (f.processor->getLatencySamples(), 240);
    EXPECT_EQ (impulseDelay (*f.processor, true), 240);

    f.applyLookahead (false, 5.0);
    EXPECT_EQ (impulseDelay (*f.processor, true), 0);
}

TEST (Processor, SpectrumIsFedOnlyWhileAnEditorIsAttached)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    block.clear();

    p.processBlock (block, midi);
    EXPECT_EQ (p.getSpectrumWorker().getWriteCount(), 0);
    EXPECT_FALSE (p.getSpectrumWorker().isEnabled());

    p.setEditorAttached (true);
    EXPECT_TRUE (p.getSpectrumWorker().isEnabled());
    p.processBlock (block, midi);
    EXPECT_EQ (p.getSpectrumWorker().getWriteCount(), 512);

    p.setEditorAttached (false);
    EXPECT_FALSE (p.getSpectrumWorker().isEnabled());
    p.processBlock (block, midi);
    // Still the 512 samples of the one block processed while attached: detaching stops the feed
    // but does not reset the count.
    EXPECT_EQ (p.getSpectrumWorker().getWriteCount(), 512);
}

/** A play head with fixed answers; no position at all when known is false. */
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! known)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSeconds (1.0);
        return info;
    }

    bool known = true, playing = true;
};

TEST (Processor, TransportDecidesWhetherTheMetersRun)
{
    struct Case
    {
        const char* name;
        bool withHead, known, playing;
        bool metersRun, hostPlaying;
    };
    // Without a play head, or with one that gives no position, the transport counts as running.
    // Only a known position that says stopped halts the meters.
    const Case cases[] = { { "no play head", false, false, false, true, true },
                           { "head without position", true, false, false, true, true },
                           { "playing", true, true, true, true, true },
                           { "stopped", true, true, false, false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorFixture f;
        FixedPlayHead head;
        head.known = c.known;
        head.playing = c.playing;

        if (c.withHead)
            f.processor->setPlayHead (&head);

        // At 48 kHz this is 100 ms in a single call, well above the 512 samples the fixture
        // prepared for, so processBlock must cope with a larger block as well.
        juce::AudioBuffer<float> block (2, 4800);
        juce::MidiBuffer midi;

        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.1f * (float) std::sin (i * 0.13));

        f.processor->processBlock (block, midi);
        MeterReadings readings;
        ASSERT_TRUE (f.processor->readMeters (readings));
        EXPECT_EQ (readings.running != 0, c.metersRun);
        EXPECT_EQ (f.processor->getListenState().hostPlaying, c.hostPlaying);
        // The head is declared after the fixture and dies first, so the processor must let go of
        // the pointer here.
        f.processor->setPlayHead (nullptr);
    }
}

TEST (Processor, GuardZeroesNonFiniteOutputWhileArmed)
{
    ProcessorFixture f;
    // With lookahead off the latency is 0, so the bad sample would leave in the very block it came
    // in, and one call is enough to judge the guard.
    f.applyLookahead (false, 1.0);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    block.clear();
    block.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    f.processor->processBlock (block, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (block.getSample (ch, i)));

    ProtectionRecord record;
    ASSERT_TRUE (f.processor->readProtection (record));
    EXPECT_EQ (record.state, 2); // tripped on the NaN
}

TEST (Processor, DisarmedProtectionPassesSamplesAboveFullScale)
{
    ProcessorFixture f;
    f.applyLookahead (false, 1.0);
    f.processor->setProtectionArmed (false);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    block.clear();
    block.setSample (0, 5, 1.5f);
    f.processor->processBlock (block, midi);
    // The comparison is exact and at the same index: no delay, no gain change and no clipping may
    // touch the sample once protection is disarmed.
    EXPECT_EQ (block.getSample (0, 5), 1.5f);

    ProtectionRecord record;
    ASSERT_TRUE (f.processor->readProtection (record));
    EXPECT_EQ (record.state, 0);
    EXPECT_EQ (record.guardCount, 0);
}

TEST (Processor, LevelMatchClampsAndCap)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        bool matchOn;
        double mix, reference, peak;
        bool protecting;
        double limitDb, gainDb;
        bool limited;
    };
    // The gain is mix minus reference, as in -10 - (-14) = 4, held within 40 dB either way; -60
    // against -5 would be -55 and becomes -40. That clamp does not set limited. The cap does: it
    // cuts the 3 dB of -11 against -14 to -0.05, even turns the 0 dB of matching off into -0.05,
    // and applies only while protecting with a known peak. A loudness that is not finite gives 0
    // dB.
    const Case cases[] = {
        { "plain match", true, -10.0, -14.0, nan, false, 0.0, 4.0, false },
        { "clamped down", true, -60.0, -5.0, nan, false, 0.0, -40.0, false },
        { "clamped up", true, -5.0, -60.0, nan, false, 0.0, 40.0, false },
        { "matching off", false, -10.0, -14.0, nan, false, 0.0, 0.0, false },
        { "no reference loudness", true, -10.0, nan, nan, false, 0.0, 0.0, false },
        { "infinite reference loudness", true, -10.0, -inf, nan, false, 0.0, 0.0, false },
        { "no mix loudness yet", true, nan, -14.0, nan, false, 0.0, 0.0, false },
        { "capped", true, -11.0, -14.0, -0.05, true, 0.0, -0.05, true },
        { "capped without matching", false, -11.0, -14.0, -0.05, true, 0.0, -0.05, true },
        { "cap above the gain", true, -20.0, -14.0, -6.0, true, 0.0, -6.0, false },
        { "disarmed: no cap", true, -11.0, -14.0, -0.05, false, 0.0, 3.0, false },
        { "unknown peak: no cap", true, -11.0, -14.0, nan, true, 0.0, 3.0, false },
        { "limit +6", true, -11.0, -14.0, -0.05, true, 6.0, 3.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto m = ZizivediProcessor::levelMatch (c.matchOn, c.mix, c.reference, c.peak, c.protecting, c.limitDb);
        EXPECT_NEAR (m.gainDb, c.gainDb, 1.0e-9);
        EXPECT_EQ (m.limited, c.limited);
    }
}

// With matching on, a mix or reference without loudness (a silent mix) leaves the gain unmeasured,
// whatever the cap does to it; with matching off the gain never depends on the mix.
TEST (Processor, LevelMatchIsUnmeasuredWithoutBothLoudnesses)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        bool matchOn;
        double mix, reference;
        bool measured;
    } cases[] { { true, -10.0, -14.0, true },
                { true, nan, -14.0, false },
                { true, -10.0, nan, false },
                { true, nan, nan, false },
                { false, nan, -14.0, true } };

    for (const auto& c : cases)
    {
        // Each case runs twice, here with the cap at work and below with neither a peak nor
        // protection; measured must come out the same.
        EXPECT_EQ (ZizivediProcessor::levelMatch (c.matchOn, c.mix, c.reference, -0.05, true, 0.0).measured, c.measured)
            << c.matchOn << " " << c.mix << " " << c.reference;
        EXPECT_EQ (ZizivediProcessor::levelMatch (c.matchOn, c.mix, c.reference, nan, false, 0.0).measured, c.measured);
    }
}

// A capture whose audio was not kept has nothing to play: its state is 5 whatever the player says,
// with no path, while its loudness still counts for the match.
TEST (Processor, ListenStateOfTheSelectedReference)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    ProcessorFixture f;
    auto& p = *f.processor;
    const auto audio = f.sandbox.root().getChildFile ("audio");
    const auto fileId = analyseReference (p.getLibraryService(), audio.getChildFile ("Song.wav"),
                                          "anoisesrc=color=pink:amplitude=0.2:seed=2", 12.0);
    // The extra last argument is what sets this entry apart as a capture; the file above is
    // analysed without it.
    const auto captureId = analyseReference (p.getLibraryService(), audio.getChildFile ("Captured.wav"),
                                             "anoisesrc=color=pink:amplitude=0.2:seed=3", 12.0, "Recorder");
    ASSERT_TRUE (fileId.isNotEmpty() && captureId.isNotEmpty());

    struct Case
    {
        const char* name;
        juce::String id;
        int state;
        juce::String path;
        bool loudnessKnown;
    };
    // One processor goes through these in turn. The file comes back after the capture to show that
    // the captured state and its empty path do not stick, and the unknown id at the end must clear
    // the path and the loudness again.
    const Case cases[] = {
        { "none", {}, ListenState::stopped, {}, false },
        { "file", fileId, ListenState::ready, audio.getChildFile ("Song.wav").getFullPathName(), true },
        { "capture without audio", captureId, ListenState::captured, {}, true },
        { "back to the file", fileId, ListenState::ready, audio.getChildFile ("Song.wav").getFullPathName(), true },
        { "not in the library", "no-such-id", ListenState::stopped, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.setReference (c.id, c.name);
        // The player gets ready in the background, so the state is polled for up to 10 s. The
        // result is not checked here because the expectations below report what differs.
        runLoopUntil ([&] { return p.getListenState().state == c.state && p.getListenState().audioPath == c.path; }, 10000);

        const auto s = p.getListenState();
        EXPECT_EQ (s.state, c.state);
        EXPECT_EQ (s.audioPath, c.path);
        EXPECT_EQ (std::isfinite (s.referenceLoudness), c.loudnessKnown);
        EXPECT_FALSE (s.listeningB);
    }
}

TEST (Processor, StateCallsRoundTripThroughTheProcessor)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    p.setMono (true);
    p.setProtectionArmed (false);
    // The id names nothing in the library; id and name must be saved and restored all the same.
    p.setReference ("id-1", "First");
    auto view = p.getView();
    view.tilt = 2.0;
    view.crossovers = { 90.0, 900.0 };
    p.setView (view);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // A second processor that starts from its defaults, so the values checked below can only come
    // from the saved block.
    ProcessorFixture g;
    g.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (g.processor->isMono());
    EXPECT_FALSE (g.processor->isProtectionArmed());
    EXPECT_EQ (g.processor->getReferenceId(), "id-1");
    EXPECT_EQ (g.processor->getReferenceName(), "First");
    EXPECT_EQ (g.processor->getView().tilt, 2.0);

    BandRecord record;
    ASSERT_TRUE (g.processor->readBandSettings (record));
    // The restored view must also reach the published band record, not just the getter: two
    // crossovers give a count of 2, with 900 Hz in the second slot.
    EXPECT_EQ (record.count, 2);
    EXPECT_EQ (record.frequencies[1], 900.0f);

    juce::MemoryBlock again;
    g.processor->getStateInformation (again);
    // Saving again must give the same bytes, which also covers stored values that are not checked
    // one by one above.
    EXPECT_EQ (again, saved);

    // Rejected data changes nothing.
    g.processor->setStateInformation ("junk", 4);
    // A null pointer with a negative size has to be turned away before the data is read.
    g.processor->setStateInformation (nullptr, -5);
    EXPECT_EQ (g.processor->getReferenceId(), "id-1");
}

} // namespace
