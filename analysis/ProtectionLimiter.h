#pragma once

#include "analysis/TruePeakUpsampler.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** The output guard ("Overload Protection"). While armed it watches the stereo output for any
    sample above the limit, and with lookahead on also for inter-sample (true) peaks; an over
    trips it: it fades the output out and keeps it silent until rearm, setArmed (false) or
    prepare. With lookahead the output is delayed by 1 to 5 ms, so that the fade is complete
    before the offending sample leaves; without lookahead the offending sample and all after it
    are muted at once. Disarmed it passes the signal at unity gain (delayed with lookahead).

    Infinite or NaN samples (or a non-finite interpolated peak) trip an armed limiter with a
    trip peak of +infinity.

    prepare allocates; everything else runs on the host's audio thread and allocates nothing,
    takes no lock. The processor reads the state through the const getters on the same thread
    and publishes what the editor shows. */
class ProtectionLimiter
{
public:
    enum State : std::int32_t
    {
        disarmed = 0,
        armed = 1,
        tripped = 2
    };

    static constexpr int lookaheadOn = 1; ///< the only mode value that turns lookahead on
    static constexpr double minLookaheadMs = 1.0;
    static constexpr double maxLookaheadMs = 5.0;
    static constexpr int minLookaheadSamples = 17; ///< the fade needs a 16-sample margin
    static constexpr float minLimitDb = -6.0f;
    static constexpr float maxLimitDb = 24.0f;
    static constexpr double rampSeconds = 0.05;      ///< gain ramp from 0 to 1 after a rearm
    static constexpr float truePeakMargin = 1.0001f; ///< interpolated peaks may exceed the limit by this factor
    static constexpr int fadeMargin = 16;            ///< samples between the end of the fade and the over's exit

    /** 48000 Hz, lookahead off (2 ms when turned on), armed, limit 1.0 (0 dB), gain 1. */
    ProtectionLimiter();

    /** The lookahead delay in samples for a mode, a lookahead in ms (clamped to 1 ... 5; NaN
        counts as 1) and a sample rate in Hz: 0 when the mode is not 1, else
        max (17, round (rate x ms / 1000)). Also the latency the host is told. */
    static int lookaheadSamples (int mode, double ms, double sampleRate) noexcept;

    /** Sets the rate, sizes the delay lines for the longest lookahead (allocates), then does what
        setLookahead does; a tripped limiter becomes armed (without a ramp). */
    void prepare (double newSampleRate, int newMode, double newLookaheadMs);

    /** Stores the mode and lookahead, recomputes delayLength and clears the delay lines and the
        detectors; gain 1, no fade and no refill pending. The state stays: a tripped limiter stays
        tripped and silent. */
    void setLookahead (int newMode, double newLookaheadMs) noexcept;

    /** True arms a disarmed limiter at gain 1 (an armed or tripped one stays as it is); false
        disarms, also from tripped. */
    void setArmed (bool shouldBeArmed) noexcept;

    /** Sets the limit from dB, clamped to -6 ... +24 dB. NaN keeps the current limit. */
    void setLimitDb (float limitDb) noexcept;

    /** Only when tripped: back to armed at gain 0, delay lines and detectors cleared. With
        lookahead the output stays silent for delayLength samples, then ramps to 1 over 50 ms;
        without, the ramp starts at once. */
    void rearm() noexcept;

    /** Processes a block in place. mono sums both channels to (L + R) / 2. hostSeconds is the host
        timeline position of the first sample, negative when unknown. [audio thread] */
    void process (float* left, float* right, int numSamples, bool mono, double hostSeconds) noexcept;

    /** True when the sample's magnitude is above the limit, or it is NaN. */
    bool isOverLimit (float x) const noexcept { return ! (std::abs (x) <= limit); }

    double getSampleRate() const noexcept { return sampleRate; }

    /** The stored lookahead, ms (used when the mode turns lookahead on), and the mode. */
    double getLookaheadMs() const noexcept { return lookaheadMs; }
    std::int32_t getMode() const noexcept { return mode; }

    /** disarmed, armed or tripped. */
    std::int32_t getState() const noexcept { return state; }

    /** The limit as a linear level, full scale = 1.0. */
    float getLimit() const noexcept { return limit; }

    /** The linear level that tripped, raised while tripped; +inf for a non-finite sample. */
    float getTripPeak() const noexcept { return tripPeak; }

    /** Host seconds of the sample that tripped; -1 when unknown. */
    double getTripPosition() const noexcept { return tripPosition; }

    /** Wall-clock time of the trip, ms since 1970-01-01 UTC. */
    std::int64_t getTripTime() const noexcept { return tripTime; }

    /** The current output gain, 0 ... 1. */
    float getGain() const noexcept { return gain; }

    /** The lookahead delay in samples (0 when off): the latency the host is told. */
    std::int32_t getDelayLength() const noexcept { return delayLength; }

private:
    void trip (float level, int index, int newFadeLength) noexcept;
    void clearDelayAndDetectors() noexcept;
    void processLookahead (float* left, float* right, int numSamples, bool mono) noexcept;
    void processLookaheadSample (float& left, float& right, float truePeak, int index, bool mono) noexcept;
    void processDirect (float* left, float* right, int numSamples, bool mono) noexcept;
    float lookaheadGain() noexcept;

    static constexpr int detectionChunk = TruePeakUpsampler::maxBlock;

    double sampleRate = 48000.0;
    double blockPosition = -1.0;
    double lookaheadMs = 2.0;
    std::int32_t mode = 0; // 1: lookahead on; anything else: off
    std::int32_t state = armed;
    float limit = 1.0f;
    float tripPeak = 0.0f;
    double tripPosition = -1.0;
    std::int64_t tripTime = 0;
    float gain = 1.0f;
    float rampStep = 0.0f;
    std::int32_t delayLength = 0;

    int delayIndex = 0;
    std::vector<float> delayLeft, delayRight;
    TruePeakUpsampler upsamplerLeft, upsamplerRight;
    float fadeStartGain = 1.0f;
    int fadeLength = 0;
    int fadePosition = 0;
    int refillCount = 0;
    float peaksLeft[detectionChunk] {}, peaksRight[detectionChunk] {}; // interpolated peaks of a chunk
};

} // namespace zizivedi
