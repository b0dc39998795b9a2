/*
 * Checks that a seen tour is remembered purely as a marker file, by marking, querying and deleting
 * inside a sandboxed configuration folder, and that a marker which can't be written raises no
 * error.
 */
#include "library/TourMarks.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

TEST (TourMarks, MarkerMakesATourSeenUntilItIsDeleted)
{
    test::UserFoldersSandbox sandbox;
    // Constructed after the sandbox, because the default folder must resolve below the sandbox's
    // configHome, as the first expectation confirms.
    const TourMarks marks;
    const auto marker = sandbox.configHome().getChildFile ("Vantrell/Zizivedi/.tour-plugin");

    EXPECT_EQ (marks.folder, sandbox.configHome().getChildFile ("Vantrell/Zizivedi"));
    EXPECT_FALSE (marks.hasSeen ("plugin"));

    marks.markSeen ("plugin");
    EXPECT_TRUE (marks.hasSeen ("plugin"));
    EXPECT_FALSE (marks.hasSeen ("app"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (marker.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "1") << "a single character, no line break";
    EXPECT_EQ (marks.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file stays behind";

    marks.markSeen ("plugin");
    EXPECT_TRUE (marks.hasSeen ("plugin"));

    ASSERT_TRUE (marker.deleteFile());
    EXPECT_FALSE (marks.hasSeen ("plugin"));
}

TEST (TourMarks, OnlyAFileCountsAndFailuresPassSilently)
{
    test::UserFoldersSandbox folder;

    const TourMarks marks (folder / "settings");
    (folder / "settings/.tour-app").createDirectory();
    EXPECT_FALSE (marks.hasSeen ("app")) << "a folder is no marker";

    (folder / "blocked").replaceWithText ("not a folder");
    // The path given as the folder is an existing file, so no marker can be created beneath it;
    // markSeen must still return normally.
    const TourMarks unwritable (folder / "blocked");
    unwritable.markSeen ("plugin");
    EXPECT_FALSE (unwritable.hasSeen ("plugin"));
}

} // namespace
} // namespace zizivedi
