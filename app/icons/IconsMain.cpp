// zizivedi-icons: writes the app's icon into an icon-theme tree, as the desktop expects it:
//
//     zizivedi-icons FOLDER NAME
//
// makes FOLDER/hicolor/SIZExSIZE/apps/NAME.png for the usual sizes and
// FOLDER/hicolor/scalable/apps/NAME.svg, all drawn from the logo mark.

#include "ui/common/LogoMark.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
constexpr int sizes[] { 16, 22, 24, 32, 48, 64, 128, 256, 512 };

// A folder that can't be created is not reported here; it shows up as a stream that fails to open.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so without the delete a second run would put
    // the new image behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // The flush comes before the status check so that a write error in data still buffered also
    // counts as a failure.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: zizivedi-icons FOLDER NAME\n");
        return 2;
    }

    // getChildFile accepts an absolute path as well, so FOLDER may be relative to the working
    // directory or absolute.
    const auto theme = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])).getChildFile ("hicolor");
    const auto name = juce::String::fromUTF8 (argv[2]);

    for (const auto side : sizes)
    {
        const auto folder = juce::String (side) + "x" + juce::String (side);
        const auto file = theme.getChildFile (folder).getChildFile ("apps").getChildFile (name + ".png");

        // The first failure ends the run with 1; icons written before it stay in place. Wrong
        // usage returns 2 instead.
        if (! writePng (zizivedi::renderLogoMark (side), file))
        {
            std::fprintf (stderr, "zizivedi-icons: can't write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    const auto svg = theme.getChildFile ("scalable").getChildFile ("apps").getChildFile (name + ".svg");
    svg.getParentDirectory().createDirectory();

    if (! svg.replaceWithText (zizivedi::logoMarkSvg()))
    {
        std::fprintf (stderr, "zizivedi-icons: can't write %s\n", svg.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
