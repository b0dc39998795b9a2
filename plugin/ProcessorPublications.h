#pragma once

#include "analysis/MeterReadings.h"
#include "analysis/realtime/SeqLock.h"

#include <cstdint>

namespace zizivedi
{

/** The protection stage as the audio thread last left it. */
struct ProtectionRecord
{
    std::int32_t state = 0;            ///< 0 disarmed, 1 armed, 2 tripped (output muted)
    float limitDb = 0.0f;              ///< the protection limit, dB
    float tripPeak = 0.0f;             ///< linear level that tripped, raised while tripped; +inf for a non-finite sample
    double tripPosition = 0.0;         ///< host seconds of the trip; -1 when the host gave none
    std::int64_t tripTime = 0;         ///< ms since 1970-01-01 UTC
    std::int32_t lookaheadSamples = 0; ///< the lookahead now in the path: the reported latency
    std::int32_t guardCount = 0;       ///< output samples the final guard has zeroed
};

/** Band-solo settings handed to the audio thread. */
struct BandRecord
{
    static constexpr int maxFrequencies = 5;

    std::int32_t soloBand = -1;                                                       ///< -1 none, else 0 .. count
    std::int32_t count = 3;                                                           ///< crossover frequencies in use, 1 .. 5
    float frequencies[maxFrequencies] { 120.0f, 500.0f, 4000.0f, 8000.0f, 12000.0f }; ///< Hz; unused places hold their defaults
};

/** The audio thread's meter readings for the editor. Written by the audio thread only. */
using MeterPublication = SeqLock<MeterReadings>;

/** The limiter's state for the editor. Written by the audio thread only. */
using ProtectionPublication = SeqLock<ProtectionRecord>;

/** Band-solo settings from the message thread; writers serialise on the processor's band lock. */
using BandPublication = SeqLock<BandRecord>;

} // namespace zizivedi
