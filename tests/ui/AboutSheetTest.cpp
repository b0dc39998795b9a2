/*
 * Tests the About sheet's layout, its mouse and keyboard handling, and the licence notices it
 * shows. Owner places a sheet in a parent, counts the close and update callbacks, and drives the
 * sheet by calling its handlers directly. The notices tests split the text into sections by their
 * headings and hold these against a fixed list, against the font files and against the libraries
 * that the built binaries name. That last test is compiled only when the build defines the paths
 * of both binaries, and it is skipped without readelf.
 */
#include "ui/common/AboutSheet.h"
#include "support/MouseEvents.h"
#include "support/TestSupport.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

/** An owner of the given size holding a sheet, wired as the programs wire it. */
struct Owner
{
    explicit Owner (bool withUpdate, int w = 900, int h = 640)
    {
        parent.setSize (w, h);
        // addChildComponent leaves the sheet's visibility alone, so it is show() below that has to
        // make it visible.
        parent.addChildComponent (sheet);
        sheet.onClose = [this] { ++closed; };
        // Left unset, this callback gives the sheet without the update button, which is the
        // smaller card in CardSizes.
        if (withUpdate)
            sheet.onCheckForUpdates = [this] { ++checks; };
        sheet.show ({ "1.0.2" });
    }

    juce::MouseEvent event (juce::Point<int> p) { return test::mouseEventAt (sheet, p.toFloat()); }

    void click (juce::Point<int> p) { sheet.mouseUp (event (p)); }
    void move (juce::Point<int> p) { sheet.mouseMove (event (p)); }

    // Declared before the sheet so that it is destroyed after it; the sheet can then still detach
    // itself from its parent.
    juce::Component parent;
    AboutSheet sheet;
    int closed = 0, checks = 0;
};

TEST (AboutSheet, CardSizes)
{
    struct Case
    {
        const char* what;
        bool withUpdate, notices;
        int w, h;
    };
    // Wiring the update callback makes the card 42 px taller, but leaves the size of the notices
    // unchanged.
    const Case cases[] {
        { "card", false, false, 380, 223 },
        { "card with the update button", true, false, 380, 265 },
        { "notices", false, true, 520, 460 },
        { "notices, update wired", true, true, 520, 460 },
    };

    for (const auto& c : cases)
    {
        Owner owner (c.withUpdate);
        owner.sheet.setShowNotices (c.notices);
        const auto card = owner.sheet.getCardBounds();

        EXPECT_EQ (owner.sheet.getBounds(), owner.parent.getLocalBounds()) << c.what;
        EXPECT_TRUE (owner.sheet.isVisible()) << c.what;
        // The card is centred in the 900 by 640 parent, whose centre is (450, 320). Halves are
        // whole numbers: a height of 265 gives 320 - 132 = 188 for the top edge.
        EXPECT_EQ (card, juce::Rectangle<int> (450 - c.w / 2, 320 - c.h / 2, c.w, c.h)) << c.what;
        EXPECT_EQ (owner.sheet.closeButton().getBounds(), juce::Rectangle<int> (card.getRight() - 36, card.getY() + 12, 24, 24)) << c.what;
        EXPECT_EQ (owner.sheet.updateButton().isVisible(), c.withUpdate && ! c.notices) << c.what;
        EXPECT_EQ (owner.sheet.backButton().isVisible(), c.notices) << c.what;
        EXPECT_EQ (owner.sheet.noticesViewport().isVisible(), c.notices) << c.what;

        if (c.withUpdate && ! c.notices)
        {
            // The button is centred across the card: (380 - 150) / 2 = 115.
            EXPECT_EQ (owner.sheet.updateButton().getBounds(), juce::Rectangle<int> (card.getX() + 115, card.getY() + 114, 150, 28))
                << c.what;
        }

        if (c.notices)
        {
            // The viewport keeps 28 px on both sides of the 520 px card, which leaves 464. It ends
            // at 52 + 348 = 400, above the back button's top at 460 - 46 = 414.
            EXPECT_EQ (owner.sheet.noticesViewport().getBounds(), juce::Rectangle<int> (card.getX() + 28, card.getY() + 52, 464, 348))
                << c.what;
            EXPECT_EQ (owner.sheet.backButton().getBounds(), juce::Rectangle<int> (card.getX() + 28, card.getBottom() - 46, 84, 30))
                << c.what;
        }
    }
}

TEST (AboutSheet, ASheetSmallerThanTheCardStillCentresIt)
{
    Owner owner (true, 300, 200);
    // The card is not shrunk or pushed inside: in 300 by 200 its corner lies at (-40, -32), so it
    // sticks out on all sides.
    EXPECT_EQ (owner.sheet.getCardBounds(), juce::Rectangle<int> (150 - 190, 100 - 132, 380, 265));
}

TEST (AboutSheet, LinkHitRectangleAndCursor)
{
    for (const auto withUpdate : { false, true })
    {
        Owner owner (withUpdate);
        const auto card = owner.sheet.getCardBounds();
        // Measured with the font at run time, so the expected box follows the text's real width;
        // rounding up keeps the last fraction of a pixel.
        const auto textW = (int) std::ceil (textWidth (Fonts::get (12.0f, 600, 0.0f), "Acknowledgements"));
        // The link is centred in the card's inner width, 380 - 2 * 28 = 324, and its 16 px box
        // ends 24 px above the card's bottom.
        const juce::Rectangle<int> box (card.getX() + 28 + (324 - textW) / 2, card.getBottom() - 24 - 16, textW, 16);
        // The area that reacts is larger than the text by 4 px on the left and right and 2 px
        // above and below.
        EXPECT_EQ (owner.sheet.getLinkHitBounds(), juce::Rectangle<int> (box.getX() - 4, box.getY() - 2, textW + 8, 20));

        const auto hit = owner.sheet.getLinkHitBounds();
        owner.move (hit.getCentre());
        EXPECT_TRUE (owner.sheet.isLinkHovered());
        EXPECT_EQ (owner.sheet.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

        // One pixel left of the edge is outside, while the corner itself, tried next, is inside.
        owner.move (hit.getTopLeft() - juce::Point<int> (1, 0));
        EXPECT_FALSE (owner.sheet.isLinkHovered());
        EXPECT_EQ (owner.sheet.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

        owner.move (hit.getTopLeft());
        EXPECT_TRUE (owner.sheet.isLinkHovered());

        // The link opens the notices; there the same place is not a link.
        owner.click (hit.getCentre());
        EXPECT_TRUE (owner.sheet.isShowingNotices());
        // Opening the notices must clear the hover left by the last move, without waiting for
        // another mouse event.
        EXPECT_FALSE (owner.sheet.isLinkHovered());
        owner.move (hit.getCentre());
        EXPECT_FALSE (owner.sheet.isLinkHovered());
        EXPECT_EQ (owner.sheet.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
        EXPECT_EQ (owner.closed, 0);
    }
}

TEST (AboutSheet, ClicksOnTheLayerCloseOnTheCardDoNot)
{
    Owner owner (true);
    const auto card = owner.sheet.getCardBounds();

    owner.click (card.getCentre());
    owner.click (card.getTopLeft() + juce::Point<int> (4, 4));
    EXPECT_EQ (owner.closed, 0);
    EXPECT_TRUE (owner.sheet.isVisible());

    // The card begins at x = 450 - 190 = 260, so this point is on the layer around it.
    owner.click ({ 5, 5 });
    EXPECT_EQ (owner.closed, 1);
    EXPECT_FALSE (owner.sheet.isVisible());

    // In the notices too.
    owner.sheet.show ({ "1.0.2" });
    owner.sheet.setShowNotices (true);
    owner.click (owner.sheet.getCardBounds().getCentre());
    // Still 1 from the first half of the test: the counter runs on across show().
    EXPECT_EQ (owner.closed, 1);
    owner.click ({ 5, 5 });
    EXPECT_EQ (owner.closed, 2);
}

TEST (AboutSheet, KeysAndButtons)
{
    Owner owner (true);
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);
    const auto ret = juce::KeyPress (juce::KeyPress::returnKey);

    // Escape goes back one step at a time, from the notices to the card and from there to closed.
    // Return closes from the card alone.
    owner.sheet.setShowNotices (true);
    EXPECT_TRUE (owner.sheet.keyPressed (ret));                  // kept, and nothing happens in the notices
    EXPECT_TRUE (owner.sheet.keyPressed (juce::KeyPress ('a'))); // no key reaches what lies behind
    EXPECT_TRUE (owner.sheet.isShowingNotices());
    EXPECT_EQ (owner.closed, 0);
    EXPECT_TRUE (owner.sheet.keyPressed (escape));
    EXPECT_FALSE (owner.sheet.isShowingNotices());
    EXPECT_EQ (owner.closed, 0);
    EXPECT_TRUE (owner.sheet.keyPressed (escape));
    EXPECT_EQ (owner.closed, 1);

    owner.sheet.show ({ "1.0.2" });
    EXPECT_TRUE (owner.sheet.keyPressed (ret));
    EXPECT_EQ (owner.closed, 2);

    owner.sheet.show ({ "1.0.2" });
    // Calling the handler directly runs it at once; JUCE's triggerClick would post a message and
    // need a running message loop.
    owner.sheet.updateButton().onClick();
    EXPECT_EQ (owner.checks, 1);
    EXPECT_TRUE (owner.sheet.isVisible()); // stays open under the result

    owner.sheet.setShowNotices (true);
    owner.sheet.backButton().onClick();
    EXPECT_FALSE (owner.sheet.isShowingNotices());

    owner.sheet.closeButton().onClick();
    EXPECT_EQ (owner.closed, 3);
    EXPECT_FALSE (owner.sheet.isVisible());
}

TEST (AboutSheet, NoticesOpenAtTheTopAndKeepTheirSize)
{
    Owner owner (false);
    owner.sheet.setShowNotices (true);
    auto* notices = owner.sheet.noticesViewport().getViewedComponent();
    ASSERT_NE (notices, nullptr);
    EXPECT_EQ (notices->getWidth(), 452);
    // Tall enough for the scroll to 900 below to be possible: the viewport shows 348 px, so even
    // 2000 would allow 1652.
    EXPECT_GT (notices->getHeight(), 2000);

    owner.sheet.noticesViewport().setViewPosition (0, 900);
    owner.sheet.setShowNotices (false);
    owner.sheet.setShowNotices (true);
    EXPECT_EQ (owner.sheet.noticesViewport().getViewedComponent(), notices); // made once
    // Reopening must go back to the top although the component, and with it the text, is the same
    // one.
    EXPECT_EQ (owner.sheet.noticesViewport().getViewPositionY(), 0);
}

/** The section headings of the notices: each section starts with its name after two empty lines. */
juce::StringArray sectionNames (const juce::String& text)
{
    juce::StringArray lines, names;
    lines.addLines (text);
    // Starts at 2 because each line is judged by the two before it. The lines "a", "", "", "zlib"
    // give the name "zlib"; a line after a single empty line is ordinary text.
    for (int i = 2; i < lines.size(); ++i)
        if (lines[i - 2].isEmpty() && lines[i - 1].isEmpty() && lines[i].isNotEmpty())
            names.add (lines[i]);
    return names;
}

TEST (AboutSheet, EveryShippedLibraryHasItsNotice)
{
    const auto text = AboutSheet::noticesText();
    const auto names = sectionNames (text);

    const auto hasSection = [&names] (const juce::String& start)
    {
        // Headings are matched by their start, so one may go on after the name, for instance with
        // a version.
        for (const auto& n : names)
            if (n.startsWith (start))
                return true;
        return false;
    };

    for (const auto* name : { "JUCE",
                              "VST3 SDK",
                              "FFTW",
                              "libFLAC",
                              "libogg",
                              "libvorbis",
                              "libcurl",
                              "libpng",
                              "libjpeg",
                              "zlib",
                              "Fontconfig",
                              "FreeType",
                              "GLib",
                              "mpg123",
                              "FFmpeg",
                              "TagLib",
                              "PulseAudio",
                              "Manrope",
                              "GNU General Public License, version 3",
                              "GNU Lesser General Public License, version 2.1" })
        EXPECT_TRUE (hasSection (name)) << name;

    EXPECT_TRUE (text.contains ("SIL OPEN FONT LICENSE Version 1.1"));
    EXPECT_TRUE (text.contains ("GNU GENERAL PUBLIC LICENSE") && text.contains ("Version 3, 29 June 2007"));
    EXPECT_FALSE (text.contains ("\t"));
    // The licences have to be in the text itself, not referred to by a path that may be absent on
    // the user's system.
    EXPECT_FALSE (text.contains ("/usr/share/common-licenses"));
    // The same number as the list above, so a new section has to be added there too. It also
    // catches two empty lines inside a licence, which would make the next line count as a heading.
    EXPECT_EQ (names.size(), 20) << names.joinIntoString (" | ");
}

/** A record of an OpenType font's name table (Windows platform, UTF-16BE), empty when missing. */
juce::String fontName (const char* data, int size, int nameId)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    // Both readers give 0 for a value that would run past the end, so a count that is cut off ends
    // its loop at once.
    const auto u16 = [&] (int at) { return at + 2 <= size ? (int) juce::ByteOrder::bigEndianShort (bytes + at) : 0; };
    const auto u32 = [&] (int at) { return at + 4 <= size ? (int) juce::ByteOrder::bigEndianInt (bytes + at) : 0; };

    for (int t = 0, tables = u16 (4); t < tables; ++t)
    {
        // The file header takes 12 bytes and each table record 16, so the record for t = 2 starts
        // at byte 44.
        const auto entry = 12 + 16 * t;
        if (juce::String (data + entry, 4) != "name")
            continue;

        // The table's offset counts from the start of the file, while the offset of its strings
        // counts from the start of the table.
        const auto table = u32 (entry + 8), strings = table + u16 (table + 4);
        for (int r = 0, count = u16 (table + 2); r < count; ++r)
        {
            const auto record = table + 6 + 12 * r;
            // Platform 3 is Windows. The language is not compared, so the first record with this
            // name ID wins.
            if (u16 (record) != 3 || u16 (record + 6) != nameId)
                continue;

            juce::String text;
            // The length is in bytes, two for each UTF-16 unit: 6 bytes are read at i = 0, 2 and
            // 4, and an odd last byte is left out.
            for (int i = 0, length = u16 (record + 8), at = strings + u16 (record + 10); i + 1 < length; i += 2)
                text += juce::String::charToString ((juce::juce_wchar) u16 (at + i));
            return text;
        }
    }
    return {};
}

// The notices name the version and copyright the embedded font files carry themselves.
TEST (AboutSheet, TheFontsNoticeNamesWhatShips)
{
    const auto text = AboutSheet::noticesText();
    const juce::File fonts (ZIZIVEDI_TEST_FONTS_DIR);
    const auto files = fonts.findChildFiles (juce::File::findFiles, false, "Manrope-*.ttf");
    // Also stops the test when the folder is wrong or empty; the loop would otherwise check
    // nothing and pass.
    ASSERT_EQ (files.size(), 5);

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        const auto* data = static_cast<const char*> (block.getData());
        const auto size = (int) block.getSize();
        const auto version = fontName (data, size, 5).upToFirstOccurrenceOf (";", false, false); // "Version 4.503"
        const auto copyright = fontName (data, size, 0);
        ASSERT_TRUE (version.startsWith ("Version ")) << version;
        // The comma closes the number, so that 4.50 would not be found inside "4.503,".
        EXPECT_TRUE (text.contains ("-ExtraBold .ttf), version " + version.fromFirstOccurrenceOf ("Version ", false, false) + ","))
            << version;
        EXPECT_TRUE (text.contains (copyright)) << copyright;
    }
}

#if defined(ZIZIVEDI_TEST_VST3_BINARY) && defined(ZIZIVEDI_TEST_APP)
/** The libraries a program names for the dynamic linker. */
juce::StringArray neededLibraries (const juce::String& binary)
{
    const auto result = test::runCommand ({ "readelf", "-d", "-W", binary });
    juce::StringArray needed, lines;
    lines.addLines (result.output);
    // A line ending in "(NEEDED) Shared library: [libz.so.1]" gives "libz.so.1". Libraries loaded
    // later with dlopen are not listed there.
    for (const auto& line : lines)
        if (line.contains ("(NEEDED)"))
            needed.add (line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
    return needed;
}

TEST (AboutSheet, EveryLibraryTheProgramsLinkHasASection)
{
    if (! test::haveProgram ("readelf"))
        GTEST_SKIP() << "readelf is not installed";

    // Which section covers a library; the C and C++ runtimes, and the compiler's sanitizer runtimes of
    // a sanitizer build, are the system's own.
    const std::vector<std::pair<const char*, const char*>> sections {
        { "libFLAC.", "libFLAC" },
        { "libvorbis", "libvorbis" },
        { "libogg.", "libogg" },
        { "libpng", "libpng" },
        { "libjpeg.", "libjpeg" },
        { "libz.", "zlib" },
        { "libcurl.", "libcurl" },
        { "libfreetype.", "FreeType" },
        { "libfontconfig.", "Fontconfig" },
        { "libgio-2.0.", "GLib" },
        { "libgobject-2.0.", "GLib" },
        { "libglib-2.0.", "GLib" },
        { "libfftw3", "FFTW" },
        { "libmpg123.", "mpg123" },
        { "libtag.", "TagLib" },
        { "libpulse.", "PulseAudio" },
        { "libpulse-simple.", "PulseAudio" },
        { "libavformat.", "FFmpeg" },
        { "libavcodec.", "FFmpeg" },
        { "libavutil.", "FFmpeg" },
    };
    // Compared by full name, unlike the prefixes above: a runtime with another number, such as
    // libasan.so.9, fails the test until it is added.
    const juce::StringArray runtime { "libc.so.6",       "libm.so.6",     "libstdc++.so.6", "libgcc_s.so.1",
                                      "libpthread.so.0", "libdl.so.2",    "librt.so.1",     "ld-linux-x86-64.so.2",
                                      "libasan.so.8",    "libubsan.so.1", "libtsan.so.2" };

    const auto names = sectionNames (AboutSheet::noticesText());

    for (const auto* binary : { ZIZIVEDI_TEST_VST3_BINARY, ZIZIVEDI_TEST_APP })
    {
        const auto needed = neededLibraries (binary);
        // When readelf cannot read the binary the list is empty, and the loop below would pass
        // without checking a library.
        EXPECT_FALSE (needed.isEmpty()) << binary;

        for (const auto& library : needed)
        {
            if (runtime.contains (library))
                continue;

            // The dot at the end of a prefix matters: "libpulse." does not match
            // "libpulse-simple.so.0", which has its own entry, while "libvorbis" also covers
            // libvorbisenc.
            const auto known = std::find_if (sections.begin(), sections.end(),
                                             [&library] (const auto& entry) { return library.startsWith (entry.first); });
            // Has to end the test on failure, since known is dereferenced below.
            ASSERT_NE (known, sections.end()) << binary << " links " << library << ", which has no notice";

            const auto covered = std::any_of (names.begin(), names.end(),
                                              [&known] (const juce::String& n) { return n.startsWith (known->second); });
            EXPECT_TRUE (covered) << library << " needs the section " << known->second;
        }
    }
}
#endif

} // namespace
} // namespace zizivedi
