/*
 * Drives a simulated needle and a quasi-peak detector from the magnitude of each sample. prepare
 * derives the constants from the sample rate; process and processPair then advance the state
 * sample by sample, cutting their input at block boundaries. At each boundary finishBlock updates
 * the 3 s mean and the holds and converts them to the dB readings, so between boundaries the
 * readings stay as they were unless prepare or reset is called.
 */
#include "analysis/VuMeter.h"

#include "analysis/MeterMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zizivedi
{

using namespace meterMath;

namespace
{
// Step response of the needle at normalised time tau = wn t: 1 - e^(-zeta tau) (cos (w tau) +
// r sin (w tau)), with w = sqrt (1 - zeta^2) and r = zeta / w.
constexpr double dampedFrequency = 0.5990005970621243;
// Both constants follow from VuMeter::damping and are written out by hand, so they must be changed
// together with it.
constexpr double dampedRatio = 1.3368076453454478;

double stepResponse (double tau) noexcept
{
    return 1.0 - std::exp (-VuMeter::damping * tau) * (std::cos (dampedFrequency * tau) + dampedRatio * std::sin (dampedFrequency * tau));
}

// The normalised time at which the step response first reaches 99 %.
double riseTau() noexcept
{
    constexpr double target = 0.99;
    double tau = 0.0;

    // Scanning up from 0 brackets the first crossing; the response overshoots, so a later crossing
    // could be found otherwise. It starts at 0, so at least one step is taken and low cannot be
    // negative.
    while (stepResponse (tau) < target)
        tau += 0.01;

    double low = tau - 0.01, high = tau;

    // Sixty halvings shrink the 0.01 bracket to the limit of double precision. The result is about
    // 3.938, which over 0.3 s gives the 13.1255 rad/s of the needle.
    for (int i = 0; i < 60; ++i)
    {
        const auto mid = 0.5 * (low + high);

        if (stepResponse (mid) < target)
            low = mid;
        else
            high = mid;
    }

    return 0.5 * (low + high);
}

// Below these limits a decaying state is set to exactly 0, which reads -inf and stops the tail
// from shrinking into denormal numbers. The level floor is -200 dB.
constexpr double restPosition = 1.0e-10;
constexpr double restVelocity = 1.0e-7;
constexpr double levelFloor = 1.0e-10;
} // namespace

VuMeter::VuMeter()
{
    prepare (48000.0);
}

void VuMeter::prepare (double sampleRate) noexcept
{
    dt = 1.0 / sampleRate;
    naturalFrequency = riseTau() / riseSeconds;
    // Per-sample share of the remaining distance to the envelope: at 48 kHz 1 - e^(-1/480), about
    // 0.00208, covering 63 % in 10 ms.
    attack = 1.0 - std::exp (-1.0 / (quasiPeakSeconds * sampleRate));
    // Per-sample factor that multiplies up to 0.1, or -20 dB, over 1.7 s: 81600 samples at 48 kHz.
    decay = std::pow (10.0, -1.0 / (envelopeFallSeconds * sampleRate));
    blockSize = meterBlockSize (sampleRate);

    position = velocity = envelope = quasiPeak = 0.0;
    blockFill = 0;
    std::fill (std::begin (positionRing), std::end (positionRing), 0.0);
    positionRingSum = 0.0;
    ringIndex = 0;
    positionHold = quasiPeakHold = 0.0;
    readings = { minusInfinityF, minusInfinityF, minusInfinityF, minusInfinityF, minusInfinityF };
}

// Only the holds restart; needle, envelope and 3 s mean run on.
void VuMeter::reset() noexcept
{
    positionHold = quasiPeakHold = 0.0;
    readings.vuHold = readings.ppmHold = minusInfinityF;
}

void VuMeter::process (const float* samples, int numSamples) noexcept
{
    const auto b = ballistics();

    for (int done = 0; done < numSamples;)
    {
        // Stops at the block boundary: with 100 of 480 samples already filled, a call with 1000
        // runs as 380, 480 and 140.
        const int n = std::min (blockSize - blockFill, numSamples - done);
        auto p = position, v = velocity, env = envelope, qp = quasiPeak;

        for (int i = done; i < done + n; ++i)
            b.run (std::abs ((double) samples[i]), p, v, env, qp);

        position = p;
        velocity = v;
        envelope = env;
        quasiPeak = qp;
        blockFill += n;
        done += n;

        if (blockFill == blockSize)
            finishBlock();
    }

    clearIfNotFinite();
}

void VuMeter::processPair (VuMeter& a, const float* x, VuMeter& b, const float* y, int numSamples) noexcept
{
    // The shared loop needs both meters at the same point of equal blocks. Equal dt also means
    // equal constants, which is why a's ballistics can serve both.
    if (a.blockSize != b.blockSize || a.blockFill != b.blockFill || a.dt != b.dt)
    {
        a.process (x, numSamples);
        b.process (y, numSamples);
        return;
    }

    const auto ballisticsA = a.ballistics();

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (a.blockSize - a.blockFill, numSamples - done);
        auto pa = a.position, va = a.velocity, enva = a.envelope, qpa = a.quasiPeak;
        auto pb = b.position, vb = b.velocity, envb = b.envelope, qpb = b.quasiPeak;

        for (int i = done; i < done + n; ++i)
        {
            ballisticsA.run (std::abs ((double) x[i]), pa, va, enva, qpa);
            ballisticsA.run (std::abs ((double) y[i]), pb, vb, envb, qpb);
        }

        a.position = pa;
        a.velocity = va;
        a.envelope = enva;
        a.quasiPeak = qpa;
        b.position = pb;
        b.velocity = vb;
        b.envelope = envb;
        b.quasiPeak = qpb;
        a.blockFill += n;
        b.blockFill += n;
        done += n;

        if (a.blockFill == a.blockSize)
        {
            a.finishBlock();
            b.finishBlock();
        }
    }

    a.clearIfNotFinite();
    b.clearIfNotFinite();
}

void VuMeter::clearIfNotFinite() noexcept
{
    // Velocity needs no test, since run adds it to the position in the same step and would make
    // that non-finite too.
    if (! std::isfinite (position) || ! std::isfinite (quasiPeak) || ! std::isfinite (envelope))
        position = velocity = envelope = quasiPeak = 0.0;
}

void VuMeter::finishBlock() noexcept
{
    blockFill = 0;

    // Both must be small: a needle swinging through 0 at speed must not be stopped there.
    if (std::abs (position) < restPosition && std::abs (velocity) < restVelocity)
        position = velocity = 0.0;

    if (envelope < levelFloor)
        envelope = 0.0;

    if (quasiPeak < levelFloor)
        quasiPeak = 0.0;

    // The needle can swing below 0 after a fall; the mean and the hold count that as 0.
    const auto c = std::max (position, 0.0);
    // Swaps the oldest value for the new one, so the sum needs no pass over all 300 entries.
    positionRingSum += c - positionRing[ringIndex];
    positionRing[ringIndex] = c;
    ringIndex = ringIndex + 1 < ringSize ? ringIndex + 1 : 0;

    if (ringIndex == 0) // recount now and then so rounding cannot drift
    {
        positionRingSum = 0.0;

        for (auto value : positionRing)
            positionRingSum += value;
    }

    if (running)
    {
        positionHold = std::max (positionHold, c);
        quasiPeakHold = std::max (quasiPeakHold, quasiPeak);
    }

    readings.vu = amplitudeToDb (position);
    // The divisor is the full ring even before it has filled: 100 blocks at 0.3 after prepare give
    // 30 / 300 = 0.1.
    readings.vuLongTerm = amplitudeToDb (positionRingSum / ringSize);
    readings.vuHold = amplitudeToDb (positionHold);
    readings.ppm = amplitudeToDb (quasiPeak);
    readings.ppmHold = amplitudeToDb (quasiPeakHold);
}

} // namespace zizivedi
