/*
 * Checks how SettingsWatcher tells its own writes to the settings file from those of others. The
 * tests change the file through apply, a foreign save or deletion, then call poll and compare both
 * its result and the current settings. Display defaults take a slower path: they are current at
 * once, reach the file only on a flush, and that flush is reported by the next poll like a foreign
 * write.
 */
#include "library/SettingsWatcher.h"
#include "helpers/LibraryServiceFixture.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

using test::ServiceSandbox;
using Poll = SettingsWatcher::PollResult;

/** Another program's save: the settings with one change, written whole. */
void saveForeign (const std::function<void (Settings&)>& change)
{
    // Starts from the file and not from a watcher, so only the one change differs from what is on
    // disk.
    auto other = Settings::load();
    change (other);
    ASSERT_TRUE (other.save());
}

TEST (SettingsWatcher, PollReloadsOnlyWhatSomeoneElseWrote)
{
    ServiceSandbox box;
    const auto elsewhere = box.folders / "Elsewhere";
    SettingsWatcher watcher;

    // One change to the file, the result expected from the poll after it, and a check of the
    // settings once that poll is done.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        Poll expected;
        std::function<bool()> seen;
    };

    // The steps share one watcher and build on each other, so their order matters. The last one
    // resets the scale from 1.5 to 1.0 as well as the folder, and folderChanged is the result that
    // wins.
    const std::vector<Step> steps {
        { "nothing written", [] {}, Poll::unchanged, [&] { return watcher.current().uiScale == 1.0f; } },
        { "own write",
          [&]
          {
              auto mine = watcher.current();
              mine.uiScale = 1.25f;
              EXPECT_FALSE (watcher.apply (mine)) << "same library folder";
          },
          Poll::unchanged, [&] { return watcher.current().uiScale == 1.25f && Settings::load().uiScale == 1.25f; } },
        { "foreign write", [] { saveForeign ([] (Settings& s) { s.uiScale = 1.5f; }); }, Poll::reloaded,
          [&] { return watcher.current().uiScale == 1.5f; } },
        { "and nothing since", [] {}, Poll::unchanged, [&] { return watcher.current().uiScale == 1.5f; } },
        { "foreign folder", [&] { saveForeign ([&] (Settings& s) { s.libraryFolder = elsewhere; }); }, Poll::folderChanged,
          [&] { return watcher.current().libraryFolder == elsewhere; } },
        { "own folder",
          [&]
          {
              auto mine = watcher.current();
              mine.libraryFolder = box.folders / "Mine";
              // True tells the caller that the library folder is a new one.
              EXPECT_TRUE (watcher.apply (mine));
          },
          Poll::unchanged, [&] { return watcher.current().libraryFolder == box.folders / "Mine"; } },
        { "file deleted", [&] { ASSERT_TRUE (box.settingsFile().deleteFile()); }, Poll::folderChanged,
          [&] { return watcher.current().uiScale == 1.0f && watcher.current().libraryFolder == Library::defaultRoot(); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_EQ (watcher.poll(), step.expected);
        EXPECT_TRUE (step.seen());
    }
}

TEST (SettingsWatcher, DisplayDefaultsAreWrittenIntoTheFileAsItIsAndComeBackThroughThePoll)
{
    ServiceSandbox box;
    SettingsWatcher watcher;
    // Written after the watcher was created and not polled yet, so the display defaults are set
    // while a reload is still due.
    saveForeign ([] (Settings& s) { s.uiScale = 1.5f; });

    // The var below shares ownership by reference count, so nothing deletes this object by hand.
    auto* view = new juce::DynamicObject();
    view->setProperty ("smoothingOctaves", 6);
    watcher.setDisplayDefaults (juce::var (view));
    EXPECT_EQ (watcher.current().displayDefaults["smoothingOctaves"], juce::var (6)) << "current at once";
    EXPECT_EQ (watcher.poll(), Poll::reloaded) << "the foreign write";
    EXPECT_EQ (watcher.current().displayDefaults["smoothingOctaves"], juce::var (6)) << "pending ones survive a reload";
    EXPECT_TRUE (Settings::load().displayDefaults.isVoid()) << "not written yet";

    watcher.flushDisplayDefaults();
    const auto onDisk = Settings::load();
    EXPECT_EQ (onDisk.displayDefaults["smoothingOctaves"], juce::var (6));
    EXPECT_FLOAT_EQ (onDisk.uiScale, 1.5f) << "the other keys as the file held them";
    EXPECT_EQ (watcher.poll(), Poll::reloaded) << "the flush is not stamped";
    EXPECT_EQ (watcher.poll(), Poll::unchanged);

    watcher.flushDisplayDefaults(); // nothing pending: nothing written
    EXPECT_EQ (watcher.poll(), Poll::unchanged);
}

} // namespace
} // namespace zizivedi
