/*
 * Runs the screenshot program as a child process and judges it by its exit code, its output and
 * the PNG files it leaves in a temporary folder. The gallery is drawn twice, with the usual font
 * path and with an empty font folder, and the images must match pixel for pixel. The variable is
 * changed in this process for the child to inherit, then put back.
 */
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zizivedi
{
namespace
{

/** Sets or unsets an environment variable for a scope. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value)
        : name (variableName)
    {
        // Copied into a string before the change, because setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Kept as a pointer, so the name must outlive the object; a string literal does.
    const char* name;
    std::optional<std::string> previous;
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    // Goes row by row because rows may be padded in memory. Only width times pixelStride bytes of
    // each row are pixels, and padding must not decide the result.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}

TEST (Shots, TheGalleryUsesOnlyTheEmbeddedFonts)
{
    const test::TempFolder temp;
    const auto noFonts = temp / "no-fonts";
    ASSERT_TRUE (noFonts.createDirectory());

    const auto shoot = [&] (const juce::String& folder, const char* fontPath)
    {
        const ScopedEnvironment fonts ("JUCE_FONT_PATH", fontPath);
        const auto result = test::runCommand ({ ZIZIVEDI_TEST_SHOTS, (temp / folder).getFullPathName(), "gallery" });
        EXPECT_TRUE (result.finished);
        EXPECT_EQ (result.exitCode, 0) << result.output;
    };

    // A null path unsets the variable for this run, so a value from the caller's environment
    // cannot leak into it.
    shoot ("system", nullptr);
    shoot ("embedded", noFonts.getFullPathName().toRawUTF8());

    for (const auto* name : { "gallery@1x.png", "gallery@2x.png" })
    {
        const auto system = juce::ImageFileFormat::loadFrom ((temp / "system").getChildFile (name));
        const auto embedded = juce::ImageFileFormat::loadFrom ((temp / "embedded").getChildFile (name));
        ASSERT_TRUE (system.isValid()) << name;
        ASSERT_TRUE (embedded.isValid()) << name;
        EXPECT_TRUE (samePixels (system, embedded)) << name << " differs when no system font can be found";
    }

    // Both scales must show the same layout, so the second image is exactly twice as wide and
    // twice as high.
    const auto one = juce::ImageFileFormat::loadFrom ((temp / "embedded").getChildFile ("gallery@1x.png"));
    const auto two = juce::ImageFileFormat::loadFrom ((temp / "embedded").getChildFile ("gallery@2x.png"));
    EXPECT_EQ (two.getWidth(), one.getWidth() * 2);
    EXPECT_EQ (two.getHeight(), one.getHeight() * 2);
}

TEST (Shots, AnUnknownSceneIsRefused)
{
    const test::TempFolder temp;
    const auto result = test::runCommand ({ ZIZIVEDI_TEST_SHOTS, temp.get().getFullPathName(), "no-such-scene" });
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.output.contains ("no-such-scene"));
}

} // namespace
} // namespace zizivedi
