/*
 * Paints a component through an image that holds its last drawing. JUCE reports changed areas
 * through invalidate() and invalidateAll(), which take them out of validArea; the next paint()
 * draws only what is missing there, marks the whole component valid and copies the image to the
 * window. An opaque component can also have its background kept as a second image, copied under
 * the missing areas before the component paints.
 */
#include "ui/common/CachedPanelImage.h"

#include <cmath>
#include <cstring>

namespace zizivedi
{

CachedPanelImage::CachedPanelImage (juce::Component& c)
    : owner (c)
{
}

CachedPanelImage::~CachedPanelImage() = default;

// setCachedComponentImage() takes ownership, so the reference lasts only while the component keeps
// this cache.
CachedPanelImage& CachedPanelImage::attach (juce::Component& component)
{
    auto* cache = new CachedPanelImage (component);
    component.setCachedComponentImage (cache);
    return *cache;
}

void CachedPanelImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto whole = juce::roundToInt (scale);
    const auto bounds = owner.getLocalBounds();

    // At 1.13 the nearest whole scale is 1 and the difference of 0.13 is too large, so the
    // component paints directly. A scale of 0.4 rounds to 0, which could only give an empty image.
    if (whole < 1 || std::abs (scale - (float) whole) > 1.0e-4f || bounds.isEmpty())
    {
        releaseResources();
        ++renders;
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto format = owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
    auto image = layer.getImage();

    if (! image.isValid() || pixelScale != whole || image.getFormat() != format || image.getWidth() != bounds.getWidth() * whole
        || image.getHeight() != bounds.getHeight() * whole)
    {
        // Only a translucent component needs cleared pixels; an opaque one covers them all itself.
        image = juce::Image (format, bounds.getWidth() * whole, bounds.getHeight() * whole, ! owner.isOpaque(), juce::SoftwareImageType());
        layer.setImage (image, (float) whole);
        pixelScale = whole;
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::RectangleList<int> redrawn (bounds);
        redrawn.subtract (validArea);

        {
            juce::Graphics target (image);
            target.addTransform (juce::AffineTransform::scale ((float) whole));

            // Clipping out the valid parts lets the component paint as usual while only missing
            // pixels change.
            for (const auto& r : validArea)
                target.excludeClipRegion (r);

            if (! owner.isOpaque())
            {
                // The true makes the fill replace the pixels. Blending transparent black would
                // leave the old drawing visible underneath.
                target.getInternalContext().setFill (juce::Colours::transparentBlack);
                target.getInternalContext().fillRect (bounds, true);
                target.getInternalContext().setFill (juce::Colours::black);
            }
            else if (prepareBackground (whole))
            {
                // Rows of the background under the areas drawn again, copied as they stand.
                const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

                for (const auto& r : redrawn)
                {
                    // Component units become pixels: at scale 2, x 10 and width 20 become 20 and
                    // 40.
                    const auto area = (r * whole).getIntersection ({ to.width, to.height });

                    for (auto y = area.getY(); y < area.getBottom(); ++y)
                        std::memcpy (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX(), y),
                                     (size_t) (area.getWidth() * to.pixelStride));
                }

                overBackground = true;
            }

            ++renders;
            // Alpha is ignored here and applied when the layer is drawn, so it is not applied
            // twice and the image outlasts an alpha change.
            owner.paintEntireComponent (target, true);
            overBackground = false;
        }

        layer.rescan (redrawn.getBounds());
        validArea = bounds;
    }

    g.setOpacity (owner.getAlpha());
    layer.draw (g, bounds);
}

void CachedPanelImage::setBackground (std::function<void (juce::Graphics&)> paintBackground)
{
    backgroundPainter = std::move (paintBackground);
    invalidateBackground();
}

void CachedPanelImage::invalidateBackground()
{
    background = {};
}

// Needs the layer's image in place, as the background takes its format; equal format and size are
// what allow rows to be copied byte for byte.
bool CachedPanelImage::prepareBackground (int whole)
{
    if (backgroundPainter == nullptr)
        return false;

    const auto place = owner.getBounds();
    const auto* parent = owner.getParentComponent();
    const auto parentHeight = parent != nullptr ? parent->getHeight() : 0;

    if (background.isValid() && backgroundPlace == place && backgroundParentHeight == parentHeight && backgroundScale == whole
        && background.getFormat() == layer.getImage().getFormat())
        return true;

    background = juce::Image (layer.getImage().getFormat(), place.getWidth() * whole, place.getHeight() * whole, true,
                              juce::SoftwareImageType());
    {
        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale ((float) whole));
        backgroundPainter (g);
    }

    backgroundPlace = place;
    backgroundParentHeight = parentHeight;
    backgroundScale = whole;
    ++backgroundRenders;
    return true;
}

bool CachedPanelImage::invalidateAll()
{
    // Returning true tells JUCE to repaint the window area as well.
    validArea.clear();
    return true;
}

bool CachedPanelImage::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void CachedPanelImage::releaseResources()
{
    layer.reset();
    background = {};
    validArea.clear();
    pixelScale = 0;
}

} // namespace zizivedi
