/*
 * Turns levels into the strings, colours, scale positions and needle geometry that a meter painter
 * needs. The bar functions build on each other: barY holds the bent dB scale, barPosition
 * normalises its result and barGradient places its colour stops with that, so colours stay aligned
 * with levels. The VU functions work in a chain as well, from the face rectangle to its pivot and
 * radius, and then to a point at a level's angle. A non-finite K zero, target or comparison means
 * "not set" and selects the other branch.
 */
#include "ui/views/MeterDrawing.h"

#include "ui/common/Palette.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

juce::String formatMeterValue (float value, int decimals, bool plus)
{
    // NaN has to be caught first because it fails every later comparison and would reach the
    // number formatting.
    if (std::isnan (value) || value == -std::numeric_limits<float>::infinity())
        return juce::String::fromUTF8 ("\xe2\x80\x93");

    if (value == std::numeric_limits<float>::infinity())
        return "+inf";

    // With no decimals juce::String (double, 0) prints significant digits: round first.
    const auto magnitude = std::abs ((double) value);
    // Formatting the magnitude lets the sign be decided from the rounded text: -0.04 with one
    // decimal gives "0.0", equals zero and gets no minus, while -0.06 gives "−0.1".
    const auto text = decimals > 0 ? juce::String (magnitude, decimals) : juce::String ((juce::int64) std::round (magnitude));
    const auto zero = decimals > 0 ? juce::String (0.0, decimals) : juce::String ("0");

    if (value < 0.0f && text != zero)
        return juce::String::fromUTF8 ("\xe2\x88\x92") + text;

    if (value > 0.0f && plus)
        return "+" + text;

    return text;
}

namespace MeterDrawing
{

float barY (float db, float top, float bottom) noexcept
{
    // jlimit cannot order NaN, so NaN is sent to the floor explicitly and draws as an empty bar.
    const auto d = std::isnan (db) ? barBottomDb : juce::jlimit (barBottomDb, barTopDb, db);
    const auto span = bottom - top;

    // With top 0 and bottom 100, -12 dB lands at 70 * 15 / 27 = 38.9 and -42 dB at 70 + 30 * 18 /
    // 36 = 85. Both branches give 70 at the knee, so the scale has no jump.
    if (d >= barKneeDb)
        return top + span * 0.7f * (barTopDb - d) / (barTopDb - barKneeDb);

    return top + span * (0.7f + 0.3f * (barKneeDb - d) / (barKneeDb - barBottomDb));
}

float barPosition (float db, float top, float bottom) noexcept
{
    // A bar without height would divide by zero below.
    if (bottom <= top)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (bottom - barY (db, top, bottom)) / (bottom - top));
}

juce::ColourGradient barGradient (float top, float bottom, float kZero, float targetLoudness, float a)
{
    // The gradient runs from bottom to top, so stop 0 is the floor, matching barPosition. The two
    // constructor colours are cleared at once and only the axis is kept.
    juce::ColourGradient gradient (Palette::amber.withAlpha (0.5f * a), 0.0f, bottom, Palette::red.withAlpha (a), 0.0f, top, false);
    gradient.clearColours();
    const auto p = [top, bottom] (float db) { return (double) barPosition (db, top, bottom); };

    if (std::isfinite (kZero))
    {
        gradient.addColour (0.0, Palette::green.withAlpha (0.55f * a));
        gradient.addColour (p (kZero), Palette::green.withAlpha (a));
        // A second stop 0.001 above the first makes a hard colour edge instead of a blend; min
        // keeps it within the gradient when the edge is already at the top.
        gradient.addColour (std::min (1.0, p (kZero) + 0.001), Palette::yellow.withAlpha (a));
        gradient.addColour (p (kZero + 4.0f), Palette::yellow.withAlpha (a));
        gradient.addColour (std::min (1.0, p (kZero + 4.0f) + 0.001), Palette::red.withAlpha (a));
        gradient.addColour (1.0, Palette::red.withAlpha (a));
    }
    else
    {
        const auto from = std::isfinite (targetLoudness) ? targetLoudness : -18.0f;
        gradient.addColour (0.0, Palette::amber.withAlpha (0.5f * a));
        gradient.addColour (p (from), Palette::amber.withAlpha (a));
        gradient.addColour (p (-4.0f), Palette::pink.withAlpha (a));
        gradient.addColour (p (0.0f), Palette::red.withAlpha (a));
        gradient.addColour (1.0, Palette::red.withAlpha (a));
    }

    return gradient;
}

std::vector<ScaleMark> scaleMarks (float kZero)
{
    std::vector<ScaleMark> marks;

    if (! std::isfinite (kZero))
    {
        for (const auto d : { 3.0f, 0.0f, -3.0f, -6.0f, -9.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f, -60.0f })
            marks.push_back ({ d, d });

        return marks;
    }

    // With kZero at -14, mark 20 would sit at +6 dBFS and is dropped, while mark 16 sits at +2 and
    // stays. The label keeps the K value, the level its dBFS place.
    for (const auto k : { 20.0f, 16.0f, 12.0f, 8.0f, 4.0f, 0.0f, -4.0f, -8.0f, -12.0f, -20.0f, -30.0f, -40.0f })
        if (const auto level = kZero + k; level >= barBottomDb && level <= barTopDb)
            marks.push_back ({ level, k });

    return marks;
}

juce::Colour integratedColour (float integrated, float comparison)
{
    if (! std::isfinite (integrated) || ! std::isfinite (comparison))
        return Palette::textPrimary;

    const auto d = std::abs (integrated - comparison);
    // Both limits are inclusive and work in either direction: 1.0 away is still green, 3.0 away
    // still yellow.
    return d <= 1.0f ? Palette::green : (d <= 3.0f ? Palette::yellow : Palette::red);
}

juce::Colour truePeakColour (float truePeak, float targetLoudness, float targetTruePeak)
{
    if (! std::isfinite (truePeak))
        return Palette::textPrimary;

    const auto limit = std::isfinite (targetLoudness) ? targetTruePeak : defaultTruePeakLimit;
    // A peak exactly at the limit is still green. targetTruePeak is read only when targetLoudness
    // is finite.
    return truePeak > limit ? Palette::red : Palette::green;
}

Status statusText (float integrated, bool referenceShown, float referenceIntegrated, const juce::String& scaleName, float targetLoudness)
{
    if (! std::isfinite (integrated))
        return { {}, Palette::textPrimary };

    if (referenceShown && std::isfinite (referenceIntegrated))
    {
        // The sign goes into the word and the number is absolute: -16.5 against -14 reads "2.5 LU
        // quieter than ref". The reference is tested before the target and so wins when both
        // exist.
        const auto d = integrated - referenceIntegrated;
        return { formatMeterValue (std::abs (d), 1, false) + " LU " + (d < 0.0f ? "quieter" : "louder") + " than ref", Palette::yellow };
    }

    if (std::isfinite (targetLoudness))
    {
        const auto d = integrated - targetLoudness;
        return { scaleName + ": " + formatMeterValue (std::abs (d), 1, false) + " LU " + (d < 0.0f ? "under" : "over") + " target",
                 Palette::green };
    }

    return { {}, Palette::textPrimary };
}

//==================================================================================================
float vuTheta (float vu) noexcept
{
    // The negated comparison also catches NaN, and it keeps a negative base away from pow. For 0
    // VU, (20 / 23)^1.5 = 0.811, which gives 1.9 * 0.311 = 0.5907 rad right of vertical, the value
    // of vuZeroAngle.
    const auto p = ! (vu >= vuLowest) ? 0.0f : std::pow ((std::min (vu, vuHighest) - vuLowest) / (vuHighest - vuLowest), 1.5f);
    return juce::MathConstants<float>::pi * 1.5f + 2.0f * vuHalfSweep * (p - 0.5f);
}

juce::Rectangle<float> vuFace (juce::Rectangle<float> area, int i) noexcept
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Both layouts leave 8 px between the faces and 16 px free at the bottom: h = 216 gives two 96
    // px faces, the second starting 104 px down.
    if (h >= 200.0f)
        return { x, y + (float) i * ((h - 16.0f) / 2.0f + 4.0f), w, (h - 16.0f) / 2.0f - 4.0f };

    return { x + (float) i * (w / 2.0f + 4.0f), y, w / 2.0f - 4.0f, h - 16.0f };
}

juce::Point<float> vuPivot (juce::Rectangle<float> face) noexcept
{
    return { face.getCentreX(), face.getBottom() + 30.0f };
}

float vuRadius (juce::Rectangle<float> face) noexcept
{
    // This is sin (vuHalfSweep) and must change with it. The width limit keeps a point 14 px
    // inside the radius 22 px from the side at full swing; the height limit leaves the arc's top 6
    // px below the face's top, as the pivot lies 30 px under it.
    constexpr float sinHalfSweep = 0.813416f;
    return std::min ((face.getWidth() / 2.0f - 22.0f) / sinHalfSweep + 14.0f, face.getHeight() + 24.0f);
}

juce::Point<float> vuPoint (juce::Point<float> pivot, float r, float theta) noexcept
{
    // Screen y grows downwards, so 3π/2, where the sine is -1, points up.
    return { pivot.x + r * std::cos (theta), pivot.y + r * std::sin (theta) };
}

VuValues vuValues (const MeterReadings::Channel& c, const MeterReadings::Channel& l, bool peakMode, float off, float cal) noexcept
{
    if (peakMode)
        return { c.ppmHold - cal, l.ppm - cal, l.ppmHold - cal };

    // Subtracting the calibration makes that level read 0 VU: -18 dBFS with a calibration of -18
    // gives 0.
    return { c.vuHold + off - cal, l.vu + off - cal, l.vuHold + off - cal };
}

//==================================================================================================
int scopeStep (int count) noexcept
{
    // Integer division: 1000 points give step 2 and 500 drawn. The minimum of 1 keeps a loop that
    // advances by this step from standing still on short frames.
    return std::max (1, count / 480);
}

float scopeTargetGain (double rms) noexcept
{
    // An RMS of 0.07 gives a gain of 4; anything below about 0.0047 is held at 60.
    return (float) juce::jlimit (0.5, 60.0, 0.28 / rms);
}

} // namespace MeterDrawing
} // namespace zizivedi
