/*
 * Draws a component into an image in memory and saves it so that a failed write leaves an existing
 * target untouched.
 */
#include "support/ComponentImage.h"

namespace zizivedi::test
{

juce::Image renderComponent (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    juce::TemporaryFile temp (file);

    {
        // The enclosing block closes this stream before the temporary file replaces the target.
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, out))
            return false;

        // Pushes out buffered bytes, so a late write error shows in the status.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool writeComponentPng (juce::Component& component, float scale, const juce::File& file)
{
    return writePng (renderComponent (component, scale), file);
}

} // namespace zizivedi::test
