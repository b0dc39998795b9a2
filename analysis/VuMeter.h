#pragma once

namespace zizivedi
{

/** VU needle and quasi-peak programme meter of one channel.

    The needle is a damped second-order system driven by the full-wave rectified signal, scaled so
    that a steady sine reads its RMS; it reaches 99 % of a step in 300 ms and overshoots by 1.5 %.
    The quasi-peak level rises with 10 ms integration over a peak envelope that falls 20 dB in
    1.7 s. Readings are dB floats re full scale (-inf for 0), refreshed every 10 ms block.

    Nothing allocates. One thread at a time (the owner's audio, capture or analysis thread). */
class VuMeter
{
public:
    static constexpr int ringSize = 300;                  ///< block-end needle positions over 3 s
    static constexpr double damping = 0.8007485777191357; ///< gives exactly 1.5 % overshoot
    static constexpr double riseSeconds = 0.3;            ///< to 99 % of a step
    static constexpr double quasiPeakSeconds = 0.01;      ///< integration time of the quasi-peak rise
    static constexpr double envelopeFallSeconds = 1.7;    ///< per 20 dB of fall

    struct Readings
    {
        float vu;         ///< needle position
        float vuLongTerm; ///< mean needle position over the last 3 s
        float vuHold;     ///< highest block-end needle position since the last reset while running
        float ppm;        ///< quasi-peak level
        float ppmHold;    ///< highest block-end quasi-peak level since the last reset while running
    };

    VuMeter();

    /** Sets the ballistics for the sample rate in Hz and clears everything; readings -inf. */
    void prepare (double sampleRate) noexcept;

    /** Starts new holds. */
    void reset() noexcept;

    /** Runs the ballistics over the samples, finishing a block every 10 ms. A call that leaves the
        state non-finite clears it. Allocates nothing. */
    void process (const float* samples, int numSamples) noexcept;

    /** The same as a.process (x, n) followed by b.process (y, n), with the two needles' ballistics
        interleaved so that they run in parallel. */
    static void processPair (VuMeter& a, const float* x, VuMeter& b, const float* y, int numSamples) noexcept;

    /** One sample through the needle and the quasi-peak detector, on state held by the caller: T
        is double, or a vector of doubles running several meters side by side, one per lane.
        r is the magnitude of the sample. */
    template <typename T>
    struct Ballistics
    {
        T wn2, twoZetaWn, step, fall, rise;

        inline void run (T r, T& p, T& v, T& env, T& qp) const noexcept
        {
            v += ((rectifiedToRms * r - p) * wn2 - twoZetaWn * v) * step;
            p += v * step;
            const T fallen = env * fall;
            env = fallen < r ? r : fallen; // std::max (fallen, r)
            // qp < env ? qp + (env - qp) * rise : env, without a branch: with 0 < rise < 1 the
            // risen value lies at or above env exactly when qp does.
            const T risen = qp + (env - qp) * rise;
            qp = env < risen ? env : risen; // std::min (risen, env)
        }
    };

    /** The constants of this meter's ballistics. */
    Ballistics<double> ballistics() const noexcept
    {
        return { naturalFrequency * naturalFrequency, 2.0 * damping * naturalFrequency, dt, decay, attack };
    }

    /** Makes the rectified average of a sine equal its RMS: pi / (2 sqrt 2). */
    static constexpr double rectifiedToRms = 1.1107207345395915;

    /** Natural frequency of the needle in rad/s (about 13.1255). */
    double getNaturalFrequency() const noexcept { return naturalFrequency; }

    /** While false the holds stand still; everything else follows the signal. Set by the owner. */
    bool running = true;

    Readings readings;

private:
    friend class MeterBank; // runs the per-sample loops of all its meters in one pass

    void finishBlock() noexcept;
    void clearIfNotFinite() noexcept;

    double dt = 1.0 / 48000.0;
    double naturalFrequency = 0.0;
    double position = 0.0, velocity = 0.0;
    double envelope = 0.0, quasiPeak = 0.0;
    double attack = 0.0, decay = 0.0;
    int blockSize = 480;
    int blockFill = 0;
    double positionRing[ringSize];
    double positionRingSum = 0.0;
    int ringIndex = 0;
    double positionHold = 0.0;
    double quasiPeakHold = 0.0;
};

} // namespace zizivedi
