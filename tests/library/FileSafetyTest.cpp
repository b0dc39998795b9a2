/*
 * Checks that files are saved durably, read within a size limit, recognised as temporary, cleaned
 * up and listed. The binary's own fsync and rename note each call and then enter the kernel
 * directly, so a test can check the order of disk operations. A CallRecorder switches the noting
 * on for its lifetime, and one parameterised test uses it on three different save functions. The
 * remaining tests put real files, links, pipes and locks in a temporary folder and check what
 * FileSafety makes of them.
 */
#include "library/platform/FileSafety.h"
#include "library/CurveFile.h"
#include "library/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

//==================================================================================================
// fsync and rename of this process, recorded while a test asks for it (the test binary's own
// definitions take the place of the C library's; both go straight to the system call).

namespace
{
// Guards both the pointer below and the vector it points to, since fsync and rename may be called
// from any thread.
std::mutex recordLock;
std::vector<std::string>* recording = nullptr;

// Does nothing while no recorder lives, so calls made by other tests pass through unnoted.
void record (const std::string& call)
{
    const std::lock_guard<std::mutex> lock (recordLock);

    if (recording != nullptr)
        recording->push_back (call);
}

// Asks the kernel through /proc which path an open descriptor has. Returns "?" if the link cannot
// be read, so a failed lookup shows up as an ordinary non-matching entry.
std::string pathOfDescriptor (int fd)
{
    char path[PATH_MAX] = {};
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    // readlink adds no terminating zero, so the string is built from the returned length.
    const auto n = ::readlink (link.c_str(), path, sizeof (path) - 1);
    return n > 0 ? std::string (path, (size_t) n) : std::string ("?");
}
} // namespace

// The entry is made before the system call, so the list shows the order in which calls began,
// whether or not they succeeded.
extern "C" int fsync (int fd)
{
    record ("fsync " + pathOfDescriptor (fd));
    return (int) ::syscall (SYS_fsync, fd);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    record (std::string ("rename ") + from + " -> " + to);
    return (int) ::syscall (SYS_rename, from, to);
}

namespace zizivedi
{
namespace
{

/** The fsync and rename calls made while it lives. */
struct CallRecorder
{
    // The constructor publishes the address of this object's own vector, so a recorder must stay
    // where it was built.
    CallRecorder()
    {
        const std::lock_guard<std::mutex> lock (recordLock);
        recording = &calls;
    }

    // Unhooks the vector before it is destroyed; otherwise a later fsync would append to a dead
    // object. It resets to null rather than to a previous recorder, so recorders cannot be nested.
    ~CallRecorder()
    {
        const std::lock_guard<std::mutex> lock (recordLock);
        recording = nullptr;
    }

    std::vector<std::string> calls;
};

using WriteFunction = bool (*) (const juce::File&);

// One way of saving a file: a label for failure messages, the name to save under, and the function
// that does it and returns true on success.
struct DurableCase
{
    const char* what;
    const char* fileName;
    WriteFunction write;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo (const DurableCase& c, std::ostream* os)
{
    *os << c.what;
}

class DurableWrite : public ::testing::TestWithParam<DurableCase>
{
};

TEST_P (DurableWrite, FlushesTheFileBeforeTheRenameAndTheFolderAfter)
{
    test::TempFolder folder;
    const auto target = folder / GetParam().fileName;
    const auto folderPath = folder.get().getFullPathName().toStdString();

    // Twice: a new file, then a replacement.
    for (int round = 0; round < 2; ++round)
    {
        // Built anew in each round, so the calls of the first save cannot satisfy the checks on
        // the second.
        CallRecorder recorder;
        ASSERT_TRUE (GetParam().write (target));

        const auto& calls = recorder.calls;
        const auto arrow = " -> " + target.getFullPathName().toStdString();
        // Looks for the rename whose destination is the target: the entry must start with "rename
        // " and end with the arrow and target path. The size comparison comes first because it
        // keeps the subtraction from wrapping below zero.
        const auto renamed = std::find_if (calls.begin(), calls.end(),
                                           [&] (const std::string& call)
                                           {
                                               return call.rfind ("rename ", 0) == 0 && call.size() > arrow.size()
                                                      && call.compare (call.size() - arrow.size(), arrow.size(), arrow) == 0;
                                           });
        ASSERT_NE (renamed, calls.end()) << "replaced by a rename";

        // Cuts the source path out of the entry: 7 characters of "rename " in front, the arrow
        // part behind. For "rename /t/.tmp -> /t/data.bin" that is 29 - 7 - 15 = 7 characters,
        // "/t/.tmp".
        const auto temporary = renamed->substr (7, renamed->size() - 7 - arrow.size());
        EXPECT_TRUE (FileSafety::isTemporaryName (juce::File (temporary).getFileName())) << temporary;
        // The search stops at the rename, so an fsync of the temporary file made afterwards does
        // not count. On failure std::find returns the end of its range, which here is the rename
        // itself.
        EXPECT_NE (std::find (calls.begin(), renamed, "fsync " + temporary), renamed) << "the bytes reach the disk first";
        // The recorded path comes from /proc with links resolved, so it matches only if the
        // temporary folder's own path contains no symbolic link.
        EXPECT_NE (std::find (renamed, calls.end(), "fsync " + folderPath), calls.end()) << "then the new name";
    }
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// DurableCase.
INSTANTIATE_TEST_SUITE_P (FileSafety, DurableWrite,
                          ::testing::Values (DurableCase { "FileSafety::replaceWithData", "data.bin",
                                                           [] (const juce::File& f) { return FileSafety::replaceWithData (f, "abc", 3); } },
                                             DurableCase { "CurveFile::save", "Song.zarudor",
                                                           [] (const juce::File& f) { return CurveFile::save (ReferenceCurve(), f); } },
                                             DurableCase { "Settings::saveTo", "settings.json",
                                                           [] (const juce::File& f) { return Settings().saveTo (f); } }));

//==================================================================================================
struct ReadCase
{
    const char* what;
    // Creates the thing to be read inside the given empty folder and returns the path to hand to
    // the reader.
    std::function<juce::File (const juce::File& folder)> make;
    FileSafety::ReadResult expected;
};

void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << c.what;
}

class ReadRegularFile : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (ReadRegularFile, ReadsOnlyRegularFilesAndNeverBlocks)
{
    test::TempFolder folder;
    const auto file = GetParam().make (folder.get());
    juce::MemoryBlock data;

    // The limit of 1000 bytes is what the two oversized cases are measured against. A reader that
    // waited for a writer on the named pipe would hang here rather than fail.
    EXPECT_EQ (FileSafety::readRegularFile (file, 1000, data), GetParam().expected);

    // Both cases that expect ok write this same text, so one comparison serves them.
    if (GetParam().expected == FileSafety::ReadResult::ok)
    {
        EXPECT_EQ (data.toString(), "settings");
    }
}

// Runs a C-style call that returns 0 on success, such as mkfifo, on a name in the folder. It uses
// EXPECT because ASSERT needs a function returning void, so the path is returned even after a
// failure.
juce::File pathIn (const juce::File& folder, const char* name, int (*make) (const char* path))
{
    const auto file = folder.getChildFile (name);
    EXPECT_EQ (make (file.getFullPathName().toRawUTF8()), 0);
    return file;
}

INSTANTIATE_TEST_SUITE_P (
    FileSafety, ReadRegularFile,
    ::testing::Values (
        ReadCase { "a regular file",
                   [] (const juce::File& f)
                   {
                       f.getChildFile ("a").replaceWithText ("settings");
                       return f.getChildFile ("a");
                   },
                   FileSafety::ReadResult::ok },
        ReadCase { "a link to a regular file",
                   [] (const juce::File& f)
                   {
                       f.getChildFile ("a").replaceWithText ("settings");
                       // The link target is relative and resolves against the folder holding the
                       // link, not the working directory.
                       return pathIn (f, "link", [] (const char* p) { return ::symlink ("a", p); });
                   },
                   FileSafety::ReadResult::ok },
        ReadCase { "a named pipe",
                   [] (const juce::File& f) { return pathIn (f, "pipe", [] (const char* p) { return ::mkfifo (p, 0600); }); },
                   FileSafety::ReadResult::notRegular },
        ReadCase { "a link to /dev/zero",
                   [] (const juce::File& f) { return pathIn (f, "zero", [] (const char* p) { return ::symlink ("/dev/zero", p); }); },
                   FileSafety::ReadResult::notRegular },
        ReadCase { "a folder", [] (const juce::File& f) { return f; }, FileSafety::ReadResult::notRegular },
        ReadCase { "nothing", [] (const juce::File& f) { return f.getChildFile ("missing"); }, FileSafety::ReadResult::cannotOpen },
        ReadCase { "a sparse file beyond the limit",
                   [] (const juce::File& f)
                   {
                       const auto file = f.getChildFile ("sparse");
                       file.replaceWithText ("x");
                       // Extends the file to 64 GiB without writing data, so the size alone is
                       // large. The cast comes before the shift because 64 << 30 does not fit in
                       // an int.
                       EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 64 << 30), 0);
                       return file;
                   },
                   FileSafety::ReadResult::tooLarge },
        ReadCase { "one byte beyond the limit",
                   [] (const juce::File& f)
                   {
                       // 1001 bytes against a limit of 1000 is the smallest size that must be
                       // refused.
                       f.getChildFile ("big").replaceWithText (juce::String::repeatedString ("x", 1001));
                       return f.getChildFile ("big");
                   },
                   FileSafety::ReadResult::tooLarge }));

//==================================================================================================
TEST (FileSafety, TemporaryNames)
{
    // The accepted form is the dotted prefix and 16 lowercase hex digits, with or without an
    // extension.
    for (const auto* name :
         { ".zizivedi-temp-0123456789abcdef", ".zizivedi-temp-0123456789abcdef.zarudor", ".zizivedi-temp-ffffffffffffffff.json" })
        EXPECT_TRUE (FileSafety::isTemporaryName (name)) << name;

    // Each name breaks one point of the form, for example no leading dot, 15 digits, capitals, or
    // a letter straight after the digits. The older "_temp" form is refused here too, as it has
    // its own test function.
    for (const auto* name : { "zizivedi-temp-0123456789abcdef", ".zizivedi-temp-0123456789abcde", ".zizivedi-temp-0123456789ABCDEF",
                              ".zizivedi-temp-0123456789abcdefx", ".c_temp1a2b3c.zarudor", ".settings.json", "" })
        EXPECT_FALSE (FileSafety::isTemporaryName (name)) << name;
}

TEST (FileSafety, TemporaryNamesOfEarlierVersions)
{
    // Between them these cover two to eight hex digits, a stem with spaces and brackets, and both
    // extensions.
    for (const auto* name : { ".c_temp1a2b3c.zarudor", ".Intro (2)_tempffffffff.zarudor", ".settings_temp9f.json" })
        EXPECT_TRUE (FileSafety::isEarlierTemporaryName (name)) << name;

    // No digits, nine digits, capitals, a missing extension or a foreign one such as .wav must
    // each rule a name out, so that a user's own hidden file is not taken for a leftover.
    for (const auto* name : { "c_temp1a2b3c.zarudor", ".c_temp1a2b3c", ".c_temp.zarudor", ".c_temp123456789.zarudor", ".c_tempXYZ.zarudor",
                              ".c_temp1a2b3c.wav", ".settings_temp9F.json" })
        EXPECT_FALSE (FileSafety::isEarlierTemporaryName (name)) << name;
}

// The older names are judged by modification time: one just written stays, one two minutes old
// goes.
TEST (FileSafety, TemporaryFilesOfEarlierVersionsGoOnlyByAge)
{
    test::TempFolder folder;
    const auto fresh = folder / ".c_temp1a2b3c.zarudor";
    const auto old = folder / ".settings_temp9f.json";
    fresh.replaceWithText ("perhaps an older program saving right now");
    old.replaceWithText ("left by a killed save of an older version");
    // The two entries are access time and modification time, in that order.
    const struct timespec twoMinutesAgo[2] = { { std::time (nullptr) - 120, 0 }, { std::time (nullptr) - 120, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, old.getFullPathName().toRawUTF8(), twoMinutesAgo, 0), 0);

    FileSafety::removeStaleTemporaries (folder.get());
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_FALSE (old.exists());
}

// For the current names a held lock decides, not age: the abandoned file is brand new yet removed,
// while the held one is very old yet kept.
TEST (FileSafety, OnlyTemporaryFilesNoWriterHoldsAreRemoved)
{
    test::TempFolder folder;
    const auto abandoned = folder / ".zizivedi-temp-00000000000000a1.zarudor";
    const auto held = folder / ".zizivedi-temp-00000000000000b2.zarudor";
    const auto other = folder / ".zizivedi-notes";
    abandoned.replaceWithText ("left by a killed save");
    held.replaceWithText ("a save in progress");
    other.replaceWithText ("someone else's");
    (folder / ".zizivedi-temp-00000000000000c3").createDirectory();
    ASSERT_EQ (::symlink (held.getFullPathName().toRawUTF8(), (folder / ".zizivedi-temp-00000000000000d4").getFullPathName().toRawUTF8()),
               0);

    // A writer's lock, taken as the writer takes it; the file is made old, as if it stalled.
    const auto writer = ::open (held.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (writer, 0);
    // flock belongs to the open file description, so a second open of the file conflicts with it
    // even within this process. That is why the test can play the writer and the cleaner at once.
    ASSERT_EQ (::flock (writer, LOCK_EX | LOCK_NB), 0);
    // A time in 2001, so that the lock is the only thing that can spare the file.
    const struct timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, held.getFullPathName().toRawUTF8(), old, 0), 0);

    FileSafety::removeStaleTemporaries (folder.get());
    EXPECT_FALSE (abandoned.exists()) << "nobody holds it: its writer died";
    EXPECT_TRUE (held.existsAsFile()) << "its writer still holds it";
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE ((folder / ".zizivedi-temp-00000000000000c3").isDirectory());
    // existsAsFile follows the link, so this holds only while the held file is still there; it
    // must be checked before the second removal.
    EXPECT_TRUE ((folder / ".zizivedi-temp-00000000000000d4").existsAsFile()) << "a link is not ours to remove";

    ::close (writer);
    // Closing the only descriptor released the lock, so the same file now counts as abandoned.
    FileSafety::removeStaleTemporaries (folder.get());
    EXPECT_FALSE (held.exists());
}

TEST (FileSafety, ListFolderTellsWhatEachNameIs)
{
    test::TempFolder folder;
    (folder / "file").replaceWithText ("12345");
    (folder / "sub").createDirectory();
    ASSERT_EQ (::symlink ("sub", (folder / "to sub").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere", (folder / "dangling").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo ((folder / "pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // A lone 0xE9 byte is "é" in Latin-1, but in UTF-8 it starts a three-byte sequence that is
    // never completed here.
    const std::string latin1 = (folder / "caf").getFullPathName().toStdString() + "\xe9";
    const auto created = ::creat (latin1.c_str(), 0600);
    ASSERT_GE (created, 0);
    ::close (created);

    std::map<juce::String, FileSafety::FolderItem> items;

    for (auto& item : FileSafety::listFolder (folder.get()))
        items[item.name] = item;

    using Kind = FileSafety::FolderItem::Kind;
    // The five are file, sub, "to sub", dangling and pipe. This has to be an ASSERT before the
    // lookups, because operator[] would silently insert a default item for an absent name.
    ASSERT_EQ (items.size(), 5u) << "a name that is not UTF-8 is left out";
    EXPECT_EQ (items["file"].kind, Kind::file);
    EXPECT_EQ (items["file"].size, 5);
    EXPECT_FALSE (items["file"].isLink);
    EXPECT_EQ (items["sub"].kind, Kind::folder);
    EXPECT_EQ (items["to sub"].kind, Kind::folder);
    EXPECT_TRUE (items["to sub"].isLink);
    // The identity is that of the folder the link leads to, so a folder reached by two names can
    // be recognised as one.
    EXPECT_EQ (items["to sub"].identity, items["sub"].identity);
    // A link whose target is missing is still listed, but as neither file nor folder.
    EXPECT_EQ (items["dangling"].kind, Kind::other);
    EXPECT_EQ (items["pipe"].kind, Kind::other);
    EXPECT_TRUE (FileSafety::listFolder (folder / "missing").empty());
}

} // namespace
} // namespace zizivedi
