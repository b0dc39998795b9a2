/*
 * Checks the calculations behind the meters as plain functions, with no component or painting:
 * number texts, the dB to pixel scale, gradients and scale marks, warning colours, needle geometry
 * and scope scaling. Most tests walk a table whose rows sit on or next to the limits where a
 * result changes. NaN as a target, reference or K zero means that there is none, while NaN or
 * infinity as a reading means that there is nothing to judge. The gradient test takes its expected
 * positions from barPosition(), so it depends on the bar scale being right.
 */
#include "ui/views/MeterDrawing.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zizivedi
{
namespace
{

using namespace MeterDrawing;

constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
// Given as UTF-8 bytes so that the source encoding doesn't matter. The dash stands in for a
// reading that has no number to show.
const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
const auto dash = juce::String::fromUTF8 ("\xe2\x80\x93");

//==================================================================================================
TEST (FormatMeterValue, Cases)
{
    struct Case
    {
        float value;
        int decimals;
        bool plus;
        juce::String expected;
    };

    // The two signs follow different rules. A minus is dropped when the rounded digits are zero,
    // so -0.04 becomes 0.0, but a plus depends on the value before rounding, so 0.04 becomes +0.0
    // and a true zero has no sign. Negative infinity is shown like NaN, as a dash, whereas
    // positive infinity reads +inf even when no plus was asked for.
    const Case cases[] = {
        { -0.04f, 1, true, "0.0" },
        { 0.04f, 1, true, "+0.0" },
        { -3.5f, 1, false, minus + "3.5" },
        { -3.5f, 1, true, minus + "3.5" },
        { 3.5f, 1, false, "3.5" },
        { 0.0f, 1, true, "0.0" },
        { nan, 1, true, dash },
        { -inf, 1, true, dash },
        { inf, 1, false, "+inf" },
        { inf, 0, true, "+inf" },
        { -18.0f, 0, false, minus + "18" },
        { 123456.7f, 0, false, "123457" }, // rounded, not six significant digits of a double
        { 1234567.0f, 0, true, "+1234567" },
        { -0.4f, 0, true, "0" },
        { 0.5f, 0, true, "+1" },
        { 0.731f, 2, true, "+0.73" },
        { -17.04f, 1, true, minus + "17.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatMeterValue (c.value, c.decimals, c.plus), c.expected) << c.value << " " << c.decimals;
}

//==================================================================================================
TEST (MeterDrawing, BarScaleSplitsSeventyThirty)
{
    // With 270 px the upper 70 % is 189 px for the 27 dB from +3 to -24, or 7 px per dB. The lower
    // 81 px hold the 36 dB down to -60, or 2.25 px per dB.
    constexpr float top = 100.0f, bottom = 370.0f, span = bottom - top;

    struct Case
    {
        float db, expected;
    };

    // 0 dB lies 3 * 7 = 21 px below the top, at 121. -42 is halfway through the lower part, so 70
    // % + 15 % = 85 % of the span, at 329.5.
    const Case cases[] = {
        { 3.0f, top },
        { 0.0f, top + span * 0.7f * 3.0f / 27.0f },
        { -24.0f, top + span * 0.7f },
        { -60.0f, bottom },
        { 10.0f, top },     // pinned to the top
        { -90.0f, bottom }, // and to the bottom
        { -inf, bottom },
        { inf, top },
        { -42.0f, top + span * 0.85f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (barY (c.db, top, bottom), c.expected, 1.0e-3f) << c.db;
}

TEST (MeterDrawing, GradientStops)
{
    constexpr float top = 0.0f, bottom = 270.0f;
    // Positions count from the bottom of the bar, 0, to its top, 1. For -14 dB that is 17 * 7 =
    // 119 px below the top, so 151 / 270, about 0.56.
    const auto p = [] (float db) { return (double) barPosition (db, top, bottom); };

    // Stops are listed from the bottom up. A hard edge takes two stops 0.001 apart, the old colour
    // and then the new one; stops further apart blend. The alpha factor multiplies the foot's own
    // alpha as well: for the amber bar, 0.5 * 0.5 = 0.25.
    struct Stop
    {
        double position;
        juce::Colour colour;
    };

    const auto check = [] (const juce::ColourGradient& g, const std::vector<Stop>& stops)
    {
        // A wrong count leaves the lambda here, before the loop could index past the end of the
        // expected stops.
        ASSERT_EQ (g.getNumColours(), (int) stops.size());

        for (int i = 0; i < g.getNumColours(); ++i)
        {
            EXPECT_NEAR (g.getColourPosition (i), stops[(size_t) i].position, 1.0e-6) << i;
            EXPECT_EQ (g.getColour (i), stops[(size_t) i].colour) << i;
        }

        // The first gradient point is the lower one, which is what makes position 0 the foot of
        // the bar.
        EXPECT_FLOAT_EQ (g.point1.y, bottom);
        EXPECT_FLOAT_EQ (g.point2.y, top);
    };

    // K-14 at full alpha: green to the K zero, yellow to +4, red above, hard edges.
    check (barGradient (top, bottom, -14.0f, nan, 1.0f), { { 0.0, Palette::green.withAlpha (0.55f) },
                                                           { p (-14.0f), Palette::green },
                                                           { p (-14.0f) + 0.001, Palette::yellow },
                                                           { p (-10.0f), Palette::yellow },
                                                           { p (-10.0f) + 0.001, Palette::red },
                                                           { 1.0, Palette::red } });

    // dBFS with a target: amber from the target, pink at -4, red from 0; alpha factor applies.
    check (barGradient (top, bottom, nan, -14.0f, 0.5f), { { 0.0, Palette::amber.withAlpha (0.25f) },
                                                           { p (-14.0f), Palette::amber.withAlpha (0.5f) },
                                                           { p (-4.0f), Palette::pink.withAlpha (0.5f) },
                                                           { p (0.0f), Palette::red.withAlpha (0.5f) },
                                                           { 1.0, Palette::red.withAlpha (0.5f) } });

    // dBFS without one: from -18.
    EXPECT_NEAR (barGradient (top, bottom, nan, nan, 1.0f).getColourPosition (1), p (-18.0f), 1.0e-6);
}

TEST (MeterDrawing, ScaleMarks)
{
    // Collects the printed labels only. On a K scale they are relative to the K zero, while a
    // mark's level stays in dBFS.
    const auto levels = [] (float kZero)
    {
        std::vector<float> l;

        for (const auto& m : scaleMarks (kZero))
            l.push_back (m.label);

        return l;
    };

    EXPECT_EQ (levels (nan), (std::vector<float> { 3, 0, -3, -6, -9, -12, -18, -24, -36, -48, -60 }));
    // A label plus the K zero gives its level, and marks above +3 dBFS are left out. On K-20 the
    // top label is 20 - 20 = 0 dBFS and the lowest is -40 - 20 = -60, the bottom of the bar.
    EXPECT_EQ (levels (-20.0f), (std::vector<float> { 20, 16, 12, 8, 4, 0, -4, -8, -12, -20, -30, -40 }));
    EXPECT_EQ (levels (-12.0f), (std::vector<float> { 12, 8, 4, 0, -4, -8, -12, -20, -30, -40 })); // +16, +20 above +3 dBFS
    EXPECT_EQ (scaleMarks (-14.0f).front().level, 2.0f);                                           // +16 on K-14 is +2 dBFS
}

//==================================================================================================
TEST (MeterDrawing, IntegratedAndTruePeakColours)
{
    struct Case
    {
        float integrated, comparison;
        juce::Colour expected;
    };

    // The colour depends on integrated minus comparison. -0.5 and +1 are green, -1.5 and +3 are
    // yellow, and +3.1 is already red, so +3 itself still belongs to yellow. If either side isn't
    // finite there is no difference to judge, and the neutral text colour is used.
    const Case integrated[] = {
        { -15.5f, -14.0f, Palette::yellow }, // 1.5 LU under a -14 target
        { -14.5f, -14.0f, Palette::green },    { -13.0f, -14.0f, Palette::green },    { -11.0f, -14.0f, Palette::yellow },
        { -10.9f, -14.0f, Palette::red },      { -20.0f, nan, Palette::textPrimary }, { -inf, -14.0f, Palette::textPrimary },
        { nan, -14.0f, Palette::textPrimary }, { inf, -14.0f, Palette::textPrimary }, { -14.0f, -inf, Palette::textPrimary },
    };

    for (const auto& c : integrated)
        EXPECT_EQ (integratedColour (c.integrated, c.comparison), c.expected) << c.integrated << " " << c.comparison;

    struct PeakCase
    {
        float truePeak, targetLoudness, targetTruePeak;
        juce::Colour expected;
    };

    // Without a target the limit is -1.0; with one it is the target's own true peak, here -2.0.
    // Reaching the limit exactly is still green, and 0.1 above it is red. Infinite peaks get the
    // neutral colour, not red.
    const PeakCase peaks[] = {
        { -1.0f, nan, nan, Palette::green },          { -0.9f, nan, nan, Palette::red },       { -2.0f, -14.0f, -2.0f, Palette::green },
        { -1.9f, -14.0f, -2.0f, Palette::red },       { inf, nan, nan, Palette::textPrimary }, { -inf, nan, nan, Palette::textPrimary },
        { nan, -14.0f, -1.0f, Palette::textPrimary },
    };

    for (const auto& c : peaks)
        EXPECT_EQ (truePeakColour (c.truePeak, c.targetLoudness, c.targetTruePeak), c.expected) << c.truePeak << " " << c.targetTruePeak;
}

TEST (MeterDrawing, StatusText)
{
    struct Case
    {
        float integrated;
        bool shown;
        float refIntegrated;
        const char* scale;
        float target;
        juce::String text;
        juce::Colour colour;
    };

    // A reference that is shown and finite wins over the target, the target comes next, and with
    // neither the text is empty. Distances are spelled without a sign, as the words carry the
    // direction. The limits differ from integratedColour(): 1.5 LU under the target is green here
    // but yellow there.
    const Case cases[] = {
        { -15.5f, false, nan, "Spotify", -14.0f, "Spotify: 1.5 LU under target", Palette::green },
        { -12.0f, false, nan, "Spotify", -14.0f, "Spotify: 2.0 LU over target", Palette::green },
        { -15.5f, true, -13.0f, "Spotify", -14.0f, "2.5 LU quieter than ref", Palette::yellow },
        { -11.0f, true, -13.0f, "dBFS", nan, "2.0 LU louder than ref", Palette::yellow },
        { -15.5f, true, -inf, "Spotify", -14.0f, "Spotify: 1.5 LU under target", Palette::green }, // falls back
        { -15.5f, false, nan, "K-14", nan, "", Palette::textPrimary },
        { -inf, true, -13.0f, "Spotify", -14.0f, "", Palette::textPrimary },
    };

    for (const auto& c : cases)
    {
        const auto s = statusText (c.integrated, c.shown, c.refIntegrated, c.scale, c.target);
        EXPECT_EQ (s.text, c.text);

        // Rows with an empty text have no meaningful colour, so it isn't compared for them.
        if (c.text.isNotEmpty())
        {
            EXPECT_EQ (s.colour, c.colour) << c.text;
        }
    }
}

//==================================================================================================
TEST (MeterDrawing, VuAngles)
{
    // Angles are compared as offsets from vertical, which makes the two ends of the scale
    // symmetrical: -0.95 on the left and +0.95 on the right.
    const auto up = juce::MathConstants<float>::pi * 1.5f;

    struct Case
    {
        float vu, fromVertical;
    };

    // The needle moves by ((vu + 20) / 23) ^ 1.5 of the 1.9 rad sweep. For 0 VU that is 0.8109,
    // and 1.9 * (0.8109 - 0.5) = 0.5907. Values outside -20 to +3 stop at the ends, and NaN rests
    // at the left.
    const Case cases[] = {
        { -20.0f, -0.95f }, { -30.0f, -0.95f }, { -inf, -0.95f }, { nan, -0.95f },
        { 0.0f, 0.5907f },  { 3.0f, 0.95f },    { 10.0f, 0.95f }, { -10.0f, 1.9f * (std::pow (10.0f / 23.0f, 1.5f) - 0.5f) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (vuTheta (c.vu) - up, c.fromVertical, 2.0e-4f) << c.vu;

    // 3π/2 points straight up in screen coordinates.
    const auto top = vuPoint ({ 100.0f, 100.0f }, 50.0f, vuTheta (-8.0f) * 0.0f + up);
    EXPECT_NEAR (top.x, 100.0f, 1.0e-4f);
    // y grows downwards, so straight up from 100 by the radius of 50 is 50.
    EXPECT_NEAR (top.y, 50.0f, 1.0e-4f);
}

TEST (MeterDrawing, VuValuesTakeTheOffsetOnlyForRms)
{
    // "over" must come from the live hold, "now" and "max" from the throttled readings. The fields
    // set here all differ, so reading the wrong one changes a result.
    MeterReadings::Channel live, throttled;
    live.vuHold = -14.0f;
    live.ppmHold = -10.0f;
    throttled.vu = -18.0f;
    throttled.vuHold = -16.0f;
    throttled.ppm = -12.0f;
    throttled.ppmHold = -11.0f;

    // Levels are taken relative to the -18 reference before the offset is added: -14 gives 4, -18
    // gives 0 and -16 gives 2.
    const auto rms = vuValues (live, throttled, false, 3.0103f, -18.0f);
    EXPECT_FLOAT_EQ (rms.over, 4.0f + 3.0103f);
    EXPECT_FLOAT_EQ (rms.now, 3.0103f);
    EXPECT_FLOAT_EQ (rms.max, 2.0f + 3.0103f);

    // The same offset is passed but must have no effect on the peak readings: -10, -12 and -11
    // give exactly 8, 6 and 7.
    const auto peak = vuValues (live, throttled, true, 3.0103f, -18.0f);
    EXPECT_FLOAT_EQ (peak.over, 8.0f);
    EXPECT_FLOAT_EQ (peak.now, 6.0f);
    EXPECT_FLOAT_EQ (peak.max, 7.0f);

    EXPECT_EQ (formatMeterValue (vuValues (live, throttled, false, 0.0f, -18.0f).now, 1, true), "0.0");
}

TEST (MeterDrawing, FacesStackFrom200Px)
{
    // 16 px at the bottom stay free, and the faces are 8 px apart: (200 - 16 - 8) / 2 = 88 high,
    // so the second one starts 96 px down.
    const auto stacked = vuFace ({ 12.0f, 100.0f, 296.0f, 200.0f }, 1);
    EXPECT_EQ (stacked, juce::Rectangle<float> (12.0f, 100.0f + 96.0f, 296.0f, 88.0f));
    EXPECT_EQ (vuFace ({ 12.0f, 100.0f, 296.0f, 200.0f }, 0), juce::Rectangle<float> (12.0f, 100.0f, 296.0f, 88.0f));

    // One pixel less in height puts the faces side by side: each is (296 - 8) / 2 = 144 wide and
    // 199 - 16 = 183 high, the second one 152 px to the right.
    const auto side = vuFace ({ 12.0f, 100.0f, 296.0f, 199.0f }, 1);
    EXPECT_EQ (side, juce::Rectangle<float> (12.0f + 152.0f, 100.0f, 144.0f, 183.0f));

    const juce::Rectangle<float> face (12.0f, 100.0f, 296.0f, 88.0f);
    // Centred across, 12 + 148 = 160, and 30 px below the face's lower edge at 188, so the needle
    // turns about a point outside the face.
    EXPECT_EQ (vuPivot (face), juce::Point<float> (160.0f, 218.0f));
    EXPECT_NEAR (vuRadius (face), 112.0f, 1.0e-4f);                                            // limited by the height
    // 0.813416 is the sine of 0.95, the needle's largest angle. The radius, about 75.5, is thus
    // set by how far the needle swings sideways at the ends of the scale.
    EXPECT_NEAR (vuRadius ({ 0, 0, 144, 183 }), (72.0f - 22.0f) / 0.813416f + 14.0f, 1.0e-3f); // by the width
}

TEST (MeterDrawing, ScopeStepAndGain)
{
    struct StepCase
    {
        int count, step;
    };

    // One step for each full 480 points, but at least 1: 959 still gives 1, 960 gives 2 and 1440
    // gives 3. An empty frame also gets 1, so a loop using the step could still advance.
    for (const auto& c :
         { StepCase { 0, 1 }, StepCase { 1, 1 }, StepCase { 768, 1 }, StepCase { 959, 1 }, StepCase { 960, 2 }, StepCase { 1440, 3 } })
        EXPECT_EQ (scopeStep (c.count), c.step) << c.count;

    struct GainCase
    {
        double rms;
        float gain;
    };

    // The gain brings the RMS to 0.28 and is held between 0.5 and 60: 0.28 / 0.07 = 4, full scale
    // would give 0.28 and is raised to 0.5, and 0.0028 would give 100 and is cut to 60. The upper
    // limit keeps near silence from being blown up without end.
    for (const auto& c : { GainCase { 0.28, 1.0f }, GainCase { 0.07, 4.0f }, GainCase { 1.0, 0.5f }, GainCase { 0.001, 60.0f },
                           GainCase { 0.0028, 60.0f } })
        EXPECT_NEAR (scopeTargetGain (c.rms), c.gain, 1.0e-5f) << c.rms;

    // Pins the constant, so a change to the fade length has to be made here too.
    EXPECT_EQ (scopeFadeTicks, 40);
}

} // namespace
} // namespace zizivedi
