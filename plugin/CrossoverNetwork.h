#pragma once

#include "plugin/SvfSection.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zizivedi
{

/** Splits a stereo signal into count + 1 bands at up to five crossovers with 4th-order
    Linkwitz-Riley filters (two Butterworth sections each side). Band i below crossover i also
    passes the second-order all-pass of every crossover above it, so every band has the phase of
    the whole network and the bands sum to an all-pass.

    Band 0 lies below the first crossover, band i between crossovers i - 1 and i, band count above
    the last. Called on the audio thread; allocates nothing. */
class CrossoverNetwork
{
public:
    static constexpr int maxCrossovers = 5;
    static constexpr int maxBands = maxCrossovers + 1;

    /** The rate (Hz) the next design() uses. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Tunes the network to the first c of the frequencies (Hz, ascending; c clamped to 0..5).
        The filter states are kept, so a design during playback retunes without a restart. */
    void design (const std::array<float, maxCrossovers>& frequencies, int c) noexcept;

    /** Clears the states of every section. */
    void clear() noexcept;

    /** Filters one stereo sample into count + 1 bands per channel (bandLeft[0..count],
        bandRight[0..count]). */
    void split (float xLeft, float xRight, float* bandLeft, float* bandRight) noexcept;

    /** Crossovers in use, 0..5. */
    int getCount() const noexcept { return count; }

    /** Frequency (Hz) of crossover i < getCount(), as designed. */
    float getFrequency (int i) const noexcept { return frequencies[(std::size_t) i]; }

private:
    static constexpr int firstAllPass = 3 * maxCrossovers;

    /** The all-pass of crossover j applied to band m < j. */
    static constexpr int allPassIndex (int m, int j) noexcept { return firstAllPass + maxCrossovers * m + j; }

    void splitChannel (int channel, float x, float* band) noexcept;

    std::int32_t count = 0;
    std::array<float, maxCrossovers> frequencies {};
    std::array<SvfSection, 40> sections; ///< 3 per crossover (first stage, low-pass, high-pass), then the all-passes
    double sampleRate = 48000.0;
};

} // namespace zizivedi
