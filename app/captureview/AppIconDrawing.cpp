/*
 * Turns an icon name or image file into a 64 x 64 PNG in memory. makeAppIcon looks the name up in
 * the data folders and passes the file to renderIconFile, which reads it, checks it, draws it on a
 * transparent square and encodes that. Each failure on the way gives an empty block.
 */
#include "app/captureview/AppIconDrawing.h"

#include "app/capture/DesktopEntries.h"
#include "app/capture/IconImage.h"
#include "library/JsonText.h"
#include "library/platform/FileSafety.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

namespace
{
constexpr int iconSize = 64;

/** The icon files to try for a name, best first. */
juce::File findIconFile (const juce::String& name)
{
    if (name.startsWithChar ('/'))
        return juce::File (name);

    // The name becomes part of a path below, so one with a separator or a dot name, which could
    // lead out of the icon folders, is refused.
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        return {};

    static const char* const sizes[] = { "64x64", "scalable", "128x128", "96x96", "72x72", "256x256", "48x48", "512x512", "32x32" };
    static const char* const extensions[] = { ".png", ".svg" };
    const auto bases = DesktopEntries::dataFolders();

    // Size outranks folder: a 64x64 icon in the last data folder beats a scalable one in the
    // first. Within one folder PNG goes before SVG.
    for (const auto* size : sizes)
        for (const auto& base : bases)
            for (const auto* extension : extensions)
            {
                const auto file =
                    base.getChildFile ("icons/hicolor").getChildFile (size).getChildFile ("apps").getChildFile (name + extension);

                if (file.existsAsFile())
                    return file;
            }

    for (const auto& base : bases)
        for (const auto* extension : extensions)
        {
            const auto file = base.getChildFile ("pixmaps").getChildFile (name + extension);

            if (file.existsAsFile())
                return file;
        }

    return {};
}
} // namespace

juce::MemoryBlock renderIconFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // The size limit applies to the read itself, so an oversized file is not loaded first.
    if (FileSafety::readRegularFile (file, IconImage::largestFileBytes, bytes) != FileSafety::ReadResult::ok)
        return {};

    juce::Image icon (juce::Image::ARGB, iconSize, iconSize, true);
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) iconSize, (float) iconSize);
    const auto header = IconImage::readHeader (bytes.getData(), bytes.getSize());

    // The content decides the format, not the file name: a PNG named .svg is still decoded as a
    // PNG. The extension counts only when the header is unknown, as SVG is text.
    if (header.format != IconImage::Header::Format::unknown)
    {
        // The size is checked before a pixel is decoded: a small file can claim a huge image.
        if (! IconImage::isAcceptable (header))
            return {};

        const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());

        if (! image.isValid())
            return {};

        juce::Graphics g (icon);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area, juce::RectanglePlacement::centred);
    }
    else if (file.hasFileExtension ("svg"))
    {
        const auto svg = IconImage::parseSvg (textFromUtf8 (bytes.getData(), bytes.getSize()));
        const auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

        // A drawing without an area has nothing to scale into the square.
        if (drawable == nullptr || drawable->getDrawableBounds().isEmpty())
            return {};

        juce::Graphics g (icon);
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        return {};
    }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (! format.writeImageToStream (icon, png))
        return {};

    return png.getMemoryBlock();
}

juce::MemoryBlock makeAppIcon (const juce::String& iconName)
{
    const auto file = findIconFile (iconName);
    return file == juce::File() ? juce::MemoryBlock() : renderIconFile (file);
}

} // namespace zizivedi::app
