/*
 * Exercises the library index against real files in a sandboxed folder tree. Most tests follow one
 * path: helpers write curve files straight to disk, a rescan or an editing call updates the
 * library's entries and folders, and the test then checks the index, the disk and the sandboxed
 * trash. Files written behind the library's back appear in it only after a rescan, while calls
 * such as add, rename and move are expected to show at once. The later tests put long names, link
 * mazes, kernel trees, pipes, sparse files and killed or concurrent saves in the scan's way. Those
 * last two need a helper program whose path comes from ZIZIVEDI_TEST_LIBRARY_PEER.
 */
#include "library/Library.h"
#include "library/CurveFile.h"
#include "library/platform/FileSafety.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zizivedi
{
namespace
{

// Builds a curve whose fields can be predicted from its arguments, so tests can check them after a
// round trip through disk. With id "g" and the default 4 windows, sourceSize is 1000 + 1 = 1001,
// durationSeconds is 4 + 2 = 6.0 and sourceHash is "hash-g". Two curves made with the same id
// therefore share hash and size as well.
ReferenceCurve makeCurve (const juce::String& id, const juce::String& name, int windows = 4)
{
    ReferenceCurve curve;
    curve.id = id;
    curve.name = name;
    curve.colour = "#7D86FF";
    curve.sourcePath = "/music/" + name + ".wav";
    curve.sourceHash = "hash-" + id;
    curve.sourceSize = 1000 + id.length();
    curve.durationSeconds = windows + 2.0;
    curve.analysisVersion = 2;
    curve.created = "2024-05-01T10:00:00Z";
    curve.integrated = -11.5;

    // Loudness and bins grow together, one item per window, so both lists keep the same length.
    for (int i = 0; i < windows; ++i)
    {
        curve.windowLoudness.push_back (-12.0f);
        curve.windowBins.push_back ({});
    }

    // Runs last, once the windows are in place, and passes the curve's own gates back in so that
    // they stay at their defaults.
    curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
    return curve;
}

/** Writes a curve file straight to disk, as another program or a file manager would. */
juce::File writeCurve (const juce::File& file, const ReferenceCurve& curve)
{
    // The parent folder, and the library root with it, may not exist yet: the fixture only names
    // the root, so the first write of a test is often what creates it.
    file.getParentDirectory().createDirectory();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a file.
    EXPECT_TRUE (CurveFile::save (curve, file)) << file.getFullPathName();
    return file;
}

// Flattens the index into one list in entry order, so a single comparison checks names, folders
// and sorting together. An entry in the root gives "Alpha"; one in a folder gives "live/2024:
// Deep".
juce::StringArray names (const Library& library)
{
    juce::StringArray result;

    for (const auto& entry : library.entries)
        result.add (entry.folder.isEmpty() ? entry.name : entry.folder + ": " + entry.name);

    return result;
}

// Keeps the nanoseconds that stat reports, which the tests need to put a time back exactly.
struct timespec modificationTime (const juce::File& file)
{
    struct stat info
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mtim;
}

// The two slots are the access time and the modification time, and both get the same value. The
// inode's change time cannot be set this way: it moves on to the present.
bool setModificationTime (const juce::File& file, const struct timespec& time)
{
    const struct timespec times[2] = { time, time };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
}

/** Overwrites a file's bytes in place (same inode, same size) and puts its time back. */
void scribbleInPlace (const juce::File& file)
{
    // Read before the write, since writing is what changes it.
    const auto time = modificationTime (file);
    const auto size = (size_t) file.getSize();
    // Opened without O_TRUNC or O_CREAT, so the inode and the length stay as they are and only the
    // bytes differ.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    // A fatal assertion here leaves this helper only; the calling test carries on with its next
    // line.
    ASSERT_GE (fd, 0);
    const std::vector<char> garbage (size, 'x');
    ASSERT_EQ (::write (fd, garbage.data(), size), (ssize_t) size);
    ::close (fd);
    // Comes after the write and the close, so nothing moves the time again afterwards.
    ASSERT_TRUE (setModificationTime (file, time));
}

// Lists the top level of the sandbox's Trash/files. Directory iteration has no fixed order, so the
// names are sorted before they are compared with a literal list.
juce::StringArray trashedNames (const test::UserFoldersSandbox& sandbox)
{
    juce::StringArray result;

    for (const auto& entry : juce::RangedDirectoryIterator (sandbox.dataHome().getChildFile ("Trash/files"), false))
        result.add (entry.getFile().getFileName());

    result.sort (false);
    return result;
}

/** A library in a temporary folder, with HOME and the XDG folders (and so the trash) redirected. */
class LibraryTest : public ::testing::Test
{
protected:
    // Declaration order matters: members are built from top to bottom, so the environment is
    // redirected before the root's path is formed and the library is created, and it is restored
    // only after the library is gone.
    test::UserFoldersSandbox sandbox;
    juce::File root = sandbox / "Library";
    Library library { root };

    // Goes around the library on purpose: the index knows nothing of the file until the next
    // rescan.
    juce::File write (const juce::String& relativePath, const ReferenceCurve& curve)
    {
        return writeCurve (root.getChildFile (relativePath), curve);
    }
};

//==================================================================================================
TEST_F (LibraryTest, MissingOrEmptyRootIsAnEmptyLibrary)
{
    // A missing root is no error: it yields an empty index and an empty signature. That equals the
    // state of a new library, so rescan reports no change.
    EXPECT_FALSE (library.rescan());
    EXPECT_TRUE (library.entries.empty());
    EXPECT_TRUE (library.folders.isEmpty());
    EXPECT_EQ (library.scanSignature(), "");

    // Creating the empty root must not count as a change either, as there is still nothing to
    // list.
    root.createDirectory();
    EXPECT_FALSE (library.rescan());
    EXPECT_FALSE (library.rescan());

    root.getChildFile ("notes.txt").replaceWithText ("not a curve");
    EXPECT_FALSE (library.rescan()) << "other files are ignored";

    root.deleteRecursively();
    root.replaceWithText ("a file in the root's place");
    EXPECT_FALSE (library.rescan());
    EXPECT_TRUE (library.entries.empty());
}

// Covers sorting, filtering and the fields copied into an entry. The listed name comes from the
// curve's contents, not from its file name: Set 10/x.zarudor shows up as "In Set 10".
TEST_F (LibraryTest, ScanIndexesTheTreeInNaturalOrder)
{
    write ("Track 10.zarudor", makeCurve ("a", "Track 10"));
    write ("Track 2.zarudor", makeCurve ("b", "Track 2"));
    write ("beta.zarudor", makeCurve ("c", "beta"));
    write ("Alpha.ZARUDOR", makeCurve ("d", "Alpha"));
    write ("Set 10/x.zarudor", makeCurve ("e", "In Set 10"));
    write ("Set 2/y.zarudor", makeCurve ("f", "In Set 2"));
    write ("live/2024/z.zarudor", makeCurve ("g", "Deep"));
    root.getChildFile ("Empty").createDirectory();

    // Everything at or below a dot-named level is ignored.
    write (".hidden/h.zarudor", makeCurve ("h1", "Hidden folder"));
    write (".h.zarudor", makeCurve ("h2", "Hidden file"));
    write ("live/.cache/deeper/h.zarudor", makeCurve ("h3", "Below a hidden middle folder"));
    root.getChildFile ("live/readme.txt").replaceWithText ("not a curve");

    // Curves in the root come before those in folders. Numbers compare by value and case is
    // ignored, so "Track 2" precedes "Track 10" and "live" precedes "Set 2". Alpha.ZARUDOR shows
    // that the extension matches in either case.
    EXPECT_TRUE (library.rescan());
    EXPECT_EQ (names (library),
               juce::StringArray ({ "Alpha", "beta", "Track 2", "Track 10", "live/2024: Deep", "Set 2: In Set 2", "Set 10: In Set 10" }));
    // Folders are listed even when they hold no curve of their own: "Empty" has no files, and
    // "live" is there as the parent of "live/2024".
    EXPECT_EQ (library.folders, juce::StringArray ({ "Empty", "live", "live/2024", "Set 2", "Set 10" }));

    const auto* deep = library.find ("g");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (deep->folder, "live/2024");
    EXPECT_EQ (deep->file, root.getChildFile ("live/2024/z.zarudor"));
    EXPECT_EQ (deep->colour, "#7D86FF");
    EXPECT_DOUBLE_EQ (deep->integrated, -11.5);
    // 4 windows + 2.0 from makeCurve; the source size below is 1000 plus the one character of "g".
    EXPECT_DOUBLE_EQ (deep->durationSeconds, 6.0);
    EXPECT_EQ (deep->analysisVersion, 2);
    EXPECT_EQ (deep->sourceType, "file");
    EXPECT_EQ (deep->sourcePath, "/music/Deep.wav");
    EXPECT_EQ (deep->sourceHash, "hash-g");
    EXPECT_EQ (deep->sourceSize, 1001);
    EXPECT_EQ (deep->created, "2024-05-01T10:00:00Z");

    EXPECT_FALSE (library.rescan());
}

// Pins down what makes the scan reread a file. The bytes are ruined while inode, size and
// modification time stay the same, so the old entry surviving proves that the cache was used.
// Writing and resetting the time both move the inode's change time, so the test also requires that
// this alone does not trigger a read.
TEST_F (LibraryTest, UnchangedFilesAreNotReadAgain)
{
    const auto file = write ("Intro.zarudor", makeCurve ("a", "Intro"));
    ASSERT_TRUE (library.rescan());

    // Same inode, size and time: the scan must take the cached entry, not read the bytes.
    scribbleInPlace (file);
    EXPECT_FALSE (library.rescan());
    ASSERT_EQ (library.entries.size(), 1u);
    EXPECT_EQ (library.entries[0].name, "Intro");

    // Another file renamed over it with the very same size and time has a new inode: read again.
    const auto time = modificationTime (file);
    // Put in the same folder because rename cannot cross file systems. The name starts with a dot
    // and lacks the curve extension, so a scan would not list it.
    const auto replacement = root.getChildFile (".incoming");
    ASSERT_TRUE (file.copyFileTo (replacement));
    ASSERT_TRUE (setModificationTime (replacement, time));
    ASSERT_EQ (::rename (replacement.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    // Checks the premise of the next step: the time is still identical down to the nanosecond,
    // which leaves the inode as the difference to be noticed.
    EXPECT_EQ (modificationTime (file).tv_nsec, time.tv_nsec);

    EXPECT_TRUE (library.rescan());
    EXPECT_TRUE (library.entries.empty()) << "the scribbled copy was read and cannot be parsed";
}

// Walks through the kinds of change a file manager can cause. A rescan returns true once for each
// and false when nothing has moved since the last one.
TEST_F (LibraryTest, ChangesOnDiskAreNoticed)
{
    root.createDirectory();
    EXPECT_FALSE (library.rescan());

    // Saved outside the root first and then copied in, so the library meets a finished file it had
    // no part in writing.
    const auto outside = writeCurve (sandbox / "Downloads/Song.zarudor", makeCurve ("a", "Song"));
    ASSERT_TRUE (outside.copyFileTo (root.getChildFile ("Song.zarudor")));
    EXPECT_TRUE (library.rescan()) << "a file copied in";
    EXPECT_EQ (names (library), juce::StringArray ({ "Song" }));
    EXPECT_FALSE (library.rescan());

    // An unreadable curve file is never listed, but counts as a change each time it moves.
    const auto damaged = root.getChildFile ("Damaged.zarudor");
    damaged.replaceWithText ("not a curve file");
    EXPECT_TRUE (library.rescan());
    EXPECT_EQ (library.entries.size(), 1u);
    EXPECT_FALSE (library.rescan());
    // The text grows from 16 to 22 bytes, so the change shows in the size even if both writes fall
    // on the same clock tick.
    damaged.replaceWithText ("still not a curve file");
    EXPECT_TRUE (library.rescan());
    damaged.deleteFile();
    // Losing a file that was never listed still counts as a change, although the entries stay the
    // same.
    EXPECT_TRUE (library.rescan());

    writeCurve (root.getChildFile ("Song.zarudor"), makeCurve ("a", "Song, remastered"));
    EXPECT_TRUE (library.rescan()) << "a rewrite";
    EXPECT_EQ (names (library), juce::StringArray ({ "Song, remastered" }));

    // An empty folder is enough for a change, since the folder list is part of what a rescan
    // compares.
    root.getChildFile ("Live").createDirectory();
    EXPECT_TRUE (library.rescan()) << "a new folder";
    ASSERT_TRUE (root.getChildFile ("Live").moveFileTo (root.getChildFile ("Studio")));
    EXPECT_TRUE (library.rescan()) << "a renamed folder";
    ASSERT_TRUE (root.getChildFile ("Song.zarudor").moveFileTo (root.getChildFile ("Studio/Song.zarudor")));
    EXPECT_TRUE (library.rescan()) << "a moved file";
    // The entry follows the file to its new folder, and its name still comes from the contents
    // rewritten above.
    EXPECT_EQ (names (library), juce::StringArray ({ "Studio: Song, remastered" }));
}

TEST_F (LibraryTest, SetRootReadsTheNewFolder)
{
    write ("A.zarudor", makeCurve ("a", "A"));
    writeCurve (sandbox / "Other/B.zarudor", makeCurve ("b", "B"));
    library.rescan();

    // setRoot scans by itself: the entries of the new folder are there without a rescan, and those
    // of the old root are gone.
    EXPECT_TRUE (library.setRoot (sandbox / "Other"));
    EXPECT_EQ (names (library), juce::StringArray ({ "B" }));
    EXPECT_TRUE (library.setRoot (sandbox / "Other")) << "switching forgets the last signature";
    // The scan made by setRoot has already recorded the state on disk, so nothing is left to
    // report.
    EXPECT_FALSE (library.rescan());
    // The default lies below the home folder, which here is the sandbox's home, not that of the
    // user running the tests.
    EXPECT_EQ (Library::defaultRoot(), sandbox.home().getChildFile ("Music/Zizivedi"));
}

// Links to folders and files are followed, but a real folder is walked once and a link to the root
// or to anything above it is not entered. Without that rule the links below would make the walk
// endless or send it across the whole disk.
TEST_F (LibraryTest, LinksAreFollowedWithoutLoops)
{
    write ("Live/Gig.zarudor", makeCurve ("a", "Gig"));
    writeCurve (sandbox / "Elsewhere/Far.zarudor", makeCurve ("b", "Far"));

    // The lambda returns nothing so that ASSERT_EQ can be used in it; a failed link ends the
    // lambda, not the test.
    const auto link = [] (const juce::File& target, const juce::File& at)
    { ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0); };

    link (root, root.getChildFile ("Live/Back to root"));
    link (root.getChildFile ("Live"), root.getChildFile ("Live/Myself"));
    ::symlink ("..", root.getChildFile ("Live/Up").getFullPathName().toRawUTF8());
    // This target and "/" below both contain the library itself, so following either would come
    // back to the root by a longer path.
    link (sandbox.root(), root.getChildFile ("Live/Above the root"));
    link (juce::File ("/"), root.getChildFile ("Live/Everything"));
    // A folder outside the root that does not contain it is a legitimate target, and its curves
    // are listed under the link's name.
    link (sandbox / "Elsewhere", root.getChildFile ("Linked"));
    link (sandbox / "Elsewhere/Far.zarudor", root.getChildFile ("Shortcut.zarudor"));

    EXPECT_TRUE (library.rescan());
    EXPECT_EQ (library.folders, juce::StringArray ({ "Linked", "Live" }));
    // Far.zarudor is listed twice, through the folder link and through the file link: the
    // walk-once rule applies to folders, not to files.
    EXPECT_EQ (names (library), juce::StringArray ({ "Far", "Linked: Far", "Live: Gig" }));
    EXPECT_FALSE (library.rescan());

    // A loop through two links: A/toB -> B, B/toA -> A. Each real folder is walked once, under
    // its own path: the links lead to folders already walked.
    root.getChildFile ("A").createDirectory();
    root.getChildFile ("B").createDirectory();
    link (root.getChildFile ("B"), root.getChildFile ("A/toB"));
    link (root.getChildFile ("A"), root.getChildFile ("B/toA"));
    EXPECT_TRUE (library.rescan());
    // Neither "A/toB" nor "B/toA" appears, because both lead to folders that are listed under
    // their own paths.
    EXPECT_EQ (library.folders, juce::StringArray ({ "A", "B", "Linked", "Live" }));
}

//==================================================================================================
class LibraryFolderArgument : public LibraryTest, public ::testing::WithParamInterface<const char*>
{
};

// Each bad folder text is tried on the pure path helpers and on the calls that would write. The
// helpers answer with an empty File, and the writing calls must refuse before they touch the disk.
TEST_P (LibraryFolderArgument, IsRefusedAndNothingIsWrittenOutside)
{
    const juce::String folder (GetParam());
    write ("Intro.zarudor", makeCurve ("a", "Intro"));
    library.rescan();
    // Counts everything in the sandbox, not just in the library, so a file that escapes to a
    // neighbouring folder is noticed too. Links are not followed, to keep the count finite.
    const auto before =
        sandbox.root().findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size();

    EXPECT_FALSE (Library::isValidFolder (folder));
    EXPECT_EQ (library.folderDirectory (folder), juce::File());
    EXPECT_EQ (library.fileFor ("Intro", folder), juce::File());
    EXPECT_FALSE (library.add (makeCurve ("b", "Escape"), folder, false).has_value());
    // Tried with replace set as well, since that is a separate way to reach the write.
    EXPECT_FALSE (library.add (makeCurve ("c", "Escape"), folder, true).has_value());
    EXPECT_FALSE (library.move ("a", folder));
    EXPECT_FALSE (library.createFolder (folder));

    const auto imported = writeCurve (sandbox / "Downloads/Import.zarudor", makeCurve ("d", "Import"));
    EXPECT_FALSE (library.importCurveFile (imported, folder, nullptr).has_value());

    // The two extra items are the Downloads folder and Import.zarudor inside it, both made by the
    // test itself.
    EXPECT_EQ (sandbox.root().findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(),
               before + 2)
        << "only the import's source and its folder were added";
    // The refused move must leave the original where it was.
    EXPECT_TRUE (root.getChildFile ("Intro.zarudor").existsAsFile());
    EXPECT_FALSE (juce::File ("/Escape.zarudor").exists());
    EXPECT_FALSE (sandbox.home().getChildFile ("x").exists());
}

// The values cover absolute paths, parent and current levels, hidden levels, and empty levels from
// a doubled, leading or trailing slash. "Live/../../x" starts inside the library and still ends
// one level above it, so checking the first level alone would not do.
INSTANTIATE_TEST_SUITE_P (Library, LibraryFolderArgument,
                          ::testing::Values ("/tmp/zizivedi-escape", "/", "../x", "..", ".", "Live/../../x", ".hidden", "Live/.git",
                                             "Live//2024", "Live/", "/Live"));

TEST_F (LibraryTest, FolderAndNameTextsStayInsideTheRoot)
{
    // A level or a name beginning with "~" is an ordinary name inside the library, not the
    // home folder.
    const auto inRoot = [this] (const juce::String& path) { return juce::File (root.getFullPathName() + "/" + path); };

    // "~" alone, "~" with a folder below it, and "~" followed by a word, which a shell would read
    // as another user's home.
    for (const auto* folder : { "~", "~/x", "~stash" })
    {
        EXPECT_TRUE (Library::isValidFolder (folder));
        EXPECT_EQ (library.folderDirectory (folder), inRoot (folder));
    }

    const auto written = library.add (makeCurve ("a", "~Intro"), "~stash", false);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (*written, inRoot ("~stash/~Intro.zarudor"));
    EXPECT_TRUE (written->existsAsFile());
    EXPECT_EQ (names (library), juce::StringArray ({ "~stash: ~Intro" }));
    EXPECT_TRUE (library.createFolder ("~/x"));
    EXPECT_TRUE (inRoot ("~/x").isDirectory());
    // This is where "~/x" would have ended up had the tilde been expanded.
    EXPECT_FALSE (sandbox.home().getChildFile ("x").exists());

    // Names whose file name would begin with a dot would be hidden from the scan.
    const auto hidden = library.add (makeCurve ("b", ".secret"), "", false);
    ASSERT_TRUE (hidden.has_value());
    // The underscore goes in front of the dot, so the file stays visible to later scans.
    EXPECT_EQ (hidden->getFileName(), "_.secret.zarudor");
    // None of the three question marks can stay in the file name. What remains would be
    // ".zarudor", a hidden file, so the underscore is added here as well.
    const auto unnamed = library.add (makeCurve ("c", "???"), "", false);
    ASSERT_TRUE (unnamed.has_value());
    EXPECT_EQ (unnamed->getFileName(), "_.zarudor");
    EXPECT_NE (library.find ("b"), nullptr);
    EXPECT_NE (library.find ("c"), nullptr);
}

//==================================================================================================
TEST_F (LibraryTest, AddTakesAUniqueName)
{
    // Lower case on purpose: the "Intro" added below must collide with it although the two file
    // names differ on a case-sensitive disk.
    write ("Set/intro.zarudor", makeCurve ("a", "intro"));
    library.rescan();

    const auto second = library.add (makeCurve ("b", "Intro"), "Set", false);
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (*second, root.getChildFile ("Set/Intro (2).zarudor"));
    // The number goes into the curve's name as well as the file name, so list and disk agree.
    EXPECT_EQ (library.find ("b")->name, "Intro (2)");

    // "Intro" and "Intro (2)" are both taken now, so the search moves on to 3.
    library.add (makeCurve ("c", "Intro"), "Set", false);
    EXPECT_EQ (library.find ("c")->name, "Intro (3)");
    // Names need to be unique within one folder only.
    EXPECT_EQ (library.uniqueName ("Intro", "Other"), "Intro");

    // A new folder is created with its parents, even below a missing root.
    const auto nested = library.add (makeCurve ("d", "Deep"), "A/B/C", false);
    ASSERT_TRUE (nested.has_value());
    EXPECT_TRUE (root.getChildFile ("A/B/C/Deep.zarudor").existsAsFile());
    // The parent levels created on the way are in the folder list straight after the add, without
    // a rescan.
    EXPECT_TRUE (library.folders.contains ("A/B"));
}

// Replace applies to every reference in the folder with that name, ignoring case: "INTRO" and
// "Intro" in Set both give way, while the one in Other stays.
TEST_F (LibraryTest, ReplacingAddTrashesTheOldReferencesAfterWriting)
{
    write ("Set/old intro.zarudor", makeCurve ("a", "INTRO"));
    write ("Set/Intro.zarudor", makeCurve ("b", "Intro"));
    write ("Other/Intro.zarudor", makeCurve ("c", "Intro"));
    library.rescan();

    const auto written = library.add (makeCurve ("new", "Intro"), "Set", true);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (*written, root.getChildFile ("Set/Intro.zarudor"));

    EXPECT_EQ (names (library), juce::StringArray ({ "Other: Intro", "Set: Intro" }));
    EXPECT_EQ (library.find ("new")->file, *written);
    // Only the file under another name reaches the trash. The one already at Set/Intro.zarudor is
    // replaced by the new file at the same path.
    EXPECT_EQ (trashedNames (sandbox), juce::StringArray ({ "old intro.zarudor" }));
}

// Simulates a full disk with a file size limit. SIGXFSZ has to be ignored first, because its
// default action ends the process; once ignored, the oversized write simply fails with an error.
// The old reference must survive, which holds only if nothing is trashed before the new file is
// complete.
TEST_F (LibraryTest, FailedReplacingAddKeepsTheOldReference)
{
    write ("Set/old intro.zarudor", makeCurve ("a", "Intro"));
    library.rescan();

    // Make every write beyond 4 KiB fail (a curve file is larger), as on a full disk.
    ::signal (SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limited.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

    // Uses 40 windows instead of 4 to get well past the limit. No assertion stands between setting
    // and restoring the limit, since it holds for the whole process and an early return would pass
    // it on to later tests.
    const auto written = library.add (makeCurve ("new", "Intro", 40), "Set", true);
    ::setrlimit (RLIMIT_FSIZE, &saved);

    EXPECT_FALSE (written.has_value());
    EXPECT_TRUE (root.getChildFile ("Set/old intro.zarudor").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("Set/Intro.zarudor").exists());
    EXPECT_TRUE (trashedNames (sandbox).isEmpty());
    // Rebuilds the index from disk, so the checks below show what is really stored and not just
    // what the library remembers.
    library.rescan();
    EXPECT_EQ (names (library), juce::StringArray ({ "Set: Intro" }));
    EXPECT_EQ (library.entries[0].id, "a");
}

TEST_F (LibraryTest, ReplacingAddNeverOverwritesAnotherFile)
{
    // "Intro?" is stored as Intro.zarudor; adding "Intro" with replace must not overwrite it.
    write ("Intro.zarudor", makeCurve ("a", "Intro?"));
    library.rescan();

    // The names "Intro" and "Intro?" differ, so replace finds nothing to replace, yet both map to
    // the same file name. The new curve therefore takes a number, in its name as well as in its
    // file name.
    const auto written = library.add (makeCurve ("b", "Intro"), "", true);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->getFileName(), "Intro (2).zarudor");
    EXPECT_EQ (names (library), juce::StringArray ({ "Intro (2)", "Intro?" }));
}

TEST_F (LibraryTest, ImportCurveFile)
{
    write ("Intro.zarudor", makeCurve ("a", "Intro"));
    library.rescan();

    const auto downloads = sandbox / "Downloads";
    // Same id as the stored Intro, and so the same source hash and size; only the name and the
    // path derived from it differ. The refusal must therefore not depend on the name.
    auto same = makeCurve ("a", "Intro from a friend");
    const auto duplicate = writeCurve (downloads.getChildFile ("dup.zarudor"), same);

    juce::String error;
    EXPECT_FALSE (library.importCurveFile (duplicate, "", &error).has_value());
    // The message uses the name in the incoming file, not the one the library knows the curve by.
    EXPECT_EQ (error, "\"Intro from a friend\" is already in the library.");
    EXPECT_EQ (library.entries.size(), 1u);

    downloads.getChildFile ("bad.zarudor").replaceWithText ("hello");
    EXPECT_FALSE (library.importCurveFile (downloads.getChildFile ("bad.zarudor"), "", &error).has_value());
    EXPECT_EQ (error, "not a Zizivedi curve file");
    EXPECT_FALSE (library.importCurveFile (downloads.getChildFile ("missing.zarudor"), "", &error).has_value());
    EXPECT_EQ (error, "can't read " + downloads.getChildFile ("missing.zarudor").getFullPathName());
    // The error text is optional: a null pointer must not break a failing import.
    EXPECT_FALSE (library.importCurveFile (downloads.getChildFile ("missing.zarudor"), "", nullptr).has_value());

    // A new id with a name that is already taken in the root. It goes into Friends, where the name
    // is free, so it gets no number.
    auto other = makeCurve ("z", "Intro");
    other.colour = "#FF0000";
    other.regions.push_back ({ "1", "Chorus", 1.0, 3.0, false });
    const auto imported = library.importCurveFile (writeCurve (downloads.getChildFile ("other.zarudor"), other), "Friends", &error);
    ASSERT_TRUE (imported.has_value());
    EXPECT_EQ (*imported, root.getChildFile ("Friends/Intro.zarudor"));

    // Reads the imported file back from disk to show that regions and windows survive the import,
    // not just the fields an entry holds.
    const auto reread = CurveFile::load (*imported);
    ASSERT_TRUE (reread.has_value());
    EXPECT_EQ (reread->id, "z");
    EXPECT_EQ (reread->colour, "#FF0000");
    ASSERT_EQ (reread->regions.size(), 1u);
    EXPECT_EQ (reread->regions[0].name, "Chorus");
    EXPECT_EQ (reread->windowLoudness.size(), 4u);
}

/** A curve file whose META name is the given JSON string body, as another program might write it. */
juce::File writeCurveNamedInJson (const juce::File& file, const juce::String& id, const juce::String& jsonName)
{
    // Long enough to leave room for the names under test, and unusual enough not to turn up
    // elsewhere in the file by chance.
    const juce::String placeholder ("NAME-PLACEHOLDER-0123456789-ABCDEFGHIJ");
    const auto bytes = CurveFile::write (makeCurve (id, placeholder));
    // The size is passed explicitly because the data is binary: a constructor that stops at a zero
    // byte would cut it short.
    auto text = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // The quotes are part of the search text. makeCurve also puts the name inside sourcePath, as
    // "/music/...wav", and there it has no quotes directly around it.
    const auto quoted = "\"" + placeholder.toStdString() + "\"";
    const auto at = text.find (quoted);
    EXPECT_NE (at, std::string::npos);
    auto replacement = "\"" + jsonName.toStdString() + "\"";
    // A longer name would be cut by the resize below and lose its closing quote. The room is 38
    // characters plus two quotes, so an empty name becomes two quotes and 38 blanks.
    EXPECT_LE (replacement.size(), quoted.size());
    replacement.resize (quoted.size(), ' '); // blanks after the string: the chunk lengths hold
    text.replace (at, replacement.size(), replacement);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
    return file;
}

// Checks two separate rules. A name that is empty or blank after reading is replaced by the
// source's file name without its extension, or by "Untitled" if that is empty too. Control
// characters may stay in the name shown but become underscores in the file name on disk.
TEST_F (LibraryTest, ImportedNamesAreNeverEmptyAndFileNamesHoldNoControlCharacters)
{
    // One row: a label for failure messages, the name as raw JSON text, the source's file name,
    // and then the expected curve name and file name.
    struct Case
    {
        const char* what;
        juce::String jsonName, sourceName, name, fileName;
    };
    // Doubled backslashes reach the file as JSON escapes, so the JSON reader decodes them, not the
    // C++ compiler. The expected name for the escape case is split into two literals because a hex
    // escape takes in all the hex digits that follow, and the "c" would be one of them.
    const Case cases[] {
        { "empty", "", "Mix A.zarudor", "Mix A", "Mix A.zarudor" },
        { "blanks", "   ", "Mix B.zarudor", "Mix B", "Mix B.zarudor" },
        { "cut short at a zero", "\\u0000Hidden", "Mix C.zarudor", "Mix C", "Mix C.zarudor" },
        { "no file name either", "", ".zarudor", "Untitled", "Untitled.zarudor" },
        { "a file name with a line end", "", "two\nlines.zarudor", "two lines", "two lines.zarudor" },
        { "line ends", "line1\\nline2\\n", "x1.zarudor", "line1\nline2\n", "line1_line2_.zarudor" },
        { "tab and escape", "a\\tb\\u001bc\\u007f", "x2.zarudor",
          "a\tb\x1b"
          "c\x7f",
          "a_b_c_.zarudor" },
        { "a kept name", "Chorus", "x3.zarudor", "Chorus", "Chorus.zarudor" },
    };

    const auto downloads = sandbox / "Downloads";
    int n = 0;

    for (const auto& c : cases)
    {
        // A fresh id for each row, so that no import is refused as a duplicate of an earlier one.
        const auto id = "id-" + juce::String (++n);
        const auto source = writeCurveNamedInJson (downloads.getChildFile (c.sourceName), id, c.jsonName);
        juce::String error;
        const auto imported = library.importCurveFile (source, "Imports", &error);
        ASSERT_TRUE (imported.has_value()) << c.what << ": " << error;
        EXPECT_EQ (imported->getFileName(), c.fileName) << c.what;
        // Looked up by file, since the id in the library need not be the one written.
        const auto entry = std::find_if (library.entries.begin(), library.entries.end(),
                                         [&] (const auto& e) { return e.file == *imported; });
        ASSERT_NE (entry, library.entries.end()) << c.what;
        EXPECT_EQ (entry->name, c.name) << c.what;
        EXPECT_FALSE (entry->id.isEmpty()) << c.what; // the zero spoils the whole metadata, id included
        // Compares addresses: find must lead to this very entry, which also shows that its id is
        // not shared with an earlier one.
        EXPECT_EQ (library.find (entry->id), &*entry) << c.what;
    }
}

//==================================================================================================
TEST_F (LibraryTest, Rename)
{
    write ("Intro.zarudor", makeCurve ("a", "Intro"));
    write ("Outro.zarudor", makeCurve ("b", "Outro"));
    library.rescan();

    // Blanks and tabs around the typed name are dropped before it is stored.
    EXPECT_TRUE (library.rename ("a", "  Opening \t"));
    EXPECT_EQ (library.find ("a")->name, "Opening");
    EXPECT_EQ (library.find ("a")->file, root.getChildFile ("Opening.zarudor"));
    EXPECT_FALSE (root.getChildFile ("Intro.zarudor").exists());

    // Nothing is left after trimming, so the rename is refused and the old name stays.
    EXPECT_FALSE (library.rename ("a", "   "));
    EXPECT_FALSE (library.rename ("nobody", "X"));

    // "outro" differs from the existing "Outro" by case alone, which counts as taken when it
    // belongs to another reference.
    EXPECT_TRUE (library.rename ("a", "outro"));
    EXPECT_EQ (library.find ("a")->name, "outro (2)");

    // A change of case only keeps the name as typed and writes the file under it.
    EXPECT_TRUE (library.rename ("b", "OUTRO"));
    // No number this time: the name that matches apart from case is the reference's own.
    EXPECT_EQ (library.find ("b")->name, "OUTRO");
    EXPECT_EQ (library.find ("b")->file, root.getChildFile ("OUTRO.zarudor"));
    EXPECT_FALSE (root.getChildFile ("Outro.zarudor").exists());
    EXPECT_EQ (library.entries.size(), 2u);
}

// Changing case alone looks harmless because the name is the reference's own, but the target file
// may be someone else's. The name check alone cannot see that, so the disk has to be checked too.
TEST_F (LibraryTest, CaseOnlyRenameNeverOverwritesAnotherFile)
{
    // On this case-sensitive file system Intro.zarudor is another reference's file.
    write ("intro.zarudor", makeCurve ("a", "intro"));
    write ("Intro.zarudor", makeCurve ("b", "Opening"));
    write ("Mix.zarudor", makeCurve ("c", "mix"));
    // Cannot be parsed, so it is not in the index: a check against the entries alone would miss
    // it.
    root.getChildFile ("MIX.zarudor").replaceWithText ("a damaged file, still the user's");
    library.rescan();

    // No entry but this one is called "Intro", since the curve in Intro.zarudor is named
    // "Opening". The occupied file name is what forces the number.
    EXPECT_TRUE (library.rename ("a", "Intro"));
    EXPECT_EQ (library.find ("a")->name, "Intro (2)");
    ASSERT_NE (library.find ("b"), nullptr);
    EXPECT_EQ (library.find ("b")->file, root.getChildFile ("Intro.zarudor"));

    EXPECT_TRUE (library.rename ("c", "MIX"));
    EXPECT_EQ (library.find ("c")->name, "MIX (2)");
    EXPECT_EQ (root.getChildFile ("MIX.zarudor").loadFileAsString(), "a damaged file, still the user's");
    EXPECT_EQ (library.entries.size(), 3u);
}

TEST_F (LibraryTest, ColourRegionsAndSource)
{
    const auto file = write ("Intro.zarudor", makeCurve ("a", "Intro"));
    library.rescan();

    EXPECT_TRUE (library.setColour ("a", "#00FF88"));
    EXPECT_EQ (library.find ("a")->colour, "#00FF88");

    // The second region has -1.0 where the first has 2.0; that is the one expected to report
    // itself as a start point below.
    EXPECT_TRUE (library.setRegions ("a", { { "1", "Verse", 0.0, 2.0, true }, { "2", "Drop", 3.0, -1.0, true } }));
    auto reread = CurveFile::load (file);
    ASSERT_TRUE (reread.has_value());
    ASSERT_EQ (reread->regions.size(), 2u);
    EXPECT_EQ (reread->regions[1].name, "Drop");
    EXPECT_TRUE (reread->regions[1].isStartPoint());
    EXPECT_EQ (reread->windowLoudness.size(), 4u) << "the rest of the file is kept";

    const auto audio = sandbox / "Music/new.wav";
    audio.getParentDirectory().createDirectory();
    // One byte per character, which gives the 1234 that setSource is expected to take from the
    // file itself.
    audio.replaceWithText (juce::String::repeatedString ("a", 1234));
    EXPECT_TRUE (library.setSource ("a", audio, "hash-new"));
    EXPECT_EQ (library.find ("a")->sourcePath, audio.getFullPathName());
    EXPECT_EQ (library.find ("a")->sourceSize, 1234);
    EXPECT_EQ (library.find ("a")->sourceHash, "hash-new");
    EXPECT_EQ (library.findBySource ("hash-new", 1234), library.find ("a"));
    // Hash and size must both match: one byte off finds nothing.
    EXPECT_EQ (library.findBySource ("hash-new", 1235), nullptr);
    // An empty hash matches nothing, even with the right size.
    EXPECT_EQ (library.findBySource ("", 1234), nullptr);

    // A source that does not exist is accepted, and its size is recorded as 0.
    EXPECT_TRUE (library.setSource ("a", sandbox / "gone.wav", "h"));
    EXPECT_EQ (library.find ("a")->sourceSize, 0);
    EXPECT_EQ (library.find ("a")->sourceType, "file");

    EXPECT_FALSE (library.setColour ("nobody", "#000000"));

    // An entry whose file vanished since the scan cannot be edited, and nothing is written.
    file.deleteFile();
    // Fails although the index still has the entry: an edit needs the file, and it must not bring
    // a deleted one back.
    EXPECT_FALSE (library.setColour ("a", "#111111"));
    EXPECT_FALSE (file.exists());
}

TEST_F (LibraryTest, Move)
{
    const auto file = write ("Intro.zarudor", makeCurve ("a", "Intro"));
    write ("Set/Intro.zarudor", makeCurve ("b", "intro"));
    // A time far in the past serves as a marker: any rewrite would replace it with the present, so
    // finding it again proves the file was left alone or moved whole.
    ASSERT_TRUE (setModificationTime (file, { 1600000000, 0 }));
    library.rescan();

    // Moving a reference to the folder it is already in succeeds and does nothing. Treating it as
    // a real move would find its own name taken and number it.
    EXPECT_TRUE (library.move ("a", ""));
    EXPECT_EQ (modificationTime (file).tv_sec, 1600000000) << "nothing was touched";

    // Into a new folder: the file itself moves, contents and time kept.
    EXPECT_TRUE (library.move ("a", "Live/2024"));
    const auto moved = root.getChildFile ("Live/2024/Intro.zarudor");
    EXPECT_EQ (library.find ("a")->file, moved);
    EXPECT_EQ (modificationTime (moved).tv_sec, 1600000000);
    EXPECT_FALSE (file.exists());

    // Into a folder that holds the name: rewritten as "name (2)", the old file deleted.
    EXPECT_TRUE (library.move ("a", "Set"));
    // "Intro" collides with "intro" in Set. The new name must be stored inside the file as well,
    // so a plain move is not enough here.
    EXPECT_EQ (library.find ("a")->name, "Intro (2)");
    EXPECT_EQ (library.find ("a")->file, root.getChildFile ("Set/Intro (2).zarudor"));
    EXPECT_FALSE (moved.exists());
    EXPECT_EQ (library.find ("b")->name, "intro");
    EXPECT_FALSE (library.move ("nobody", "Set"));
}

TEST_F (LibraryTest, RemoveGoesToTheTrash)
{
    const auto file = write ("Set/Intro.zarudor", makeCurve ("a", "Intro"));
    library.rescan();

    // The file goes to the trash under its own name, together with a restore record in Trash/info.
    EXPECT_TRUE (library.remove ("a"));
    EXPECT_TRUE (library.entries.empty());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trashedNames (sandbox), juce::StringArray ({ "Intro.zarudor" }));
    EXPECT_TRUE (sandbox.dataHome().getChildFile ("Trash/info/Intro.zarudor.trashinfo").existsAsFile());
    // The id has left the index, so a second removal has nothing to act on. That differs from the
    // case below, where the entry is still listed and only its file is gone.
    EXPECT_FALSE (library.remove ("a"));

    // Already gone from disk counts as removed.
    write ("Outro.zarudor", makeCurve ("b", "Outro"));
    library.rescan();
    root.getChildFile ("Outro.zarudor").deleteFile();
    EXPECT_TRUE (library.remove ("b"));
    EXPECT_TRUE (library.entries.empty());
}

class LibraryCreateFolder : public LibraryTest, public ::testing::WithParamInterface<const char*>
{
};

// The root is created first so that an empty folder is there to be counted. Direct children are
// enough: a nested folder would need a parent at the top level.
TEST_P (LibraryCreateFolder, RefusesBadNames)
{
    root.createDirectory();
    EXPECT_FALSE (library.createFolder (GetParam()));
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Backslashes count as separators here, so the last but one value climbs out of the library just
// as it would with slashes. "a..b" is refused as well, although none of its levels is a plain
// "..".
INSTANTIATE_TEST_SUITE_P (Library, LibraryCreateFolder,
                          ::testing::Values ("", "   ", ".config", "a..b", "Live/.git", "Live//2024", "/etc/zz", "\\\\server",
                                             "Live\\..\\..\\x", "Live/"));

TEST_F (LibraryTest, CreateFolderMakesEveryLevel)
{
    // Blanks around the whole text are dropped, and missing parents are created on the way.
    EXPECT_TRUE (library.createFolder ("  Live/2024 "));
    EXPECT_TRUE (root.getChildFile ("Live/2024").isDirectory());
    EXPECT_TRUE (library.createFolder ("Studio\\Mixes"));
    EXPECT_TRUE (root.getChildFile ("Studio/Mixes").isDirectory());
    EXPECT_TRUE (library.createFolder ("Live")) << "an existing folder is fine";
    EXPECT_EQ (library.folders, juce::StringArray ({ "Live", "Live/2024", "Studio", "Studio/Mixes" }));

    root.getChildFile ("Taken").replaceWithText ("a file");
    // A file already has the name, so the folder cannot be made, unlike "Live" above, which was
    // already a folder.
    EXPECT_FALSE (library.createFolder ("Taken"));
}

// Copying a file by hand gives two curves with one id. Both stay listed, and a lookup by id
// settles on the first in sorted order, here "A" although "B" was written first.
TEST_F (LibraryTest, DuplicateIdsAreAllListed)
{
    write ("B.zarudor", makeCurve ("same", "B"));
    write ("A.zarudor", makeCurve ("same", "A"));
    library.rescan();

    ASSERT_EQ (library.entries.size(), 2u);
    EXPECT_EQ (library.find ("same")->name, "A") << "the first in list order";
    // contains compares names without regard to case, and only within the folder given.
    EXPECT_TRUE (library.contains ("a", ""));
    EXPECT_FALSE (library.contains ("a", "Other"));
}

//==================================================================================================
// Names that the file system cannot hold as they are

juce::String repeated (const juce::String& piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// The names are added in this order to one folder, so later ones meet the files of the earlier
// ones.
struct LongNamesCase
{
    const char* what;
    juce::StringArray names;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. Failures then show the label instead of a dump of the value.
void PrintTo (const LongNamesCase& c, std::ostream* os)
{
    *os << c.what;
}

class LibraryLongNames : public LibraryTest, public ::testing::WithParamInterface<LongNamesCase>
{
};

TEST_P (LibraryLongNames, ShareTheirStartYetGetFilesOfTheirOwn)
{
    // Each name cut to the longest file name gives the same file as the first: without a number
    // that survives the cut, the search for a free name never ends.
    for (const auto& name : GetParam().names)
    {
        // A random id each time, so that the names are the only thing the references have in
        // common.
        const auto written = library.add (makeCurve (juce::Uuid().toString(), name), "Set", false);
        ASSERT_TRUE (written.has_value()) << name;
        // The limit counts UTF-8 bytes, not characters, and includes the extension.
        EXPECT_LE (written->getFileName().getNumBytesAsUTF8(), (size_t) Library::maxFileNameBytes);
    }

    ASSERT_EQ (library.entries.size(), (size_t) GetParam().names.size());

    // A set drops repeated paths, so its size falls below the number of entries if two of them
    // share a file.
    std::set<juce::String> files;

    for (const auto& entry : library.entries)
    {
        files.insert (entry.file.getFullPathName());
        EXPECT_TRUE (entry.file.existsAsFile());
    }

    EXPECT_EQ (files.size(), library.entries.size()) << "one file each";

    for (const auto& name : GetParam().names)
    {
        // Only the start is compared, because a number may have been added. The cut applies to the
        // file name; the name in the curve stays whole.
        const auto found = std::any_of (library.entries.begin(), library.entries.end(),
                                        [&] (const Library::Entry& e) { return e.name.startsWith (name); });
        EXPECT_TRUE (found) << "the whole title is kept: " << name;
    }

    // No scan has run before this one, so the adds alone must have kept the index and its
    // signature in step with the disk.
    EXPECT_FALSE (library.rescan());
}

const juce::String classicalTitle = "Ludwig van Beethoven: Symphony No. 9 in D minor, Op. 125 \"Choral\", performed by the "
                                    "Vienna Philharmonic Orchestra and the Vienna State Opera Chorus, conducted live in the "
                                    "Musikverein, Vienna, remastered from the original broadcast tapes";

// ".zarudor" is 8 bytes, so in the second case the first name fills the limit exactly and the 300
// letters after it are cut to the same text. In the last case the names already end in " (2)",
// which must not be mistaken for a number that makes the file unique.
INSTANTIATE_TEST_SUITE_P (
    Library, LibraryLongNames,
    ::testing::Values (LongNamesCase { "movements of one long title",
                                       { classicalTitle + " - I. Allegro ma non troppo, un poco maestoso",
                                         classicalTitle + " - II. Molto vivace", classicalTitle + " - III. Adagio molto e cantabile" } },
                       LongNamesCase { "a long name after one of the longest file name",
                                       { repeated ("a", Library::maxFileNameBytes - 8), repeated ("a", 300) } },
                       LongNamesCase { "a name that already carries a number",
                                       { repeated ("b", 250) + " (2)", repeated ("b", 250) + " (2)", repeated ("b", 250) } }));

// The new title has as many bytes as the old one but other characters, so the rename meets the
// same length limit again.
struct TitleCase
{
    const char* what;
    juce::String title;
    juce::String renamedTo;
};

void PrintTo (const TitleCase& c, std::ostream* os)
{
    *os << c.what;
}

class LibraryTitle : public LibraryTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P (LibraryTitle, AnyTitleSavesAndRenames)
{
    const auto& c = GetParam();
    // Guards the test data: 120 letters of 2 bytes and 80 characters of 3 bytes give 240, and 70
    // emoji of 4 bytes give 280. A limit counted in characters would let all of them through.
    ASSERT_GE (c.title.getNumBytesAsUTF8(), (size_t) 240) << "longer in bytes than in characters";

    const auto written = library.add (makeCurve ("a", c.title), "", false);
    ASSERT_TRUE (written.has_value());
    ASSERT_NE (library.find ("a"), nullptr);
    // The full title is kept in the curve even where the file name had to be cut.
    EXPECT_EQ (library.find ("a")->name, c.title);
    EXPECT_LE (written->getFileName().getNumBytesAsUTF8(), (size_t) Library::maxFileNameBytes);
    // The cut must come out of the title, as a file without the extension would be missing from
    // the next scan.
    EXPECT_TRUE (written->getFileName().endsWith (".zarudor"));

    ASSERT_TRUE (library.rename ("a", c.renamedTo));
    ASSERT_NE (library.find ("a"), nullptr);
    EXPECT_EQ (library.find ("a")->name, c.renamedTo);
    EXPECT_TRUE (library.find ("a")->file.existsAsFile());
    EXPECT_FALSE (written->exists());
    EXPECT_EQ (library.entries.size(), 1u);

    // The trash takes it too: its restore record's name is longer still.
    EXPECT_TRUE (library.remove ("a"));
    EXPECT_TRUE (library.entries.empty());
}

// The bytes are spelled out and passed through fromUTF8 because a juce::String built from a plain
// char literal expects ASCII.
INSTANTIATE_TEST_SUITE_P (Library, LibraryTitle,
                          ::testing::Values (TitleCase { "120 Cyrillic letters", repeated (juce::String::fromUTF8 ("\xd0\x96"), 120),
                                                         repeated (juce::String::fromUTF8 ("\xd0\xaf"), 120) },
                                             TitleCase { "80 CJK characters", repeated (juce::String::fromUTF8 ("\xe6\x97\xa5"), 80),
                                                         repeated (juce::String::fromUTF8 ("\xe6\x9c\x88"), 80) },
                                             TitleCase { "70 emoji", repeated (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), 70),
                                                         repeated (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb6"), 70) }));

//==================================================================================================
// Hostile folders

/** Folders n0 ... n<depth>, each holding two links to the next: no loop, but as many paths to
    the last folder as 2 to the power of the depth. With inside set the folders all sit in the
    root; otherwise only n0 does, and the others are reached through the links alone. */
class LibraryLinkDiamond : public LibraryTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (LibraryLinkDiamond, EveryRealFolderIsWalkedOnce)
{
    // A walk that followed each path would reach the last folder 2 to the power of 30 times, about
    // 1.07 billion, so a missing walk-once rule shows as a test that does not end.
    constexpr int depth = 30;
    const auto inside = GetParam();
    const auto outside = sandbox / "Elsewhere";
    const auto folder = [&] (int i) { return (inside || i == 0 ? root : outside).getChildFile ("n" + juce::String (i)); };

    // Runs to depth inclusive, which makes 31 folders. Writing the curves also creates the folders
    // that the links in the next loop are placed in.
    for (int i = 0; i <= depth; ++i)
        writeCurve (folder (i).getChildFile ("c.zarudor"), makeCurve ("c" + juce::String (i), "C" + juce::String (i)));

    for (int i = 0; i < depth; ++i)
        for (const auto* name : { "a", "b" })
            ASSERT_EQ (
                ::symlink (folder (i + 1).getFullPathName().toRawUTF8(), folder (i).getChildFile (name).getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (library.rescan());
    EXPECT_EQ (library.folders.size(), depth + 1);
    EXPECT_EQ (library.entries.size(), (size_t) depth + 1) << "each folder's file is listed once";

    // With the folders in the root, each can be reached directly as well as through links, and the
    // direct path must win: "n30", not "n0/a/a" and so on.
    if (inside)
    {
        EXPECT_TRUE (library.folders.contains ("n30")) << "a folder in the library is listed under its own path";
    }
    else
    {
        // From outside, a folder is listed under the first path that reaches it. "n0/a" comes
        // before "n0/b", and both lead to n1, so the second is dropped; "n0/a/a" is n2.
        EXPECT_TRUE (library.folders.contains ("n0/a/a"));
        EXPECT_FALSE (library.folders.contains ("n0/b"));
    }

    EXPECT_FALSE (library.rescan());
}

INSTANTIATE_TEST_SUITE_P (Library, LibraryLinkDiamond, ::testing::Bool());

/** A library folder that is, or links to, one of the kernel's trees. */
struct PseudoCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the list.
    const char* name;
    const char* target;
};

class LibraryPseudoFolders : public LibraryTest, public ::testing::WithParamInterface<PseudoCase>
{
};

TEST_P (LibraryPseudoFolders, AreNeverEnteredAsRootOrThroughALink)
{
    const auto target = juce::File (GetParam().target);

    // Containers and other systems may lack some of these trees; the case is then skipped, not
    // failed.
    if (! target.isDirectory())
        GTEST_SKIP() << GetParam().target << " is not here";

    // Also creates the root, which must exist before the link can be put in it, and gives the scan
    // something real to find.
    write ("Real/Mine.zarudor", makeCurve ("mine", "Mine"));
    ASSERT_EQ (::symlink (GetParam().target, root.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

    library.rescan();
    EXPECT_EQ (library.folders.joinIntoString (", "), "Real") << "a link into it is not followed";
    EXPECT_EQ (names (library).joinIntoString (", "), "Real: Mine");

    // A second library with the kernel tree as its root checks the other way in, where no link is
    // involved.
    Library kernel (target);
    kernel.rescan();
    EXPECT_TRUE (kernel.folders.isEmpty()) << "as the root, nothing below it is walked";
    EXPECT_TRUE (kernel.entries.empty());
}

INSTANTIATE_TEST_SUITE_P (Library, LibraryPseudoFolders,
                          ::testing::Values (PseudoCase { "proc", "/proc" }, PseudoCase { "processSelf", "/proc/self" },
                                             PseudoCase { "sys", "/sys" }, PseudoCase { "cgroups", "/sys/fs/cgroup" },
                                             PseudoCase { "dev", "/dev" }, PseudoCase { "terminals", "/dev/pts" }),
                          [] (const ::testing::TestParamInfo<PseudoCase>& param) { return std::string (param.param.name); });

// Opening a pipe for reading waits for a writer, and /dev/zero has no end, so a scan that simply
// opened whatever has the extension would hang on either. The test returning at all is part of
// what it proves.
TEST_F (LibraryTest, PipesAndDevicesAreUnreadableAndNeverBlock)
{
    write ("Good.zarudor", makeCurve ("good", "Good"));
    const auto pipe = root.getChildFile ("x.zarudor");
    const auto zero = root.getChildFile ("zero.zarudor");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.zarudor", root.getChildFile ("dangling.zarudor").getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (library.rescan());
    EXPECT_EQ (names (library), juce::StringArray ({ "Good" }));
    // The path in the signature means the item was seen and recorded, which is why the second
    // rescan reports no change instead of trying it again.
    EXPECT_TRUE (library.scanSignature().contains (pipe.getFullPathName() + "|")) << "counted as an unreadable curve file";
    EXPECT_TRUE (library.scanSignature().contains (zero.getFullPathName() + "|"));
    EXPECT_FALSE (library.rescan());

    // The loaders must hold up on their own too, because they are also called without a scan in
    // front of them.
    for (const auto& file : { pipe, zero })
    {
        juce::String error;
        EXPECT_FALSE (CurveFile::load (file, &error).has_value());
        EXPECT_EQ (error, "can't read " + file.getFullPathName());
        EXPECT_FALSE (CurveFile::loadSummary (file).has_value());
    }

    juce::String error;
    EXPECT_FALSE (library.importCurveFile (zero, "", &error).has_value());
    EXPECT_EQ (error, "can't read " + zero.getFullPathName());
}

TEST_F (LibraryTest, AHugeSparseFileIsRefusedWithoutReadingIt)
{
    write ("Good.zarudor", makeCurve ("good", "Good"));

    // 64 GiB that take no room on disk: a curve file's start, then a hole.
    const auto huge = root.getChildFile ("huge.zarudor");
    // A genuine curve start, so the refusal has to come from the size and not from a bad header.
    const auto bytes = CurveFile::write (makeCurve ("huge", "Huge"));
    ASSERT_TRUE (huge.replaceWithData (bytes.getData(), bytes.getSize()));
    // 64 shifted left by 30 is 68,719,476,736 bytes. The cast comes first because the shift would
    // overflow a 32-bit int.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 64 << 30), 0);

    EXPECT_TRUE (library.rescan());
    EXPECT_EQ (names (library), juce::StringArray ({ "Good" }));

    juce::String error;
    EXPECT_FALSE (CurveFile::load (huge, &error).has_value());
    EXPECT_EQ (error, "file too large");
    EXPECT_FALSE (library.importCurveFile (huge, "", &error).has_value());
    EXPECT_EQ (error, "file too large");

    // Shrinks the same file to just past the limit, where an off-by-one in the comparison would
    // show.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) CurveFile::maxFileBytes + 1), 0);
    EXPECT_FALSE (CurveFile::load (huge, &error).has_value());
    EXPECT_EQ (error, "file too large") << "one byte beyond the limit";
}

// Picks out the names that begin with a dot. The tests below put nothing else of that kind in the
// root, so what it returns there is what the saves left behind.
juce::StringArray temporaryFiles (const juce::File& folder)
{
    juce::StringArray result;

    for (const auto& item : FileSafety::listFolder (folder))
        if (item.name.startsWithChar ('.'))
            result.add (item.name);

    return result;
}

// Leftovers of killed saves must go although they are only moments old, while the next test
// requires that a running save keeps its file. Age alone therefore cannot decide what the scan
// deletes.
TEST_F (LibraryTest, SavesKilledMidwayLeaveNothingOnceScanned)
{
    root.createDirectory();
    const auto file = root.getChildFile ("Churn.zarudor");
    // The fixed seed repeats the same delays on each run, though where in a save the kill lands
    // still varies.
    juce::Random random (42);
    int kills = 0, hits = 0;

    // Until a few kills have hit a save in progress (a temporary file stays behind).
    for (; kills < 200 && hits < 5; ++kills)
    {
        // Files from earlier rounds are still there, since no scan runs inside the loop, so a hit
        // is measured as growth over this count.
        const auto before = temporaryFiles (root).size();
        // Started with no output streams to collect, so the peer cannot stall on a full pipe that
        // nobody reads.
        juce::ChildProcess peer;
        ASSERT_TRUE (peer.start (juce::StringArray { ZIZIVEDI_TEST_LIBRARY_PEER, "curve-churn", file.getFullPathName(), "60000" }, 0));
        // Once the peer saves (a slow build starts it late), a kill at a random moment of its churn.
        const auto modified = file.getLastModificationTime();
        // Ends when the curve file changes, a temporary file appears or the peer exits, and gives
        // up after 1000 waits of 2 ms, about 2 seconds.
        for (int wait = 0;
             wait < 1000 && file.getLastModificationTime() == modified && temporaryFiles (root).size() == before && peer.isRunning();
             ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        // Between 1 and 20 ms, to spread the kills over different stages of a save.
        std::this_thread::sleep_for (std::chrono::milliseconds (1 + random.nextInt (20)));
        peer.kill();
        // The process must be gone before the files are counted; otherwise one that is about to be
        // renamed could pass for a leftover.
        peer.waitForProcessToFinish (10000);
        hits += temporaryFiles (root).size() > before ? 1 : 0;
    }

    // Without at least one hit there would be nothing to clean up, and the checks below would pass
    // without proving anything.
    ASSERT_GT (hits, 0) << "no kill out of " << kills << " hit a save";

    // One left by an earlier version, long ago, in a folder below.
    const auto earlier = writeCurve (root.getChildFile ("Live/.c_temp1a2b3c.zarudor"), makeCurve ("c", "c"));
    const struct timespec longAgo
    {
        1600000000, 0
    };
    ASSERT_TRUE (setModificationTime (earlier, longAgo));

    library.rescan();
    EXPECT_FALSE (earlier.exists());
    // The root's leftovers from the killed saves are gone as well, after a single scan.
    EXPECT_TRUE (temporaryFiles (root).isEmpty()) << temporaryFiles (root).joinIntoString (", ");
}

// Runs scans without pause against another process that keeps saving the same file. A scan that
// deleted the temporary file in the middle of a save would make that save fail, and the peer's
// exit code would tell.
TEST_F (LibraryTest, ScansNeverTakeTheTemporaryFileOfASaveInProgress)
{
    root.createDirectory();
    const auto file = root.getChildFile ("Churn.zarudor");
    // The async policy is required: a deferred task would never report ready to wait_for, and the
    // loop below would not end.
    auto peer = std::async (std::launch::async,
                            [&] {
                                return test::runCommand ({ ZIZIVEDI_TEST_LIBRARY_PEER, "curve-churn", file.getFullPathName(), "1500" });
                            });

    // A wait of zero only polls, so the scans follow one another as fast as they can while the
    // peer runs.
    while (peer.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        library.rescan();

    const auto result = peer.get();
    EXPECT_EQ (result.exitCode, 0) << "every save of the other process succeeded: " << result.output;
    EXPECT_TRUE (temporaryFiles (root).isEmpty());
    // The last save may have landed after the loop's final scan, so one more brings the index up
    // to date before it is checked.
    library.rescan();
    ASSERT_EQ (library.entries.size(), 1u);
    EXPECT_EQ (library.entries[0].name, "Churn");
}

} // namespace
} // namespace zizivedi
