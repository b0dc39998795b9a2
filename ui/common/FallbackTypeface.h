#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace zizivedi
{

/** A typeface that draws what its embedded face has with that face, glyph for glyph, and every
    other character with the system face that fontconfig names for it (at the same weight, upright,
    outline faces only), scaled to the same em size and set on the same baseline. Widths and outlines
    of text the embedded face covers are exactly the embedded face's; a character no face has stays
    the embedded face's missing-glyph box.

    Glyph numbers below fallbackGlyphBase are the embedded face's (its character codes); above it,
    slot × fallbackGlyphBase + the character code of a fallback face. Any thread; lookups are locked. */
class FallbackTypeface final : public juce::Typeface
{
public:
    /** primary: the embedded face loaded from data (size bytes, kept alive by the caller for the
        typeface's life); cssWeight picks the fallback faces' weight (400 regular ... 800 extra bold). */
    FallbackTypeface (juce::Typeface::Ptr primary, const void* data, std::size_t size, int cssWeight);
    ~FallbackTypeface() override;

    static constexpr int fallbackGlyphBase = 0x200000; // above every Unicode code point
    static constexpr int maxFallbackFaces = 64;

    /** Whether the embedded face has a glyph of its own for c. */
    bool primaryHas (juce::juce_wchar c) const noexcept;

    /** The family of the system face that draws c, empty when the embedded face does or none can. */
    juce::String fallbackFamilyFor (juce::juce_wchar c);

    juce::Typeface::Ptr getPrimary() const { return primary; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    struct Face
    {
        juce::String file;
        int index = 0;
        juce::String family;
        juce::Typeface::Ptr typeface;
        float scale = 1.0f; ///< the face's outlines times this have the embedded face's em size
    };

    /** The slot (1 ...) of the face that draws c, 0 for the embedded face. */
    int slotFor (juce::juce_wchar c);
    int findFace (juce::juce_wchar c);
    int addFace (const juce::String& file, int index, const juce::String& family, const juce::String& fcStyle);
    bool allPrimary (const juce::String& text) const noexcept;

    juce::Typeface::Ptr primary;
    int fcWeight = 0;
    float primaryHeightPerEm = 1.0f;
    std::vector<juce::juce_wchar> covered; // the embedded face's characters, sorted
    juce::CriticalSection lock;
    std::map<juce::juce_wchar, int> slots;
    std::vector<Face> faces;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};

} // namespace zizivedi
