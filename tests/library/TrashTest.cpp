/*
 * Checks moving files, folders and links into a trash that keeps the items under files and one
 * restore record per item under info. Each test that touches the disk creates a sandbox, builds
 * its items inside it, moves them and then reads both folders back. The data home comes from that
 * sandbox object, so it has to be alive from before the first trash call until the last check.
 */
#include "library/platform/Trash.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zizivedi
{
namespace
{

// Lists the direct children of a folder, files and subfolders alike, without descending. Directory
// order is arbitrary, so the names are sorted case-sensitively before they are compared; in that
// order "Mix (2).zarudor" precedes "Mix.zarudor", as a space sorts before a dot.
juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

/** The value of one key of a restore record. */
juce::String recordValue (const juce::File& record, const juce::String& key)
{
    juce::StringArray lines;
    record.readLines (lines);

    // The first matching line wins. The "=" belongs to the prefix so that a longer key starting
    // with the same letters is not taken, and the cut at the first "=" keeps later ones in the
    // value. A missing key gives an empty string.
    for (const auto& line : lines)
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);

    return {};
}

TEST (Trash, CreatesTheTrashAndWritesARestoreRecord)
{
    test::UserFoldersSandbox sandbox;
    const auto library = sandbox / "Library";
    const auto item = library.getChildFile ("Intro.zarudor");
    library.createDirectory();
    item.replaceWithText ("curve");

    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (Trash::moveToTrash (item));
    EXPECT_FALSE (item.exists());

    const auto trash = sandbox.dataHome().getChildFile ("Trash");
    EXPECT_EQ (Trash::homeTrash(), trash);
    EXPECT_EQ (trash.getChildFile ("files/Intro.zarudor").loadFileAsString(), "curve");

    const auto record = trash.getChildFile ("info/Intro.zarudor.trashinfo");
    ASSERT_TRUE (record.existsAsFile());

    juce::StringArray lines;
    record.readLines (lines);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The record holds an escaped path, so comparing it with the plain one works only while the
    // sandbox path has no character that needs escaping.
    EXPECT_EQ (recordValue (record, "Path"), item.getFullPathName());

    // Local time without a zone, to the second.
    const auto date = recordValue (record, "DeletionDate");
    // ASSERT stops here on a wrong length, as the fixed positions below rely on 19 characters of
    // the form 2024-03-09T13:05:07.
    ASSERT_EQ (date.length(), 19) << date;
    EXPECT_TRUE (date.substring (0, 4).containsOnly ("0123456789") && date[4] == '-' && date[7] == '-' && date[10] == 'T' && date[13] == ':'
                 && date[16] == ':')
        << date;
    // juce::Time counts months from 0, hence the minus one; the last two arguments are zero
    // milliseconds and local time.
    const auto deleted = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                     date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                     date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
    // The record drops fractions of a second, so its date may lie up to a second before the start
    // time; the absolute difference allows for both directions.
    EXPECT_LE (std::abs ((deleted - before).inSeconds()), 5.0);

    struct stat info;
    ASSERT_EQ (::stat (trash.getChildFile ("files").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u) << "the trash is private";
}

TEST (Trash, SameNamesNeverOverwriteEachOther)
{
    test::UserFoldersSandbox sandbox;
    const auto trash = sandbox.dataHome().getChildFile ("Trash");

    // A leftover in files without its record must survive as well.
    trash.getChildFile ("files").createDirectory();
    trash.getChildFile ("files/Mix.zarudor (3)").replaceWithText ("unrelated");
    trash.getChildFile ("files/Mix (3).zarudor").replaceWithText ("leftover");

    // The four items share a name but come from different folders. The first keeps it, the second
    // becomes Mix (2), the third finds (3) occupied by the leftover and takes (4), and the fourth
    // takes (5).
    for (int i = 1; i <= 4; ++i)
    {
        const auto item = (sandbox / ("Folder" + juce::String (i))).getChildFile ("Mix.zarudor");
        item.getParentDirectory().createDirectory();
        item.replaceWithText ("take " + juce::String (i));
        ASSERT_TRUE (Trash::moveToTrash (item));
    }

    EXPECT_EQ (fileNames (trash.getChildFile ("files")), juce::StringArray ({ "Mix (2).zarudor", "Mix (3).zarudor", "Mix (4).zarudor",
                                                                              "Mix (5).zarudor", "Mix.zarudor", "Mix.zarudor (3)" }));
    EXPECT_EQ (fileNames (trash.getChildFile ("info")), juce::StringArray ({ "Mix (2).zarudor.trashinfo", "Mix (4).zarudor.trashinfo",
                                                                             "Mix (5).zarudor.trashinfo", "Mix.zarudor.trashinfo" }));
    EXPECT_EQ (trash.getChildFile ("files/Mix (3).zarudor").loadFileAsString(), "leftover");
    EXPECT_EQ (trash.getChildFile ("files/Mix.zarudor (3)").loadFileAsString(), "unrelated");
    EXPECT_EQ (trash.getChildFile ("files/Mix (4).zarudor").loadFileAsString(), "take 3");
    EXPECT_EQ (trash.getChildFile ("files/Mix (5).zarudor").loadFileAsString(), "take 4");
    EXPECT_EQ (recordValue (trash.getChildFile ("info/Mix (4).zarudor.trashinfo"), "Path"),
               (sandbox / "Folder3/Mix.zarudor").getFullPathName());
}

TEST (Trash, PathIsPercentEncoded)
{
    // Every byte but unreserved characters and "/" is escaped, UTF-8 byte by byte.
    const auto text = Trash::trashInfoText (juce::String::fromUTF8 ("/m\xc3\xbcsic/Live #1/a%b&c (2).zarudor"),
                                            juce::Time (2024, 2, 9, 13, 5, 7, 0, true));
    EXPECT_EQ (text, "[Trash Info]\nPath=/m%C3%BCsic/Live%20%231/a%25b%26c%20%282%29.zarudor\nDeletionDate=2024-03-09T13:05:07\n");
}

TEST (Trash, FoldersLinksAndMissingItems)
{
    test::UserFoldersSandbox sandbox;
    const auto trash = sandbox.dataHome().getChildFile ("Trash");

    const auto folder = sandbox / "Old Set.v2";
    folder.getChildFile ("inner").createDirectory();
    ASSERT_TRUE (Trash::moveToTrash (folder));
    EXPECT_TRUE (trash.getChildFile ("files/Old Set.v2/inner").isDirectory());

    // The same name again: for a folder the number goes after everything, giving "Old Set.v2 (2)"
    // and not "Old Set (2).v2", since a dot in a folder name starts no extension.
    folder.createDirectory();
    ASSERT_TRUE (Trash::moveToTrash (folder));
    EXPECT_TRUE (trash.getChildFile ("files/Old Set.v2 (2)").isDirectory()) << "a folder keeps its whole name";

    // A link goes to the trash itself; what it points at stays.
    const auto target = sandbox / "target.zarudor";
    target.replaceWithText ("kept");
    const auto link = sandbox / "link.zarudor";
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (Trash::moveToTrash (link));
    EXPECT_TRUE (trash.getChildFile ("files/link.zarudor").isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "kept");

    // A dangling link exists and is trashed as well.
    ASSERT_EQ (::symlink ("/nonexistent/zizivedi", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (Trash::moveToTrash (link));
    // The earlier link still holds link.zarudor in the trash, and a link is numbered like a file,
    // before the extension.
    EXPECT_TRUE (trash.getChildFile ("files/link (2).zarudor").isSymbolicLink());

    EXPECT_TRUE (Trash::moveToTrash (sandbox / "never-existed.zarudor")) << "already gone counts as done";
}

TEST (Trash, ItemStaysWhenTheTrashCannotBeMade)
{
    test::UserFoldersSandbox sandbox;
    sandbox.dataHome().createDirectory();
    sandbox.dataHome().getChildFile ("Trash").replaceWithText ("not a folder");

    const auto item = sandbox / "Keep.zarudor";
    item.replaceWithText ("curve");

    EXPECT_FALSE (Trash::moveToTrash (item));
    EXPECT_EQ (item.loadFileAsString(), "curve");

    // Nor does it fall back to a trash at the top of the file system.
    for (auto folder = sandbox.root(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        EXPECT_FALSE (folder.getParentDirectory().getChildFile (".Trash-" + juce::String ((int) ::getuid())).exists());
}

TEST (Trash, MoveIntoATopDirectoryTrashRecordsTheRelativePath)
{
    test::UserFoldersSandbox folder;
    const auto top = folder / "volume";
    const auto item = top.getChildFile ("Refs/Song.zarudor");
    item.getParentDirectory().createDirectory();
    item.replaceWithText ("curve");

    const auto trash = top.getChildFile (".Trash-1000");
    // The third argument is written to the record as the path, so the text stays relative to the
    // top directory. The file itself lands in files under its bare name, without Refs.
    ASSERT_TRUE (Trash::moveInto (item, trash, "Refs/Song.zarudor"));
    EXPECT_FALSE (item.exists());
    EXPECT_TRUE (trash.getChildFile ("files/Song.zarudor").existsAsFile());
    EXPECT_EQ (recordValue (trash.getChildFile ("info/Song.zarudor.trashinfo"), "Path"), "Refs/Song.zarudor");
}

} // namespace
} // namespace zizivedi
