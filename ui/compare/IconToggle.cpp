/*
 * Draws a pill whose look follows the base button's toggle, enabled and hover state and the label
 * flag. The constructor lets a click flip the toggle state, and paintButton works out the icon and
 * label positions from the current size on each call, so no layout is stored. preferredWidth and
 * paintButton depend on the same margins, gap and font, so these have to change together.
 */
#include "ui/compare/IconToggle.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi
{

namespace
{

constexpr float iconGrid = 16.0f;   // the icon's view box
constexpr float iconSide = 14.0f;   // drawn size of the icon
constexpr float slotMargin = 11.0f; // shape edge to the icon slot when labelled; the slot leaves as much on the right
constexpr float labelGap = 6.0f;    // icon to label
constexpr int iconOnlyWidth = 36;   // without a label
constexpr int labelledExtra = 46;   // 11 margin + 14 icon + 6 gap + 15 margin
constexpr float disabledAlpha = 0.55f;
constexpr float strokeWidth = 1.4f;

juce::Font labelFont()
{
    return Fonts::get (12.0f, 500, 0.0f);
}

} // namespace

IconToggle::IconToggle (const juce::String& name, juce::Path iconPath, bool strokeIcon)
    : juce::Button (name)
    , icon (std::move (iconPath))
    , stroked (strokeIcon)
{
    setClickingTogglesState (true);
}

IconToggle::~IconToggle() = default;

void IconToggle::setShowLabel (bool shouldShow)
{
    showLabel = shouldShow;
    repaint();
}

int IconToggle::preferredWidth() const
{
    if (! showLabel)
        return iconOnlyWidth;

    // Rounding up keeps the last fraction of a pixel: a label 40.2 px wide gives 41 + 46 = 87.
    return (int) std::ceil (textWidth (labelFont(), getName())) + labelledExtra;
}

void IconToggle::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto shape = getLocalBounds().toFloat().reduced (0.5f);
    const auto radius = (h - 1.0f) / 2.0f;
    const auto on = getToggleState();

    if (on)
    {
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (shape, radius);
    }
    else
    {
        g.setColour (Palette::hairline.withAlpha (0.12f));
        g.drawRoundedRectangle (shape, radius, 1.0f);
    }

    auto colour = on ? juce::Colours::white : (highlighted ? Palette::textPrimary : Palette::textMuted);

    // Only the icon and label fade; the fill or outline drawn above keeps its full strength.
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (disabledAlpha);

    g.setColour (colour);

    auto slot = shape;

    // From 37 px of width on, the slot is 14 px wide from x = 11.5 and the label starts at 31.5.
    // In a narrower button the slot shrinks down to zero, and the icon stays centred on it.
    if (showLabel)
        slot = { shape.getX() + slotMargin, shape.getY(), juce::jmin (juce::jmax (w - 1.0f - 2.0f * slotMargin, 0.0f), iconSide),
                 shape.getHeight() };

    const auto scale = iconSide / iconGrid;
    const auto transform = juce::AffineTransform::scale (scale).translated (slot.getX() + (slot.getWidth() - iconSide) / 2.0f,
                                                                            shape.getY() + (h - 1.0f - iconSide) / 2.0f);

    if (stroked)
        g.strokePath (icon, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), transform);
    else
        g.fillPath (icon, transform);

    if (showLabel)
    {
        const auto x = slot.getRight() + juce::jmin (juce::jmax (shape.getRight() - slot.getRight(), 0.0f), labelGap);
        g.setFont (labelFont());
        g.drawText (getName(), juce::Rectangle<float> (x, shape.getY(), juce::jmax (shape.getRight() - x, 0.0f), shape.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

} // namespace zizivedi
