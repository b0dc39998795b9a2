/*
 * Checks how SettingsWatcher keeps its settings in step with a file that others write too. The
 * watcher writes through apply() and flushDisplayDefaults(), while saves made past it stand in for
 * other programs. poll() then reports whether anything new was read and whether the library folder
 * moved, and current() shows what the watcher now holds. Every test uses one watcher throughout
 * and its steps build on each other, because each poll is judged against what the watcher last
 * saw.
 */
#include "library/SettingsWatcher.h"
#include "support/LibraryServiceFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zizivedi
{
namespace
{

using test::ServiceSandbox;
using Poll = SettingsWatcher::PollResult;

/** Another program's save: the settings with one change, written whole. */
void saveForeign (const std::function<void (Settings&)>& change)
{
    // Loads afresh and saves without telling the watcher, so the other keys stay as the file has
    // them and only a poll can notice the change. Without a file it starts from the defaults.
    auto other = Settings::load();
    change (other);
    ASSERT_TRUE (other.save());
}

TEST (SettingsWatcher, PollReloadsOnlyWhatSomeoneElseWrote)
{
    ServiceSandbox box;
    const auto elsewhere = box.folders / "Elsewhere";
    SettingsWatcher watcher;

    // One action, the poll result expected after it and a check of the state. The label names the
    // step when something fails.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        Poll expected;
        std::function<bool()> seen;
    };

    // The steps share one file and one watcher, so their order matters. A change of folder made
    // through apply() is reported by its return value, and the next poll stays unchanged. The same
    // change from outside is reported by the poll. Deleting the file counts as a folder change
    // because the library goes from "Mine" back to the default root.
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
        // Polled exactly once per step and before the state is checked: the poll is what brings
        // foreign values into current(), and a second one would find nothing new.
        EXPECT_EQ (watcher.poll(), step.expected);
        EXPECT_TRUE (step.seen());
    }
}

TEST (SettingsWatcher, DisplayDefaultsAreWrittenIntoTheFileAsItIsAndComeBackThroughThePoll)
{
    ServiceSandbox box;
    SettingsWatcher watcher;
    // Written but not yet polled, so the watcher gets its display defaults while its copy of the
    // file is already out of date.
    saveForeign ([] (Settings& s) { s.uiScale = 1.5f; });

    // Not deleted anywhere, because DynamicObject is reference counted and the juce::var made from
    // it below takes over the ownership.
    auto* view = new juce::DynamicObject();
    view->setProperty ("smoothingOctaves", 6);
    watcher.setDisplayDefaults (juce::var (view));
    EXPECT_EQ (watcher.current().displayDefaults["smoothingOctaves"], juce::var (6)) << "current at once";
    EXPECT_EQ (watcher.poll(), Poll::reloaded) << "the foreign write";
    EXPECT_EQ (watcher.current().displayDefaults["smoothingOctaves"], juce::var (6)) << "pending ones survive a reload";
    // Until the flush the new defaults live in the watcher's memory alone.
    EXPECT_TRUE (Settings::load().displayDefaults.isVoid()) << "not written yet";

    watcher.flushDisplayDefaults();
    const auto onDisk = Settings::load();
    EXPECT_EQ (onDisk.displayDefaults["smoothingOctaves"], juce::var (6));
    EXPECT_FLOAT_EQ (onDisk.uiScale, 1.5f) << "the other keys as the file held them";
    // Unlike a write through apply(), the flush comes back as a reload on the next poll. The poll
    // after that is quiet again.
    EXPECT_EQ (watcher.poll(), Poll::reloaded) << "the flush is not stamped";
    EXPECT_EQ (watcher.poll(), Poll::unchanged);

    watcher.flushDisplayDefaults(); // nothing pending: nothing written
    EXPECT_EQ (watcher.poll(), Poll::unchanged);
}

/** Collects what is written to the log while it is the current logger. */
struct CollectingLogger final : public juce::Logger
{
    // The current logger is one global pointer that JUCE does not own. The destructor clears it so
    // that later messages do not go to a dead object, and only one collector may be in use at a
    // time.
    CollectingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

// The name also becomes part of the test's name, so it may hold only letters and digits. breakIt
// is called with nothing at the path and has to create the unusable file itself.
struct BrokenFileCase
{
    const char* name;
    std::function<void (const juce::File&)> breakIt;
    bool foldersOnly; ///< the file still reads: only its library folder is unusable
};

void PrintTo (const BrokenFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsWatcherBrokenFile : public ::testing::TestWithParam<BrokenFileCase>
{
};

// While the program runs, the settings file becomes unusable: the last good settings stay (the
// library among them), the problem is told once, and a mended file is read again.
TEST_P (SettingsWatcherBrokenFile, KeepsTheLastGoodSettingsAndSaysSoOnce)
{
    const auto& c = GetParam();
    ServiceSandbox box;
    const auto elsewhere = box.folders / "Elsewhere";
    // Declared before the watcher, so it catches messages from the watcher's whole life and is
    // destroyed after it.
    CollectingLogger log;
    SettingsWatcher watcher;

    // The last good state differs from the defaults in both values, so keeping it can be told from
    // falling back.
    saveForeign (
        [&] (Settings& s)
        {
            s.libraryFolder = elsewhere;
            s.uiScale = 1.5f;
        });
    ASSERT_EQ (watcher.poll(), Poll::folderChanged);

    // Some cases put a folder in the file's place, so the old item is removed recursively. The
    // watcher is not polled in between and so does not see the file missing, which would bring the
    // defaults.
    const auto breakAgain = [&]
    {
        ASSERT_TRUE (box.settingsFile().deleteRecursively());
        c.breakIt (box.settingsFile());
    };

    breakAgain();
    const auto first = watcher.poll();
    EXPECT_EQ (watcher.current().libraryFolder, elsewhere) << "the library stays";
    EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");

    // If only the folder is unusable, the rest of the file counts: it has no scale, so 1.5 becomes
    // the default 1.0. The result is reloaded and not folderChanged, because the library stays. In
    // the other cases nothing is taken from the file.
    if (c.foldersOnly)
    {
        EXPECT_EQ (first, Poll::reloaded);
        EXPECT_FLOAT_EQ (watcher.current().uiScale, 1.0f) << "the rest of the file is read";
    }
    else
    {
        EXPECT_EQ (first, Poll::unchanged);
        EXPECT_FLOAT_EQ (watcher.current().uiScale, 1.5f) << "the last good settings stay";
    }

    juce::Thread::sleep (5); // a new stamp for the same problem
    breakAgain();
    watcher.poll();
    EXPECT_EQ (watcher.current().libraryFolder, elsewhere);
    EXPECT_EQ (log.lines.size(), 1) << "said once";

    ASSERT_TRUE (box.settingsFile().deleteRecursively());
    // The mended file names a new folder, so the poll must report a folder change, and the last
    // good state moves on to these values.
    box.settingsFile().replaceWithText (
        "{ \"uiScale\": 1.25, \"libraryFolder\": " + juce::JSON::toString (elsewhere.getChildFile ("Mended").getFullPathName()) + " }");
    EXPECT_EQ (watcher.poll(), Poll::folderChanged);
    EXPECT_FLOAT_EQ (watcher.current().uiScale, 1.25f) << "a mended file is read";

    // The good read in between ended the first spell, so the same fault counts as new and adds a
    // second line. The library kept this time is the mended one, not the first.
    breakAgain();
    watcher.poll();
    EXPECT_EQ (watcher.current().libraryFolder, elsewhere.getChildFile ("Mended"));
    EXPECT_EQ (log.lines.size(), 2) << "a new spell of trouble is told again";
}

INSTANTIATE_TEST_SUITE_P (
    SettingsWatcher, SettingsWatcherBrokenFile,
    ::testing::Values (
        BrokenFileCase { "BrokenJson", [] (const juce::File& f) { f.replaceWithText ("{ \"uiScale\": 1.0, \"libraryFolder\": "); }, false },
        BrokenFileCase { "Blank", [] (const juce::File& f) { f.replaceWithText ("  \r\n"); }, false },
        BrokenFileCase { "NotAnObject", [] (const juce::File& f) { f.replaceWithText ("[ 1, 2 ]"); }, false },
        BrokenFileCase { "ThreeHundredMegabytes",
                         [] (const juce::File& f)
                         {
                             f.replaceWithText ("{ \"uiScale\": 1.0 }");
                             // Extends the short file to 300 * 1048576 = 314572800 bytes. The
                             // added part is a hole that reads as NULs and takes up next to no
                             // disk space. The file starts with a complete object, yet it must
                             // count as unusable.
                             ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) 300 << 20), 0); // sparse
                         },
                         false },
        BrokenFileCase { "AFolder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, false },
        BrokenFileCase { "RelativeLibraryFolder", [] (const juce::File& f) { f.replaceWithText ("{ \"libraryFolder\": \"Music/Refs\" }"); },
                         true }),
    [] (const ::testing::TestParamInfo<BrokenFileCase>& param) { return std::string (param.param.name); });

} // namespace
} // namespace zizivedi
