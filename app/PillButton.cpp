/*
 * Draws a pill-shaped button with its icon, gap and text centred as one block. idealWidth and
 * paintButton measure the text with the same labelFont, so a change of font reaches both the
 * layout and the drawing.
 */
#include "app/PillButton.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
constexpr float iconSize = 13.0f, iconGap = 7.0f;

juce::Font labelFont()
{
    return Fonts::get (12.5f, 600, 0.0f);
}
} // namespace

PillButton::PillButton (const juce::String& buttonText, const juce::Path& iconPath, bool accentStyle)
    : juce::Button (buttonText)
    , icon (iconPath)
    , accent (accentStyle)
{
}

int PillButton::idealWidth() const
{
    // 46 is the 13 px icon, the 7 px gap and twice 13 px of margin. Rounding up keeps the text
    // whole: 60.2 px gives 61 + 46 = 107.
    return (int) std::ceil (textWidth (labelFont(), getButtonText())) + 46;
}

void PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                    juce::jmax (0.0f, (float) getHeight() - 1.0f));
    const auto h = r.getHeight();

    if (accent)
    {
        // An amount of 0 leaves the colour as it is, so hover and press can be combined in one
        // expression.
        g.setColour (Palette::accent.brighter (highlighted ? 0.12f : 0.0f).darker (down ? 0.1f : 0.0f));
        g.fillRoundedRectangle (r, h / 2.0f);
    }
    else
    {
        g.setColour (highlighted ? Palette::accentLight : Palette::hairline.withAlpha (0.12f));
        g.drawRoundedRectangle (r, h / 2.0f, 1.0f);
    }

    const auto content = accent ? juce::Colours::white : Palette::textSecondary;
    const auto font = labelFont();
    const auto contentWidth = textWidth (font, getButtonText()) + iconSize + iconGap;
    const auto iconWidth = juce::jmin (contentWidth, iconSize);
    // In a button narrower than its content, left falls outside the button and the overhang is the
    // same on both sides.
    const auto left = r.getX() + (r.getWidth() - contentWidth) / 2.0f;
    const auto iconLeft = left + (iconWidth - iconSize) / 2.0f;
    const auto iconTop = r.getY() + (h - iconSize) / 2.0f;

    g.setColour (content);
    // A copy, because scaling the member itself would shrink the icon further with each paint.
    auto path = icon;
    // 0.8125 brings the 16-unit grid to 13 px. The stroke is applied after scaling, so its 1.625
    // px equal 2 grid units.
    path.applyTransform (juce::AffineTransform::scale (0.8125f).translated (iconLeft, iconTop));
    g.strokePath (path, juce::PathStrokeType (1.625f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto gap = juce::jmin (contentWidth - iconWidth, iconGap);
    g.setFont (font);
    g.drawText (getButtonText(), juce::Rectangle<float> (left + iconWidth + gap, r.getY(), contentWidth - iconWidth - gap, h),
                juce::Justification::centredLeft, false);
}

} // namespace zizivedi::app
