/*
 * Draws a path scaled from its view box into a centred square, over a rounded fill while
 * highlighted. Painting and iconTransform share one scale, so line width and outline shrink
 * together in small buttons.
 */
#include "ui/common/IconButton.h"

#include "ui/common/Palette.h"

namespace zizivedi
{

namespace
{
constexpr float maxIconSide = 16.0f;
}

IconButton::IconButton (const juce::String& tooltip, juce::Path iconPath, float side, bool strokeIcon, float width)
    : juce::Button (tooltip)
    , icon (std::move (iconPath))
    , viewBox (side)
    , stroked (strokeIcon)
    , strokeWidth (width)
{
    setTooltip (tooltip);
}

IconButton::~IconButton() = default;

namespace
{

/** Side of the icon square in bounds and the scale from view-box units to it. */
float iconScale (juce::Rectangle<float> bounds, float viewBox)
{
    const auto side = juce::jmin (maxIconSide, bounds.getWidth(), bounds.getHeight());
    // An empty view box gives scale 0 and draws nothing, instead of dividing by zero.
    return viewBox > 0.0f ? side / viewBox : 0.0f;
}

} // namespace

// For bounds of 30 by 20 and a view box of 24, the side is 16, the scale 2/3 and the offset (7,
// 2), leaving equal margins on opposite sides.
juce::AffineTransform iconTransform (juce::Rectangle<float> bounds, float viewBox)
{
    const auto k = iconScale (bounds, viewBox);
    const auto centre = bounds.getCentre();
    return juce::AffineTransform::scale (k).translated (centre.x - k * viewBox / 2.0f, centre.y - k * viewBox / 2.0f);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();

    if (highlighted)
    {
        g.setColour (Palette::popup);
        g.fillRoundedRectangle (bounds, 6.0f);
    }

    g.setColour (highlighted ? Palette::textPrimary : Palette::textMuted);
    const auto transform = iconTransform (bounds, viewBox);

    // The transform is applied to the path before it is stroked, so the line width must be scaled
    // separately.
    if (stroked)
        g.strokePath (
            icon,
            juce::PathStrokeType (strokeWidth * iconScale (bounds, viewBox), juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
            transform);
    else
        g.fillPath (icon, transform);
}

juce::Path optionsIconPath()
{
    auto icon = juce::Drawable::parseSVGPath ("M4 6H20M4 12H20M4 18H20");

    // addEllipse takes the top left corner, hence the radius of 2 subtracted from each centre.
    for (const auto& knob : { juce::Point<float> (9, 6), juce::Point<float> (15, 12), juce::Point<float> (7, 18) })
        icon.addEllipse (knob.x - 2.0f, knob.y - 2.0f, 4.0f, 4.0f);

    return icon;
}

} // namespace zizivedi
