/*
 * Checks that a layer image draws pixel for pixel what JUCE's own image drawing does, while
 * knowing which parts of the layer hold marks. A sparse layer is rendered at a chosen scale, then
 * drawn both ways onto equal patterned backgrounds, and the differing pixels are counted. The
 * covered area is in logical units while the image is in physical pixels. When the image is drawn
 * on again, the changed area must be rescanned before the next draw.
 */
#include "ui/common/LayerImage.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

// The layer's logical size; at scale 2 its image is 600 × 400 pixels.
constexpr int width = 300, height = 200;

/** Marks far apart on a transparent layer: a translucent card, a hairline, an anti-aliased dot
    and a lone pixel at the far corner. */
void paintMarks (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x730e121e));
    g.fillRoundedRectangle (20.5f, 14.0f, 90.0f, 60.0f, 6.0f);
    g.setColour (juce::Colour (0x12ffffff));
    g.fillRect (0, 120, width, 1);
    g.setColour (juce::Colour (0xffe0a030).withAlpha (0.6f));
    g.fillEllipse (200.3f, 150.7f, 13.0f, 13.0f);
    // An opacity of 0.02 is about 5 of 255, barely visible but not transparent, so a scan that
    // ignores faint pixels fails.
    g.setColour (juce::Colours::white.withAlpha (0.02f));
    g.fillRect (width - 1, height - 1, 1, 1);
}

juce::Image layerAt (int scale)
{
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    paintMarks (g);
    return image;
}

/** A background whose every pixel differs from its neighbours, so that a pixel blended twice,
    shifted or skipped shows. */
juce::Image background (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    // The casts wrap at 256: x 40 in row 0 gives red 280 - 256 = 24. One step right changes red by
    // 7, and one step down changes green by 5.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (
                x, y, juce::Colour ((juce::uint8) (x * 7 + y), (juce::uint8) (x + y * 5), (juce::uint8) (x * y), (juce::uint8) 255));

    return image;
}

// Walks a's size, so both images must have the same one.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return n;
}

struct Case
{
    int imageScale;
    // Equal to imageScale, image pixels land one to one on the target; otherwise the image is
    // resampled.
    float contextScale;
    float opacity;
};

class LayerImageDraw : public testing::TestWithParam<Case>
{
};

TEST_P (LayerImageDraw, DrawsExactlyWhatDrawImageDraws)
{
    const auto c = GetParam();
    const auto source = layerAt (c.imageScale);
    LayerImage layer;
    layer.setImage (source, (float) c.imageScale);
    // Away from the origin, so a mix-up of layer and target positions shows. At a scale of 1.5 it
    // even starts between pixels, at 19.5 and 13.5.
    const juce::Rectangle<int> area (13, 9, width, height);
    // The target is larger than the area needs, so anything drawn outside it would be counted as
    // well.
    const auto w = juce::roundToInt ((float) (width + 40) * c.contextScale), h = juce::roundToInt ((float) (height + 30) * c.contextScale);

    auto expected = background (w, h), drawn = background (w, h);
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (c.contextScale));
        g.setOpacity (c.opacity);
        g.drawImage (source, area.toFloat());
    }
    {
        juce::Graphics g (drawn);
        g.addTransform (juce::AffineTransform::scale (c.contextScale));
        g.setOpacity (c.opacity);
        layer.draw (g, area);
    }

    EXPECT_EQ (differingPixels (expected, drawn), 0);
}

INSTANTIATE_TEST_SUITE_P (Scales, LayerImageDraw,
                          testing::Values (Case { 1, 1.0f, 1.0f }, Case { 2, 2.0f, 1.0f }, Case { 3, 3.0f, 1.0f }, Case { 2, 2.0f, 0.5f },
                                           Case { 1, 2.0f, 1.0f }, // resampled: the whole image
                                           Case { 2, 1.5f, 1.0f }));

/** The pixels of image (at scale physical pixels per logical one) that are not transparent but
    lie outside covered. */
int uncoveredMarks (const juce::Image& image, int scale, const juce::RectangleList<int>& covered)
{
    // The division below rounds down to the logical pixel: at scale 2, physical column 599 belongs
    // to logical column 299.
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0 && ! covered.containsPoint ({ x / scale, y / scale }))
                ++n;

    return n;
}

TEST (LayerImage, CoversTheMarksAndSkipsTheEmptyRest)
{
    for (const auto scale : { 1, 2 })
    {
        const auto image = layerAt (scale);
        LayerImage layer;
        layer.setImage (image, (float) scale);
        const auto& covered = layer.getCoveredArea();

        EXPECT_EQ (uncoveredMarks (image, scale, covered), 0) << "scale " << scale;
        EXPECT_TRUE (covered.containsPoint ({ width - 1, height - 1 })) << "a single faint pixel";
        EXPECT_FALSE (covered.intersectsRectangle ({ 150, 20, 100, 80 })) << "empty: right of the card";
        // Rows 88 to 111 lie between the card's end at 74 and the hairline at 120. The space on
        // both sides lets the covered area be somewhat coarser than the marks.
        EXPECT_FALSE (covered.intersectsRectangle ({ 20, 88, 100, 24 })) << "empty: below the card";
    }

    // An empty layer draws nothing at all.
    LayerImage layer;
    layer.setImage (juce::Image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType()), 2.0f);
    EXPECT_TRUE (layer.getCoveredArea().isEmpty());
}

TEST (LayerImage, RescanFindsWhatWasDrawnAgain)
{
    auto image = layerAt (1);
    LayerImage layer;
    layer.setImage (image, 1.0f);
    // The place the card will move to starts out empty, so finding it later is the rescan's work.
    EXPECT_FALSE (layer.getCoveredArea().intersectsRectangle ({ 150, 20, 100, 80 }));

    {
        // The card moves right; only its old and new places are drawn again.
        juce::Graphics g (image);
        g.reduceClipRegion (0, 0, width, 100);
        g.getInternalContext().setFill (juce::Colours::transparentBlack);
        // The last argument replaces the pixels instead of blending. Transparent black blended
        // over the old card would leave it unchanged.
        g.getInternalContext().fillRect ({ 0, 0, width, 100 }, true);
        g.setColour (juce::Colour (0x730e121e));
        g.fillRoundedRectangle (170.0f, 14.0f, 90.0f, 60.0f, 6.0f);
    }

    // juce::Image copies share their pixels, so the layer already sees the new drawing; only its
    // record of covered places is out of date.
    layer.rescan ({ 0, 0, width, 100 });
    const auto& covered = layer.getCoveredArea();
    EXPECT_EQ (uncoveredMarks (image, 1, covered), 0);
    EXPECT_FALSE (covered.intersectsRectangle ({ 20, 20, 100, 50 })) << "the card's old place is empty";
    // The hairline at row 120 is below the rescanned rows, so its entry must survive.
    EXPECT_TRUE (covered.containsRectangle ({ 0, 120, width, 1 })) << "outside the rescan: kept";

    auto expected = background (width, height), drawn = background (width, height);
    {
        juce::Graphics g (expected);
        g.drawImageAt (image, 0, 0);
    }
    {
        juce::Graphics g (drawn);
        layer.draw (g, { width, height });
    }
    // A stale covered area would show here, as the new card would be missing from the drawn copy.
    EXPECT_EQ (differingPixels (expected, drawn), 0);
}

} // namespace
} // namespace zizivedi
