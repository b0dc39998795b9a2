/*
 * Checks MeterBank as a whole: audio and a transport word go into process, and readings copies the
 * results into one record of 39 values that the tests compare. The expected values come from known
 * tone levels, from the single meters run side by side in MetersAlone, or from libebur128. After
 * prepare, the bank carries levels, maxima and the last known transport state from block to block.
 * A reset, called directly or caused by the transport starting to play, begins a new measurement
 * while the live values go on.
 */
#include "analysis/MeterBank.h"
#include "analysis/MeterMath.h"

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zizivedi
{
namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();
// A word of 0 means that the transport state is unknown: the measurement runs and no reset is
// triggered.
constexpr MeterBank::Transport noTransport { 0 };
// The first argument says that the state is known, the second that it is playing. They land in
// bits 0 and 8, so known but stopped is a different word from unknown.
constexpr auto playing = MeterBank::Transport::of (true, true);
constexpr auto stopped = MeterBank::Transport::of (true, false);

// The 39 values in their order, as the readers see them.
const float* valuesOf (const MeterReadings& r)
{
    // The record ends in three 32-bit integers, at indexes 36 to 38, so those slots must be taken
    // by their bytes and not as floats.
    return reinterpret_cast<const float*> (&r);
}

MeterReadings read (const MeterBank& bank)
{
    MeterReadings r;
    bank.readings (r);
    return r;
}

void feed (MeterBank& bank, const test::StereoSignal& s, MeterBank::Transport transport, int blockSize = 512)
{
    for (int i = 0; i < s.size(); i += blockSize)
        bank.process (s.left.data() + i, s.right.data() + i, std::min (blockSize, s.size() - i), transport);
}

test::StereoSignal tone (double dbfs, double seconds, double rate = 48000.0)
{
    return test::makeToneSequence ({ { dbfs, seconds } }, rate);
}

TEST (MeterReadings, ValuesSitAtTheirIndexes)
{
    // Each member set here gets its own index as its value. Seven shared levels come first, then
    // 13 values for the left channel from 7 and 13 for the right from 20, so peakHold, third in a
    // channel, sits at 9 and 22. A member inserted or moved would break readers that go by index.
    MeterReadings r;
    r.left.truePeakMax = 14.0f;
    r.right.truePeakMax = 27.0f;
    r.left.peakHold = 9.0f;
    r.right.peakHold = 22.0f;
    r.balance = 35.0f;
    r.running = 36;
    r.blockCount = 38;

    const auto* v = valuesOf (r);
    EXPECT_EQ (v[14], 14.0f);
    EXPECT_EQ (v[27], 27.0f);
    EXPECT_EQ (v[9], 9.0f);
    EXPECT_EQ (v[22], 22.0f);
    EXPECT_EQ (v[35], 35.0f);

    std::int32_t words[3];
    std::memcpy (words, v + 36, sizeof (words));
    EXPECT_EQ (words[0], 36);
    EXPECT_EQ (words[2], 38);
}

TEST (MeterBank, ReadsNothingMeasuredAfterPrepare)
{
    MeterBank bank;
    bank.prepare (48000.0);
    const auto r = read (bank);

    for (const auto* c : { &r.left, &r.right })
    {
        for (auto v : { c->peak, c->peakRecent, c->peakHold, c->rms, c->rmsRecentMax, c->rmsHold, c->truePeakMax, c->vu, c->vuLongTerm,
                        c->vuHold, c->ppm, c->ppmHold })
            EXPECT_EQ (v, -inf);

        // Crest is the distance between two levels. With both at minus infinity that would be NaN,
        // so 0 is reported.
        EXPECT_EQ (c->crest, 0.0f);
    }

    for (auto v : { r.momentary, r.shortTerm, r.integrated, r.maxMomentary, r.maxShortTerm, r.truePeakMax })
        EXPECT_EQ (v, -inf);

    EXPECT_EQ (r.loudnessRange, 0.0f);
    EXPECT_EQ (r.correlation, 0.0f);
    EXPECT_EQ (r.width, 0.0f);
    EXPECT_EQ (r.balance, 0.0f);
    EXPECT_EQ (r.running, 1);
    EXPECT_EQ (r.resetCount, 0);
    EXPECT_EQ (r.blockCount, 0);
    EXPECT_EQ (read (bank), r);
}

TEST (MeterBank, EmptyBlockMovesOnlyTheTransportAndTheBlockCounter)
{
    MeterBank bank;
    bank.prepare (48000.0);
    feed (bank, tone (-20.0, 1.0), noTransport);
    const auto before = read (bank);

    const float none = 0.0f;
    bank.process (&none, &none, 0, noTransport);
    auto after = read (bank);
    EXPECT_EQ (after.blockCount, before.blockCount + 1);
    // With the counter put back, one comparison of the whole record shows that nothing else moved.
    after.blockCount = before.blockCount;
    EXPECT_EQ (after, before);

    bank.process (&none, &none, 0, stopped);
    EXPECT_EQ (read (bank).running, 0);
    // A negative count is treated as empty too, yet its transport word takes effect: the step from
    // stopped to playing makes the first reset.
    bank.process (&none, &none, -3, playing);
    EXPECT_EQ (read (bank).running, 1);
    EXPECT_EQ (read (bank).resetCount, 1);
}

TEST (MeterBank, ReadingsCopyTheMeters)
{
    MeterBank bank;
    bank.prepare (48000.0);
    // The right channel has half the amplitude, 20 log10 (0.5) = -6.02 dB, which tells it apart
    // from the left below. 3.5 s fill even the 3 s window.
    auto signal = test::makeToneSequence ({ { 0.0, 3.5 } }, 48000.0, 1000.0, 0.5);
    feed (bank, signal, noTransport);
    const auto r = read (bank);

    EXPECT_NEAR (r.left.peak, 0.0f, 0.01f);
    EXPECT_NEAR (r.right.peak, -6.02f, 0.01f);
    EXPECT_NEAR (r.left.rms, -3.01f, 0.01f);
    EXPECT_NEAR (r.left.crest, 3.01f, 0.05f);
    EXPECT_NEAR (r.left.vu, -3.01f, 0.05f);
    EXPECT_NEAR (r.right.vu, -9.03f, 0.05f);
    EXPECT_NEAR (r.left.truePeakMax, 0.0f, 0.01f);
    EXPECT_NEAR (r.right.truePeakMax, -6.02f, 0.01f);
    EXPECT_NEAR (r.truePeakMax, 0.0f, 0.01f);
    EXPECT_NEAR (r.momentary, 10.0f * std::log10 (1.25f) - 3.01f, 0.02f); // 0 LUFS per full-scale pair
    EXPECT_NEAR (r.correlation, 1.0f, 1e-4f);
    // Both channels carry the same sine in phase, hence a correlation of 1. The width matches side
    // over mid, (1 - 0.5) / (1 + 0.5) = 1/3, and the balance the energy difference, (0.25 - 1) /
    // (0.25 + 1) = -0.6, so negative means that the left is louder.
    EXPECT_NEAR (r.width, 1.0f / 3.0f, 1e-3f);
    EXPECT_NEAR (r.balance, -0.6f, 1e-3f);
    // The block value is a linear amplitude, not dB like the readings: 1.0 is full scale.
    EXPECT_NEAR (bank.blockTruePeak, 1.0f, 0.001f);
}

// Non-finite samples reach only the true-peak meters; the others measure 0 in their place.
TEST (MeterBank, NonFiniteSampleInOneChannel)
{
    auto signal = test::makeMusicLike (1.3, 44100.0, 4);
    auto cleaned = signal;
    // Both bad samples fall in the 1500-sample block from 19500 to 20999, whose other samples must
    // be metered as usual.
    signal.right[20000] = std::nanf ("");
    signal.right[20001] = inf;
    cleaned.right[20000] = cleaned.right[20001] = 0.0f;

    MeterBank bank, reference;
    bank.prepare (44100.0);
    reference.prepare (44100.0);
    feed (bank, signal, noTransport, 1500);
    feed (reference, cleaned, noTransport, 1500);

    auto r = read (bank);
    auto expected = read (reference);
    EXPECT_EQ (r.right.truePeakMax, inf);
    EXPECT_EQ (r.truePeakMax, inf);
    EXPECT_EQ (r.left.truePeakMax, expected.left.truePeakMax);

    // The two values that are meant to differ are overwritten, so that comparing whole records
    // covers the others.
    r.right.truePeakMax = expected.right.truePeakMax;
    r.truePeakMax = expected.truePeakMax;
    EXPECT_EQ (r, expected); // every other value as if the bad samples had been 0

    // Without a reset an infinite maximum would stay for good, since no later peak exceeds it.
    bank.reset();
    EXPECT_EQ (read (bank).truePeakMax, -inf);
}

TEST (MeterBank, BlockWithNonFiniteSampleReportsInfiniteBlockTruePeak)
{
    MeterBank bank;
    bank.prepare (48000.0);
    std::vector<float> left (700, 0.25f), right (700, 0.25f);
    // The true peak is a magnitude, so minus infinity in the signal is reported as plus infinity.
    right[650] = -inf;
    bank.process (left.data(), right.data(), 700, stopped); // not running: maxima stay, the block value not
    EXPECT_EQ (bank.blockTruePeak, inf);
    EXPECT_EQ (read (bank).truePeakMax, -inf);
}

// Transport sequences: the calls' words and the running flag and reset count after each.
struct TransportStep
{
    MeterBank::Transport transport;
    int running;
    int resetCount;
};

struct TransportCase
{
    std::string name;
    std::vector<TransportStep> steps;
};

void PrintTo (const TransportCase& c, std::ostream* os)
{
    *os << c.name;
}

// A reset belongs to a change to playing, judged from the last known state; the first playing word
// counts as one. Unknown runs the measurement without replacing that state, so stopped, unknown,
// playing resets, but playing, unknown, playing does not reset again. In the last case 0xFEFE has
// bits 0 and 8 clear and is unknown, 0xFE01 has only bit 0 of the two and is stopped, and 0x0101
// has both and is playing.
const TransportCase transportCases[] = {
    { "PlayingEveryCallResetsOnce", { { playing, 1, 1 }, { playing, 1, 1 }, { playing, 1, 1 } } },
    { "StopThenPlayResetsAgain",
      { { playing, 1, 1 }, { stopped, 0, 1 }, { stopped, 0, 1 }, { playing, 1, 2 }, { stopped, 0, 2 }, { playing, 1, 3 } } },
    { "UnknownRunsWithoutReset", { { stopped, 0, 0 }, { noTransport, 1, 0 }, { noTransport, 1, 0 }, { playing, 1, 1 } } },
    { "UnknownKeepsTheLastKnownState", { { playing, 1, 1 }, { noTransport, 1, 1 }, { playing, 1, 1 } } },
    { "OnlyBitsZeroAndEightCount",
      { { MeterBank::Transport (0xFEFE), 1, 0 }, { MeterBank::Transport (0xFE01), 0, 0 }, { MeterBank::Transport (0x0101), 1, 1 } } },
};

class MeterBankTransport : public ::testing::TestWithParam<TransportCase>
{
};

TEST_P (MeterBankTransport, RunsAndResetsOnTheEdges)
{
    MeterBank bank;
    bank.prepare (48000.0);
    const auto block = tone (-20.0, 0.01);

    for (size_t i = 0; i < GetParam().steps.size(); ++i)
    {
        const auto& step = GetParam().steps[i];
        bank.process (block.left.data(), block.right.data(), block.size(), step.transport);
        const auto r = read (bank);
        EXPECT_EQ (r.running, step.running) << "step " << i;
        EXPECT_EQ (r.resetCount, step.resetCount) << "step " << i;
        EXPECT_EQ (r.blockCount, (int) i + 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Sequences, MeterBankTransport, ::testing::ValuesIn (transportCases),
                          [] (const auto& testInfo) { return testInfo.param.name; });

TEST (MeterBank, StoppedTransportFreezesTheMeasurementButNotTheLiveValues)
{
    MeterBank bank;
    bank.prepare (48000.0);
    feed (bank, tone (-20.0, 4.0), playing);
    const auto held = read (bank);

    // 12 dB louder, so a held value that still followed the signal would rise. The 4 s also push
    // the first tone out of the 3 s short-term window.
    feed (bank, tone (-8.0, 4.0), stopped);
    const auto r = read (bank);

    EXPECT_EQ (r.running, 0);
    EXPECT_EQ (r.integrated, held.integrated);
    EXPECT_EQ (r.loudnessRange, held.loudnessRange);
    EXPECT_EQ (r.maxMomentary, held.maxMomentary);
    EXPECT_EQ (r.maxShortTerm, held.maxShortTerm);
    EXPECT_EQ (r.truePeakMax, held.truePeakMax);
    EXPECT_EQ (r.left.peakHold, held.left.peakHold);
    EXPECT_EQ (r.left.rmsHold, held.left.rmsHold);
    EXPECT_EQ (r.left.vuHold, held.left.vuHold);
    EXPECT_EQ (r.right.ppmHold, held.right.ppmHold);

    EXPECT_NEAR (r.momentary, -8.0f, 0.05f);
    EXPECT_NEAR (r.shortTerm, -8.0f, 0.05f);
    EXPECT_NEAR (r.left.peak, -8.0f, 0.01f);
    EXPECT_NEAR (r.left.rms, -11.01f, 0.01f);
    EXPECT_NEAR (r.left.vu, -11.01f, 0.05f);
}

TEST (MeterBank, ResetClearsTheMeasurementAtOnce)
{
    MeterBank bank;
    bank.prepare (48000.0);
    feed (bank, tone (-14.0, 4.0), noTransport);
    const auto before = read (bank);

    // No block is processed between the reset and the reading, so the cleared values must show
    // without new audio.
    bank.reset();
    const auto r = read (bank);

    for (auto v : { r.integrated, r.maxMomentary, r.maxShortTerm, r.truePeakMax, r.left.truePeakMax, r.left.peakHold, r.left.rmsHold,
                    r.left.vuHold, r.left.ppmHold, r.right.peakHold, r.right.ppmHold })
        EXPECT_EQ (v, -inf);

    EXPECT_EQ (r.loudnessRange, 0.0f);
    EXPECT_EQ (r.resetCount, before.resetCount + 1);
    EXPECT_EQ (r.momentary, before.momentary);
    EXPECT_EQ (r.shortTerm, before.shortTerm);
    EXPECT_EQ (r.left.rms, before.left.rms);
    EXPECT_EQ (r.running, 1);
}

TEST (MeterBank, ProcessReadingsAndResetAllocateNothing)
{
    MeterBank bank;
    bank.prepare (44100.0);
    const auto signal = test::makeMusicLike (4.0, 44100.0, 8);
    // The NaN takes process through its handling of non-finite samples, which must not allocate
    // either.
    auto broken = test::makeMusicLike (0.5, 44100.0, 9);
    broken.left[1000] = std::nanf ("");
    MeterReadings r;

    // Counting starts once the signals exist, because building them allocates.
    test::AllocationCounter counter;

    // Block sizes run 1, 8, 57, 400, 752 and so on within 1 to 2049, mixing short and long blocks.
    for (int i = 0, size = 1; i < signal.size(); i += size, size = size * 7 % 2049 + 1)
    {
        // The start index picks the transport word: 0 plays, 1 stops, 9 and 66 play, 466 stops.
        // The resets at these edges are thus covered by the count as well.
        bank.process (signal.left.data() + i, signal.right.data() + i, std::min (size, signal.size() - i), i % 3 == 0 ? playing : stopped);
        bank.readings (r);
    }

    bank.process (broken.left.data(), broken.right.data(), broken.size(), noTransport);
    bank.reset();
    bank.readings (r);

    EXPECT_EQ (counter.allocations(), 0);
}

// The whole bank against libebur128 fed the same 64-sample blocks.
// The meters of one stereo stream, each run on its own over the whole block, and the record the
// bank would make of them.
struct MetersAlone
{
    LoudnessMeter loudness;
    TruePeakMeter truePeakLeft, truePeakRight;
    BlockMeter blockLeft, blockRight;
    VuMeter vuLeft, vuRight;
    CorrelationMeter stereo;
    // Linear maxima since the last reset, kept here because the true-peak meters return the peak
    // of one block.
    float truePeakMaxLeft = 0.0f, truePeakMaxRight = 0.0f;

    void prepare (double rate, int vectorBits)
    {
        loudness.prepare (rate);
        truePeakLeft.prepare (rate, vectorBits);
        truePeakRight.prepare (rate, vectorBits);
        blockLeft.prepare (rate);
        blockRight.prepare (rate);
        vuLeft.prepare (rate);
        vuRight.prepare (rate);
        stereo.prepare (rate);
    }

    // The true-peak filters and the correlation meter are left alone. They hold live state, and
    // clearing them would part from the bank, whose live values go on through a reset.
    void reset()
    {
        loudness.reset();
        blockLeft.reset();
        blockRight.reset();
        vuLeft.reset();
        vuRight.reset();
        truePeakMaxLeft = truePeakMaxRight = 0.0f;
    }

    // There is no transport handling here, so the results match a bank that is fed noTransport.
    void process (const float* left, const float* right, int n)
    {
        truePeakMaxLeft = std::max (truePeakMaxLeft, truePeakLeft.process (left, n));
        truePeakMaxRight = std::max (truePeakMaxRight, truePeakRight.process (right, n));
        loudness.process (left, right, n);
        blockLeft.process (left, n);
        blockRight.process (right, n);
        vuLeft.process (left, n);
        vuRight.process (right, n);
        stereo.process (left, right, n);
    }

    // The running flag, reset count and block count are taken over from the record passed in,
    // since they belong to the bank; the remaining values are overwritten.
    MeterReadings readings (const MeterReadings& counters) const
    {
        const auto dB = [] (float linear) { return meterMath::amplitudeToDb (linear); };
        MeterReadings r = counters;
        r.momentary = (float) loudness.momentary;
        r.shortTerm = (float) loudness.shortTerm;
        r.integrated = (float) loudness.integrated;
        r.loudnessRange = (float) loudness.loudnessRange;
        r.maxMomentary = (float) loudness.maxMomentary;
        r.maxShortTerm = (float) loudness.maxShortTerm;
        r.truePeakMax = dB (std::max (truePeakMaxLeft, truePeakMaxRight));

        const auto channel = [&] (MeterReadings::Channel& c, const BlockMeter& block, float truePeakMax, const VuMeter& vu)
        {
            const auto& b = block.readings;
            const auto& v = vu.readings;
            // The order is the member order of Channel, with the true peak between the block
            // values and the VU values. The members are floats, so two swapped entries would still
            // compile.
            c = { b.peak,           b.peakRecent, b.peakHold,   b.rms,    b.rmsRecentMax, b.rmsHold, b.crest,
                  dB (truePeakMax), v.vu,         v.vuLongTerm, v.vuHold, v.ppm,          v.ppmHold };
        };

        channel (r.left, blockLeft, truePeakMaxLeft, vuLeft);
        channel (r.right, blockRight, truePeakMaxRight, vuRight);
        const auto s = stereo.readout();
        r.correlation = s.correlation;
        r.width = s.width;
        r.balance = s.balance;
        return r;
    }
};

// The bank meters both channels of all its meters in one pass: after every block of every size
// its record equals, bit for bit, that of the meters run one by one, at every rate, with loud
// and silent stretches and a new measurement in the middle.
TEST (MeterBank, OnePassMatchesTheMetersRunAlone)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto signal = test::makeMusicLike (3.0, rate, 11);

        for (int i = (int) (0.8 * rate); i < (int) (1.3 * rate); ++i)
            signal.left[(size_t) i] = signal.right[(size_t) i] = 0.0f; // silence: the needles come to rest

        signal.left[(size_t) (0.5 * rate)] = 1.5f;
        signal.right[(size_t) (2.0 * rate)] = -0.99f;

        for (const auto& [blockSize, vectorBits] :
             { std::pair { 1, 512 }, std::pair { 7, 256 }, std::pair { 64, 128 }, std::pair { 441, 512 }, std::pair { 480, 256 },
               std::pair { 512, 512 }, std::pair { 1023, 128 }, std::pair { 4800, 256 } })
        {
            MeterBank bank; // its true-peak filters in registers of each width the processor has
            bank.prepare (rate, vectorBits);
            auto alone = std::make_unique<MetersAlone>(); // in the plain 128-bit build
            alone->prepare (rate, 128);
            int blockIndex = 0;

            for (int i = 0; i < signal.size(); i += blockSize, ++blockIndex)
            {
                // Puts the reset a little past sample 1500: before block 1503 with single samples,
                // 26 with 64, and 3 with 4800. Both sides must reset before the same block.
                if (blockIndex == 1500 / blockSize + 3)
                {
                    bank.reset();
                    alone->reset();
                }

                const auto n = std::min (blockSize, signal.size() - i);
                bank.process (signal.left.data() + i, signal.right.data() + i, n, noTransport);
                alone->process (signal.left.data() + i, signal.right.data() + i, n);
                const auto ours = read (bank);
                // The bank's own record supplies the counters, so the comparison tests the metered
                // values. The first mismatch ends the test; single-sample blocks at 96 kHz could
                // otherwise report 288000 of them.
                ASSERT_EQ (ours, alone->readings (ours)) << rate << " Hz, blocks of " << blockSize << ", block " << blockIndex;
            }
        }
    }
}

// Finite samples whose interpolation overflows the float range: the block's true peak reads
// +inf, and every other meter measures the samples as they are.
TEST (MeterBank, FiniteSamplesBeyondTheTruePeakRange)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto signal = test::makeMusicLike (1.0, rate, 5);

    // Alternating samples of the largest magnitude make the interpolation overflow. All 100 lie in
    // the block from 19968 to 20479.
    for (int i = 20000; i < 20100; ++i)
        signal.left[(size_t) i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();

    MeterBank bank;
    bank.prepare (rate);
    auto alone = std::make_unique<MetersAlone>();
    alone->prepare (rate, 128);
    bool sawInfinitePeak = false;

    for (int i = 0; i < signal.size(); i += blockSize)
    {
        const auto n = std::min (blockSize, signal.size() - i);
        bank.process (signal.left.data() + i, signal.right.data() + i, n, noTransport);
        alone->process (signal.left.data() + i, signal.right.data() + i, n);
        // The block value is replaced with each call, so the infinite one must be noted when it
        // occurs.
        sawInfinitePeak = sawInfinitePeak || bank.blockTruePeak == inf;
        const auto ours = read (bank);
        ASSERT_EQ (ours, alone->readings (ours)) << "block at " << i;
    }

    EXPECT_TRUE (sawInfinitePeak);
    EXPECT_GT (read (bank).left.peakHold, 770.0f); // 20 log10 of the largest float
}

TEST (MeterBank, AgreesWithLibebur128)
{
    constexpr double rate = 48000.0;
    const auto signal = test::makeMusicLike (40.0, rate, 12);

    struct Deleter
    {
        void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
    };

    std::unique_ptr<ebur128_state, Deleter> reference (ebur128_init (
        2, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));
    MeterBank bank;
    bank.prepare (rate);

    constexpr int blockSize = 64;
    float interleaved[2 * blockSize];
    double maxMomentary = -HUGE_VAL;

    for (int i = 0; i + blockSize <= signal.size(); i += blockSize)
    {
        bank.process (signal.left.data() + i, signal.right.data() + i, blockSize, noTransport);

        for (int j = 0; j < blockSize; ++j)
        {
            interleaved[2 * j] = signal.left[(size_t) (i + j)];
            interleaved[2 * j + 1] = signal.right[(size_t) (i + j)];
        }

        ebur128_add_frames_float (reference.get(), interleaved, blockSize);

        double m = 0.0;

        // The library keeps no momentary maximum, so it is asked after each block of 64 samples,
        // about 1.3 ms apart. Readings from the first second are left out, while the window is
        // still filling or has just filled.
        if (ebur128_loudness_momentary (reference.get(), &m) == EBUR128_SUCCESS && i > (int) rate)
            maxMomentary = std::max (maxMomentary, m);
    }

    double integrated = 0.0, range = 0.0, momentary = 0.0, shortTerm = 0.0, peakLeft = 0.0, peakRight = 0.0;
    ebur128_loudness_global (reference.get(), &integrated);
    ebur128_loudness_range (reference.get(), &range);
    ebur128_loudness_momentary (reference.get(), &momentary);
    ebur128_loudness_shortterm (reference.get(), &shortTerm);
    // The peaks come back as linear amplitudes, which is why they are converted to dB before the
    // comparison below.
    ebur128_true_peak (reference.get(), 0, &peakLeft);
    ebur128_true_peak (reference.get(), 1, &peakRight);

    const auto r = read (bank);
    EXPECT_NEAR (r.integrated, integrated, 0.05);
    EXPECT_NEAR (r.loudnessRange, range, 0.5);
    EXPECT_NEAR (r.momentary, momentary, 0.05); // the windows end within 10 ms of each other
    EXPECT_NEAR (r.shortTerm, shortTerm, 0.05);
    EXPECT_NEAR (r.maxMomentary, maxMomentary, 0.1);
    EXPECT_NEAR (r.left.truePeakMax, 20.0 * std::log10 (peakLeft), 0.25);
    EXPECT_NEAR (r.right.truePeakMax, 20.0 * std::log10 (peakRight), 0.25);
}

} // namespace
} // namespace zizivedi
