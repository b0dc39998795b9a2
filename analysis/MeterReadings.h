#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zizivedi
{

/** One meter readout: 39 four-byte values, 36 floats then 3 signed 32-bit integers, in a fixed
    order that owners copy, publish and compare whole. Levels are dB floats; a linear or mean-square
    value of 0 or below reads -inf. A default-constructed record is all zero; MeterBank fills it.

    Value order: 0 momentary, 1 shortTerm, 2 integrated, 3 loudnessRange, 4 maxMomentary,
    5 maxShortTerm, 6 truePeakMax, 7-19 left, 20-32 right, 33 correlation, 34 width, 35 balance,
    36 running, 37 resetCount, 38 blockCount. */
struct MeterReadings
{
    /** The 13 values of one channel. A block is 10 ms: round (sample rate / 100), at least 1. */
    struct Channel
    {
        float peak = 0;         ///< highest sample magnitude of the last 5 blocks (50 ms), dBFS
        float peakRecent = 0;   ///< highest sample magnitude of the last 200 blocks (2 s), dBFS
        float peakHold = 0;     ///< highest sample magnitude since the last reset, counted while running, dBFS
        float rms = 0;          ///< RMS of the last 30 blocks (300 ms), dBFS; a full-scale sine reads -3.01
        float rmsRecentMax = 0; ///< highest 300 ms RMS among the last 200 blocks, dBFS
        float rmsHold = 0;      ///< highest 300 ms RMS since the last reset, counted while running, dBFS
        float crest = 0;        ///< peak minus RMS over the last 3 s, dB; 0 when those 3 s hold no energy
        float truePeakMax = 0;  ///< the channel's highest true peak since the last reset, dBTP
        float vu = 0;           ///< VU needle position, dB re full scale (a sine reads its RMS)
        float vuLongTerm = 0;   ///< mean needle position over the last 3 s, dB re full scale
        float vuHold = 0;       ///< highest needle position since the last reset, counted while running
        float ppm = 0;          ///< quasi-peak level (10 ms integration, 20 dB fall in 1.7 s), dB re full scale
        float ppmHold = 0;      ///< highest quasi-peak level since the last reset, counted while running
    };

    float momentary = 0;     ///< LUFS, 400 ms
    float shortTerm = 0;     ///< LUFS, 3 s
    float integrated = 0;    ///< gated integrated loudness since the last reset, LUFS
    float loudnessRange = 0; ///< LU since the last reset
    float maxMomentary = 0;  ///< highest momentary loudness since the last reset, LUFS
    float maxShortTerm = 0;  ///< highest short-term loudness since the last reset, LUFS
    float truePeakMax = 0;   ///< the larger of the two channels' true-peak maxima, dBTP
    Channel left;
    Channel right;
    float correlation = 0;       ///< -1 ... +1
    float width = 0;             ///< side-to-mid amplitude ratio; 100 for side without mid
    float balance = 0;           ///< energy balance, -1 all left ... +1 all right
    std::int32_t running = 0;    ///< 1 while the meters run, 0 while they hold
    std::int32_t resetCount = 0; ///< measurements started so far; a change means a new one began
    std::int32_t blockCount = 0; ///< blocks metered so far; changes with every block

    static constexpr int numValues = 39;

    /** Byte-wise equality of all 39 values. */
    friend bool operator== (const MeterReadings& a, const MeterReadings& b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (MeterReadings)) == 0;
    }

    friend bool operator!= (const MeterReadings& a, const MeterReadings& b) noexcept { return ! (a == b); }
};

static_assert (sizeof (MeterReadings::Channel) == 13 * 4, "a channel is 13 four-byte values");
static_assert (sizeof (MeterReadings) == MeterReadings::numValues * 4, "39 four-byte values, no padding");
static_assert (offsetof (MeterReadings, left) == 7 * 4 && offsetof (MeterReadings, right) == 20 * 4
                   && offsetof (MeterReadings, correlation) == 33 * 4 && offsetof (MeterReadings, running) == 36 * 4
                   && offsetof (MeterReadings, blockCount) == 38 * 4,
               "the values keep their order");

} // namespace zizivedi
