/*
 * Builds the logo from one set of grid constants and two SVG path strings, and outputs it by two
 * routes. drawLogoMark() paints tile, wave and stroke in that order through juce::Graphics, and
 * renderLogoMark() calls it on a cleared image. logoMarkSvg() writes the same constants and paths
 * out as text, so a change to them reaches the painted and the written logo alike.
 */
#include "ui/common/LogoMark.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

namespace
{

// The logo on a 100 × 100 grid.
constexpr float grid = 100.0f;
constexpr float tileCorner = 23.0f;
constexpr float strokeWidth = 6.0f;
// The x of the stroke path's first and last points (M12 ... 88 44), so its gradient spans exactly
// the line.
constexpr float strokeStartX = 12.0f, strokeEndX = 88.0f;
constexpr float waveAlpha = 0.55f;
constexpr juce::uint32 tileTop = 0xff6a3bb0, tileBottom = 0xff1d2e7a, waveColour = 0xff3cb6ff;
constexpr juce::uint32 strokeStart = 0xffffc23d, strokeEnd = 0xffff4a2b;
constexpr const char* wavePath = "M12 60 C26 36 40 36 52 47 S77 57 88 36 L88 54 C77 75 62 68 50 61 S25 60 12 78 Z";
constexpr const char* strokePath = "M12 69 C26 47 40 47 52 55 S77 63 88 44";

// Parsed on the first call and kept, since the path stays in grid units and each draw scales it by
// a transform.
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

// Leaves the alpha out, so 0xff6a3bb0 becomes "#6a3bb0"; the wave's opacity therefore goes into
// the SVG as a separate fill-opacity.
juce::String svgColour (juce::uint32 argb)
{
    return "#" + juce::Colour (argb).toDisplayString (false).toLowerCase();
}

} // namespace

void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto k = area.getWidth() / grid;
    // Scales before moving; the other order would scale the area's position too. At a width of 22,
    // k is 0.22 and grid point (100, 100) lands 22 px right of and below the area's corner.
    const auto toArea = juce::AffineTransform::scale (k).translated (area.getX(), area.getY());

    juce::Path tile;
    tile.addRoundedRectangle (0.0f, 0.0f, grid, grid, tileCorner);
    // The transform given to fillPath() moves only the path, so the gradient's ends are given in
    // the area's coordinates, not the grid's.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (tileTop), area.getTopLeft(), juce::Colour (tileBottom), area.getBottomRight(), false));
    g.fillPath (tile, toArea);

    g.setColour (juce::Colour (waveColour).withAlpha (waveAlpha));
    g.fillPath (wave(), toArea);

    g.setGradientFill (juce::ColourGradient (juce::Colour (strokeStart), area.getX() + strokeStartX * k, 0.0f, juce::Colour (strokeEnd),
                                             area.getX() + strokeEndX * k, 0.0f, false));
    // JUCE applies this transform to the path's points before it widens the line, so the width
    // needs k itself: 6 grid units become 1.32 px at a width of 22.
    g.strokePath (stroke(), juce::PathStrokeType (strokeWidth * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toArea);
}

juce::Image renderLogoMark (int side)
{
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    drawLogoMark (g, juce::Rectangle<int> (side, side).toFloat());
    return image;
}

juce::String logoMarkSvg()
{
    // With 0 decimal places JUCE writes as many digits as the value needs, so 100.0f becomes
    // "100".
    const auto n = [] (float v) { return juce::String (v, 0, false); };

    juce::String svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << n (grid) << "\" height=\"" << n (grid) << "\" viewBox=\"0 0 " << n (grid)
        << " " << n (grid) << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"" << n (grid) << "\" y2=\"" << n (grid)
        << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << svgColour (tileTop) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << svgColour (tileBottom) << "\"/>\n"
        << "    </linearGradient>\n"
        << "    <linearGradient id=\"stroke\" gradientUnits=\"userSpaceOnUse\" x1=\"" << n (strokeStartX) << "\" y1=\"0\" x2=\""
        << n (strokeEndX) << "\" y2=\"0\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << svgColour (strokeStart) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << svgColour (strokeEnd) << "\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <rect width=\"" << n (grid) << "\" height=\"" << n (grid) << "\" rx=\"" << n (tileCorner) << "\" fill=\"url(#tile)\"/>\n"
        << "  <path d=\"" << wavePath << "\" fill=\"" << svgColour (waveColour) << "\" fill-opacity=\"" << juce::String (waveAlpha, 2)
        << "\"/>\n"
        << "  <path d=\"" << strokePath << "\" fill=\"none\" stroke=\"url(#stroke)\" stroke-width=\"" << n (strokeWidth)
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
        << "</svg>\n";
    return svg;
}

} // namespace zizivedi
