#pragma once

#include "ui/common/LayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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

    /** Gives an opaque component a background: the first part of its drawing, which changes far
        less often than the rest (the window's gradient, cards, fixed labels). It is kept as an image
        of its own and copied under every area drawn again, and the component's paint skips it while
        isPaintingOverBackground() says so. paintBackground must begin by filling every pixel opaquely,
        so that painting it over anything gives the same picture. The image follows the component's
        size, its place in its parent, the parent's height and the pixel scale; after anything else
        it shows changed, invalidateBackground(). */
    void setBackground (std::function<void (juce::Graphics&)> paintBackground);

    /** Drops the background's image; it is drawn again with the next area drawn. Does not repaint. */
    void invalidateBackground();

    /** True while the component is painted over its background already in place. */
    bool isPaintingOverBackground() const noexcept { return overBackground; }

    /** How often the background has been drawn into its image. */
    int getBackgroundRenderCount() const noexcept { return backgroundRenders; }

private:
    bool prepareBackground (int whole);

    juce::Component& owner;
    LayerImage layer; // the drawing and its covered parts
    juce::RectangleList<int> validArea;
    int pixelScale = 0;
    int renders = 0;

    std::function<void (juce::Graphics&)> backgroundPainter;
    juce::Image background;
    juce::Rectangle<int> backgroundPlace; // the component's bounds in its parent when drawn
    int backgroundParentHeight = 0, backgroundScale = 0;
    int backgroundRenders = 0;
    bool overBackground = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedPanelImage)
};

} // namespace zizivedi
