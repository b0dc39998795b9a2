/*
 * Checks that fonts come from five embedded weights, that fonts and text widths are cached, and
 * that characters the family lacks are drawn by system faces. The caches outlive a single test, so
 * the tests compare sizes with a starting count or fill up to the limit instead of assuming an
 * empty cache. Widths are held against FreeType reading the same font files. The fallback tests
 * compare glyphs, offsets and pixels with the primary typeface alone, and need system fonts that
 * have the sample characters.
 */
#include "ui/common/Fonts.h"
#include "support/AllocationCounter.h"
#include "ui/common/FallbackTypeface.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

// The order matters: a weight index from Fonts is used directly as an index here, from 0 for
// Regular to 4 for ExtraBold.
const juce::StringArray styleNames { "Regular", "Medium", "SemiBold", "Bold", "ExtraBold" };

//==================================================================================================
// The weight a CSS-style number picks.

struct WeightCase
{
    // The requested weight, which may lie outside the usual range, as -5 and 10000 do.
    int weight;
    // The expected position in styleNames.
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
    // The font's style is only a name it carries. This resolves the typeface that would really
    // draw and checks that one too.
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), styleNames[index]);
}

// The cases sit on both sides of each step: 449 still gives index 0 and 450 gives 1, 749 gives 3
// and 750 gives 4. Values beyond either end stay at the first or last style.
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
    // Holding the instance keeps one cache alive through the test. Without an owner it could be
    // destroyed between calls, and the counts would start again.
    const auto fonts = Fonts::instance();
    const auto before = fonts->cachedFonts();

    // Weights 500 and 520 both pick index 1, so the second call finds the first one's entry. The
    // count holds only if no earlier call asked for this height and style.
    const auto a = Fonts::get (13.25f, 500, 0.0f);
    const auto b = Fonts::get (13.25f, 520, 0.0f);
    EXPECT_EQ (a, b);
    EXPECT_EQ (fonts->cachedFonts(), before + 1);

    Fonts::get (13.25f, 600, 0.0f);
    Fonts::get (13.25f, 500, 0.02f);
    // Weight 600 picks index 2, and the tracking of 0.02 makes another key at index 1. With the
    // first entry that makes three.
    EXPECT_EQ (fonts->cachedFonts(), before + 3);
}

TEST (Fonts, TheInstanceLivesWhileItHasAnOwner)
{
    // Watches the instance without owning it, so the check after the block sees whether the last
    // owner took it along. Another owner alive anywhere at that point would make the test fail.
    std::weak_ptr<Fonts> seen;
    {
        const auto owner = Fonts::instance();
        seen = owner;
        EXPECT_EQ (Fonts::instance(), owner);
    }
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
    // Only the sign is checked here; the amount is checked through the measured widths below.
    EXPECT_GT (tracked.getExtraKerningFactor(), 0.0f);

    const juce::String text ("Stereo Mid Side");
    const auto added = measureTextWidth (tracked, text) - measureTextWidth (plain, text);
    // Subtracting the plain width cancels the glyphs' own advances. What remains per character is
    // 0.02 × 12 = 0.24 px, or 3.6 px over the 15 characters, spaces included.
    EXPECT_NEAR (added / (float) text.length(), 0.24f, 0.005f);
}

TEST (Fonts, TrailingSpacesMeasureWider)
{
    const auto font = Fonts::get (12.0f, 500);
    // Each further space has to add more than a pixel, so two trailing spaces may not measure like
    // one.
    EXPECT_GT (textWidth (font, "Loop  "), textWidth (font, "Loop ") + 1.0f);
    EXPECT_GT (textWidth (font, "Loop "), textWidth (font, "Loop") + 1.0f);
    EXPECT_EQ (textWidth (font, ""), 0.0f);
}

TEST (Fonts, TheWidthCacheEmptiesAtTwoThousandFortyEightEntries)
{
    const auto font = Fonts::get (11.0f, 400);

    // Fill the cache to its limit with texts of our own.
    int n = 0;
    // Loops on the cache's size, not on a fixed count, because earlier tests may have left
    // entries. Each number makes a new text, so each pass adds an entry.
    while (textWidthCacheSize() < textWidthCacheLimit)
        textWidth (font, "fill " + juce::String (n++));
    ASSERT_EQ (textWidthCacheSize(), textWidthCacheLimit);

    // A repeat is a hit: it neither measures anew nor grows the cache.
    const auto first = textWidth (font, "fill " + juce::String (n - 1));
    // Compared exactly: a cached width has to be the very value that measuring the text gives.
    EXPECT_EQ (first, measureTextWidth (font, "fill " + juce::String (n - 1)));
    EXPECT_EQ (textWidthCacheSize(), textWidthCacheLimit);

    // The next new text empties it first.
    textWidth (font, "one more");
    // The size goes from 2048 to 1, not to 0, because the new text is stored after the emptying.
    EXPECT_EQ (textWidthCacheSize(), 1u);
}

//==================================================================================================
// Widths against FreeType's own advances of the same TrueType file at the em size.

float freetypeAdvances (const juce::File& ttf, int emPixels, const juce::String& text)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float sum = 0.0f;

    // A failure returns -1, which no real sum can be, so the caller's check for a positive width
    // catches it.
    if (FT_Init_FreeType (&library) != 0)
        return -1.0f;

    if (FT_New_Face (library, ttf.getFullPathName().toRawUTF8(), 0, &face) == 0)
    {
        // A width of 0 means the same as the height, so this sets the em to emPixels both ways.
        FT_Set_Pixel_Sizes (face, 0, (FT_UInt) emPixels);

        // linearHoriAdvance is in 16.16 fixed point: 491520 / 65536 = 7.5 px. Without hinting it
        // stays fractional. Kerning is not added, and a character that fails to load adds nothing.
        for (auto c : text)
            if (FT_Load_Char (face, (FT_ULong) c, FT_LOAD_NO_HINTING) == 0)
                sum += (float) face->glyph->linearHoriAdvance / 65536.0f;

        FT_Done_Face (face);
    }
    else
    {
        sum = -1.0f;
    }

    // Reached whether or not the face opened, so the library is released on both paths.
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
            // Stops here when the font file could not be read, instead of comparing a width with
            // -1.
            ASSERT_GT (expected, 0.0f) << file;
            // The tolerance covers all ten digits together, about 0.05 px each. The match also
            // shows that the height given to Fonts::get is the em size, not ascent plus descent.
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
    // Puts the width in its cache, as the call above did for the font, so both counted calls below
    // are hits.
    textWidth (font, text);

    // Counting starts here. The string and the first lookups are made earlier because they may
    // allocate.
    test::AllocationCounter counter;
    const auto again = Fonts::get (12.5f, 600, 0.0f);
    const auto width = textWidth (again, text);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_GT (width, 0.0f);
}

} // namespace
} // namespace zizivedi

namespace zizivedi
{
namespace
{

//==================================================================================================
// Characters the embedded family lacks.

namespace fallback
{

// The font must carry a FallbackTypeface, as those from Fonts::get do. The reference is borrowed,
// so the font has to outlive its use.
FallbackTypeface& typefaceOf (const juce::Font& font)
{
    auto* typeface = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
    EXPECT_NE (typeface, nullptr);
    return *typeface;
}

/** Text drawn in white on black into an image of w × h, baseline at y. */
juce::Image draw (const juce::Font& font, const juce::String& text, int w, int h, float y)
{
    // The last argument clears the image, which gives the black ground that inkOf relies on.
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 2, (int) y);
    return image;
}

/** The rows and columns that hold ink, and the ink's sum. */
struct Ink
{
    // Stays empty when no pixel is bright enough to count.
    juce::Rectangle<int> bounds;
    double sum = 0.0;
};

// Pixels at or below a quarter of full brightness are ignored, so faint anti-aliased edges do not
// widen the bounds.
Ink inkOf (const juce::Image& image)
{
    Ink ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto v = image.getPixelAt (x, y).getBrightness(); v > 0.25f)
            {
                // The first inked pixel starts the rectangle and later ones stretch it: (3, 5) and
                // then (7, 9) give a 5 × 5 rectangle at (3, 5).
                ink.bounds = ink.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.bounds.getUnion ({ x, y, 1, 1 });
                ink.sum += v;
            }
    return ink;
}

} // namespace fallback

// Manrope's own text keeps its glyphs, widths and pixels exactly.
TEST (FontsFallback, TheEmbeddedScriptsStayExactlyAsTheyAre)
{
    const auto fonts = Fonts::instance();

    for (const auto weight : { 400, 600, 800 })
    {
        const auto font = Fonts::get (14.0f, weight);
        auto& typeface = fallback::typefaceOf (font);
        // The same typeface and height without the fallback wrapper, so any difference below comes
        // from the wrapper.
        const auto plain = juce::Font (typeface.getPrimary()).withHeight (font.getHeight());

        // The samples cover Latin, Cyrillic, Greek and punctuation, and pairs such as AV, To and
        // Wa, whose spacing depends on kerning.
        for (const auto* utf8 : { "Kick the Drum -14.2 LUFS", "Ночь Ελλάδα (ёжик) · —…", "AVAST To Wa" })
        {
            const auto text = juce::String::fromUTF8 (utf8);
            juce::Array<int> glyphs, plainGlyphs;
            juce::Array<float> offsets, plainOffsets;
            typeface.getGlyphPositions (text, glyphs, offsets);
            typeface.getPrimary()->getGlyphPositions (text, plainGlyphs, plainOffsets);
            EXPECT_EQ (glyphs, plainGlyphs) << utf8;
            // Exact equality, since splitting the text into runs where none is needed could lose
            // kerning and shift later glyphs.
            EXPECT_EQ (offsets, plainOffsets) << utf8;
            EXPECT_EQ (measureTextWidth (font, text), measureTextWidth (plain, text)) << utf8;

            const auto a = fallback::draw (font, text, 260, 24, 17.0f);
            const auto b = fallback::draw (plain, text, 260, 24, 17.0f);
            // The assertion ends the test at the first differing pixel, instead of reporting up to
            // 6240 of them per text.
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 260; ++x)
                    ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << utf8 << " at " << x << ", " << y;
        }
    }
}

struct FallbackCase
{
    // Holds a single character, since the test looks only at the first one.
    const char* utf8;
};

class FontsFallbackCharacters : public ::testing::TestWithParam<FallbackCase>
{
};

// CJK, Hebrew and ♫ are drawn by a system face, at the embedded family's em size, on its baseline.
TEST_P (FontsFallbackCharacters, AreDrawnByASystemFaceAtTheSameSize)
{
    const auto character = juce::String::fromUTF8 (GetParam().utf8);
    const auto font = Fonts::get (40.0f, 400);
    auto& typeface = fallback::typefaceOf (font);
    const auto c = character[0];

    // If the embedded family had the character, the rest of the test would prove nothing about the
    // fallback.
    ASSERT_FALSE (typeface.primaryHas (c));
    ASSERT_TRUE (typeface.fallbackFamilyFor (c).isNotEmpty())
        << "no system face has it: install fonts-dejavu-core and fonts-droid-fallback";

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (character, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    // Numbers from this base upwards mark fallback glyphs, which keeps them apart from the primary
    // typeface's own.
    EXPECT_GE (glyphs[0], FallbackTypeface::fallbackGlyphBase);

    // Not Manrope's missing-glyph box: another outline, and an ink picture unlike the box's.
    juce::Path glyph, box;
    ASSERT_TRUE (typeface.getOutlineForGlyph (glyphs[0], glyph));
    ASSERT_TRUE (typeface.getPrimary()->getOutlineForGlyph ((int) c, box));
    EXPECT_NE (glyph.getBounds(), box.getBounds());

    const auto drawn = fallback::inkOf (fallback::draw (font, character, 80, 64, 48.0f));
    juce::Image boxImage (juce::Image::RGB, 80, 64, true);
    {
        juce::Graphics g (boxImage);
        g.setColour (juce::Colours::white);
        // Outlines are stored for a height of 1, so the box is scaled up and moved to where draw()
        // starts its text, at x 2 on baseline 48.
        g.fillPath (box, juce::AffineTransform::scale (font.getHeight()).translated (2.0f, 48.0f));
    }
    // Ink is summed brightness, so the two pictures must differ by more than five fully white
    // pixels' worth.
    EXPECT_GT (std::abs (drawn.sum - fallback::inkOf (boxImage).sum), 5.0);
    EXPECT_GT (drawn.bounds.getHeight(), 18) << "an em of 40 px";
    EXPECT_LT (drawn.bounds.getHeight(), 44);
    EXPECT_LE (drawn.bounds.getBottom(), 48 + 12) << "sits on the baseline";
    // With the check above, the ink's lower edge must lie between 44 and 60: slightly above the
    // baseline, or below it by no more than a descender's depth.
    EXPECT_GE (drawn.bounds.getBottom(), 48 - 4);

    // Measured the same way as it is drawn.
    EXPECT_NEAR (textWidth (font, character), font.getStringWidthFloat (character), 0.01f);
    // A missing glyph measured as zero would still agree with itself, so the width must also be
    // plausible for an em of 40 px.
    EXPECT_GT (textWidth (font, character), 10.0f);
}

INSTANTIATE_TEST_SUITE_P (Scripts, FontsFallbackCharacters,
                          ::testing::Values (FallbackCase { "東" }, FallbackCase { "京" }, FallbackCase { "ש" }, FallbackCase { "♫" }));

// A mixed line: each run keeps its own widths, so widths, ellipses and hit boxes add up.
TEST (FontsFallback, MixedTextMeasuresAsItsRuns)
{
    const auto font = Fonts::get (13.0f, 600);
    const auto back = juce::String ("Back ");
    const auto note = juce::String::fromUTF8 ("♫");

    // The space before the note has to count towards the first run's width, or the note would land
    // too far left.
    EXPECT_NEAR (measureTextWidth (font, back + note), textWidth (font, back) + font.getStringWidthFloat (note), 0.05f);
    EXPECT_NEAR (font.getStringWidthFloat (back + note), font.getStringWidthFloat (back) + font.getStringWidthFloat (note), 0.001f);

    const auto mixed = juce::String::fromUTF8 ("東京 Ночь Ελλάδα שלום");
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, mixed, 0.0f, 0.0f, 60.0f, true);
    // The ellipsis must fit in the 60 px as well; half a pixel is allowed for rounding.
    EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), 60.5f);
    EXPECT_GT (glyphs.getNumGlyphs(), 2);

    // Heavier weights draw heavier fallback glyphs where the system has them (DejaVu's Hebrew).
    const auto shin = juce::String::fromUTF8 ("ש");
    const auto regular = fallback::inkOf (fallback::draw (Fonts::get (40.0f, 400), shin, 80, 64, 48.0f));
    const auto bold = fallback::inkOf (fallback::draw (Fonts::get (40.0f, 800), shin, 80, 64, 48.0f));
    // Only the weight differs between the two pictures, so the extra ink has to come from a bolder
    // face.
    EXPECT_GT (bold.sum, regular.sum);
}

} // namespace
} // namespace zizivedi
