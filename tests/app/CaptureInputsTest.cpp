// What the capture side reads from other programs: process names from /proc, icons named by
// sound server clients, desktop entries. Each is outside input that must neither hang the app
// nor come back with bytes other than those read.

#include "app/capture/AppIconCache.h"
#include "app/capture/AudioApps.h"
#include "app/capture/CapturePlatform.h"
#include "app/capture/DesktopEntries.h"
#include "app/capture/IconImage.h"
#include "app/captureview/AppIconDrawing.h"
#include "app/captureview/AudioAppListing.h"

#include "support/AllocationCounter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zizivedi;
using namespace zizivedi::app;

namespace
{
/** A copy of a system program under a name of raw bytes, started with arguments; killed and
    reaped when it goes. */
class RenamedProgram
{
public:
    RenamedProgram (const std::string& program, const std::string& pathToUse, std::vector<std::string> args)
        : path (pathToUse)
    {
        juce::MemoryBlock bytes;
        if (! juce::File (program).loadFileAsData (bytes))
            return;

        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        if (fd < 0)
            return;

        const auto written = ::write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize();
        ::close (fd);

        if (! written)
            return;

        args.insert (args.begin(), path);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back (arg.data());
        argv.push_back (nullptr);

        pid_t child = -1;
        if (::posix_spawn (&child, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
            pid = (int) child;
    }

    ~RenamedProgram()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        ::unlink (path.c_str()); // a name of raw bytes that juce::File cannot spell
    }

    int processId() const noexcept { return pid; }

    /** Waits until the program has exited but is not yet reaped: a zombie has no executable
        link, only its command name. */
    bool waitUntilZombie() const
    {
        for (int i = 0; i < 500 && pid > 0; ++i)
        {
            siginfo_t info {};
            if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;

            juce::Thread::sleep (10);
        }

        return false;
    }

private:
    std::string path;
    int pid = -1;
    JUCE_DECLARE_NON_COPYABLE (RenamedProgram)
};

juce::String executableOf (int pid)
{
    const auto table = platform::readProcessTable();
    const auto found = table.find (pid);
    return found == table.end() ? juce::String ("<not listed>") : found->second.executable;
}

const juce::String replacement = juce::String::charToString (0xfffd);
} // namespace

// The executable's name is decoded from exactly the bytes of its link: a byte that is no UTF-8
// reads as U+FFFD, two-byte characters stay whole. " (deleted)" goes only when the file is gone.
TEST (ProcessNames, DecodeTheLinkBytesAndDropDeletedOnlyWhenGone)
{
    test::TempFolder temp;
    const auto folder = temp.get().getFullPathName().toStdString();

    struct Case
    {
        std::string name;
        bool removeAfterStart;
        juce::String listed;
    };

    const Case cases[] = {
        { "plain-tool", false, "plain-tool" },
        { "bad\xff\xfe\x80name", false, "bad" + replacement + replacement + replacement + "name" },
        { "caf\xc3\xa9-\xc3\xa9t\xc3\xa9", false, juce::String::fromUTF8 ("caf\xc3\xa9-\xc3\xa9t\xc3\xa9") },
        { "cut\xc3", false, "cut" + replacement },
        { "tool (deleted)", false, "tool (deleted)" },
        { "gone", true, "gone" },
        { "gone too (deleted)", true, "gone too (deleted)" },
    };

    for (const auto& c : cases)
    {
        const auto path = folder + "/" + c.name;
        RenamedProgram program ("/bin/sleep", path, { "30" });
        ASSERT_GT (program.processId(), 0) << c.name;

        if (c.removeAfterStart)
        {
            ASSERT_EQ (::unlink (path.c_str()), 0);
        }

        EXPECT_EQ (executableOf (program.processId()), c.listed) << c.name;
        const auto full = platform::executablePath (program.processId());
        EXPECT_TRUE (full.endsWith ("/" + c.listed)) << c.name;
        EXPECT_EQ (full.upToLastOccurrenceOf ("/", false, false), juce::String::fromUTF8 (folder.c_str())) << c.name;
    }
}

// A path near the longest a link can hold, of two-byte characters, comes back byte for byte.
TEST (ProcessNames, LongPathOfTwoByteCharactersComesBackWhole)
{
    test::TempFolder temp;
    std::string path = temp.get().getFullPathName().toStdString();
    std::string part;

    for (int i = 0; i < 100; ++i)
        part += "\xc3\xa9";

    while (path.size() + 1 + part.size() < 3934 - 40)
    {
        path += "/" + part;
        ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << errno;
    }

    path += "/";
    while (path.size() < 3934)
        path += "\xc3\xa9";

    RenamedProgram program ("/bin/sleep", path, { "30" });
    ASSERT_GT (program.processId(), 0);

    const auto expected = juce::String::fromUTF8 (path.c_str(), (int) path.size());
    const auto full = platform::executablePath (program.processId());
    EXPECT_EQ (full.getNumBytesAsUTF8(), path.size());
    EXPECT_EQ (full, expected);
    EXPECT_EQ (executableOf (program.processId()), expected.fromLastOccurrenceOf ("/", false, false));
}

// Without an executable link (a zombie's is gone), the command name from /proc/PID/stat names
// the process, decoded from its bytes just the same.
TEST (ProcessNames, CommandNameIsDecodedFromItsBytes)
{
    test::TempFolder temp;
    const auto folder = temp.get().getFullPathName().toStdString();

    struct Case
    {
        std::string name;
        juce::String listed;
    };

    const Case cases[] = {
        { "short", "short" },
        { "bad\xff\xfe\x80name", "bad" + replacement + replacement + replacement + "name" },
        { "a) (b\xc3\xa9", juce::String::fromUTF8 ("a) (b\xc3\xa9") },
    };

    for (const auto& c : cases)
    {
        RenamedProgram program ("/bin/true", folder + "/" + c.name, {});
        ASSERT_GT (program.processId(), 0) << c.name;
        ASSERT_TRUE (program.waitUntilZombie()) << c.name;
        EXPECT_TRUE (platform::executablePath (program.processId()).isEmpty()) << c.name;
        EXPECT_EQ (executableOf (program.processId()), c.listed) << c.name;
    }
}

//==================================================================================================
namespace
{
juce::uint32 crc32 (const juce::MemoryBlock& bytes)
{
    juce::uint32 crc = 0xffffffffu;

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        crc ^= (juce::uint8) bytes[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

void appendChunk (juce::MemoryOutputStream& png, const char* type, const juce::MemoryBlock& data)
{
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    png.writeIntBigEndian ((int) data.getSize());
    png.write (typed.getData(), typed.getSize());
    png.writeIntBigEndian ((int) crc32 (typed));
}

/** A well-formed PNG header claiming width x height (RGB, 8 bits), with the start of its pixels. */
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream png;
    png.write ("\x89PNG\r\n\x1a\n", 8);

    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    header.write ("\x08\x02\x00\x00\x00", 5);
    appendChunk (png, "IHDR", header.getMemoryBlock());

    juce::MemoryOutputStream pixels;
    {
        juce::GZIPCompressorOutputStream zlib (pixels);
        juce::MemoryBlock row (std::min ((size_t) 1 + 3 * (size_t) width, (size_t) 1 << 16), true);
        zlib.write (row.getData(), row.getSize());
    }
    appendChunk (png, "IDAT", pixels.getMemoryBlock());
    appendChunk (png, "IEND", {});
    return png.getMemoryBlock();
}

juce::MemoryBlock pngOfColour (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::String svgWith (const juce::String& inside, const juce::String& size = "16")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + size + "\" height=\"" + size
           + "\"><rect width=\"16\" height=\"16\" fill=\"#0000ff\"/>" + inside + "</svg>";
}

juce::Image decoded (const juce::MemoryBlock& png)
{
    return juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
}
} // namespace

// The sizes raster headers give, read before anything is decoded; only PNG and JPEG within
// 1024 x 1024 are acceptable.
TEST (AppIcons, HeadersGiveTheirSizeAndOnlySmallOnesPass)
{
    const auto jpeg = [] (juce::uint32 width, juce::uint32 height)
    {
        juce::MemoryOutputStream out;
        out.write ("\xff\xd8\xff\xe0\x00\x04JF", 8); // a short APP0 segment before the frame
        out.write ("\xff\xc2\x00\x11\x08", 5);
        out.writeShortBigEndian ((short) height);
        out.writeShortBigEndian ((short) width);
        out.write ("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
        return out.getMemoryBlock();
    };

    juce::MemoryBlock gif ("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13);

    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
        IconImage::Header::Format format;
        juce::int64 width, height;
        bool acceptable;
    };

    using Format = IconImage::Header::Format;
    const Case cases[] = {
        { "png 64", pngOfColour (juce::Colours::red, 64, 48), Format::png, 64, 48, true },
        { "png 1024", pngClaiming (1024, 1024), Format::png, 1024, 1024, true },
        { "png 30000", pngClaiming (30000, 30000), Format::png, 30000, 30000, false },
        { "png 1025 wide", pngClaiming (1025, 1), Format::png, 1025, 1, false },
        { "png zero", pngClaiming (0, 10), Format::png, 0, 10, false },
        { "png 2^32-1", pngClaiming (0xffffffffu, 1), Format::png, 0xffffffffLL, 1, false },
        { "png cut short", juce::MemoryBlock (pngClaiming (8, 8).getData(), 20), Format::unknown, 0, 0, false },
        { "jpeg 640x480", jpeg (640, 480), Format::jpeg, 640, 480, true },
        { "jpeg 65535", jpeg (65535, 65535), Format::jpeg, 65535, 65535, false },
        { "jpeg cut short", juce::MemoryBlock (jpeg (16, 16).getData(), 14), Format::unknown, 0, 0, false },
        { "gif", gif, Format::unknown, 0, 0, false },
        { "text", juce::MemoryBlock ("<svg/>", 6), Format::unknown, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        const auto header = IconImage::readHeader (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (header.format, c.format) << c.label;
        EXPECT_EQ (header.width, c.width) << c.label;
        EXPECT_EQ (header.height, c.height) << c.label;
        EXPECT_EQ (IconImage::isAcceptable (header), c.acceptable) << c.label;
    }
}

// Icon files named by other programs: what cannot be read without blocking, or claims a size
// beyond 1024 x 1024, or would make the SVG parser loop, recurse without end or open another
// file, gives no icon (or the icon without the offending part) at once and without a large
// allocation.
TEST (AppIcons, HostileIconFilesGiveNoIconAndNeverHang)
{
    test::TempFolder temp;
    const auto fifo = temp / "fifo.png";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fifoSvg = temp / "fifo.svg";
    ASSERT_EQ (::mkfifo (fifoSvg.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (temp / "zero.svg", true));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (temp / "zero.png", true));

    const auto write = [&temp] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        EXPECT_TRUE ((temp / name).replaceWithData (bytes.getData(), bytes.getSize()));
        return (temp / name).getFullPathName();
    };
    const auto writeText = [&temp] (const juce::String& name, const juce::String& text)
    {
        EXPECT_TRUE ((temp / name).replaceWithText (text));
        return (temp / name).getFullPathName();
    };

    juce::String deep;
    for (int i = 0; i < 200000; ++i)
        deep << "<g>";

    const auto hugeData = juce::Base64::toBase64 (pngClaiming (30000, 30000).getData(), pngClaiming (30000, 30000).getSize());
    juce::MemoryBlock tooLarge (IconImage::largestFileBytes + 1, true);
    std::memcpy (tooLarge.getData(), pngOfColour (juce::Colours::red, 8, 8).getData(), 8);

    struct Case
    {
        juce::String label, path;
        bool drawn; // the rest of the icon is drawn: blue in the middle
    };

    const Case cases[] = {
        { "fifo png", fifo.getFullPathName(), false },
        { "fifo svg", fifoSvg.getFullPathName(), false },
        { "svg link to /dev/zero", (temp / "zero.svg").getFullPathName(), false },
        { "png link to /dev/zero", (temp / "zero.png").getFullPathName(), false },
        { "png 30000 x 30000", write ("huge.png", pngClaiming (30000, 30000)), false },
        { "png 1025 x 4", write ("wide.png", pngClaiming (1025, 4)), false },
        { "over 4 MiB", write ("large.png", tooLarge), false },
        { "svg 30000 wide", writeText ("huge.svg", svgWith ({}, "30000")), false },
        { "svg nested 200000 deep", writeText ("deep.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\">" + deep), false },
        { "svg use of itself", writeText ("loop.svg", svgWith ("<use id=\"a\" xlink:href=\"#a\"/>")), false },
        { "svg gradient of itself",
          writeText ("gradient.svg", svgWith ("<linearGradient id=\"g\" xlink:href=\"#g\"/><rect fill=\"url(#g)\"/>")), false },
        { "svg entity of itself", writeText ("entity.svg", "<!DOCTYPE svg [<!ENTITY a \"&a;&a;\">]>" + svgWith ("<text>&a;</text>")),
          true },
        { "svg image of a fifo",
          writeText ("image-fifo.svg", svgWith ("<image width=\"4\" height=\"4\" xlink:href=\"" + fifo.getFullPathName() + "\"/>")), true },
        { "svg image of /dev/zero", writeText ("image-zero.svg", svgWith ("<image width=\"4\" height=\"4\" xlink:href=\"/dev/zero\"/>")),
          true },
        { "svg image 30000 x 30000",
          writeText ("image-huge.svg", svgWith ("<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64," + hugeData + "\"/>")),
          true },
        { "svg plain", writeText ("plain.svg", svgWith ({})), true },
        { "png plain", write ("plain.png", pngOfColour (juce::Colours::blue, 1024, 1024)), true },
    };

    for (const auto& c : cases)
    {
        test::AllocationCounter counter;
        const auto icon = makeAppIcon (c.path);

        if (test::AllocationCounter::countsMalloc())
        {
            EXPECT_LT (counter.largestAllocation(), (size_t) 16 << 20) << c.label;
        }

        if (! c.drawn)
        {
            EXPECT_EQ (icon.getSize(), 0u) << c.label;
            continue;
        }

        const auto image = decoded (icon);
        ASSERT_TRUE (image.isValid()) << c.label;
        EXPECT_EQ (image.getWidth(), 64) << c.label;
        EXPECT_EQ (image.getPixelAt (32, 32).getBlue(), 255) << c.label;
    }
}

// A small embedded image stays; so does a reference used many times over, or a chain of a few.
TEST (AppIcons, SafeSvgKeepsWhatIconsUse)
{
    const auto small = juce::Base64::toBase64 (pngOfColour (juce::Colours::red, 4, 4).getData(),
                                               pngOfColour (juce::Colours::red, 4, 4).getSize());
    const auto svg = IconImage::parseSvg (svgWith ("<defs><rect id=\"r\" width=\"2\" height=\"2\"/><use id=\"u\" xlink:href=\"#r\"/></defs>"
                                                   "<use xlink:href=\"#u\"/><use xlink:href=\"#u\"/><use xlink:href=\"#r\"/>"
                                                   "<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64,"
                                                   + small + "\"/>"));
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getNumChildElements(), 6);
    EXPECT_NE (svg->getChildByName ("image"), nullptr);

    EXPECT_NE (IconImage::parseSvg ("<?xml version=\"1.0\"?><!-- <<<< --><svg width=\"1024\"/>"), nullptr);
    EXPECT_EQ (IconImage::parseSvg ("<svg width=\"1024.5\"/>"), nullptr);
    EXPECT_EQ (IconImage::parseSvg ("<html/>"), nullptr);
    EXPECT_EQ (IconImage::parseSvg ("<svg><g"), nullptr);
}

// The list never waits for an icon: find() answers at once and has the thread make it once.
TEST (AppIcons, FindNeverWaitsForTheIconBeingMade)
{
    AppIconCache cache;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> made { 0 };
    const auto slowMake = [released, &made] (const juce::String& key)
    {
        released.wait();
        ++made;
        return juce::MemoryBlock (key.toRawUTF8(), key.getNumBytesAsUTF8());
    };

    const auto before = cache.madeCount();
    EXPECT_FALSE (cache.find ("slow", slowMake).has_value());
    EXPECT_FALSE (cache.find ("slow", slowMake).has_value());
    ASSERT_TRUE (cache.find ({}, slowMake).has_value());
    EXPECT_EQ (cache.find ({}, slowMake)->getSize(), 0u);
    EXPECT_FALSE (cache.waitUntilIdle (0));

    release.set_value();
    ASSERT_TRUE (cache.waitUntilIdle (10000));
    EXPECT_EQ (made.load(), 1);
    EXPECT_EQ (cache.madeCount(), before + 1);
    const auto icon = cache.find ("slow", slowMake);
    ASSERT_TRUE (icon.has_value());
    EXPECT_EQ (icon->toString(), "slow");
}

// A sound server client that names a named pipe as its icon: the listing comes back at once,
// and no icon is ever made of it.
TEST (AppIcons, ListingWithAPipeForAnIcon)
{
    test::TempFolder temp;
    const auto fifo = temp / "icon";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    AppIconCache::instance().clear();

    platform::AudioStream stream;
    stream.pid = 4242;
    stream.active = true;
    stream.applicationName = "Piped";
    stream.iconName = fifo.getFullPathName();

    for (int listing = 0; listing < 2; ++listing)
    {
        const auto apps = buildAudioAppList ({ stream }, {}, 1, true, describeAudioApp);
        ASSERT_EQ (apps.size(), 1u);
        EXPECT_EQ (apps[0].name, "Piped");
        EXPECT_EQ (apps[0].icon.getSize(), 0u);
        ASSERT_TRUE (AppIconCache::instance().waitUntilIdle (10000));
    }

    EXPECT_TRUE (AppIconCache::instance().contains (fifo.getFullPathName()));
    AppIconCache::instance().clear();
}

//==================================================================================================
// Applications folders with what a desktop entry must not be (a named pipe, a link to a device),
// folder links that loop, and a folder reached through a link: the good entries are found, and
// nothing hangs.
TEST (DesktopEntryWalk, PassesOverPipesDevicesAndFolderLoops)
{
    test::UserFoldersSandbox folders;
    const auto share = folders / "share";
    test::ScopedEnvironment environment;
    environment.set ("XDG_DATA_DIRS", share.getFullPathName());
    const auto applications = share.getChildFile ("applications");
    const auto entry = [] (const juce::String& name, const juce::String& exec)
    { return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n"; };

    ASSERT_TRUE (applications.getChildFile ("sub/deeper").createDirectory());
    ASSERT_TRUE (applications.getChildFile ("a-tool.desktop").replaceWithText (entry ("Tool", "tool")));
    ASSERT_TRUE (applications.getChildFile ("sub/deeper/nested.desktop").replaceWithText (entry ("Nested", "nested")));
    const std::string marked = "\xef\xbb\xbf" + entry ("Marked", "marked").toStdString(); // a byte-order mark first
    ASSERT_TRUE (applications.getChildFile ("marked.desktop").replaceWithData (marked.data(), marked.size()));
    ASSERT_EQ (::mkfifo (applications.getChildFile ("pipe.desktop").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (applications.getChildFile ("zero.desktop"), true));
    ASSERT_TRUE (applications.createSymbolicLink (applications.getChildFile ("loop"), true));
    ASSERT_TRUE (applications.createSymbolicLink (applications.getChildFile ("sub/deeper/up"), true));
    ASSERT_TRUE (applications.getParentDirectory().createSymbolicLink (applications.getChildFile ("sub/share"), true));

    const auto elsewhere = folders / "elsewhere";
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("other.desktop").replaceWithText (entry ("Other", "other")));
    ASSERT_TRUE (elsewhere.createSymbolicLink (applications.getChildFile ("linked"), true));

    struct Case
    {
        const char* executable;
        const char* name; // nullptr: no entry
    };

    const Case cases[] = { { "tool", "Tool" },     { "nested", "Nested" }, { "other", "Other" },
                           { "marked", "Marked" }, { "pipe", nullptr },    { "zero", nullptr } };

    for (int call = 0; call < 2; ++call)
        for (const auto& c : cases)
        {
            const auto* found = DesktopEntries::find (c.executable);

            if (c.name == nullptr)
            {
                EXPECT_EQ (found, nullptr) << c.executable;
            }
            else
            {
                ASSERT_NE (found, nullptr) << c.executable;
                EXPECT_EQ (found->name, c.name);
            }
        }
}

// A link in the user's applications folder to a large tree (or to "/", or /proc) would spend the
// walk's bounds before anything else is read: links are followed after the real folders, /proc
// and its kind are never entered, and each data folder has bounds of its own.
TEST (DesktopEntryWalk, ALinkToALargeTreeHidesNoEntry)
{
    test::UserFoldersSandbox folders;
    const auto share = folders / "share";
    test::ScopedEnvironment environment;
    environment.set ("XDG_DATA_DIRS", share.getFullPathName());
    const auto user = folders.dataHome().getChildFile ("applications");
    const auto entry = [] (const juce::String& name, const juce::String& exec)
    { return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n"; };

    // More names than one walk lists (50000), all in one linked folder.
    const auto big = folders / "big";
    ASSERT_TRUE (big.createDirectory());

    for (int i = 0; i <= 50000; ++i)
    {
        const auto fd = ::open (big.getChildFile (juce::String (i)).getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    ASSERT_TRUE (user.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (big.createSymbolicLink (user.getChildFile ("a-big"), true));
    ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (user.getChildFile ("b-proc"), true));
    ASSERT_TRUE (user.getChildFile ("sub/late.desktop").replaceWithText (entry ("Late", "late")));
    ASSERT_TRUE (share.getChildFile ("applications").createDirectory());
    ASSERT_TRUE (big.createSymbolicLink (share.getChildFile ("applications/a-big-again"), true));
    ASSERT_TRUE (share.getChildFile ("applications/system.desktop").replaceWithText (entry ("System", "system")));

    for (const auto* executable : { "late", "system" })
    {
        const auto* found = DesktopEntries::find (executable);
        ASSERT_NE (found, nullptr) << executable;
        EXPECT_EQ (found->name, executable[0] == 'l' ? "Late" : "System");
    }
}
