#pragma once

#include "analysis/BandLayout.h"

#include <array>

namespace zizivedi::curveDisplay
{

// How the plug-in's tonal view and the app's curve plot show a 240-band curve: smoothed, then
// tilted about 1 kHz, with a level axis that only some bands and levels steer.

/** dB per octave the curves already carry: this tilt leaves a curve as measured. */
constexpr double flatTilt = 3.0;

/** The tilts offered, dB per octave. */
constexpr double tilts[] = { 0.0, 3.0, 4.5 };

/** The tilt turns about this frequency. */
constexpr double pivotHz = 1000.0;

/** Only bands with a centre in this span steer the level axis. */
constexpr double rangeLowestHz = 30.0, rangeHighestHz = 16000.0;

/** Levels at or below this are no levels and do not steer the axis. */
constexpr float rangeFloorDb = -140.0f;

/** Per band: its centre lies within rangeLowestHz … rangeHighestHz. */
const std::array<bool, BandLayout::numBands>& rangeBands() noexcept;

/** The curve (BandLayout::numBands values) smoothed by smoothingOctaves and then tilted by
    (tilt − flatTilt) dB per octave about pivotHz into output; output may alias input. Allocates
    nothing; any thread. */
void displayCurve (const float* input, float* output, double smoothingOctaves, double tilt) noexcept;

} // namespace zizivedi::curveDisplay
