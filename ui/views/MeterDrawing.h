#pragma once

#include "analysis/MeterReadings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace zizivedi
{

/** The text of every meter number: fixed decimals, the true minus sign (U+2212) only when the
    rounded text is not zero, "+" before positive values when plus is set, "+inf" for +infinity
    and an en dash (U+2013) for -infinity and NaN. */
juce::String formatMeterValue (float value, int decimals, bool plus);

/** The pure rules and geometry of the meters view's drawing: colours, texts, scales and shapes,
    free of any component state so they can be checked on their own. */
namespace MeterDrawing
{

constexpr float barTopDb = 3.0f, barBottomDb = -60.0f;
constexpr float barKneeDb = -24.0f; ///< the upper 70 % of a bar carries +3 down to here
constexpr float defaultTruePeakLimit = -1.0f;

/** y of a level on the bar scale between top and bottom; the level is limited to [-60, +3] dB. */
float barY (float db, float top, float bottom) noexcept;

/** The bar gradient's position of a level (0 at the bottom, 1 at the top), limited to [0, 1]. */
float barPosition (float db, float top, float bottom) noexcept;

/** The vertical bar gradient at alpha factor a: green, yellow and red around kZero in K mode
    (kZero finite), else amber blending through pink to red from the target (or -18 dBFS) to 0. */
juce::ColourGradient barGradient (float top, float bottom, float kZero, float targetLoudness, float alpha);

/** One labelled mark of the bar scale at a dBFS level. */
struct ScaleMark
{
    float level;
    float label;
};

/** The dBFS marks, or in K mode the K marks that fall within [-60, +3] dBFS. */
std::vector<ScaleMark> scaleMarks (float kZero);

/** Colour of the INTEGRATED value against a comparison level (NaN: none). */
juce::Colour integratedColour (float integrated, float comparison);

/** Colour of the TRUE PEAK value: the target's ceiling when targetLoudness is finite, else -1 dBTP. */
juce::Colour truePeakColour (float truePeak, float targetLoudness, float targetTruePeak);

struct Status
{
    juce::String text;
    juce::Colour colour;
};

/** The line right of the LRA: against the shown reference's integrated loudness when finite,
    else against a streaming target; empty while integrated is not finite or neither applies. */
Status statusText (float integrated, bool referenceShown, float referenceIntegrated, const juce::String& scaleName, float targetLoudness);

//==================================================================================================
// VU faces

constexpr float vuLowest = -20.0f, vuHighest = 3.0f;
constexpr float vuHalfSweep = 0.95f; ///< radians each side of vertical
constexpr float vuZeroAngle = 0.5907f;

/** θ of a VU level in screen coordinates: 3π/2 points up, −20 VU lies 0.95 rad left of it and
    +3 VU 0.95 rad right; below −20 the angle rests at the left end, above +3 at the right. */
float vuTheta (float vu) noexcept;

/** Face i (0 left, 1 right) of the meter area: stacked when the area is at least 200 px high. */
juce::Rectangle<float> vuFace (juce::Rectangle<float> area, int i) noexcept;

/** The needle pivot of a face: 30 px below its bottom edge. */
juce::Point<float> vuPivot (juce::Rectangle<float> face) noexcept;

/** The scale radius of a face. */
float vuRadius (juce::Rectangle<float> face) noexcept;

/** The point at radius r along θ from the pivot. */
juce::Point<float> vuPoint (juce::Point<float> pivot, float r, float theta) noexcept;

/** The numbers of one VU face, in VU: over (lights the lamp above +3) from the live record, now
    and max from the loudness-throttled one. RMS needles add the RMS offset; peak needles do not. */
struct VuValues
{
    float over, now, max;
};

VuValues vuValues (const MeterReadings::Channel& live, const MeterReadings::Channel& throttled, bool peakMode, float rmsOffset,
                   float calibration) noexcept;

//==================================================================================================
// Vectorscope

constexpr int scopeImageSize = 192;
constexpr int scopeFadeTicks = 40;
constexpr float scopeStartGain = 4.0f;

/** Every step-th point of a frame is drawn: max(1, count / 480). */
int scopeStep (int count) noexcept;

/** The gain a frame of this RMS steers towards: 0.28 / rms within [0.5, 60]. */
float scopeTargetGain (double rms) noexcept;

} // namespace MeterDrawing
} // namespace zizivedi
