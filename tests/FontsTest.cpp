/*
 * Checks font lookup and text measuring with the embedded Manrope styles: which style a numeric
 * weight selects, what makes a separate cache entry, how long the shared instance lives and how
 * wide text comes out. FreeType's own advances serve as an independent measure of width. The tests
 * don't assume empty caches: they count from a starting value or fill up to the limit, and the
 * last one warms the caches before it counts allocations.
 */
#include "ui/common/Fonts.h"
#include "support/AllocationCounter.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

// In the order of the weight index, so styleNames[i] is the style expected of typeface (i).
const juce::StringArray styleNames { "Regular", "Medium", "SemiBold", "Bold", "ExtraBold" };

//==================================================================================================
// The weight a CSS-style number picks.

struct WeightCase
{
    int weight;
    int index;
};

class FontsWeight : public ::testing::TestWithParam<WeightCase>
{
};

TEST_P (FontsWeight, PicksTheEmbeddedStyle)
{
    const auto [weight, index] = GetParam();
    EXPECT_EQ (Fonts::weightIndex (weight), index);

    const auto font = Fonts::get (12.0f, weight, 0.0f);
    EXPECT_EQ (font.getTypefaceName(), "Manrope");
    EXPECT_EQ (font.getTypefaceStyle(), styleNames[index]);
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), styleNames[index]);
}

// The values sit on both sides of each switch: 449 gives index 0 and 450 gives 1, and likewise at
// 550, 650 and 750. Zero, negative and very large weights fall to the nearest end.
INSTANTIATE_TEST_SUITE_P (Weights, FontsWeight,
                          ::testing::Values (WeightCase { 0, 0 }, WeightCase { -5, 0 }, WeightCase { 250, 0 }, WeightCase { 251, 0 },
                                             WeightCase { 400, 0 }, WeightCase { 449, 0 }, WeightCase { 450, 1 }, WeightCase { 549, 1 },
                                             WeightCase { 550, 2 }, WeightCase { 649, 2 }, WeightCase { 650, 3 }, WeightCase { 749, 3 },
                                             WeightCase { 750, 4 }, WeightCase { 800, 4 }, WeightCase { 10000, 4 }));

//==================================================================================================

TEST (Fonts, TheFamilyIsManropeInFiveStyles)
{
    const auto fonts = Fonts::instance();

    for (int i = 0; i < Fonts::numWeights; ++i)
    {
        const auto typeface = fonts->typeface (i);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Manrope");
        EXPECT_EQ (typeface->getStyle(), styleNames[i]);
    }
}

TEST (Fonts, OneCacheEntryPerHeightWeightIndexAndTracking)
{
    const auto fonts = Fonts::instance();
    const auto before = fonts->cachedFonts();

    // 500 and 520 both fall in 450 to 549, so they share index 1 and one entry. The later calls
    // change the index to 2, then the tracking to 0.02, adding one entry each.
    const auto a = Fonts::get (13.25f, 500, 0.0f);
    const auto b = Fonts::get (13.25f, 520, 0.0f);
    EXPECT_EQ (a, b);
    EXPECT_EQ (fonts->cachedFonts(), before + 1);

    Fonts::get (13.25f, 600, 0.0f);
    Fonts::get (13.25f, 500, 0.02f);
    EXPECT_EQ (fonts->cachedFonts(), before + 3);
}

TEST (Fonts, TheInstanceLivesWhileItHasAnOwner)
{
    std::weak_ptr<Fonts> seen;
    {
        const auto owner = Fonts::instance();
        seen = owner;
        EXPECT_EQ (Fonts::instance(), owner);
    }
    // This holds only if nothing else in the process still owns the instance, so a test that kept
    // one alive would break it.
    EXPECT_TRUE (seen.expired());

    // Made without an owner, a font keeps its own typeface.
    const auto font = Fonts::get (12.0f, 700);
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_GT (measureTextWidth (font, "Bold"), 0.0f);
}

TEST (Fonts, TrackingSpacesEveryCharacterByTrackingTimesHeight)
{
    const auto plain = Fonts::get (12.0f, 500, 0.0f);
    const auto tracked = Fonts::get (12.0f, 500, 0.02f);
    EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
    EXPECT_GT (tracked.getExtraKerningFactor(), 0.0f);

    const juce::String text ("Stereo Mid Side");
    const auto added = measureTextWidth (tracked, text) - measureTextWidth (plain, text);
    // 0.02 times a height of 12 is 0.24 px per character; over the 15 characters, spaces included,
    // that adds 3.6 px.
    EXPECT_NEAR (added / (float) text.length(), 0.24f, 0.005f);
}

TEST (Fonts, TrailingSpacesMeasureWider)
{
    const auto font = Fonts::get (12.0f, 500);
    // A layout that drops trailing whitespace would give equal widths here, so each space has to
    // add more than 1 px.
    EXPECT_GT (textWidth (font, "Loop  "), textWidth (font, "Loop ") + 1.0f);
    EXPECT_GT (textWidth (font, "Loop "), textWidth (font, "Loop") + 1.0f);
    EXPECT_EQ (textWidth (font, ""), 0.0f);
}

TEST (Fonts, TheWidthCacheEmptiesAtTwoThousandFortyEightEntries)
{
    const auto font = Fonts::get (11.0f, 400);

    // Fill the cache to its limit with texts of our own.
    int n = 0;
    // The loop goes by the size and not by a fixed count, because entries from earlier calls may
    // already be there.
    while (textWidthCacheSize() < textWidthCacheLimit)
        textWidth (font, "fill " + juce::String (n++));
    ASSERT_EQ (textWidthCacheSize(), textWidthCacheLimit);

    // A repeat is a hit: it neither measures anew nor grows the cache.
    const auto first = textWidth (font, "fill " + juce::String (n - 1));
    EXPECT_EQ (first, measureTextWidth (font, "fill " + juce::String (n - 1)));
    EXPECT_EQ (textWidthCacheSize(), textWidthCacheLimit);

    // The next new text empties it first.
    textWidth (font, "one more");
    EXPECT_EQ (textWidthCacheSize(), 1u);
}

//==================================================================================================
// Widths against FreeType's own advances of the same TrueType file at the em size.

float freetypeAdvances (const juce::File& ttf, int emPixels, const juce::String& text)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float sum = 0.0f;

    if (FT_Init_FreeType (&library) != 0)
        return -1.0f;

    if (FT_New_Face (library, ttf.getFullPathName().toRawUTF8(), 0, &face) == 0)
    {
        FT_Set_Pixel_Sizes (face, 0, (FT_UInt) emPixels);

        // linearHoriAdvance is the unhinted advance in 16.16 fixed point, so dividing by 65536
        // gives pixels. A character that fails to load adds nothing, and no kerning is applied.
        for (auto c : text)
            if (FT_Load_Char (face, (FT_ULong) c, FT_LOAD_NO_HINTING) == 0)
                sum += (float) face->glyph->linearHoriAdvance / 65536.0f;

        FT_Done_Face (face);
    }
    else
    {
        sum = -1.0f;
    }

    FT_Done_FreeType (library);
    return sum;
}

TEST (Fonts, DigitWidthsMatchFreeTypeAtTheEmSize)
{
    const juce::File fonts (ZIZIVEDI_TEST_FONTS_DIR);
    const juce::String digits ("0123456789");

    for (const auto& [file, weight] : { std::pair { "Manrope-Regular.ttf", 400 }, std::pair { "Manrope-Bold.ttf", 700 } })
    {
        for (const auto em : { 9, 12, 26 })
        {
            const auto expected = freetypeAdvances (fonts.getChildFile (file), em, digits);
            ASSERT_GT (expected, 0.0f) << file;
            // The 0.5 px allowance covers the ten digits together, 0.05 px a digit. Passing em as
            // the height also pins the height given to Fonts::get to the em size.
            EXPECT_NEAR (measureTextWidth (Fonts::get ((float) em, weight), digits), expected, 0.5f) << file << " at " << em << " px";
        }
    }
}

//==================================================================================================

TEST (Fonts, CacheHitsAllocateNothing)
{
    const ZizivediLookAndFeel look; // holds the fonts, as every window does
    const auto font = Fonts::get (12.5f, 600, 0.0f);
    const juce::String text ("Reference");
    textWidth (font, text);

    // Counting starts only after the first calls have filled the caches. look has to outlive both
    // lookups: without an owner the instance would be gone, and the second get would build it
    // anew.
    test::AllocationCounter counter;
    const auto again = Fonts::get (12.5f, 600, 0.0f);
    const auto width = textWidth (again, text);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_GT (width, 0.0f);
}

} // namespace
} // namespace zizivedi
