#include "ui/common/LogoMark.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

/** The largest difference of one channel over the image, premultiplied as stored. */
int largestDifference (const juce::Image& a, const juce::Image& b, int& differingPixels)
{
    int largest = 0;
    differingPixels = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                       std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            largest = juce::jmax (largest, d);
            differingPixels += d > 24 ? 1 : 0;
        }

    return largest;
}

TEST (LogoMark, TheIconThemesSvgDrawsTheSameMarkAsTheImages)
{
    constexpr int side = 128;
    const auto image = renderLogoMark (side);
    ASSERT_EQ (image.getWidth(), side);

    // A clear corner, an opaque tile, the orange stroke's end.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (side / 2, side / 8).getAlpha(), 255);
    const auto strokeEnd = image.getPixelAt ((int) (0.86f * side), (int) (0.46f * side));
    EXPECT_GT (strokeEnd.getRed(), 200) << strokeEnd.toDisplayString (true);

    auto svg = juce::Drawable::createFromSVG (*juce::parseXML (logoMarkSvg()));
    ASSERT_NE (svg, nullptr);
    juce::Image fromSvg (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (fromSvg);
        svg->drawWithin (g, juce::Rectangle<int> (side, side).toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    // The two differ only in how the tile's corners are curved and in antialiasing.
    int differing = 0;
    const auto largest = largestDifference (image, fromSvg, differing);
    EXPECT_LT (differing, side * side / 100) << "largest difference " << largest;
}

} // namespace
} // namespace zizivedi
