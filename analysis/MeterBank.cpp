/*
 * Drives the loudness, true-peak, block, VU and stereo meters from one stereo stream and gathers
 * their results into one set of readings. Each process call first applies the transport state,
 * which may start a new measurement, then runs the true-peak meters on the raw samples and the
 * other meters on finite samples only. Those others share one vector loop when their blocks line
 * up, and otherwise run one by one. The running flag is copied into several meters, so it has to
 * be changed through setRunning.
 */
#include "analysis/MeterBank.h"

#include "analysis/MeterMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

// GCC's and Clang's generic vectors: two doubles, which every x86-64 (SSE2) and ARM64 processor
// holds in one register.
#if defined(__GNUC__)
#define ZIZIVEDI_METER_LANES 1
#else
#define ZIZIVEDI_METER_LANES 0
#endif

namespace zizivedi
{

using namespace meterMath;

namespace
{
#if ZIZIVEDI_METER_LANES
typedef double Double2 __attribute__ ((vector_size (16)));
typedef long long Int2 __attribute__ ((vector_size (16)));
// Masking with the complement of this clears the top bit of each lane, which gives the absolute
// value without a branch.
constexpr Int2 signBit = { (long long) 0x8000000000000000ull, (long long) 0x8000000000000000ull };
#endif

std::int32_t nextCount (std::int32_t count) noexcept
{
    // The addition is unsigned because signed overflow is undefined: 2147483647 is followed by
    // -2147483648.
    return (std::int32_t) ((std::uint32_t) count + 1u); // wraps like a signed 32-bit counter
}

// True when every sample of both channels is finite. x * 0 is 0 for finite x and NaN for
// infinity and NaN; eight lanes per channel, checked every 64 samples so a bad block stops early.
bool allFinite (const float* left, const float* right, int numSamples) noexcept
{
    constexpr int lanes = 8, stride = 64;

    for (int start = 0; start < numSamples; start += stride)
    {
        const int end = std::min (numSamples, start + stride);
        float checks[lanes] = {};
        int i = start;

        // Finite samples add only zeros, while a NaN stays in its lane to the end of the stride.
        // This needs strict IEEE arithmetic: a fast-math build may fold x * 0 to 0 and so lose the
        // test.
        for (; i + lanes <= end; i += lanes)
            for (int l = 0; l < lanes; ++l)
                checks[l] += left[i + l] * 0.0f + right[i + l] * 0.0f;

        for (; i < end; ++i)
            checks[0] += left[i] * 0.0f + right[i] * 0.0f;

        for (auto c : checks)
            if (c != 0.0f)
                return false;
    }

    return true;
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

MeterBank::MeterBank()
{
    setRunning (true);
}

void MeterBank::prepare (double sampleRate, int maxVectorBits)
{
    loudness.prepare (sampleRate);
    truePeakLeft.prepare (sampleRate, maxVectorBits);
    truePeakRight.prepare (sampleRate, maxVectorBits);
    blockLeft.prepare (sampleRate);
    blockRight.prepare (sampleRate);
    vuLeft.prepare (sampleRate);
    vuRight.prepare (sampleRate);
    stereo.prepare (sampleRate);

    truePeakMaxLeft = truePeakMaxRight = 0.0f;
    // Makes the first block known to be playing count as a start, which triggers a reset.
    wasPlaying = false;
    setRunning (true);
}

// Begins a new measurement without touching the true-peak filters or the stereo averages, which
// run on across it. The changed resetCount lets a reader of the readings notice the restart.
void MeterBank::reset() noexcept
{
    loudness.reset();
    blockLeft.reset();
    blockRight.reset();
    vuLeft.reset();
    vuRight.reset();
    truePeakMaxLeft = truePeakMaxRight = 0.0f;
    resetCount = nextCount (resetCount);
}

void MeterBank::setRunning (bool shouldRun) noexcept
{
    running = shouldRun;
    loudness.running = shouldRun;
    blockLeft.running = blockRight.running = shouldRun;
    vuLeft.running = vuRight.running = shouldRun;
}

// Resets on the change from not playing to playing, before the block's samples are metered, so
// that block opens the new measurement. Stopping only freezes, which leaves the last results
// readable. For the blocks playing, stopped, stopped, playing, the resets come at the first and
// the fourth. An unknown transport keeps the meters running and leaves wasPlaying as it was.
void MeterBank::applyTransport (Transport transport) noexcept
{
    if (transport.known())
    {
        const auto playing = transport.playing();

        if (playing && ! wasPlaying)
            reset();

        wasPlaying = playing;
        setRunning (playing);
    }
    else if (! running)
    {
        setRunning (true);
    }
}

void MeterBank::process (const float* left, const float* right, int numSamples, Transport transport) noexcept
{
    applyTransport (transport);

    // An empty block still applies the transport and advances blockCount.
    if (numSamples > 0)
    {
        const auto peakLeft = truePeakLeft.process (left, numSamples);
        const auto peakRight = truePeakRight.process (right, numSamples);
        // The peak of the current block is kept even while stopped; only the maxima below depend
        // on running.
        blockTruePeak = std::max (peakLeft, peakRight);

        if (running)
        {
            truePeakMaxLeft = std::max (truePeakMaxLeft, peakLeft);
            truePeakMaxRight = std::max (truePeakMaxRight, peakRight);
        }

        // The true-peak meters read +inf for a non-finite sample (and for interpolated values
        // beyond the float range), so finite peaks need no second look at the samples.
        const auto finitePeaks = truePeakLeft.isPrepared() && blockTruePeak <= std::numeric_limits<float>::max();

        // The sample scan runs only when the peaks cannot settle the question. If interpolation
        // alone overflowed, allFinite returns true and the samples are metered unchanged.
        if (finitePeaks || allFinite (left, right, numSamples))
            meterFinite (left, right, numSamples);
        else
            meterWithNonFinite (left, right, numSamples);
    }

    blockCount = nextCount (blockCount);
}

// The shared loop cuts the input at one common block boundary, so it is valid only if all five
// meters agree on both block length and fill.
bool MeterBank::metersInStep() const noexcept
{
    const auto size = loudness.subBlockSize, fill = loudness.subBlockFill;
    return blockLeft.blockSize == size && blockRight.blockSize == size && vuLeft.blockSize == size && vuRight.blockSize == size
           && blockLeft.blockFill == fill && blockRight.blockFill == fill && vuLeft.blockFill == fill && vuRight.blockFill == fill;
}

void MeterBank::meterFinite (const float* left, const float* right, int numSamples) noexcept
{
#if ZIZIVEDI_METER_LANES
    if (metersInStep())
    {
        for (int done = 0; done < numSamples;)
        {
            // Stops at the block boundary: with a size of 480 and a fill of 300, 512 samples are
            // taken as 180 and then 332.
            const int n = std::min (loudness.subBlockSize - loudness.subBlockFill, numSamples - done);
            meterInOnePass (left + done, right + done, n);
            // meterInOnePass leaves the fills alone, so they advance here, all by the same n to
            // keep the meters in step.
            loudness.subBlockFill += n;
            blockLeft.blockFill += n;
            blockRight.blockFill += n;
            vuLeft.blockFill += n;
            vuRight.blockFill += n;
            done += n;

            if (loudness.subBlockFill == loudness.subBlockSize)
            {
                // This sets the loudness fill back to 0. Without that, the next n would be 0 and
                // the loop would not end.
                loudness.finishSubBlock();
                BlockMeter::finishBlocks (blockLeft, blockRight);
                vuLeft.finishBlock();
                vuRight.finishBlock();
            }
        }

        // Checked once per call, after the last sample, which keeps such tests out of the
        // per-sample loop.
        vuLeft.clearIfNotFinite();
        vuRight.clearIfNotFinite();
        stereo.clearIfNotFinite();
        return;
    }
#endif

    // Used when the vector types are unavailable or the meters are out of step; each meter then
    // tracks its own block position.
    loudness.process (left, right, numSamples);
    blockLeft.process (left, numSamples);
    blockRight.process (right, numSamples);
    VuMeter::processPair (vuLeft, left, vuRight, right, numSamples); // left, then right, in parallel
    stereo.process (left, right, numSamples);
}

#if ZIZIVEDI_METER_LANES
// The per-sample work of the loudness, block, VU and stereo meters in one loop, left and right in
// the two lanes of each vector. Every lane does what the meter's own process does, operation for
// operation, so the results are the same to the bit; the meters' recursions, each bound by the
// latency of its adds and multiplies, overlap instead of running one after another. The samples
// stay within one 10 ms block.
void MeterBank::meterInOnePass (const float* left, const float* right, int n) noexcept
{
    using Stage = KWeighting::Stage;
    const auto pair = [] (double l, double r) noexcept { return Double2 { l, r }; };

    const auto& shelfL = loudness.kLeft.shelf;
    const auto& shelfR = loudness.kRight.shelf;
    const auto& highL = loudness.kLeft.highPass;
    const auto& highR = loudness.kRight.highPass;
    const auto sb0 = pair (shelfL.b0, shelfR.b0), sb1 = pair (shelfL.b1, shelfR.b1), sb2 = pair (shelfL.b2, shelfR.b2);
    const auto sa1 = pair (shelfL.a1, shelfR.a1), sa2 = pair (shelfL.a2, shelfR.a2);
    const auto hb0 = pair (highL.b0, highR.b0), hb1 = pair (highL.b1, highR.b1), hb2 = pair (highL.b2, highR.b2);
    const auto ha1 = pair (highL.a1, highR.a1), ha2 = pair (highL.a2, highR.a2);
    // The recursive state lives in locals during the loop and is written back afterwards. State
    // added to a meter needs both steps here, or this path drops its updates.
    auto sz1 = pair (shelfL.z1, shelfR.z1), sz2 = pair (shelfL.z2, shelfR.z2);
    auto hz1 = pair (highL.z1, highR.z1), hz2 = pair (highL.z2, highR.z2);
    // A scalar, unlike the sums below, because both channels add into one total; meanLR is scalar
    // too, being a product across the channels.
    auto power = loudness.subBlockSum;

    auto blockSums = pair (blockLeft.blockSum, blockRight.blockSum);
    auto blockPeaks = pair ((double) blockLeft.blockPeak, (double) blockRight.blockPeak); // exact: floats in doubles

    const auto bl = vuLeft.ballistics(), br = vuRight.ballistics();
    const VuMeter::Ballistics<Double2> ballistics { pair (bl.wn2, br.wn2), pair (bl.twoZetaWn, br.twoZetaWn), pair (bl.step, br.step),
                                                    pair (bl.fall, br.fall), pair (bl.rise, br.rise) };
    auto position = pair (vuLeft.position, vuRight.position), velocity = pair (vuLeft.velocity, vuRight.velocity);
    auto envelope = pair (vuLeft.envelope, vuRight.envelope), quasiPeak = pair (vuLeft.quasiPeak, vuRight.quasiPeak);

    const auto c = stereo.coefficient;
    const auto cc = pair (c, c);
    auto means = pair (stereo.meanLL, stereo.meanRR);
    auto meanLR = stereo.meanLR;

    for (int i = 0; i < n; ++i)
    {
        const auto x = pair ((double) left[i], (double) right[i]);
        const auto magnitude = (Double2) ((Int2) x & ~signBit); // std::abs

        // The inner call is the shelf and the outer one the high-pass, the same order as
        // KWeighting::process. The z values are passed by reference and carry over to the next
        // sample.
        const auto y = Stage::run (Stage::run (x, sb0, sb1, sb2, sa1, sa2, sz1, sz2), hb0, hb1, hb2, ha1, ha2, hz1, hz2);
        const auto yy = y * y;
        // The channels are added to each other before joining the total, as in
        // LoudnessMeter::process. Grouping them differently would change the rounding and break
        // the bit-exact match.
        power += yy[0] + yy[1];

        const auto xx = x * x;
        blockSums += xx;
        // Comparison and choice work lane by lane, so each channel keeps its own peak.
        blockPeaks = magnitude > blockPeaks ? magnitude : blockPeaks;

        ballistics.run (magnitude, position, velocity, envelope, quasiPeak);

        // Moves the average a fraction c of the way to the new product: from 0.5 towards 1.0 with
        // c = 0.01 gives 0.505.
        meanLR += (x[0] * x[1] - meanLR) * c;
        means += (xx - means) * cc;
    }

    loudness.kLeft.shelf.z1 = sz1[0];
    loudness.kRight.shelf.z1 = sz1[1];
    loudness.kLeft.shelf.z2 = sz2[0];
    loudness.kRight.shelf.z2 = sz2[1];
    loudness.kLeft.highPass.z1 = hz1[0];
    loudness.kRight.highPass.z1 = hz1[1];
    loudness.kLeft.highPass.z2 = hz2[0];
    loudness.kRight.highPass.z2 = hz2[1];
    loudness.subBlockSum = power;

    blockLeft.blockSum = blockSums[0];
    blockRight.blockSum = blockSums[1];
    // Narrowing loses nothing, since each lane holds a value that began as a float.
    blockLeft.blockPeak = (float) blockPeaks[0];
    blockRight.blockPeak = (float) blockPeaks[1];

    vuLeft.position = position[0];
    vuRight.position = position[1];
    vuLeft.velocity = velocity[0];
    vuRight.velocity = velocity[1];
    vuLeft.envelope = envelope[0];
    vuRight.envelope = envelope[1];
    vuLeft.quasiPeak = quasiPeak[0];
    vuRight.quasiPeak = quasiPeak[1];

    stereo.meanLL = means[0];
    stereo.meanRR = means[1];
    stereo.meanLR = meanLR;
}
#endif

// Replaces NaN and infinite samples with 0 before they reach the recursive filters, where one
// would persist in the state. Only the affected channel's sample changes. The input is const, so
// the cleaned copy goes through the scratch buffers piece by piece.
void MeterBank::meterWithNonFinite (const float* left, const float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += scratchSize)
    {
        const int n = std::min (scratchSize, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            scratchLeft[i] = finiteOrZero (left[start + i]);
            scratchRight[i] = finiteOrZero (right[start + i]);
        }

        // Block fills carry over between calls, so the end of a piece does not cut a metering
        // block short.
        meterFinite (scratchLeft, scratchRight, n);
    }
}

// Copies the current results out without changing any meter. It takes no lock, so it must not
// overlap with process or reset.
void MeterBank::readings (MeterReadings& out) const noexcept
{
    out.momentary = (float) loudness.momentary;
    out.shortTerm = (float) loudness.shortTerm;
    out.integrated = (float) loudness.integrated;
    out.loudnessRange = (float) loudness.loudnessRange;
    out.maxMomentary = (float) loudness.maxMomentary;
    out.maxShortTerm = (float) loudness.maxShortTerm;
    // The maxima are held as linear amplitudes and converted only here; the overall figure is that
    // of the louder channel.
    out.truePeakMax = amplitudeToDb (std::max (truePeakMaxLeft, truePeakMaxRight));

    const auto fillChannel = [] (MeterReadings::Channel& c, const BlockMeter& block, float truePeakMax, const VuMeter& vu)
    {
        const auto& b = block.readings;
        c.peak = b.peak;
        c.peakRecent = b.peakRecent;
        c.peakHold = b.peakHold;
        c.rms = b.rms;
        c.rmsRecentMax = b.rmsRecentMax;
        c.rmsHold = b.rmsHold;
        c.crest = b.crest;
        c.truePeakMax = amplitudeToDb (truePeakMax);
        const auto& v = vu.readings;
        c.vu = v.vu;
        c.vuLongTerm = v.vuLongTerm;
        c.vuHold = v.vuHold;
        c.ppm = v.ppm;
        c.ppmHold = v.ppmHold;
    };

    fillChannel (out.left, blockLeft, truePeakMaxLeft, vuLeft);
    fillChannel (out.right, blockRight, truePeakMaxRight, vuRight);

    const auto stereoReadout = stereo.readout();
    out.correlation = stereoReadout.correlation;
    out.width = stereoReadout.width;
    out.balance = stereoReadout.balance;
    out.running = running ? 1 : 0;
    out.resetCount = resetCount;
    out.blockCount = blockCount;
}

} // namespace zizivedi
