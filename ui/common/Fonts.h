#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <memory>
#include <tuple>

namespace zizivedi
{

/** The process-wide owner of the five embedded Manrope weights and of the fonts made from them.
    Characters the embedded family lacks are drawn with the system's fallback faces (FallbackTypeface).
    Message thread only; only the singleton pointer is locked.

    Keep the typefaces loaded by holding the pointer from instance(); a call of get() while no
    owner exists loads them for the call only (the returned font keeps its own typeface alive). */
class Fonts
{
public:
    static constexpr int numWeights = 5;

    /** A font of the embedded family.
        @param height    em size in pixels (not JUCE's ascent-plus-descent height)
        @param weight    CSS-style weight: 400 regular, 500 medium, 600 semibold, 700 bold, 800 extra bold;
                         anything below 251 is regular, anything from 750 up extra bold
        @param tracking  extra letter spacing in ems (0 for none): each character gains tracking × height px
        A cache hit allocates nothing. */
    static juce::Font get (float height, int weight, float tracking = 0.0f);

    /** The live instance, created when none is alive. */
    static std::shared_ptr<Fonts> instance();

    /** 0 Regular, 1 Medium, 2 SemiBold, 3 Bold, 4 ExtraBold. */
    static int weightIndex (int weight) noexcept;

    /** The CSS weight of a style name of the family ("Regular" ... "ExtraBold", also JUCE's "Bold"),
        or -1 when the family has no such style. */
    static int weightOfStyle (const juce::String& style) noexcept;

    /** The family name of the embedded typefaces. */
    static constexpr const char* familyName = "Manrope";

    ~Fonts();

    /** The embedded typeface of a weight index (clamped to 0 ... 4). */
    juce::Typeface::Ptr typeface (int index) const;

    /** Fonts made so far. */
    std::size_t cachedFonts() const noexcept { return cache.size(); }

private:
    Fonts();

    using Key = std::tuple<float, int, float>;

    juce::Font makeFont (float height, int index, float tracking) const;

    std::array<juce::Typeface::Ptr, numWeights> typefaces;
    std::array<float, numWeights> heightPerEm {}; ///< JUCE font height of an em of 1 px, per weight
    std::map<Key, juce::Font> cache;

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};

/** Key of the text-width cache, compared field by field in this order. */
struct TextWidthKey
{
    juce::String typefaceName;
    juce::String typefaceStyle;
    float height = 0.0f; ///< the font's JUCE height
    float extraKerning = 0.0f;
    float horizontalScale = 1.0f;
    juce::String text;

    bool operator<(const TextWidthKey& other) const noexcept;
};

/** Width in pixels of text set on one line in font, whitespace included, through a process-wide
    cache that is emptied when it reaches 2048 entries. Message thread only; a hit allocates nothing. */
float textWidth (const juce::Font& font, const juce::String& text);

/** The same measurement without the cache. An empty text measures 0. */
float measureTextWidth (const juce::Font& font, const juce::String& text);

/** Entries now in the text-width cache. */
std::size_t textWidthCacheSize() noexcept;

/** Entries at which the text-width cache is emptied before the next new measurement. */
constexpr std::size_t textWidthCacheLimit = 2048;

} // namespace zizivedi
