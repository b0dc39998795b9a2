/*
 * Library::replace is driven against real files in a sandbox: a stored reference is written, the
 * library scanned, a new analysis put in under the stored id, and the file on disk and the index
 * are both read back. The two builders give opposite values to the fields that matter, so an
 * assertion can tell which side a value came from. The index has to be filled by rescan() before
 * replace() can find an id. The later tests cover an old file that can't be read, an id that isn't
 * there and a folder that can't be written.
 */
#include "library/CurveFile.h"
#include "library/Library.h"
#include "support/LibraryServiceFixture.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

using test::makeStoredCurve;
using test::ServiceSandbox;
using test::writeStoredCurve;

/** The stored reference: a capture with regions, markers and a chunk of a later version. */
ReferenceCurve storedReference (const juce::String& sourcePath)
{
    // The last argument sets the number of window values: 5 here and 9 in newAnalysis(), so the
    // size of windowLoudness tells which analysis a file holds.
    auto curve = makeStoredCurve ("ref", "Stored Name", 5);
    curve.colour = "#00AAFF";
    curve.sourceType = "capture";
    curve.sourceApp = "Music Player";
    curve.sourcePath = sourcePath;
    curve.keptCapturePath = "/captures/kept.wav";

    ReferenceCurve::Region chorus;
    chorus.id = "1";
    chorus.name = "Chorus";
    chorus.start = 1.0;
    chorus.end = 3.0;
    curve.regions = { chorus };
    curve.markers = juce::JSON::parse ("[{\"at\": 2.5}]");
    // The size of 4 leaves out the literal's terminating null. The chunk is data the program has
    // no field for, and it has to survive the replacement all the same.
    curve.extraChunks.push_back ({ "NOTE", juce::MemoryBlock ("kept", 4) });
    return curve;
}

/** A fresh analysis of new audio, as a job delivers it: its own id, name and source facts. */
ReferenceCurve newAnalysis()
{
    // Id, name, colour, creation time and source differ from storedReference() on purpose. A value
    // that both sides shared would pass whichever one replace() had kept.
    auto curve = makeStoredCurve ("fresh-id", "file name", 9);
    curve.colour = "#7D86FF";
    curve.created = "2025-01-01T00:00:00.000+00:00";
    curve.sourceType = "file";
    curve.sourceApp = {};
    curve.sourcePath = "/music/new master.flac";
    curve.sourceHash = "new-hash";
    curve.sourceSize = 98765;
    curve.keptCapturePath = {};
    return curve;
}

// The old path and newSource are the input of a case. The four source strings after them are what
// the rewritten file has to hold.
struct CarryCase
{
    const char* what;
    const char* oldSourcePath;
    bool newSource;
    const char* sourceType;
    const char* sourceApp;
    const char* sourcePath;
    const char* keptCapturePath;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CarryCase. Without it a failure would print the struct as raw bytes.
void PrintTo (const CarryCase& c, std::ostream* os)
{
    *os << c.what;
}

class LibraryReplaceCarries : public ::testing::TestWithParam<CarryCase>
{
};

// Name, colour, creation time, regions, markers and unknown chunks come from the stored file.
// Window data, hash and size come from the new analysis, and only the remaining source fields
// depend on the case.
TEST_P (LibraryReplaceCarries, KeepsIdentityAndEditsAndTakesTheNewAnalysis)
{
    const auto& c = GetParam();
    ServiceSandbox box;
    const auto root = box.folders / "Library";
    // The file lies in a subfolder, so the checks on the entry's file and folder below also show
    // that a replacement stays where the old file was.
    const auto file = writeStoredCurve (root.getChildFile ("Set/Stored Name.zarudor"), storedReference (c.oldSourcePath));

    Library library (root);
    library.rescan();
    ASSERT_EQ (library.replace ("ref", newAnalysis(), c.newSource), Library::ReplaceResult::replaced);

    // Loading from the old path proves that the new curve was written over the old file and not
    // beside it under the analysis's own name.
    const auto written = CurveFile::load (file);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->id, "ref");
    EXPECT_EQ (written->name, "Stored Name");
    EXPECT_EQ (written->colour, "#00AAFF");
    EXPECT_EQ (written->created, "2024-05-01T10:00:00.000+02:00");
    ASSERT_EQ (written->regions.size(), 1u);
    EXPECT_EQ (written->regions[0].name, "Chorus");
    EXPECT_EQ (written->markers[0]["at"], juce::var (2.5));
    ASSERT_EQ (written->extraChunks.size(), 1u);
    EXPECT_EQ (written->extraChunks[0].tag, "NOTE");

    EXPECT_EQ (written->windowLoudness.size(), 9u) << "the new analysis";
    EXPECT_EQ (written->sourceHash, "new-hash") << "the new audio's hash and size always stay";
    EXPECT_EQ (written->sourceSize, 98765);
    EXPECT_EQ (written->sourceType, c.sourceType);
    EXPECT_EQ (written->sourceApp, c.sourceApp);
    EXPECT_EQ (written->sourcePath, c.sourcePath);
    EXPECT_EQ (written->keptCapturePath, c.keptCapturePath);

    // Rescanned on return: the index shows the new file.
    ASSERT_EQ (library.entries.size(), 1u);
    EXPECT_EQ (library.entries[0].file, file);
    EXPECT_EQ (library.entries[0].folder, "Set");
    EXPECT_EQ (library.entries[0].sourceHash, "new-hash");
    EXPECT_DOUBLE_EQ (library.entries[0].durationSeconds, 11.0);
    EXPECT_TRUE (box.trashFiles().findChildFiles (juce::File::findFiles, false).isEmpty()) << "nothing trashed";
}

// The three cases are the old path kept, an empty old path filled from the new analysis, and a new
// source taken whole. GoogleTest wants unique names of letters, digits and underscores, so the
// last argument drops the punctuation: "same audio, no old path: the new path" becomes
// "same_audio_no_old_path_the_new_path".
INSTANTIATE_TEST_SUITE_P (
    Library, LibraryReplaceCarries,
    ::testing::Values (CarryCase { "same audio keeps the old source", "/music/old master.wav", false, "capture", "Music Player",
                                   "/music/old master.wav", "/captures/kept.wav" },
                       CarryCase { "same audio, no old path: the new path", "", false, "capture", "Music Player", "/music/new master.flac",
                                   "/captures/kept.wav" },
                       CarryCase { "new audio takes its own source", "/music/old master.wav", true, "file", "", "/music/new master.flac",
                                   "" }),
    [] (const auto& testInfo)
    { return juce::String (testInfo.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replace (" ", "_").toStdString(); });

TEST (LibraryReplace, AnUnreadableOldFileGoesToTheTrashAndTheNewCurveTakesItsPlace)
{
    ServiceSandbox box;
    const auto root = box.folders / "Library";
    const auto file = writeStoredCurve (root.getChildFile ("Stored Name.zarudor"), storedReference ("/music/old.wav"));
    // The damage has to spare the summary, because the scan lists an entry from that alone. With
    // the summary broken too, replace() would find no "ref" and never get to the unreadable file.
    test::damageWindowData (file);
    ASSERT_FALSE (CurveFile::load (file).has_value());
    // The bytes are kept before the replacement to prove at the end that the trash got the damaged
    // file itself, unaltered.
    juce::MemoryBlock damaged;
    file.loadFileAsData (damaged);

    Library library (root);
    library.rescan();
    ASSERT_NE (library.find ("ref"), nullptr) << "listed: its summary reads";
    ASSERT_EQ (library.replace ("ref", newAnalysis(), false), Library::ReplaceResult::replaced);

    const auto written = CurveFile::load (file);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->id, "ref");
    EXPECT_EQ (written->name, "Stored Name");
    EXPECT_TRUE (written->regions.empty()) << "nothing could be carried over";
    // newSource is false, yet the new path stands here: with the old curve unreadable there is no
    // stored source to keep. Id and name still carry over.
    EXPECT_EQ (written->sourcePath, "/music/new master.flac");

    const auto trashed = box.trashFiles().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (trashed.size(), 1);
    juce::MemoryBlock inTrash;
    trashed[0].loadFileAsData (inTrash);
    EXPECT_EQ (inTrash, damaged);
}

TEST (LibraryReplace, UnknownIdsAndUnwritableFilesChangeNothing)
{
    ServiceSandbox box;
    const auto root = box.folders / "Library";
    const auto file = writeStoredCurve (root.getChildFile ("Folder/Stored Name.zarudor"), storedReference ("/music/old.wav"));
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    Library library (root);
    library.rescan();
    // An unknown id has a result of its own, notFound, apart from failed, which is for a known
    // reference whose file can't be written.
    EXPECT_EQ (library.replace ("nobody", newAnalysis(), false), Library::ReplaceResult::notFound);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // The folder becomes a file while the index still lists the reference in it.
    const auto folder = root.getChildFile ("Folder");
    // No rescan follows, so the index still finds "ref" and replace() goes on to the write. That
    // fails because the parent of the target path is now a plain file.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    EXPECT_EQ (library.replace ("ref", newAnalysis(), false), Library::ReplaceResult::failed);
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
}

} // namespace
} // namespace zizivedi
