#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zizivedi
{

/** Text that may hold the marks the embedded family has no glyphs for: "✓" (U+2713), "▲" (U+25B2),
    "▼" (U+25BC), "▶" (U+25B6), "‖" (U+2016) and the key marks "↩" (U+21A9) and "⌫" (U+232B). Those are drawn as small
    vector shapes at the text's size in the current
    colour, so they look the same whatever fonts the system has; the rest is ordinary text. */
bool isDrawnSymbol (juce::juce_wchar c) noexcept;

/** Width of such text on one line, as drawSymbolText draws it. */
float symbolTextWidth (const juce::Font& font, const juce::String& text);

/** Draws such text on one line in area, placed by justification, without ellipsis, in the
    graphics context's current colour. */
void drawSymbolText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                     juce::Justification justification);

} // namespace zizivedi
