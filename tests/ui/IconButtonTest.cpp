/*
 * Checks that an icon button fits its icon into a centred square of at most sixteen pixels, fills
 * it in the muted colour at rest and takes its name from the tooltip. The icon is a plain square
 * filling its whole 24-unit box, so its transformed bounds are the target square itself.
 */
#include "ui/common/IconButton.h"
#include "support/ComponentImage.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

TEST (IconButton, DrawsItsIconInACentredSquareOfAtMostSixteenPixels)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> square;
    };
    // The side is the smallest of width, height and 16. For 40 × 24 that is 16, at x (40 - 16) / 2
    // = 12 and y (24 - 16) / 2 = 4.
    const Case cases[] = {
        { 40, 24, { 12.0f, 4.0f, 16.0f, 16.0f } },
        { 12, 12, { 0.0f, 0.0f, 12.0f, 12.0f } },
        { 24, 40, { 4.0f, 12.0f, 16.0f, 16.0f } },
    };

    for (const auto& c : cases)
    {
        juce::Path square;
        square.addRectangle (0.0f, 0.0f, 24.0f, 24.0f);
        IconButton button ("Settings", square, 24.0f, false, 0.0f);
        button.setSize (c.width, c.height);
        EXPECT_EQ (square.getBoundsTransformed (iconTransform (button.getLocalBounds().toFloat(), 24.0f)), c.square)
            << c.width << " x " << c.height;

        // Filled at rest in the muted colour, nothing outside the square.
        const auto image = test::renderComponent (button, 1.0f);
        const auto centre = c.square.getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), Palette::textMuted.getARGB());
        // The 12 × 12 button is all icon, so it has no empty margin to test.
        if (c.square.getX() > 0.0f)
        {
            EXPECT_EQ (image.getPixelAt (0, centre.y).getAlpha(), 0);
        }
    }
}

TEST (IconButton, TheTooltipIsAlsoTheName)
{
    IconButton button ("Reset meters", {}, 24.0f, true, 1.5f);
    EXPECT_EQ (button.getName(), "Reset meters");
    EXPECT_EQ (button.getTooltip(), "Reset meters");
}

} // namespace
} // namespace zizivedi
