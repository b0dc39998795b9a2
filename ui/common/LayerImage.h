#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zizivedi
{

/** A cached layer (premultiplied ARGB, drawn at a whole number of physical pixels per logical
    pixel) with the parts of it that hold anything, so that drawing it blends only those. A layer
    of hairlines, labels and cards over a panel then costs what its marks cover rather than its
    whole area. Blending a fully transparent pixel leaves the destination as it was, so skipping
    those pixels draws exactly the same picture. Message thread only. */
class LayerImage
{
public:
    LayerImage() = default;

    /** Takes image, drawn at pixelScale physical pixels per logical pixel, and finds its covered
        parts. A pixel scale that is not whole marks the whole image as covered. */
    void setImage (juce::Image newImage, float pixelScale);

    /** Finds the covered parts again inside area (logical pixels from the image's origin), after
        that part of the image was drawn again. */
    void rescan (juce::Rectangle<int> area);

    /** Forgets the image. */
    void reset();

    /** Draws the image into area (logical pixels) as Graphics::drawImage does, blending only its
        covered parts where the context's pixel scale is the image's and area is its logical size;
        otherwise the whole image, scaled to fit. The context's opacity applies. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area) const;

    const juce::Image& getImage() const noexcept { return image; }
    bool isValid() const noexcept { return image.isValid(); }

    /** The covered parts in logical pixels from the image's origin. */
    const juce::RectangleList<int>& getCoveredArea() const noexcept { return covered; }

private:
    struct Part
    {
        juce::Image image; // a subsection of the layer's image
        juce::Rectangle<int> area;
    };

    juce::Image image;
    juce::RectangleList<int> covered;
    std::vector<Part> parts;
    float scale = 1.0f;
    int wholeScale = 0; // 0 when scale is not whole
    juce::Rectangle<int> logicalBounds;

    JUCE_LEAK_DETECTOR (LayerImage)
};

} // namespace zizivedi
