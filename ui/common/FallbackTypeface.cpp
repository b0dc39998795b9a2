/*
 * Lays out and draws text in a primary face, borrowing installed faces found through fontconfig
 * for characters it lacks. slotFor() gives each character a slot, 0 for the primary or n for
 * faces[n - 1], and searches only the first time a character is met. getGlyphPositions() packs the
 * slot into the glyph number, and the outline and edge table calls unpack it to reach the same
 * face. Entries in faces are only appended, so a slot stays valid once given out. One lock guards
 * slots and faces, another the FreeType library.
 */
#include "ui/common/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace zizivedi
{
namespace
{

/** One FreeType library for the metrics and coverage reads; FreeType libraries are not thread-safe. */
struct FreeTypeLibrary
{
    FreeTypeLibrary() { FT_Init_FreeType (&library); }
    ~FreeTypeLibrary()
    {
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    // Users test this for null and take the lock before opening a face.
    FT_Library library = nullptr;
    juce::CriticalSection lock;
};

FreeTypeLibrary& freeType()
{
    static FreeTypeLibrary instance;
    return instance;
}

struct FaceCloser
{
    void operator() (FT_Face face) const noexcept { FT_Done_Face (face); }
};

using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

/** What JUCE's FreeType typefaces scale by: hhea ascender minus descender, per em. */
float heightPerEm (FT_Face face) noexcept
{
    // An ascender of 900, a descender of -300 and 1000 units give 1.2. Unusable metrics give 1, so
    // the result is always positive and can be divided by.
    if (face->units_per_EM == 0 || face->ascender - face->descender <= 0)
        return 1.0f;

    return (float) (face->ascender - face->descender) / (float) face->units_per_EM;
}

/** Characters that never take a fallback: control characters are layout, not glyphs. */
bool isControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

} // namespace

// Records which characters the primary face covers and its height per em. The FreeType face is
// opened only for this and closed again on return. If the data cannot be opened, covered stays
// empty and every character except controls goes looking for a fallback.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, const void* data, std::size_t size, int cssWeight)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle())
    , primary (primaryFace)
    , fcWeight (FcWeightFromOpenType (juce::jlimit (100, 1000, cssWeight)))
{
    auto& ft = freeType();
    const juce::ScopedLock sl (ft.lock);
    FT_Face face = nullptr;

    if (ft.library == nullptr || FT_New_Memory_Face (ft.library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
        return;

    // Declared after the lock, so the face is closed while the lock is still held.
    const FacePtr owner (face);
    FT_Select_Charmap (face, FT_ENCODING_UNICODE);
    primaryHeightPerEm = heightPerEm (face);

    FT_UInt glyph = 0;
    // FreeType signals the end of the character map with glyph 0.
    for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
        covered.push_back ((juce::juce_wchar) c);

    // primaryHas() does a binary search, which needs sorted order.
    std::sort (covered.begin(), covered.end());
}

FallbackTypeface::~FallbackTypeface() = default;

bool FallbackTypeface::primaryHas (juce::juce_wchar c) const noexcept
{
    return isControl (c) || std::binary_search (covered.begin(), covered.end(), c);
}

// Text that passes, the empty string included, is handed to the primary face whole and takes no
// lock.
bool FallbackTypeface::allPrimary (const juce::String& text) const noexcept
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (! primaryHas (t.getAndAdvance()))
            return false;

    return true;
}

juce::String FallbackTypeface::fallbackFamilyFor (juce::juce_wchar c)
{
    const auto slot = slotFor (c);
    const juce::ScopedLock sl (lock);
    return slot > 0 ? faces[(std::size_t) slot - 1].family : juce::String();
}

// 0 also means that no fallback was found, in which case the primary face handles the character
// after all. That result is remembered too, so a hopeless search is not repeated. The lock is held
// through the search, which protects the faces added by it.
int FallbackTypeface::slotFor (juce::juce_wchar c)
{
    if (primaryHas (c))
        return 0;

    const juce::ScopedLock sl (lock);

    if (const auto found = slots.find (c); found != slots.end())
        return found->second;

    const auto slot = findFace (c);
    slots.emplace (c, slot);
    return slot;
}

int FallbackTypeface::findFace (juce::juce_wchar c)
{
    auto* pattern = FcPatternCreate();
    auto* charset = FcCharSetCreate();

    if (pattern == nullptr || charset == nullptr)
    {
        if (pattern != nullptr)
            FcPatternDestroy (pattern);
        if (charset != nullptr)
            FcCharSetDestroy (charset);
        return 0;
    }

    FcCharSetAddChar (charset, (FcChar32) c);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddInteger (pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger (pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddCharSet (pattern, FC_CHARSET, charset);
    // The pattern keeps its own reference to the set, so ours can be released.
    FcCharSetDestroy (charset);
    // Fontconfig requires both substitutions before a sort: first the user's rules, then defaults
    // for what is still unset.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    // Candidates come back best match first; FcTrue trims fonts that add no characters beyond
    // those before them.
    auto* sorted = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy (pattern);
    int slot = 0;

    // Stops at the first face that loads; one that addFace() turns down gives 0 and the next is
    // tried.
    for (int i = 0; sorted != nullptr && i < sorted->nfont && slot == 0; ++i)
    {
        auto* font = sorted->fonts[i];
        FcCharSet* fontChars = nullptr;
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        FcChar8* styleName = nullptr;
        FcBool outline = FcFalse, colour = FcFalse;
        int index = 0;

        // The sorted list also holds fonts that lack this character, so coverage is checked for
        // each.
        if (FcPatternGetCharSet (font, FC_CHARSET, 0, &fontChars) != FcResultMatch || ! FcCharSetHasChar (fontChars, (FcChar32) c)
            || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
            continue;

        FcPatternGetInteger (font, FC_INDEX, 0, &index);
        FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
        FcPatternGetBool (font, FC_COLOR, 0, &colour);
        FcPatternGetString (font, FC_FAMILY, 0, &family);
        FcPatternGetString (font, FC_STYLE, 0, &styleName);

        // Glyphs are drawn as outlines, so bitmap and colour fonts are of no use.
        if (outline == FcFalse || colour == FcTrue)
            continue;

        if (family != nullptr && juce::String::fromUTF8 (reinterpret_cast<const char*> (family)) == getName())
            continue; // an installed copy of the embedded family lacks it too

        // The strings belong to the sorted set and are copied before it is destroyed.
        slot = addFace (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)), index,
                        juce::String::fromUTF8 (reinterpret_cast<const char*> (family)),
                        juce::String::fromUTF8 (reinterpret_cast<const char*> (styleName)));
    }

    if (sorted != nullptr)
        FcFontSetDestroy (sorted);

    return slot;
}

// Returns the face's slot, or 0 when it cannot be used. File and index together identify a face,
// since one file may hold several. A face that failed to load stays in the list without a
// typeface, so it is not opened again but still counts towards the limit.
int FallbackTypeface::addFace (const juce::String& file, int index, const juce::String& family, const juce::String& fcStyle)
{
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].file == file && faces[i].index == index)
            return faces[i].typeface != nullptr ? (int) i + 1 : 0;

    if ((int) faces.size() >= maxFallbackFaces)
        return 0;

    Face entry;
    entry.file = file;
    entry.index = index;
    entry.family = family;

    juce::String ftFamily, ftStyle;
    float ascent = 0.0f;
    {
        auto& ft = freeType();
        const juce::ScopedLock sl (ft.lock);
        FT_Face face = nullptr;

        if (ft.library != nullptr && FT_New_Face (ft.library, file.toRawUTF8(), index, &face) == 0)
        {
            const FacePtr owner (face);
            // JUCE sizes a font by its height, not its em. With 1.2 per em for the primary and 1.5
            // here, the scale is 1.25: at height 12 the primary's em is 10, and so is this face's
            // at height 15.
            entry.scale = heightPerEm (face) / primaryHeightPerEm;
            ftFamily = juce::String::fromUTF8 (face->family_name != nullptr ? face->family_name : "");
            ftStyle = juce::String::fromUTF8 (face->style_name != nullptr ? face->style_name : "");

            // The share of the height above the baseline, as getAscent() reports it: 900 and -300
            // give 0.75.
            if (face->ascender - face->descender > 0)
                ascent = (float) face->ascender / (float) (face->ascender - face->descender);
        }
    }

    // JUCE's own list of the system's faces knows them by FreeType's names; check it found this one.
    if (ftFamily.isNotEmpty())
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (ftFamily, ftStyle.isNotEmpty() ? ftStyle : fcStyle, 10.0f));

        // A lookup by name can return another face, so both the name and the ascent must agree.
        if (typeface != nullptr && typeface->getName() == ftFamily && std::abs (typeface->getAscent() - ascent) < 1.0e-4f)
            entry.typeface = typeface;
        else if (index == 0)
        {
            // Loading from memory takes no face index, so this only suits the first face of a
            // file.
            juce::MemoryBlock bytes;

            if (juce::File (file).loadFileAsData (bytes))
                entry.typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        }
    }

    faces.push_back (std::move (entry));
    return faces.back().typeface != nullptr ? (int) faces.size() : 0;
}

// Line metrics come from the primary face alone, so a borrowed character does not change the line
// height.
float FallbackTypeface::getAscent() const
{
    return primary->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return primary->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return primary->getHeightToPointsFactor();
}

bool FallbackTypeface::isHinted() const
{
    return primary->isHinted();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (allPrimary (text))
        return primary->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is where the text ends, hence its width.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (allPrimary (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of one face each, so the embedded face keeps its kerning within a run.
    xOffsets.add (0.0f);
    float x = 0.0f;
    auto t = text.getCharPointer();

    while (! t.isEmpty())
    {
        const auto start = t;
        const auto slot = slotFor (*t);
        int length = 0;

        // The first character always matches its own slot, so each run holds at least one and the
        // outer loop advances.
        while (! t.isEmpty() && slotFor (*t) == slot)
        {
            t.getAndAdvance();
            ++length;
        }

        const juce::String run (start, (size_t) length);
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        float scale = 1.0f;
        juce::Typeface::Ptr face = primary;

        if (slot > 0)
        {
            // Copied under the lock, because another thread adding a face may move the array's
            // storage.
            const juce::ScopedLock sl (lock);
            face = faces[(std::size_t) slot - 1].typeface;
            scale = faces[(std::size_t) slot - 1].scale;
        }

        face->getGlyphPositions (run, runGlyphs, runOffsets);

        // Offsets number one more than glyphs, so each glyph adds the position where it ends. If a
        // run ends at 1.0 and the next has offsets 0 and 0.4 at scale 1.25, the new entry is 1.5.
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (slot > 0 ? slot * fallbackGlyphBase + runGlyphs[i] : runGlyphs[i]);
            xOffsets.add (x + scale * runOffsets[i + 1]);
        }

        if (! runOffsets.isEmpty())
            x += scale * runOffsets.getLast();
    }
}

// Dividing by fallbackGlyphBase gives the slot and the remainder the face's own glyph number,
// undoing the packing in getGlyphPositions().
bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const auto slot = glyphNumber / fallbackGlyphBase;

    if (slot <= 0)
        return primary->getOutlineForGlyph (glyphNumber, path);

    juce::Typeface::Ptr face;
    float scale = 1.0f;
    {
        const juce::ScopedLock sl (lock);

        if (slot > (int) faces.size() || faces[(std::size_t) slot - 1].typeface == nullptr)
            return false;

        face = faces[(std::size_t) slot - 1].typeface;
        scale = faces[(std::size_t) slot - 1].scale;
    }

    if (! face->getOutlineForGlyph (glyphNumber % fallbackGlyphBase, path))
        return false;

    // Scaled about the origin, so the glyph stays on the baseline.
    path.applyTransform (juce::AffineTransform::scale (scale));
    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    const auto slot = glyphNumber / fallbackGlyphBase;

    if (slot <= 0)
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    juce::Typeface::Ptr face;
    float scale = 1.0f;
    {
        const juce::ScopedLock sl (lock);

        if (slot > (int) faces.size() || faces[(std::size_t) slot - 1].typeface == nullptr)
            return nullptr;

        face = faces[(std::size_t) slot - 1].typeface;
        scale = faces[(std::size_t) slot - 1].scale;
    }

    // The scale comes first, so it resizes the glyph before the caller's transform places it. The
    // height follows suit: 20 at scale 1.25 is passed on as 25.
    return face->getEdgeTableForGlyph (glyphNumber % fallbackGlyphBase, juce::AffineTransform::scale (scale).followedBy (transform),
                                       fontHeight * scale);
}

} // namespace zizivedi
