/*
 * Measures and draws single lines that mix ordinary text with a fixed set of marks drawn as vector
 * shapes. Both public functions split the string the same way: a run of ordinary characters goes
 * to the font, a mark goes to advanceOf() and, when drawing, to drawSymbol(). drawSymbolText()
 * first asks symbolTextWidth() for the width to place the line, then moves x by the same amounts,
 * so the two loops must change together. Mark sizes scale with the font's ascent, and the marks
 * take the graphics context's current colour.
 */
#include "ui/common/Symbols.h"

#include "ui/common/Fonts.h"

namespace zizivedi
{

namespace
{

// A new mark needs a constant here, an entry in isDrawnSymbol() and a branch in drawSymbol();
// without the branch it comes out as the downward triangle.
constexpr juce::juce_wchar tick = 0x2713;
constexpr juce::juce_wchar triangleUp = 0x25b2;
constexpr juce::juce_wchar triangleDown = 0x25bc;
constexpr juce::juce_wchar triangleRight = 0x25b6;
constexpr juce::juce_wchar doubleBar = 0x2016;
constexpr juce::juce_wchar returnArrow = 0x21a9;
constexpr juce::juce_wchar eraseLeft = 0x232b;

/** Advance of a drawn mark, in units of the font's ascent. */
constexpr float symbolAdvance = 0.72f;

float advanceOf (const juce::Font& font, juce::juce_wchar c)
{
    // With an ascent of 20 a mark advances 20 * 0.72 = 14.4 px and the wider key cap 18 px.
    const auto scale = c == eraseLeft ? 1.25f : 1.0f;
    return font.getAscent() * symbolAdvance * scale;
}

/** Draws one mark in the box (x, baseline) of its advance, sized by the font's ascent. */
void drawSymbol (juce::Graphics& g, juce::juce_wchar c, const juce::Font& font, float x, float baseline)
{
    const auto a = font.getAscent();
    const auto w = advanceOf (font, c);
    // The floor of 1 px keeps small text readable: an ascent of 8 would give only 0.88 px.
    const juce::PathStrokeType line (juce::jmax (1.0f, a * 0.11f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (c == returnArrow)
    {
        // A hook: down from the top right, then left to an arrowhead.
        const auto top = baseline - a * 0.72f, bottom = baseline - a * 0.12f;
        const auto left = x + w * 0.10f, right = x + w * 0.86f, head = a * 0.22f;
        juce::Path p;
        p.startNewSubPath (right, top);
        p.lineTo (right, bottom);
        p.lineTo (left, bottom);
        // The arrowhead's lower arm ends at -0.12 + 0.22 = 0.10 of the ascent below the baseline.
        p.startNewSubPath (left + head, bottom - head);
        p.lineTo (left, bottom);
        p.lineTo (left + head, bottom + head);
        g.strokePath (p, line);
        return;
    }

    if (c == eraseLeft)
    {
        // A key cap pointing left with a cross in it.
        const auto top = baseline - a * 0.74f, bottom = baseline + a * 0.02f, mid = (top + bottom) / 2.0f;
        const auto left = x + w * 0.06f, point = x + w * 0.30f, right = x + w * 0.94f;
        juce::Path p;
        p.startNewSubPath (left, mid);
        p.lineTo (point, top);
        p.lineTo (right, top);
        p.lineTo (right, bottom);
        p.lineTo (point, bottom);
        p.closeSubPath();
        // The cross sits at (0.30 + 0.94) / 2 + 0.02 = 0.64 of the width, a little right of the
        // middle of the cap's straight part. It joins the outline's path, so one stroke draws
        // both.
        const auto cx = (point + right) / 2.0f + w * 0.02f, r = (bottom - top) * 0.2f;
        p.startNewSubPath (cx - r, mid - r);
        p.lineTo (cx + r, mid + r);
        p.startNewSubPath (cx + r, mid - r);
        p.lineTo (cx - r, mid + r);
        g.strokePath (p, line);
        return;
    }

    if (c == tick)
    {
        // A check mark on the x-height, stroked a little heavier than a text stem.
        const auto top = baseline - a * 0.62f;
        const auto h = a * 0.58f;
        juce::Path p;
        p.startNewSubPath (x + w * 0.14f, top + h * 0.52f);
        p.lineTo (x + w * 0.40f, top + h * 0.90f);
        p.lineTo (x + w * 0.88f, top + h * 0.04f);
        g.strokePath (p, juce::PathStrokeType (juce::jmax (1.0f, a * 0.14f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    if (c == doubleBar)
    {
        // Two stems from the baseline to the cap height.
        const auto stem = juce::jmax (1.0f, a * 0.12f);
        // Taking off half the stem centres the bars on 30 % and 70 % of the advance, whatever
        // their thickness.
        g.fillRect (juce::Rectangle<float> (x + w * 0.30f - stem / 2.0f, baseline - a * 0.72f, stem, a * 0.72f));
        g.fillRect (juce::Rectangle<float> (x + w * 0.70f - stem / 2.0f, baseline - a * 0.72f, stem, a * 0.72f));
        return;
    }

    // Equilateral-ish triangles on the x-height band.
    const auto top = baseline - a * 0.66f;
    // The band runs from 0.66 down to 0.08 of the ascent above the baseline.
    const auto h = a * 0.58f;
    const auto left = x + w * 0.10f, right = x + w * 0.90f, mid = x + w * 0.5f;
    juce::Path p;

    // triangleDown has no test of its own and takes the last branch.
    if (c == triangleRight)
        p.addTriangle (left + w * 0.08f, top - h * 0.04f, left + w * 0.08f, top + h * 1.04f, right, top + h * 0.5f);
    else if (c == triangleUp)
        p.addTriangle (left, top + h, right, top + h, mid, top);
    else
        p.addTriangle (left, top, right, top, mid, top + h);

    g.fillPath (p);
}

} // namespace

bool isDrawnSymbol (juce::juce_wchar c) noexcept
{
    return c == tick || c == triangleUp || c == triangleDown || c == triangleRight || c == doubleBar || c == returnArrow || c == eraseLeft;
}

float symbolTextWidth (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    int runStart = 0;
    const auto length = text.length();

    // The extra pass at i == length flushes the run after the last mark. For "A✓B", i = 1 adds "A"
    // and the tick, and i = 3 adds "B"; text[i] is not read on that last pass.
    for (int i = 0; i <= length; ++i)
    {
        if (i < length && ! isDrawnSymbol (text[i]))
            continue;

        if (i > runStart)
            width += textWidth (font, text.substring (runStart, i));

        if (i < length)
            width += advanceOf (font, text[i]);

        runStart = i + 1;
    }

    return width;
}

void drawSymbolText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                     juce::Justification justification)
{
    // The full width must be known before the first glyph is drawn, or centred and right-aligned
    // lines could not be placed.
    const auto width = symbolTextWidth (font, text);
    const auto box = justification.appliedToRectangle (juce::Rectangle<float> (width, font.getHeight()), area);
    const auto baseline = box.getY() + font.getAscent();
    auto x = box.getX();

    int runStart = 0;
    const auto length = text.length();

    for (int i = 0; i <= length; ++i)
    {
        if (i < length && ! isDrawnSymbol (text[i]))
            continue;

        if (i > runStart)
        {
            const auto run = text.substring (runStart, i);
            juce::GlyphArrangement glyphs;
            // Text is placed by its baseline, not its top, so that it lines up with the marks.
            glyphs.addLineOfText (font, run, x, baseline);
            glyphs.draw (g);
            x += textWidth (font, run);
        }

        if (i < length)
        {
            drawSymbol (g, text[i], font, x, baseline);
            x += advanceOf (font, text[i]);
        }

        runStart = i + 1;
    }
}

} // namespace zizivedi
