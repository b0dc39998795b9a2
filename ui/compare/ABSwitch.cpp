// The A/B switch: two halves, each a badge and a caption, the selected one filled.

#include "ui/compare/ABSwitch.h"
#include "ui/compare/ListenBarParts.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi
{

namespace
{

// The selected A side: an amber-to-coral gradient, from the left edge of its half to the right.
const juce::Colour selectedAStart { 0xffffb547 };
const juce::Colour selectedAEnd { 0xffff6a6a };

// Text on a selected side.
const juce::Colour textOnSelectedA { 0xff2a1a10 };
const juce::Colour textOnSelectedB = listenbar::inkOnLight;

// Used by the large style only; paint derives the compact style's corner from its height.
constexpr float largeCorner = 12.0f;
constexpr float compactInset = 8.0f; // a compact half's left and right padding
constexpr float badgeSide = 18.0f, badgeCorner = 5.0f;
constexpr float badgeGap = 6.0f; // badge to caption

struct SideTexts
{
    const char* letter;
    const char* caption;
};

// Indexed with sideB ? 1 : 0 in paintSide, so A must stay first.
constexpr SideTexts sideTexts[] { { "A", "Mix" }, { "B", "Reference" } };

} // namespace

ABSwitch::ABSwitch (bool largeStyle)
    : large (largeStyle)
{
}

ABSwitch::~ABSwitch() = default;

// Changes what is shown without calling onChange, so an owner may call it from its onChange
// handler without starting a loop.
void ABSwitch::setState (bool isBSelected, bool isBAvailable)
{
    if (isBSelected == isB && isBAvailable == bAvailable)
        return;

    isB = isBSelected;
    bAvailable = isBAvailable;
    repaint();
}

void ABSwitch::mouseMove (const juce::MouseEvent& e)
{
    // hover holds 0 for A, 1 for B and -1 for neither. Comparing first means a repaint only when
    // the pointer crosses into another half, not on every movement.
    const auto side = isBSide (e.getPosition().x) ? 1 : 0;

    if (side != hover)
    {
        hover = side;
        repaint();
    }
}

void ABSwitch::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

// The release decides: letting go outside cancels, and after a drag the half under the pointer
// counts. isB is not changed here; the switch only reports the side, and the display follows when
// setState is called. Clicking the selected side reports it again.
void ABSwitch::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    if (! getLocalBounds().contains (position))
        return;

    const auto sideB = isBSide (position.x);

    // Only B can be unavailable; a click on A always goes through.
    if (sideB && ! bAvailable)
        return;

    if (onChange)
        onChange (sideB);
}

void ABSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> bounds (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    // Half the outline's height makes the compact style a full pill: 15 for a height of 31.
    const auto corner = large ? largeCorner : (h - 1.0f) / 2.0f;

    juce::Path shape;
    shape.addRoundedRectangle (bounds, corner);

    g.setColour (juce::Colours::black.withAlpha (0.15f));
    g.fillPath (shape);

    {
        // The sides are filled as plain rectangles, so this clip rounds the outer ends while the
        // middle edge stays straight. The block ends before the outline is stroked; under the
        // clip, the outer half of that line would be cut off.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);

        const auto halfWidth = bounds.getWidth() / 2.0f;
        paintSide (g, false, bounds.withWidth (halfWidth));
        paintSide (g, true, bounds.withTrimmedLeft (halfWidth));
    }

    g.setColour (Palette::hairline.withAlpha (0.12f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void ABSwitch::paintSide (juce::Graphics& g, bool sideB, juce::Rectangle<float> half) const
{
    // Exactly one side is selected at a time. Selection is tested before availability below, so a
    // selected B is drawn filled even when it is unavailable.
    const auto selected = sideB == isB;
    const auto enabled = ! sideB || bAvailable;
    const auto hovered = hover == (sideB ? 1 : 0);

    if (selected)
    {
        if (sideB)
            g.setColour (Palette::accentLight);
        else
            g.setGradientFill (juce::ColourGradient (selectedAStart, half.getX(), 0.0f, selectedAEnd, half.getRight(), 0.0f, false));

        g.fillRect (half);
    }
    else if (hovered && enabled)
    {
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (half);
    }

    auto letterColour = Palette::textFaint, captionColour = Palette::textFaint;

    if (selected)
        letterColour = captionColour = sideB ? textOnSelectedB : textOnSelectedA;
    else if (enabled)
        letterColour = Palette::textSecondary, captionColour = Palette::textMuted;

    const auto& texts = sideTexts[sideB ? 1 : 0];

    if (large)
    {
        // With a half 50 high, the letter's box runs from 4 to 29 and the caption's from 30 to 44.
        // The letter sits at the bottom of its box and the caption at the top, which keeps them
        // together as the height changes.
        const juce::Rectangle<float> letterArea (half.getX(), half.getY() + 4.0f, half.getWidth(),
                                                 juce::jmax (0.58f * half.getHeight() - 4.0f, 0.0f));
        const auto captionTop = half.getY() + 0.6f * half.getHeight();
        const juce::Rectangle<float> captionArea (half.getX(), captionTop, half.getWidth(),
                                                  juce::jmax (half.getBottom() - captionTop - 6.0f, 0.0f));
        g.setColour (letterColour);
        g.setFont (Fonts::get (22.0f, 800, 0.0f));
        g.drawText (texts.letter, letterArea, juce::Justification::centredBottom, false);
        g.setColour (captionColour);
        g.setFont (Fonts::get (11.0f, 600, 0.0f));
        g.drawText (texts.caption, captionArea, juce::Justification::centredTop, false);
        return;
    }

    const juce::Rectangle<float> inset (half.getX() + compactInset, half.getY(), juce::jmax (half.getWidth() - 2.0f * compactInset, 0.0f),
                                        half.getHeight());
    // The offset is zero while the padded half holds the whole badge. If only 10 pixels are left,
    // it is (10 - 18) / 2 = -4, so the badge stays centred on them.
    const juce::Rectangle<float> badge (inset.getX() + (juce::jmin (inset.getWidth(), badgeSide) - badgeSide) / 2.0f,
                                        half.getCentreY() - badgeSide / 2.0f, badgeSide, badgeSide);
    g.setColour (selected ? juce::Colours::black.withAlpha (0.18f) : juce::Colours::white.withAlpha (0.08f));
    g.fillRoundedRectangle (badge, badgeCorner);
    g.setColour (letterColour);
    g.setFont (Fonts::get (12.5f, 800, 0.0f));
    g.drawText (texts.letter, badge, juce::Justification::centred, false);

    const auto badgeEnd = inset.getX() + juce::jmin (inset.getWidth(), badgeSide);
    // The gap shrinks when space runs out, so the caption never starts beyond the right padding. A
    // half from 0 to 100 has the badge at 8 to 26 and the caption at 32 to 92.
    const auto captionX = badgeEnd + juce::jmin (juce::jmax (inset.getRight() - badgeEnd, 0.0f), badgeGap);
    g.setColour (captionColour);
    g.setFont (Fonts::get (12.0f, 600, 0.0f));
    g.drawText (texts.caption,
                juce::Rectangle<float> (captionX, half.getY(), juce::jmax (inset.getRight() - captionX, 0.0f), half.getHeight()),
                juce::Justification::centredLeft, false);
}

} // namespace zizivedi
