/*
 * Checks the two halves of tooltips for cut text. drawTextWithTooltip paints the text and, when it
 * does not fit, appends its area and tip to a list of zones; findTip then looks a point up in such
 * a list. The order of the list matters, because a later zone hides an earlier one under the same
 * point.
 */
#include "ui/common/TipZone.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

TEST (TipZone, ATextThatDoesNotFitRegistersItsAreaWithTheTooltip)
{
    const auto font = Fonts::get (12.0f, 500, 0.0f);
    const juce::String text ("Chorus, second time round");
    const auto width = textWidth (font, text);

    struct Case
    {
        const char* what;
        float areaWidth, areaHeight;
        juce::String tooltip;
        bool zone;
        juce::String expectedTip;
    };
    // The slack is tested from both sides: 0.4 px too narrow still counts as fitting, 0.6 px does
    // not.
    const Case cases[] = {
        { "fits with room", width + 10.0f, 20.0f, {}, false, {} },
        { "within the half-pixel slack", width - 0.4f, 20.0f, {}, false, {} },
        { "cut: the text itself", width - 0.6f, 20.0f, {}, true, text },
        { "cut: the tooltip", width / 2.0f, 20.0f, "Chorus 2 (1:02-1:30)", true, "Chorus 2 (1:02-1:30)" },
        { "empty area", 0.0f, 20.0f, {}, false, {} },
        { "no height", 40.0f, 0.0f, {}, false, {} },
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 400, 40, true);
        juce::Graphics g (image);
        g.setFont (font);
        g.setColour (juce::Colours::white);

        // The list starts with one zone to show that drawing appends and does not clear: 2 entries
        // after a cut, otherwise 1.
        std::vector<TipZone> zones { { { 300.0f, 0.0f, 10.0f, 10.0f }, "earlier" } };
        const juce::Rectangle<float> area (10.0f, 10.0f, c.areaWidth, c.areaHeight);
        drawTextWithTooltip (zones, g, text, area, juce::Justification::centredLeft, c.tooltip);

        ASSERT_EQ (zones.size(), c.zone ? 2u : 1u) << c.what;

        if (c.zone)
        {
            EXPECT_EQ (zones.back().area, area) << c.what;
            EXPECT_EQ (zones.back().text, c.expectedTip) << c.what;
        }

        // Nothing is drawn right of the area: the text ends in an ellipsis inside it.
        const auto right = (int) std::ceil (area.getRight()) + 1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = right; x < 300; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << c.what << " at " << x << ", " << y;
    }
}

TEST (TipZone, TheLastZoneAddedWins)
{
    // The chip spans x 40 to 60 inside the row, so both zones contain (50, 10) and only the order
    // decides.
    const std::vector<TipZone> zones {
        { { 0.0f, 0.0f, 100.0f, 20.0f }, "row" },
        { { 40.0f, 0.0f, 20.0f, 20.0f }, "chip" },
    };

    EXPECT_EQ (findTip (zones, { 50.0f, 10.0f }), "chip");
    EXPECT_EQ (findTip (zones, { 10.0f, 10.0f }), "row");
    EXPECT_EQ (findTip (zones, { 100.0f, 10.0f }), ""); // right edge exclusive
    EXPECT_EQ (findTip ({}, { 10.0f, 10.0f }), "");
}

} // namespace
} // namespace zizivedi
