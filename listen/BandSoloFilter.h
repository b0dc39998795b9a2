#pragma once

#include "listen/CrossoverNetwork.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zizivedi
{

/** Lets the output be heard one crossover band at a time.

    Band -1 is the whole signal; bands 0..count are those of a CrossoverNetwork. A change of band
    crossfades linearly over 20 ms; a change in the number of crossovers fades to the whole
    signal, redesigns the network and fades to the band again; moved crossovers glide on a
    logarithmic scale with a 30 ms time constant while the filter keeps its state. While no band
    is soloed, process() only counts samples.

    Called on the audio thread (prepare() while no block runs); allocates nothing and takes no
    lock. */
class BandSoloFilter
{
public:
    using Frequencies = std::array<float, CrossoverNetwork::maxCrossovers>;

    BandSoloFilter();

    /** Sets the rate (Hz; 48000 when not above 0), leaves any solo and clears the network. */
    void prepare (double sampleRate) noexcept;

    /** Once per block: the band to hear (-1 = none; refused, as -1, outside -1..count), the
        number of crossovers (clamped to 1..5) and their frequencies in Hz (a frequency in use
        that is not finite becomes 1000 Hz). */
    void setParameters (int band, int crossoverCount, const Frequencies& crossoverHz) noexcept;

    /** Filters n samples of both channels in place. While idle (isIdle()) the pointers may be
        null: nothing is touched. */
    void process (float* left, float* right, int n) noexcept;

    /** True while nothing is soloed and no fade runs: process() leaves the audio alone. */
    bool isIdle() const noexcept { return ! fading && activeBand == -1 && soloBand == -1; }

    /** The band asked for, after the checks of setParameters(). */
    int getSoloBand() const noexcept { return soloBand; }

    /** The crossover count asked for, after clamping. */
    int getCount() const noexcept { return count; }

    /** The band heard now (-1 = the whole signal); during a fade, the band faded from. */
    int getActiveBand() const noexcept { return activeBand; }

    /** Frequency (Hz) of crossover i (0..4) as the network uses it now, gliding towards the
        frequency asked for. */
    float getCurrentFrequency (int i) const noexcept { return currentFrequencies[(std::size_t) i]; }

    /** Samples of a band crossfade at the prepared rate. */
    int getFadeLength() const noexcept { return fadeLength; }

private:
    static constexpr double fadeSeconds = 0.02;
    static constexpr double glideTimeConstantSeconds = 0.03;
    static constexpr int glideInterval = 16; // samples between coefficient updates of a glide
    static constexpr float glideSnapHz = 0.01f;
    static constexpr float fallbackHz = 1000.0f; // for a frequency that is not a number

    void startFade (int band) noexcept;
    bool glide (float coefficient) noexcept;

    CrossoverNetwork network;
    std::int32_t soloBand = -1;
    std::int32_t count = 3;
    Frequencies frequencies { 120.0f, 500.0f, 4000.0f, 8000.0f, 12000.0f };
    std::int32_t activeBand = -1;
    std::int32_t fadeTarget = -1;
    bool fading = false;
    std::int32_t fadePosition = 0;
    std::int32_t fadeLength = 960;
    Frequencies currentFrequencies {};
    std::int64_t sampleCounter = 0;
    double sampleRate = 48000.0;
    float bandLeft[CrossoverNetwork::maxBands] {};
    float bandRight[CrossoverNetwork::maxBands] {};
};

} // namespace zizivedi
