/*
 * Paints the record button in layers from back to front: halo, face, ring, sign. The capturing
 * flag picks the halo, the ring's colour and the sign's shape.
 */
#include "app/captureview/RecordButton.h"

#include "ui/common/Palette.h"

namespace zizivedi::app
{

RecordButton::RecordButton()
    : juce::Button ("Record")
{
}

void RecordButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The 4-pixel margin is the room the halo needs: expanded by 4 again, it just reaches the
    // button's bounds.
    const auto disc = getLocalBounds().toFloat().reduced (4.0f);

    if (capturing)
    {
        g.setColour (Palette::red.withAlpha (0.12f));
        g.fillEllipse (disc.expanded (4.0f));
    }

    auto face = juce::Colour (0xff2a3044);

    if (highlighted)
        face = face.brighter (0.08f);

    if (down)
        face = face.darker (0.1f);

    g.setColour (face);
    g.fillEllipse (disc);

    // A 3-pixel stroke inset by 1.5 keeps its outer edge on the disc's edge.
    g.setColour (capturing ? Palette::red.withAlpha (0.55f) : juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (disc.reduced (1.5f), 3.0f);

    g.setColour (Palette::red.withMultipliedAlpha (isEnabled() ? 1.0f : 0.4f));

    if (capturing)
        g.fillRoundedRectangle (juce::Rectangle<float> (18.0f, 18.0f).withCentre (disc.getCentre()), 5.0f);
    else
        g.fillEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre (disc.getCentre()));
}

} // namespace zizivedi::app
