#pragma once

#include "ui/common/LayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

/** Keeps a component's drawing, children included, as an image at the pixel scale it is drawn at,
    so that repainting the window around it costs a copy. Only the areas repainted since are drawn
    again. At a pixel scale that is not whole (a window scaled by 1.13, say) the image could only
    be resampled, which blurs text and hairlines: there the component paints directly each time.

    Attach with `attach`; the component owns it from then on. Message thread only. */
class CachedPanelImage final : public juce::CachedComponentImage
{
public:
    explicit CachedPanelImage (juce::Component& owner);
    ~CachedPanelImage() override;

    /** Gives the component a cache of this kind and returns it. */
    static CachedPanelImage& attach (juce::Component& component);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** How often the component has been drawn, into the image or directly. */
    int getRenderCount() const noexcept { return renders; }

private:
    juce::Component& owner;
    LayerImage layer; // the drawing and its covered parts
    juce::RectangleList<int> validArea;
    int pixelScale = 0;
    int renders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedPanelImage)
};

} // namespace zizivedi
