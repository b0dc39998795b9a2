/*
 * Rebuilds the texts of a drawing from the glyph calls that reach the low-level context. A clip
 * query opens a log entry with the current font and colour, and the glyphs that follow are turned
 * back into characters and added to that entry. Offset, scale and clip are kept in base
 * coordinates, so places from nested drawing can be compared directly. The queries then read the
 * log, which grows for as long as the context lives.
 */
#include "support/RecordingGraphicsContext.h"

#include "ui/common/Fonts.h"

namespace zizivedi::test
{

namespace
{

/** The characters the interface's texts are made of. */
juce::String knownCharacters()
{
    juce::String s;

    // Printable ASCII, from the space (32) to the tilde (126).
    for (juce::juce_wchar c = 32; c < 127; ++c)
        s << juce::String::charToString (c);

    return s + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7\xe2\x80\x93\xe2\x88\x92\xe2\x80\xa6\xe2\x96\xb6\xe2\x80\x96\xc3\x97"));
}

} // namespace

float RecordingGraphicsContext::Text::width() const
{
    return textWidth (font, text);
}

RecordingGraphicsContext::RecordingGraphicsContext() = default;
RecordingGraphicsContext::~RecordingGraphicsContext() = default;

// A clip query that no glyph followed leaves an entry with an empty text; those are dropped here.
std::vector<RecordingGraphicsContext::Text> RecordingGraphicsContext::texts() const
{
    std::vector<Text> result;

    for (const auto& t : logged)
        if (t.text.isNotEmpty())
            result.push_back (t);

    return result;
}

std::vector<RecordingGraphicsContext::Text> RecordingGraphicsContext::find (const juce::String& text) const
{
    std::vector<Text> result;

    for (const auto& t : logged)
        if (t.text == text)
            result.push_back (t);

    return result;
}

bool RecordingGraphicsContext::contains (const juce::String& needle) const
{
    for (const auto& t : logged)
        if (t.text.contains (needle))
            return true;

    return false;
}

juce::Rectangle<float> RecordingGraphicsContext::toBase (juce::Rectangle<float> r) const noexcept
{
    // Scale first, then offset: at scale 2 and offset 10, a local x of 5 lies at 20.
    return (r * state.scale) + state.offset;
}

void RecordingGraphicsContext::setOrigin (juce::Point<int> origin)
{
    // The origin is given in local units, so it is scaled before it joins the base offset: 5 at
    // scale 2 moves it by 10.
    state.offset += origin.toFloat() * state.scale;
}

void RecordingGraphicsContext::addTransform (const juce::AffineTransform& t)
{
    // Translations and uniform scales only: what the views' drawing uses.
    state.offset += juce::Point<float> (t.mat02, t.mat12) * state.scale;
    // Changed after the offset, because the translation is measured in the scale that held before
    // this transform.
    state.scale *= t.mat00;
}

bool RecordingGraphicsContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    state.clip = state.clip.getIntersection (toBase (r.toFloat()));
    return ! state.clip.isEmpty();
}

bool RecordingGraphicsContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    // The bounding box stands in for the list, so gaps between its rectangles count as visible.
    return clipToRectangle (list.getBounds());
}

void RecordingGraphicsContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    state.clip = state.clip.getIntersection (toBase (path.getBoundsTransformed (t)));
}

bool RecordingGraphicsContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    // Graphics::drawText asks this just before it lays out the glyphs: a new text begins.
    logged.push_back ({ {}, toBase (r.toFloat()).getSmallestIntegerContainer(), {}, state.font, state.colour });
    textOpen = true;
    // When this is false, drawText stops before its glyphs and the new entry stays empty.
    return state.clip.intersects (toBase (r.toFloat()));
}

juce::Rectangle<int> RecordingGraphicsContext::getClipBounds() const
{
    // The inverse of toBase, rounded outwards so that no partly visible pixel is lost.
    return ((state.clip - state.offset) / state.scale).getSmallestIntegerContainer();
}

void RecordingGraphicsContext::restoreState()
{
    // A restore without a matching save leaves the state alone.
    if (stack.empty())
        return;

    // Keep the font a text switched to inside its own save/restore pair out of later entries.
    state = stack.back();
    stack.pop_back();
}

void RecordingGraphicsContext::setFill (const juce::FillType& fill)
{
    state.colour = fill.colour;
}

juce::juce_wchar RecordingGraphicsContext::characterOf (const juce::Font& font, int glyph)
{
    auto* typeface = font.getTypefacePtr().get();
    auto& map = glyphMaps[typeface];

    // Glyph numbers mean something only within their typeface, so each typeface gets its own
    // reverse table, filled at its first glyph.
    if (map.empty() && typeface != nullptr)
    {
        const auto characters = knownCharacters();
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // The loop below pairs glyph i with character i. Where two characters share a glyph,
        // emplace keeps the first.
        typeface->getGlyphPositions (characters, glyphs, offsets);

        for (int i = 0; i < glyphs.size() && i < characters.length(); ++i)
            map.emplace (glyphs[i], characters[i]);
    }

    const auto found = map.find (glyph);
    // A glyph outside the known characters is logged as a question mark, so the text keeps its
    // place for it.
    return found != map.end() ? found->second : (juce::juce_wchar) '?';
}

void RecordingGraphicsContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    if (! textOpen || logged.empty())
        return;

    auto& text = logged.back();
    const auto position = juce::Point<float> (t.mat02, t.mat12) * state.scale + state.offset;

    // The first glyph fixes the text's start, and its font replaces the one noted at the clip
    // query, as drawText may have switched fonts in between.
    if (text.text.isEmpty())
    {
        text.firstGlyph = position;
        text.font = state.font;
    }
    else
    {
        // Blanks draw no glyph: put back the spaces between words from the glyphs' spacing.
        const auto expected = text.firstGlyph.x + textWidth (text.font, text.text) * state.scale;

        // At scale 1, with the start at 10, 30 of text so far and a blank 4 wide, the next glyph
        // is expected at 40. One at 44 is 4 late, more than 2, so a space goes in; one at 41 is
        // mere spacing. A wider gap still gives one space.
        if (position.x - expected > 0.5f * textWidth (text.font, " ") * state.scale)
            text.text << " ";
    }

    text.text << juce::String::charToString (characterOf (state.font, glyphNumber));
}

} // namespace zizivedi::test
