/*
 * Smooths a band curve and then adds a straight tilt in dB per octave, taking each band's distance
 * from the pivot out of a table that is built on first use and also tells which bands steer the
 * level axis.
 */
#include "library/CurveDisplay.h"

#include <cmath>

namespace zizivedi::curveDisplay
{
namespace
{

constexpr int numBands = BandLayout::numBands;

/** log2 (centre / pivot) of the grid bands, and whether each steers the level axis. */
struct BandTables
{
    std::array<double, numBands> octavesFromPivot {};
    std::array<bool, numBands> steersRange {};

    BandTables()
    {
        for (int i = 0; i < numBands; ++i)
        {
            const auto hz = BandLayout::centreHz (i);
            octavesFromPivot[(size_t) i] = std::log2 (hz / pivotHz);
            steersRange[(size_t) i] = hz >= rangeLowestHz && hz <= rangeHighestHz;
        }
    }
};

const BandTables& bandTables()
{
    static const BandTables tables;
    return tables;
}

} // namespace

const std::array<bool, BandLayout::numBands>& rangeBands() noexcept
{
    return bandTables().steersRange;
}

void displayCurve (const float* input, float* output, double smoothingOctaves, double tilt) noexcept
{
    smoothCurve (input, output, smoothingOctaves, numBands);
    // A tilt of 4.5 gives a slope of 1.5 dB per octave, so a centre at 4000 Hz, two octaves above
    // the pivot, gains 3 dB and one at 500 Hz loses 1.5 dB.
    const auto slope = tilt - flatTilt;
    const auto& tables = bandTables();

    for (int i = 0; i < numBands; ++i)
        output[i] += (float) (slope * tables.octavesFromPivot[(size_t) i]);
}

} // namespace zizivedi::curveDisplay
