/*
 * Draws each mark into an off-screen image and checks the pixels against the width measured for
 * the same text, so measuring and drawing have to agree. inkedColumns reduces the image to the
 * range of columns that hold ink, and the test compares both ends and the length of that range
 * with the advance.
 */
#include "ui/common/Symbols.h"
#include "ui/common/Fonts.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

/** Columns of an image that hold any visible pixel: the first and one past the last. */
juce::Range<int> inkedColumns (const juce::Image& image)
{
    // With no ink at all the pair stays { width, 0 }, which juce::Range turns into an empty range,
    // so the length check fails.
    int first = image.getWidth(), last = -1;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                first = juce::jmin (first, x);
                last = juce::jmax (last, x);
            }

    return { first, last + 1 };
}

TEST (Symbols, EachDrawnMarkInksInsideItsOwnAdvance)
{
    const auto font = Fonts::get (22.0f, 500, 0.0f);

    for (const juce::juce_wchar mark : { 0x2713, 0x25b2, 0x25bc, 0x21a9, 0x232b })
    {
        const auto text = juce::String::charToString (mark);
        EXPECT_TRUE (isDrawnSymbol (mark));
        const auto width = symbolTextWidth (font, text);
        EXPECT_GT (width, 8.0f);

        juce::Image image (juce::Image::ARGB, 80, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        drawSymbolText (g, text, font, { 10.0f, 5.0f, 60.0f, 30.0f }, juce::Justification::centredLeft);

        const auto inked = inkedColumns (image);
        EXPECT_GE (inked.getStart(), 9) << (int) mark;
        // The text starts at x 10; the last term leaves one column for antialiasing.
        EXPECT_LE (inked.getEnd(), 10 + (int) std::ceil (width) + 1) << (int) mark;
        EXPECT_GT (inked.getLength(), (int) (width / 2.0f)) << (int) mark; // a mark, not a dot
    }

    EXPECT_FALSE (isDrawnSymbol ('a'));
    const auto font12 = Fonts::get (11.0f, 500, 0.0f);
    EXPECT_GT (symbolTextWidth (font12, juce::String ("Ctrl+") + juce::String::charToString (0x232b)), textWidth (font12, "Ctrl+"));
}

} // namespace
} // namespace zizivedi
