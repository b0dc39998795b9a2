/*
 * Paints the two halves of the switch and turns mouse positions into segment numbers. Painting and
 * mouse handling meet only in selected and hover: the mouse methods write hover alone, and paint
 * reads both. Both halves are filled inside one pill-shaped clip, then the outline is stroked over
 * their edges.
 */
#include "app/ModeSwitch.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi::app
{

namespace
{
constexpr float iconSize = 14.0f, iconGap = 7.0f, iconStroke = 1.4f;

/** A rectangle moved and shrunk by half a pixel on each side, so 1 px outlines fall on pixels. */
juce::Rectangle<float> pixelInset (juce::Rectangle<int> bounds)
{
    // Moving in by half a pixel while losing a whole pixel of size keeps the rectangle centred:
    // 200 × 30 becomes 199 × 29 at (0.5, 0.5). jmax stops an empty component from giving a
    // negative size.
    return { (float) bounds.getX() + 0.5f, (float) bounds.getY() + 0.5f, juce::jmax (0.0f, (float) bounds.getWidth() - 1.0f),
             juce::jmax (0.0f, (float) bounds.getHeight() - 1.0f) };
}

void drawLibraryIcon (juce::Graphics& g, float x, float centreY)
{
    // The factor 0.875 turns a 16-unit grid into the 14 px of iconSize. It is applied before the
    // translation, so the 7 px upwards are real pixels and centre the icon on centreY.
    auto icon = juce::Drawable::parseSVGPath ("M2.5 3v10M6 3v10M9.5 3.5l3.5 9.3");
    icon.applyTransform (juce::AffineTransform::scale (0.875f).translated (x, centreY - 7.0f));
    g.strokePath (icon, juce::PathStrokeType (iconStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawCaptureIcon (juce::Graphics& g, float x, float centreY)
{
    // x + 7 is the middle of the 14 px icon box, so ring and dot share their centre with it.
    constexpr float ring = 9.625f, dot = 3.675f;
    g.drawEllipse (x + 7.0f - ring / 2.0f, centreY - ring / 2.0f, ring, ring, iconStroke);
    g.fillEllipse (x + 7.0f - dot / 2.0f, centreY - dot / 2.0f, dot, dot);
}
} // namespace

void ModeSwitch::paint (juce::Graphics& g)
{
    const auto r = pixelInset (getLocalBounds());
    const auto h = r.getHeight();
    juce::Path pill;
    pill.addRoundedRectangle (r, h / 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.12f));
    g.fillPath (pill);

    {
        // The clip must end with this block: the outline is centred on the pill's edge, and its
        // outer half would be cut off otherwise.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (pill);
        const auto font = Fonts::get (12.5f, 600, 0.0f);
        g.setFont (font);

        for (int i = 0; i < 2; ++i)
        {
            // The halves meet at 0.5 + (W − 1) / 2 = W / 2, which is where segmentAt changes over:
            // at 100 for a width of 200.
            const juce::Rectangle<float> segment (r.getX() + (float) i * r.getWidth() / 2.0f, r.getY(),
                                                  juce::jmax (r.getWidth() / 2.0f, 0.0f), h);
            const auto isSelected = i == selected;
            const auto isHovered = ! isSelected && i == hover;

            if (isSelected)
            {
                g.setColour (Palette::accent);
                g.fillRect (segment);
            }
            else if (isHovered)
            {
                g.setColour (juce::Colours::white.withAlpha (0.04f));
                g.fillRect (segment);
            }

            g.setColour (isSelected ? juce::Colours::white : isHovered ? Palette::textPrimary : Palette::textMuted);

            const juce::String label (i == 0 ? "Library" : "Capture");
            const auto contentWidth = textWidth (font, label) + iconSize + iconGap;
            const auto iconWidth = juce::jmin (contentWidth, iconSize);
            const auto left = segment.getX() + (segment.getWidth() - contentWidth) / 2.0f;
            const auto iconLeft = left + (iconWidth - iconSize) / 2.0f;
            const auto centreY = r.getY() + (h - iconSize) / 2.0f + iconSize / 2.0f;

            if (i == 0)
                drawLibraryIcon (g, iconLeft, centreY);
            else
                drawCaptureIcon (g, iconLeft, centreY);

            const auto gap = juce::jmin (contentWidth - iconWidth, iconGap);
            // The box is exactly as wide as the measured label, so the text needs no ellipsis.
            g.drawText (label, juce::Rectangle<float> (left + iconWidth + gap, r.getY(), contentWidth - iconWidth - gap, h),
                        juce::Justification::centredLeft, false);
        }
    }

    g.setColour (Palette::hairline);
    g.strokePath (pill, juce::PathStrokeType (1.0f));
}

void ModeSwitch::mouseMove (const juce::MouseEvent& e)
{
    // Moves within one segment arrive often and change nothing, so they cause no repaint.
    if (const auto segment = segmentAt (e.x); segment != hover)
    {
        hover = segment;
        repaint();
    }
}

void ModeSwitch::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void ModeSwitch::mouseUp (const juce::MouseEvent& e)
{
    // The place of the release decides, not that of the press. The segment already selected is
    // reported too, so onChange has to accept an unchanged value.
    if (onChange != nullptr)
        onChange (segmentAt (e.x));
}

} // namespace zizivedi::app
