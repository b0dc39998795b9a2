/*
 * Checks that a file's stamp changes when the file is replaced or rewritten, even if its size and
 * millisecond time stay the same, and that two paths can be recognised as one file. The tests set
 * modification times to the nanosecond and compare the stamps before and after. Links, hard links
 * and missing files cover the identity check.
 */
#include "library/platform/FileStamp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizivedi
{
namespace
{

/** Sets a file's modification time to the nanosecond. */
bool setModificationTime (const juce::File& file, const struct timespec& time)
{
    const struct timespec times[2] = { time, time };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
}

// Follows links. The struct starts zeroed and the result of stat is not checked, so a missing file
// yields time zero.
struct timespec modificationTime (const juce::File& file)
{
    struct stat info
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mtim;
}

TEST (FileStamp, DeviceInodeAndNanosecondTime)
{
    test::TempFolder folder;
    const auto file = folder / "a.zarudor";
    ASSERT_TRUE (file.replaceWithText ("one"));
    ASSERT_TRUE (setModificationTime (file, { 1700000000, 123456789 }));

    // The device and inode as stat(1) reports them.
    const auto statOutput = test::runCommand ({ "stat", "-L", "-c", "%d:%i", file.getFullPathName() });
    ASSERT_EQ (statOutput.exitCode, 0);
    // The last part is the time in nanoseconds as one number: 1700000000 seconds followed by the
    // nine digits 123456789.
    EXPECT_EQ (fileStamp (file), statOutput.output.trim() + ":1700000000123456789");
    EXPECT_EQ (fileStamp (file), fileStamp (file));

    // A file that cannot be examined has an empty stamp, and so does an empty path.
    EXPECT_EQ (fileStamp (folder / "missing"), "");
    EXPECT_EQ (fileStamp (juce::File()), "");
}

TEST (FileStamp, ReplacementWithSameSizeAndTimeIsNoticed)
{
    test::TempFolder folder;
    const auto file = folder / "a.zarudor";
    ASSERT_TRUE (file.replaceWithText ("one"));
    const auto time = modificationTime (file);
    // Must be taken before the rename below, after which the first file can no longer be reached
    // by name.
    const auto before = fileStamp (file);
    const auto juceTime = file.getLastModificationTime();

    // Another file of the same size, renamed over the first and given exactly its time.
    const auto other = folder / ".a.tmp";
    ASSERT_TRUE (other.replaceWithText ("two"));
    ASSERT_TRUE (setModificationTime (other, time));
    // Both files exist at the same moment, so they have different inodes, and rename carries the
    // new inode to the old name.
    ASSERT_EQ (::rename (other.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    // These two confirm the setup: by size and JUCE time nothing has changed, so only the inode
    // can make the stamps differ.
    EXPECT_EQ (file.getSize(), 3);
    EXPECT_EQ (file.getLastModificationTime(), juceTime);
    EXPECT_NE (fileStamp (file), before);

    // A rewrite in place within the same millisecond: only the nanoseconds differ.
    const auto replaced = fileStamp (file);
    // Keeps the millisecond and replaces the rest with 1, or with 2 if it already was 1. So
    // 123456789 becomes 123000001, and 123000001 becomes 123000002; the result always differs from
    // the old time.
    ASSERT_TRUE (setModificationTime (file, { time.tv_sec, (time.tv_nsec / 1000000) * 1000000 + (time.tv_nsec % 1000000 == 1 ? 2 : 1) }));
    EXPECT_NE (fileStamp (file), replaced);
}

TEST (FileStamp, SameFileFollowsLinksAndHardLinks)
{
    test::TempFolder folder;
    const auto file = folder / "a.zarudor";
    ASSERT_TRUE (file.replaceWithText ("one"));
    ASSERT_TRUE ((folder / "b.zarudor").replaceWithText ("one"));
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), (folder / "hard.zarudor").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), (folder / "soft.zarudor").getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (isSameFile (file, file));
    EXPECT_TRUE (isSameFile (file, folder / "hard.zarudor"));
    EXPECT_TRUE (isSameFile (folder / "soft.zarudor", file));
    // Equal contents do not make two files the same.
    EXPECT_FALSE (isSameFile (file, folder / "b.zarudor"));
    EXPECT_FALSE (isSameFile (file, folder / "missing.zarudor"));
    // A missing file is not even the same as itself, since there is nothing to identify.
    EXPECT_FALSE (isSameFile (folder / "missing.zarudor", folder / "missing.zarudor"));
}

} // namespace
} // namespace zizivedi
