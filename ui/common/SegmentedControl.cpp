/*
 * Measures the texts to divide the control's width into segments, and uses that one division both
 * for painting and for finding the segment under the mouse, so what is drawn and what reacts
 * agree. Nothing is cached: segmentBounds() works from the current size each time. Mouse moves
 * change only hovered, while a release over another segment changes selected and reports it.
 */
#include "ui/common/SegmentedControl.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi
{

namespace
{
constexpr float segmentPadding = 18.0f; ///< px beside each segment's text, both sides together
}

SegmentedControl::SegmentedControl (juce::StringArray itemsToShow)
    : items (std::move (itemsToShow))
{
}

SegmentedControl::~SegmentedControl() = default;

int SegmentedControl::getIdealWidth() const
{
    const auto font = Fonts::get (12.0f, 500);
    int width = 0;

    // Each text is rounded up before the padding is added: 30.2 px counts as 31 + 18 = 49.
    for (const auto& item : items)
        width += (int) std::ceil (textWidth (font, item)) + (int) segmentPadding;

    return width;
}

std::vector<juce::Rectangle<float>> SegmentedControl::segmentBounds() const
{
    const auto font = Fonts::get (12.0f, 500);
    std::vector<float> natural;
    natural.reserve ((std::size_t) items.size());
    float total = 0.0f;

    for (const auto& item : items)
    {
        natural.push_back ((float) (int) std::ceil (textWidth (font, item)) + segmentPadding);
        total += natural.back();
    }

    std::vector<juce::Rectangle<float>> bounds;
    bounds.reserve (natural.size());
    const auto width = (float) getWidth(), height = (float) getHeight();
    float x = 0.0f;

    for (const auto n : natural)
    {
        // Shares the width in proportion: natural widths of 50 and 70 in a control of 240 become
        // 100 and 140. The padding keeps total above zero as soon as there is an item.
        const auto w = width * n / total;
        bounds.emplace_back (x, 0.0f, w, height);
        x += w;
    }

    return bounds;
}

int SegmentedControl::segmentAt (juce::Point<float> p) const
{
    const auto bounds = segmentBounds();

    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (bounds[i].contains (p))
            return (int) i;

    return -1;
}

void SegmentedControl::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the pointer crosses into another segment, not on each move.
    if (const auto hit = segmentAt (e.position); hit != hovered)
    {
        hovered = hit;
        repaint();
    }
}

void SegmentedControl::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void SegmentedControl::mouseUp (const juce::MouseEvent& e)
{
    const auto hit = segmentAt (e.position);

    // Releasing outside the control, or on the segment already selected, does nothing.
    if (hit < 0 || hit == selected)
        return;

    // Set before the callback runs, so onChange already finds the new value in selected.
    selected = hit;
    repaint();

    if (onChange)
        onChange (selected);
}

void SegmentedControl::paint (juce::Graphics& g)
{
    const auto local = getLocalBounds().toFloat();
    const juce::Rectangle<float> r (local.getX() + 0.5f, local.getY() + 0.5f, juce::jmax (0.0f, local.getWidth() - 1.0f),
                                    juce::jmax (0.0f, local.getHeight() - 1.0f));
    juce::Path outline;
    outline.addRoundedRectangle (r, r.getHeight() / 2.0f);

    const auto divider = Palette::hairline.withAlpha (0.12f);
    const auto font = Fonts::get (12.0f, 500, 0.02f);
    const auto bounds = segmentBounds();

    {
        const juce::Graphics::ScopedSaveState state (g);
        // The segments are plain rectangles; this clip gives the first and last their round ends.
        g.reduceClipRegion (outline);

        for (int i = 0; i < (int) bounds.size(); ++i)
        {
            const auto& s = bounds[(std::size_t) i];

            if (i == selected)
            {
                g.setColour (Palette::accent);
                g.fillRect (s);
            }
            else if (i == hovered)
            {
                g.setColour (juce::Colours::white.withAlpha (0.04f));
                g.fillRect (s);
            }

            if (i > 0)
            {
                g.setColour (divider);
                g.fillRect (juce::Rectangle<float> (s.getX(), r.getY(), 1.0f, r.getHeight()));
            }

            g.setColour (i == selected ? juce::Colours::white : (i == hovered ? Palette::textPrimary : Palette::textMuted));
            g.setFont (font);
            g.drawText (items[i], s, juce::Justification::centred, false);
        }
    }

    // Drawn after the clip is lifted, which would otherwise cut off the outer half of the stroke.
    g.setColour (divider);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

} // namespace zizivedi
