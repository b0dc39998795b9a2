#include "ui/common/CachedPanelImage.h"

#include <cmath>

namespace zizivedi
{

CachedPanelImage::CachedPanelImage (juce::Component& c)
    : owner (c)
{
}

CachedPanelImage::~CachedPanelImage() = default;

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

            for (const auto& r : validArea)
                target.excludeClipRegion (r);

            if (! owner.isOpaque())
            {
                target.getInternalContext().setFill (juce::Colours::transparentBlack);
                target.getInternalContext().fillRect (bounds, true);
                target.getInternalContext().setFill (juce::Colours::black);
            }

            ++renders;
            owner.paintEntireComponent (target, true);
        }

        layer.rescan (redrawn.getBounds());
        validArea = bounds;
    }

    g.setOpacity (owner.getAlpha());
    layer.draw (g, bounds);
}

bool CachedPanelImage::invalidateAll()
{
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
    validArea.clear();
    pixelScale = 0;
}

} // namespace zizivedi
