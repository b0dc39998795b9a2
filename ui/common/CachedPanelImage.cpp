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

    if (! image.isValid() || pixelScale != whole || image.getWidth() != bounds.getWidth() * whole
        || image.getHeight() != bounds.getHeight() * whole)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, bounds.getWidth() * whole, bounds.getHeight() * whole,
                             ! owner.isOpaque(), juce::SoftwareImageType());
        pixelScale = whole;
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale ((float) whole));

        for (const auto& r : validArea)
            layer.excludeClipRegion (r);

        if (! owner.isOpaque())
        {
            layer.getInternalContext().setFill (juce::Colours::transparentBlack);
            layer.getInternalContext().fillRect (bounds, true);
            layer.getInternalContext().setFill (juce::Colours::black);
        }

        ++renders;
        owner.paintEntireComponent (layer, true);
        validArea = bounds;
    }

    g.setOpacity (owner.getAlpha());

    if (whole == 1)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) whole));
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
    image = {};
    validArea.clear();
    pixelScale = 0;
}

} // namespace zizivedi
