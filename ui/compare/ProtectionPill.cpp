/*
 * Draws the protection status as a rounded toolbar pill and turns mouse releases into the toggle
 * and reset callbacks. The stored status drives everything: it picks the colours, the preferred
 * width, the event text and whether a reset zone exists. Painting, hovering and clicking share
 * that one zone, so what is drawn as "Reset" is also what reacts. Because the width depends on the
 * status and the compact flag, the owner has to ask for it again after changing either. The pulse
 * moves only when advancePulse or setPulsePhase is called, as the pill has no timer of its own.
 */
#include "ui/compare/ProtectionPill.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <cmath>
#include <limits>

namespace zizivedi
{

namespace
{

constexpr int idleWidth = 132, idleCompactWidth = 66; // off or armed
constexpr int trippedCompactWidth = 110;              // icon and "Reset"
constexpr int trippedExtraWidth = 190;                // icon, label, gaps and "Reset" beside the event text

constexpr float contentLeft = 10.5f;    // first content pixel, from the pill's left edge
constexpr float contentMargins = 20.0f; // left and right padding together
constexpr float iconSlot = 15.0f;
constexpr float gap = 7.0f;
constexpr float switchWidth = 24.0f, switchHeight = 13.0f;

constexpr float shieldScale = 0.625f; // the 24-unit shield drawn 15 px high
constexpr float iconStroke = 1.25f;
constexpr const char* shieldPath = "M12 2.5 4.5 5.5v6c0 4.6 3.1 8.6 7.5 10 4.4-1.4 7.5-5.4 7.5-10v-6z";
constexpr const char* checkPath = "m8.8 12 2.2 2.2 4.2-4.4";

const juce::Colour eventText { 0xffffc2cf };

juce::Font labelFont()
{
    return Fonts::get (12.0f, 600, 0.0f);
}
juce::Font eventFont()
{
    return Fonts::get (11.0f, 500, 0.0f);
}
juce::Font resetFont()
{
    return Fonts::get (12.0f, 700, 0.0f);
}

// Parsed on the first call and kept. The shield and the check mark share one 24-unit space, so a
// single transform places both.
const juce::Path& shield()
{
    static const auto path = juce::Drawable::parseSVGPath (shieldPath);
    return path;
}

const juce::Path& checkMark()
{
    static const auto path = juce::Drawable::parseSVGPath (checkPath);
    return path;
}

/** Equal for the repaint rule: any NaN makes two levels differ. */
bool sameLevel (float a, float b) noexcept
{
    return a == b;
}

} // namespace

ProtectionPill::ProtectionPill() = default;
ProtectionPill::~ProtectionPill() = default;

void ProtectionPill::setState (const ProtectionStatus& newStatus)
{
    // Compared before the copy below overwrites the old status.
    const auto changed = newStatus.state != status.state || ! sameLevel (newStatus.tripPeak, status.tripPeak)
                         || newStatus.tripTime != status.tripTime;
    status = newStatus;

    if (changed)
        repaint();
}

// Changes the look but not the bounds; the owner still has to lay the pill out at its new
// preferredWidth.
void ProtectionPill::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    repaint();
}

juce::String ProtectionPill::formatEvent() const
{
    const auto level = status.tripPeak;
    const auto finite = std::isfinite (level);
    juce::String text;

    // The sign follows the linear level, not the rounded text: 1.05 gives "+0.4 dB", exactly 1.0
    // gives "+0.0 dB" and 0.5 gives "-6.0 dB", whose minus comes from the number.
    if (finite && level >= 1.0f)
        text << "+";

    if (finite)
    {
        // Zero and negative levels become minus infinity, so the logarithm never turns a negative
        // level into NaN.
        const auto db = level > 0.0f ? (float) (20.0 * std::log10 ((double) level)) : -std::numeric_limits<float>::infinity();
        text << juce::String (db, 1) << " dB";
    }
    else
    {
        text << "NaN/Inf";
    }

    return text << " " << juce::String::charToString (0x00b7) << " " << juce::Time (status.tripTime).formatted ("%H:%M:%S");
}

int ProtectionPill::preferredWidth() const
{
    if (! tripped())
        return compact ? idleCompactWidth : idleWidth;

    if (compact)
        return trippedCompactWidth;

    // Of the 190 px, paint uses 1 for the outline, 20 for margins, 62 for the reset zone, 15 for
    // the icon and 14 for two gaps. That leaves 78 px for the "Protection" label before the event
    // text gets cut.
    return (int) textWidth (eventFont(), formatEvent()) + trippedExtraWidth;
}

juce::Rectangle<int> ProtectionPill::resetZone() const
{
    if (! tripped())
        return {};

    // A pill 110 px wide has its zone from x 48 to 110; one narrower than 62 px is all zone.
    const auto w = juce::jmin (getWidth(), resetZoneWidth);
    return { getWidth() - w, 0, w, getHeight() };
}

void ProtectionPill::advancePulse()
{
    if (! tripped())
        return;

    // The wrap keeps the phase below 1 however long the pill stays tripped.
    pulsePhase = std::fmod (pulsePhase + pulseStep, 1.0f);
    repaint();
}

void ProtectionPill::setPulsePhase (float phase)
{
    pulsePhase = phase;
    repaint();
}

void ProtectionPill::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset puts the 1 px outline on whole pixels, and the lower limit of 0 keeps a
    // tiny pill from getting a negative size.
    const juce::Rectangle<float> outline (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    const auto radius = (h - 1.0f) / 2.0f;
    const auto zone = resetZone();
    juce::Colour stroke, iconColour, labelColour;

    if (tripped())
    {
        g.setColour (Palette::red.withAlpha (0.16f));
        g.fillRoundedRectangle (outline, radius);

        const auto hovered = isMouseOver() && zone.contains (getMouseXYRelative());
        // The clip leaves the zone a straight left edge while its right end keeps the pill's
        // rounding. It ends with this block, so the outline and content below are drawn unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (zone);
        g.setColour (hovered ? Palette::red.brighter (0.1f) : Palette::red);
        g.fillRoundedRectangle (outline, radius);

        stroke = Palette::red;
        // Maps the cosine to an alpha from 0.35 to 1: phase 0 gives 1, 0.25 gives 0.675 and 0.5
        // gives 0.35.
        const auto pulse = (std::cos (juce::MathConstants<float>::twoPi * pulsePhase) * 0.5f + 0.5f) * 0.65f + 0.35f;
        iconColour = Palette::red.withAlpha (pulse);
        labelColour = juce::Colours::white;
    }
    else if (status.state == ProtectionState::armed)
    {
        stroke = Palette::green.withAlpha (0.45f);
        iconColour = Palette::green;
        labelColour = Palette::textPrimary;
    }
    else
    {
        stroke = Palette::hairline.withAlpha (0.12f);
        iconColour = Palette::textMuted;
        labelColour = Palette::textMuted;
    }

    g.setColour (stroke);
    g.drawRoundedRectangle (outline, radius, 1.0f);

    // Content from left to right; each piece takes its width or what is left of it.
    auto x = contentLeft;
    auto remaining = juce::jmax (w - 1.0f - contentMargins, 0.0f);

    // Keeps the zone's width out of the content, so the event text cannot run under "Reset".
    if (tripped())
        remaining = juce::jmax (remaining - (float) resetZoneWidth, 0.0f);

    // Each call moves x and shrinks what is left, so the calls must follow the drawing order from
    // left to right.
    const auto take = [&] (float wanted)
    {
        const auto piece = juce::jmin (wanted, remaining);
        const juce::Rectangle<float> area (x, 0.5f, piece, juce::jmax (h - 1.0f, 0.0f));
        x += piece;
        remaining -= piece;
        return area;
    };

    const auto slot = take (iconSlot);
    // Centres the 15 px icon on its slot even when the slot came out narrower: a 9 px slot shifts
    // it 3 px to the left.
    const auto iconTransform = juce::AffineTransform::scale (shieldScale)
                                   .translated (slot.getX() + (slot.getWidth() - iconSlot) / 2.0f, 0.5f + (h - 1.0f - iconSlot) / 2.0f);
    const juce::PathStrokeType iconStrokeType (iconStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (iconColour);
    g.strokePath (shield(), iconStrokeType, iconTransform);

    if (status.state == ProtectionState::armed)
        g.strokePath (checkMark(), iconStrokeType, iconTransform);

    take (gap);

    if (! compact)
    {
        g.setColour (labelColour);
        g.setFont (labelFont());
        g.drawText ("Protection", take (textWidth (labelFont(), "Protection") + 1.0f), juce::Justification::centredLeft, false);
        take (gap);
    }

    if (tripped())
    {
        if (! compact)
        {
            g.setColour (eventText);
            g.setFont (eventFont());
            g.drawText (formatEvent(), take (remaining), juce::Justification::centredLeft, false);
        }

        g.setColour (juce::Colours::white);
        g.setFont (resetFont());
        g.drawText ("Reset", zone.toFloat(), juce::Justification::centred, false);
    }
    else
    {
        // The switch keeps its size and is centred on the space left. In a 66 px compact pill 23
        // px remain, so the 24 px track starts half a pixel early, at x 32.
        const juce::Rectangle<float> track (x + (juce::jmin (remaining, switchWidth) - switchWidth) / 2.0f,
                                            0.5f + (h - 1.0f - switchHeight) / 2.0f, switchWidth, switchHeight);
        drawSwitch (g, track, status.state == ProtectionState::armed, Palette::green);
    }
}

// Acts on release inside the pill, so dragging off it cancels the click. While tripped, a click
// outside the zone does nothing.
void ProtectionPill::mouseUp (const juce::MouseEvent& e)
{
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    if (tripped())
    {
        if (resetZone().toFloat().contains (e.position) && onReset)
            onReset();
    }
    else if (onToggle)
    {
        onToggle (status.state == ProtectionState::disarmed);
    }
}

// Repaints because the hover colour of the reset zone is worked out from the mouse position in
// paint.
void ProtectionPill::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void ProtectionPill::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

} // namespace zizivedi
