#include "app/capture/AppIconCache.h"

#include "app/capture/DesktopEntries.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

AppIconCache& AppIconCache::instance()
{
    static AppIconCache cache;
    return cache;
}

juce::MemoryBlock AppIconCache::get (const juce::String& key, const std::function<juce::MemoryBlock (const juce::String&)>& make)
{
    const auto found = entries.find (key);

    if (found != entries.end())
        return found->second;

    if (entries.size() > maxEntriesBeforeClear)
        entries.clear();

    return entries[key] = make (key);
}

//==================================================================================================
namespace
{
constexpr int iconSize = 64;

/** The icon files to try for a name, best first. */
juce::File findIconFile (const juce::String& name)
{
    if (name.startsWithChar ('/'))
        return juce::File (name);

    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        return {};

    static const char* const sizes[] = { "64x64", "scalable", "128x128", "96x96", "72x72", "256x256", "48x48", "512x512", "32x32" };
    static const char* const extensions[] = { ".png", ".svg" };
    const auto bases = DesktopEntries::dataFolders();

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
    constexpr int64_t largestIconFile = 4 * 1024 * 1024;

    if (! file.existsAsFile() || file.getSize() > largestIconFile)
        return {};

    juce::Image icon (juce::Image::ARGB, iconSize, iconSize, true);
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) iconSize, (float) iconSize);

    if (file.hasFileExtension ("svg"))
    {
        auto drawable = juce::Drawable::createFromImageFile (file);

        if (drawable == nullptr || drawable->getDrawableBounds().isEmpty())
            return {};

        juce::Graphics g (icon);
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);

        if (! image.isValid())
            return {};

        juce::Graphics g (icon);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area, juce::RectanglePlacement::centred);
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
