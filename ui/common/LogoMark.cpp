#include "ui/common/LogoMark.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

namespace
{

// The logo on a 100 × 100 grid.
constexpr float grid = 100.0f;
constexpr const char* wavePath = "M12 60 C26 36 40 36 52 47 S77 57 88 36 L88 54 C77 75 62 68 50 61 S25 60 12 78 Z";
constexpr const char* strokePath = "M12 69 C26 47 40 47 52 55 S77 63 88 44";

const juce::Path& wave()
{
    static const auto path = juce::Drawable::parseSVGPath (wavePath);
    return path;
}

const juce::Path& stroke()
{
    static const auto path = juce::Drawable::parseSVGPath (strokePath);
    return path;
}

} // namespace

void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto k = area.getWidth() / grid;
    const auto toArea = juce::AffineTransform::scale (k).translated (area.getX(), area.getY());

    juce::Path tile;
    tile.addRoundedRectangle (0.0f, 0.0f, grid, grid, 23.0f);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff6a3bb0), area.getTopLeft(), juce::Colour (0xff1d2e7a), area.getBottomRight(), false));
    g.fillPath (tile, toArea);

    g.setColour (juce::Colour (0xff3cb6ff).withAlpha (0.55f));
    g.fillPath (wave(), toArea);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc23d), area.getX() + 12.0f * k, 0.0f, juce::Colour (0xffff4a2b),
                                             area.getX() + 88.0f * k, 0.0f, false));
    g.strokePath (stroke(), juce::PathStrokeType (6.0f * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toArea);
}

} // namespace zizivedi
