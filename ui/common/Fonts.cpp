/*
 * Builds the fonts of the embedded family and measures text, keeping both results in maps.
 * Fonts::get takes the shared owner from instance(), turns the weight into a typeface index and
 * makes a font only on a cache miss. The owner is held weakly here, so it and its font cache last
 * as long as somebody keeps the pointer. JUCE heights differ from em sizes, so the ratio read from
 * each face's tables is applied when a font is made. The width cache is separate, outlives the
 * owner and is looked up by font properties and text.
 */
#include "ui/common/Fonts.h"

#include "ZizivediFonts.h"
#include "ui/common/FallbackTypeface.h"

#include <cmath>
#include <cstring>

namespace zizivedi
{

namespace
{

struct EmbeddedFont
{
    const char* data;
    int size;
};

const std::array<EmbeddedFont, Fonts::numWeights>& embeddedFonts()
{
    static const std::array<EmbeddedFont, Fonts::numWeights> fonts {
        EmbeddedFont { ZizivediFonts::ManropeRegular_ttf, ZizivediFonts::ManropeRegular_ttfSize },
        EmbeddedFont { ZizivediFonts::ManropeMedium_ttf, ZizivediFonts::ManropeMedium_ttfSize },
        EmbeddedFont { ZizivediFonts::ManropeSemiBold_ttf, ZizivediFonts::ManropeSemiBold_ttfSize },
        EmbeddedFont { ZizivediFonts::ManropeBold_ttf, ZizivediFonts::ManropeBold_ttfSize },
        EmbeddedFont { ZizivediFonts::ManropeExtraBold_ttf, ZizivediFonts::ManropeExtraBold_ttfSize },
    };
    return fonts;
}

// TrueType numbers are big-endian, so the bytes are put together by hand, whatever the machine's
// own order.
std::uint32_t readU32 (const unsigned char* p) noexcept
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
}

int readU16 (const unsigned char* p) noexcept
{
    return (p[0] << 8) | p[1];
}
// The cast through 16 bits brings back the sign: bytes FE D4 read as 65236 and become -300, as a
// descender below the baseline needs.
int readS16 (const unsigned char* p) noexcept
{
    return (int) (std::int16_t) readU16 (p);
}

/** JUCE's FreeType typefaces scale outlines so that hhea ascender minus descender spans the font's
    height; this is that span per em (head unitsPerEm), read from the TrueType tables. */
float heightPerEmOf (const EmbeddedFont& font)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (font.data);
    const auto size = (std::size_t) font.size;

    // The table directory starts after a 12-byte header; shorter data has none, and the ratio 1
    // leaves heights as they are.
    if (size < 12)
        return 1.0f;

    const auto numTables = (std::size_t) readU16 (bytes + 4);
    int unitsPerEm = 0, ascender = 0, descender = 0;

    // Each directory entry takes 16 bytes, and the second condition stops the walk before an entry
    // that would run past the data.
    for (std::size_t i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
    {
        const auto* entry = bytes + 12 + 16 * i;
        const auto offset = (std::size_t) readU32 (entry + 8);

        if (std::memcmp (entry, "head", 4) == 0 && offset + 20 <= size)
            unitsPerEm = readU16 (bytes + offset + 18);
        else if (std::memcmp (entry, "hhea", 4) == 0 && offset + 8 <= size)
        {
            ascender = readS16 (bytes + offset + 4);
            descender = readS16 (bytes + offset + 6);
        }
    }

    // A table that was missing or out of bounds leaves zeros here, which would give a division by
    // zero or a font of no height.
    if (unitsPerEm <= 0 || ascender - descender <= 0)
        return 1.0f;

    return (float) (ascender - descender) / (float) unitsPerEm;
}

struct Singleton
{
    juce::SpinLock lock;
    // Weak, so that this static does not itself keep the typefaces loaded.
    std::weak_ptr<Fonts> instance;
};

Singleton& singleton()
{
    static Singleton s;
    return s;
}

} // namespace

Fonts::Fonts()
{
    const auto& fonts = embeddedFonts();

    for (int i = 0; i < numWeights; ++i)
    {
        const auto& font = fonts[(std::size_t) i];
        auto embedded = juce::Typeface::createSystemTypefaceFor (font.data, (std::size_t) font.size);
        // Index 0 to 4 becomes weight 400 to 800, so fallback characters match the embedded
        // weight.
        typefaces[(std::size_t) i] = new FallbackTypeface (embedded, font.data, (std::size_t) font.size, 400 + 100 * i);
        heightPerEm[(std::size_t) i] = heightPerEmOf (fonts[(std::size_t) i]);
    }
}

Fonts::~Fonts()
{
    // The cached fonts refer to the typefaces, so they are let go first.
    cache.clear();

    for (int i = numWeights; --i >= 0;)
        typefaces[(std::size_t) i] = nullptr;
}

std::shared_ptr<Fonts> Fonts::instance()
{
    auto& s = singleton();
    const juce::SpinLock::ScopedLockType lock (s.lock);

    // Locking the weak pointer either takes a share in the live owner or yields null, so an owner
    // being released elsewhere is not handed out.
    if (auto live = s.instance.lock())
        return live;

    std::shared_ptr<Fonts> created (new Fonts());
    s.instance = created;
    return created;
}

int Fonts::weightIndex (int weight) noexcept
{
    // From 251 to 349 the division below truncates to 0, but 250 would give -1, an invalid index.
    // Above that each step starts at a half: 449 gives 0, 450 gives 1.
    if (weight < 251)
        return 0;

    return juce::jmin ((weight - 350) / 100, numWeights - 1);
}

int Fonts::weightOfStyle (const juce::String& style) noexcept
{
    static constexpr std::array<std::pair<const char*, int>, 6> styles {
        { { "Regular", 400 }, { "Medium", 500 }, { "SemiBold", 600 }, { "Bold", 700 }, { "ExtraBold", 800 }, { "Semi Bold", 600 } }
    };

    for (const auto& [name, weight] : styles)
        if (style.equalsIgnoreCase (name))
            return weight;

    return -1;
}

juce::Typeface::Ptr Fonts::typeface (int index) const
{
    return typefaces[(std::size_t) juce::jlimit (0, numWeights - 1, index)];
}

// The index is used unchecked and must come from weightIndex. JUCE multiplies the kerning factor
// by its own font height, so tracking is converted from ems: at height 20, ratio 1.25 and tracking
// 0.05, the font height is 25 and the factor 0.04, again 1 px.
juce::Font Fonts::makeFont (float height, int index, float tracking) const
{
    auto font = juce::Font (typefaces[(std::size_t) index]).withHeight (height * heightPerEm[(std::size_t) index]);

    if (tracking != 0.0f && font.getHeight() > 0.0f)
        font.setExtraKerningFactor (height * tracking / font.getHeight());

    return font;
}

juce::Font Fonts::get (float height, int weight, float tracking)
{
    const auto owner = instance();
    // The key holds the index rather than the weight asked for, so 400 and 420 share one font.
    const Key key { height, weightIndex (weight), tracking };

    if (const auto found = owner->cache.find (key); found != owner->cache.end())
        return found->second;

    auto font = owner->makeFont (height, std::get<1> (key), tracking);
    owner->cache.emplace (key, font);
    return font;
}

//==================================================================================================

namespace
{

/** The order of juce::String's compare (by code point) on the UTF-8 bytes, which sort the same way
    without decoding. */
int compareText (const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8());
}

} // namespace

bool TextWidthKey::operator<(const TextWidthKey& other) const noexcept
{
    if (const auto c = compareText (typefaceName, other.typefaceName); c != 0)
        return c < 0;
    if (const auto c = compareText (typefaceStyle, other.typefaceStyle); c != 0)
        return c < 0;
    if (height != other.height)
        return height < other.height;
    if (extraKerning != other.extraKerning)
        return extraKerning < other.extraKerning;
    if (horizontalScale != other.horizontalScale)
        return horizontalScale < other.horizontalScale;
    return compareText (text, other.text) < 0;
}

namespace
{

std::map<TextWidthKey, float>& widthCache()
{
    static std::map<TextWidthKey, float> cache;
    return cache;
}

} // namespace

float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Count -1 takes in every glyph, and true keeps whitespace, so a trailing space adds to the
    // width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    auto& cache = widthCache();
    TextWidthKey key { font.getTypefaceName(),       font.getTypefaceStyle(),   font.getHeight(),
                       font.getExtraKerningFactor(), font.getHorizontalScale(), text };

    // The first entry not below the key is either the match or, on a miss, the place to insert,
    // which saves a second search.
    auto place = cache.lower_bound (key);

    if (place != cache.end() && ! (key < place->first))
        return place->second;

    if (cache.size() >= textWidthCacheLimit)
    {
        cache.clear();
        // Clearing invalidates the iterator, so the insertion hint must be set anew.
        place = cache.end();
    }

    const auto width = measureTextWidth (font, text);
    cache.emplace_hint (place, std::move (key), width);
    return width;
}

std::size_t textWidthCacheSize() noexcept
{
    return widthCache().size();
}

} // namespace zizivedi
