/*
 * Draws a mostly transparent image by its covered parts only. setImage stores the image and scans
 * it all; rescan refreshes the parts for an area whose pixels have changed, and draw uses them.
 * The parts serve only an ARGB image at a whole-number scale, drawn unstretched at that same
 * scale; otherwise the whole image is drawn.
 */
#include "ui/common/LayerImage.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace zizivedi
{
namespace
{

/** The covered parts are found per band of this many logical rows, and transparent runs shorter
    than shortestSkippedRun logical pixels are drawn with their neighbours: each part is one more
    draw, which costs as much as blending a few thousand pixels. */
constexpr int bandRows = 8;
constexpr int shortestSkippedRun = 24;

} // namespace

void LayerImage::setImage (juce::Image newImage, float pixelScale)
{
    image = std::move (newImage);
    scale = pixelScale > 0.0f ? pixelScale : 1.0f;
    const auto whole = juce::roundToInt (scale);
    // Zero marks a fractional scale, where logical pixels do not fall on image pixel edges and no
    // parts are cut.
    wholeScale = whole >= 1 && std::abs (scale - (float) whole) < 1.0e-4f ? whole : 0;
    covered.clear();
    parts.clear();
    logicalBounds = {};

    if (! image.isValid())
        return;

    // Rounds up so a partly filled last pixel still counts: 100 pixels at scale 1.5 make 67. The
    // small slack keeps a float error from adding one to an exact result.
    logicalBounds = { (int) std::ceil ((float) image.getWidth() / scale - 1.0e-3f),
                      (int) std::ceil ((float) image.getHeight() / scale - 1.0e-3f) };
    rescan (logicalBounds);
}

void LayerImage::rescan (juce::Rectangle<int> area)
{
    area = area.getIntersection (logicalBounds);

    if (area.isEmpty())
        return;

    if (wholeScale == 0 || image.getFormat() != juce::Image::ARGB)
    {
        covered = logicalBounds;
        parts.clear();
        return;
    }

    // Whole bands, so that a part never straddles the rescanned area's edge.
    area = area.withTop (area.getY() - area.getY() % bandRows)
               .withBottom (std::min (logicalBounds.getBottom(), (area.getBottom() + bandRows - 1) / bandRows * bandRows))
               .withLeft (0)
               .withRight (logicalBounds.getRight());
    // The area is now whole bands, rows 10 to 13 having grown to 8 to 16, so old coverage goes
    // completely before it is found again.
    covered.subtract (area);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto s = wholeScale;
    const auto width = area.getWidth();
    std::vector<char> used ((size_t) width);
    std::vector<juce::Range<int>> spans, previous;
    auto runStart = area.getY();

    // Turns the spans shared by the bands since runStart into rectangles ending at the given row.
    const auto flush = [&] (int end)
    {
        for (const auto& span : previous)
            covered.addWithoutMerging ({ span.getStart(), runStart, span.getLength(), end - runStart });
    };

    for (auto y = area.getY(); y < area.getBottom(); y += bandRows)
    {
        std::fill (used.begin(), used.end(), 0);
        const auto bandEnd = std::min (y + bandRows, area.getBottom());

        // The rounded-up logical height can reach past the last image row, so the loop also stops
        // at the image's own height.
        for (auto py = y * s; py < std::min (bandEnd * s, data.height); ++py)
        {
            const auto* line = data.getLinePointer (py);

            for (auto px = 0; px < data.width; ++px)
            {
                juce::uint32 pixel;
                std::memcpy (&pixel, line + (size_t) px * (size_t) data.pixelStride, sizeof (pixel));

                // ARGB pixels are premultiplied, so a fully transparent one is zero in all four
                // bytes.
                if (pixel != 0)
                    used[(size_t) (px / s)] = 1;
            }
        }

        spans.clear();

        for (auto x = 0; x < width; ++x)
        {
            if (used[(size_t) x] == 0)
                continue;

            auto end = x + 1;

            while (end < width && used[(size_t) end] != 0)
                ++end;

            // With spans ending at 10 and starting at 30 the gap of 20 is bridged; a gap of 24
            // starts a new span.
            if (! spans.empty() && x - spans.back().getEnd() < shortestSkippedRun)
                spans.back().setEnd (end);
            else
                spans.push_back ({ x, end });

            x = end;
        }

        // Bands with equal spans go on as one taller rectangle, which means fewer draws.
        if (spans != previous)
        {
            flush (y);
            previous = spans;
            runStart = y;
        }
    }

    // The last run has no differing band after it to close it.
    flush (area.getBottom());
    covered.consolidate();

    // All parts are rebuilt, not just the rescanned ones, since consolidating may join old
    // rectangles with new.
    parts.clear();

    for (const auto& r : covered)
        parts.push_back ({ image.getClippedImage (r * s), r });
}

void LayerImage::reset()
{
    image = {};
    covered.clear();
    parts.clear();
    logicalBounds = {};
    wholeScale = 0;
}

void LayerImage::draw (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (! image.isValid())
        return;

    const auto contextScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Parts are placed without scaling, so another context scale or target size needs the
    // stretched whole image.
    if (wholeScale == 0 || image.getFormat() != juce::Image::ARGB || std::abs (contextScale - scale) > 1.0e-4f
        || area.getWidth() != logicalBounds.getWidth() || area.getHeight() != logicalBounds.getHeight())
    {
        g.drawImage (image, area.toFloat());
        return;
    }

    for (const auto& part : parts)
        g.drawImage (part.image, (part.area + area.getPosition()).toFloat());
}

} // namespace zizivedi
