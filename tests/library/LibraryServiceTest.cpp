/*
 * One LibraryService is run against real settings and curve files in a sandbox, with a peer
 * program playing the other process. Changes reach the service in two ways: by its own methods,
 * which update the index before they return, and by its poll, which compares the files and walks
 * the library on another thread. Both announce themselves by a change message, so a test has to
 * run the message loop before ChangeCounter sees one. Tests that stop the timer and call
 * timerCallback() themselves do so to fix the moment of a poll. The sandbox is declared first in
 * each test, so it outlives the service, which may still write settings while it is destroyed.
 */
#include "library/platform/FileStamp.h"
#include "support/LibraryServiceFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace zizivedi
{
namespace
{

using test::ChangeCounter;
using test::makeStoredCurve;
using test::runLoopFor;
using test::runLoopUntil;
using test::ServiceSandbox;
using test::writeStoredCurve;

// The limits below are built from this value and slackMs: one poll may take 2000 + 400 = 2400 ms,
// and a quiet spell of two polls lasts 4400 ms. A longer poll period in the service would need a
// change here too.
constexpr int pollMs = 2000;
constexpr int slackMs = 400; // timer jitter and the loop's slices on a busy machine

/** Runs the peer program, the stand-in for the other process. */
void runPeer (const juce::StringArray& args)
{
    // The macro holds the peer program's path and comes from the build. A separate process is
    // needed because the service tells its own writes from foreign ones.
    juce::StringArray command { ZIZIVEDI_TEST_LIBRARY_PEER };
    command.addArray (args);
    const auto result = test::runCommand (command, 30000);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only,
    // not the test that called it.
    ASSERT_TRUE (result.finished && result.exitCode == 0) << command.joinIntoString (" ") << "\n" << result.output;
}

// Only the smoothing varies, so a test can tell by that number which call's view was stored.
juce::var viewJson (int smoothing)
{
    // The var takes a counted reference to the object, which then frees it. Nothing here deletes
    // it.
    auto* view = new juce::DynamicObject();
    view->setProperty ("smoothingOctaves", smoothing);
    view->setProperty ("tilt", 4.5);
    return juce::var (view);
}

// Parsed as plain JSON and not through Settings, so that a key Settings doesn't know, such as
// "fromTheApp", can be checked as well.
juce::var settingsOnDisk (const ServiceSandbox& box)
{
    return juce::JSON::parse (box.settingsFile().loadFileAsString());
}

//==================================================================================================
TEST (LibraryService, InstanceIsSharedWhileHeldAndMadeAfreshAfterwards)
{
    ServiceSandbox box;
    auto first = LibraryService::instance();
    auto second = LibraryService::instance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_FLOAT_EQ (first->getSettings().uiScale, 1.0f);

    // The second pointer still holds the service, so instance() has to hand out the same object.
    // Only the reset after this one drops the last holder.
    first.reset();
    EXPECT_EQ (LibraryService::instance(), second) << "one holder keeps it alive";
    second.reset();

    // Both files change while no service exists. A service that had wrongly stayed alive would
    // still show a scale of 1.0 and no "later".
    Settings changed;
    changed.uiScale = 1.75f;
    ASSERT_TRUE (changed.save());
    writeStoredCurve (box.libraryRoot().getChildFile ("Later.zarudor"), makeStoredCurve ("later", "Later"));

    const auto fresh = LibraryService::instance();
    EXPECT_FLOAT_EQ (fresh->getSettings().uiScale, 1.75f) << "a new service reads the settings again";
    EXPECT_NE (fresh->getLibrary().find ("later"), nullptr) << "and scans the library again";
}

// The first call creates the service, so four threads making it at the same moment must not create
// two.
TEST (LibraryServiceInstanceThreaded, ConcurrentFirstUsersGetOneService)
{
    ServiceSandbox box;
    constexpr int users = 4;
    std::vector<std::shared_ptr<LibraryService>> got (users);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < users; ++i)
        threads.emplace_back (
            [&, i]
            {
                // Each thread reports in and then spins until all four have done so. Without this
                // the first thread could be finished before the last had started, and nothing
                // would overlap.
                ++ready;
                while (ready.load() < users)
                    std::this_thread::yield();
                // Each thread writes its own element of a vector that is no longer resized, so no
                // lock is needed. The joins below make the results visible to the test.
                got[(size_t) i] = LibraryService::instance();
            });

    for (auto& t : threads)
        t.join();

    for (const auto& service : got)
        EXPECT_EQ (service, got.front());

    got.clear(); // released on the message thread
}

TEST (LibraryService, ConstructionReadsTheSettingsAndScansTheirLibraryFolder)
{
    ServiceSandbox box;
    const auto elsewhere = box.folders / "Elsewhere";
    writeStoredCurve (elsewhere.getChildFile ("Live/Track.zarudor"), makeStoredCurve ("t1", "Track"));

    // The settings go to disk before the service is made, since the constructor both reads them
    // and scans the folder they name.
    Settings stored;
    stored.libraryFolder = elsewhere;
    ASSERT_TRUE (stored.save());

    LibraryService service;
    EXPECT_EQ (service.getLibrary().root, elsewhere);
    ASSERT_EQ (service.getLibrary().entries.size(), 1u);
    EXPECT_EQ (service.getLibrary().entries[0].folder, "Live");
    EXPECT_EQ (service.getTourMarks().folder, box.settingsFile().getParentDirectory());
}

//==================================================================================================
// Another process rewrites the settings and adds, replaces and deletes curve files; the running
// service notices each within one poll and broadcasts.
TEST (LibraryService, NoticesEveryWriteOfAnotherProcessWithinOnePoll)
{
    ServiceSandbox box;
    // This library holds a curve before the switch, so finding "else" proves that the new folder
    // was scanned and not merely set as the root.
    const auto other = box.folders / "Other library";
    writeStoredCurve (other.getChildFile ("Elsewhere.zarudor"), makeStoredCurve ("else", "Elsewhere"));
    const auto added = other.getChildFile ("Added.zarudor");
    const auto settingsPath = box.settingsFile().getFullPathName();

    LibraryService service;
    ChangeCounter changes (service);

    struct Step
    {
        // A step names itself for the trace, gives the peer's arguments and holds a check that is
        // true once the service has taken the write.
        const char* what;
        juce::StringArray peer;
        std::function<bool()> seen;
    };

    // The order matters. The added curve lies in the other library, which the service watches only
    // after the second step, and the replaced and deleted curve is the one added before. Deleting
    // the settings comes last because it sends the service back to the default folder. Values for
    // settings-set are JSON, so the folder is passed as a quoted string.
    const std::vector<Step> steps {
        { "settings rewritten", { "settings-set", settingsPath, "uiScale", "1.5" }, [&] { return service.getSettings().uiScale == 1.5f; } },
        { "library folder switched",
          { "settings-set", settingsPath, "libraryFolder", juce::JSON::toString (other.getFullPathName()) },
          [&] { return service.getLibrary().root == other && service.getLibrary().find ("else") != nullptr; } },
        { "curve added",
          { "curve-write", added.getFullPathName(), "added", "Added" },
          [&] { return service.getLibrary().find ("added") != nullptr; } },
        { "curve replaced",
          { "curve-write", added.getFullPathName(), "added", "Added again" },
          [&]
          {
              const auto* e = service.getLibrary().find ("added");
              return e != nullptr && e->name == "Added again";
          } },
        { "curve deleted",
          { "delete", added.getFullPathName() },
          [&] { return service.getLibrary().find ("added") == nullptr && service.getLibrary().find ("else") != nullptr; } },
        { "settings deleted",
          { "settings-delete", settingsPath },
          [&] { return service.getSettings().uiScale == 1.0f && service.getLibrary().root == Library::defaultRoot(); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // The count is read before the peer runs, so that a message caused by its write is counted
        // whenever it arrives.
        const auto before = changes.count;
        runPeer (step.peer);
        // The clock starts once the peer has ended, which keeps the time to start a process out of
        // the poll's limit.
        const auto start = juce::Time::getMillisecondCounterHiRes();

        ASSERT_TRUE (changes.waitForMoreThan (before, pollMs + slackMs)) << "no change message within one poll";
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, pollMs + slackMs);
        EXPECT_TRUE (step.seen());
    }

    // Two more polls with untouched files must stay silent. A poll that took the state it had just
    // read for a new change would show up here.
    const auto settled = changes.count;
    runLoopFor (2 * pollMs + slackMs);
    EXPECT_EQ (changes.count, settled) << "nothing changed, nothing sent";
}

// The poll's walk of the library folder runs on a thread of its own: the tick returns before the
// folder is read, and the index takes the result from a message afterwards.
TEST (LibraryService, ThePollWalksTheLibraryOffTheMessageThread)
{
    ServiceSandbox box;
    LibraryService service;
    // With the timer stopped, the tick called below is the only one, and no poll can find the new
    // file earlier.
    service.stopTimer();
    ChangeCounter changes (service);
    writeStoredCurve (box.libraryRoot().getChildFile ("Later/New.zarudor"), makeStoredCurve ("new", "New"));

    service.timerCallback();
    // The message loop has not run since the tick, so a walk on another thread can't have
    // delivered its result, however quickly it ended. An entry found here would mean that the tick
    // had read the folder itself.
    EXPECT_EQ (service.getLibrary().find ("new"), nullptr) << "the tick did not read the folder itself";

    ASSERT_TRUE (changes.waitForMoreThan (0, 5000));
    EXPECT_NE (service.getLibrary().find ("new"), nullptr);
    EXPECT_TRUE (service.getLibrary().folders.contains ("Later"));
}

// A walk that began before an edit of this program never undoes the edit when it ends.
TEST (LibraryService, AWalkThatBeganBeforeAnEditDoesNotUndoIt)
{
    ServiceSandbox box;
    const auto elsewhere = box.folders / "Import";
    const auto imported = writeStoredCurve (elsewhere.getChildFile ("Imported.zarudor"), makeStoredCurve ("imported", "Imported"));
    LibraryService service;
    service.stopTimer();
    // Written after the constructor's scan, so the index doesn't know this curve until a later
    // walk or rescan finds it.
    writeStoredCurve (box.libraryRoot().getChildFile ("Other.zarudor"), makeStoredCurve ("other", "Other"));

    service.timerCallback(); // a walk of the folder as it is now, which finds Other
    ASSERT_TRUE (runLoopUntil ([&] { return ! service.isScanning(); }, 5000));
    // The edit comes after the walk has read the folder, so the walk's result lacks "imported".
    // Taking that result afterwards would remove the entry just added.
    ASSERT_TRUE (service.addCurveFile (imported, "", nullptr).has_value());
    ASSERT_NE (service.getLibrary().find ("imported"), nullptr) << "the caller finds its entry at once";

    runLoopFor (100); // the walk's result arrives
    EXPECT_NE (service.getLibrary().find ("imported"), nullptr) << "the older walk's result was not taken";
    // Both entries have to be there: the import shows that the older result didn't replace the
    // index, and Other shows that the foreign file wasn't lost with it.
    EXPECT_NE (service.getLibrary().find ("other"), nullptr);
}

TEST (LibraryService, OwnWritesDoNotComeBackExceptTheDisplayDefaultsFlush)
{
    ServiceSandbox box;
    LibraryService service;
    ChangeCounter changes (service);

    auto edited = service.getSettings();
    edited.uiScale = 1.25f;
    edited.keepCapturedAudio = true;
    service.applySettings (edited);

    // The limit of 500 ms is well below the poll period, as the message should come from
    // applySettings() itself and need no poll.
    ASSERT_TRUE (changes.waitForMoreThan (0, 500));
    runLoopFor (2 * pollMs + slackMs);
    EXPECT_EQ (changes.count, 1) << "the service's own save is not reloaded";
    EXPECT_FLOAT_EQ (Settings::load().uiScale, 1.25f);
    EXPECT_TRUE (Settings::load().keepCapturedAudio);

    service.setDisplayDefaults (viewJson (3));
    EXPECT_EQ (service.getSettings().displayDefaults["smoothingOctaves"], juce::var (3));
    // The limit adds up the delay before the write, one poll and the slack: 400 + 2000 + 400 =
    // 2800 ms.
    ASSERT_TRUE (changes.waitForMoreThan (1, 400 + pollMs + slackMs)) << "the flush is reloaded like a foreign write";
    runLoopFor (2 * pollMs + slackMs);
    // One message for the applied settings and one for the reloaded flush make 2.
    // setDisplayDefaults() itself therefore sends none, although the settings in memory change at
    // once.
    EXPECT_EQ (changes.count, 2) << "exactly once";
    EXPECT_EQ (settingsOnDisk (box)["displayDefaults"]["smoothingOctaves"], juce::var (3));
    EXPECT_FLOAT_EQ (service.getSettings().uiScale, 1.25f);
}

TEST (LibraryService, TenDisplayDefaultsCallsAHundredMillisecondsApartWriteOnce)
{
    ServiceSandbox box;
    LibraryService service;
    service.stopTimer(); // keep the poll out of this: only writes are counted

    // The other program saved meanwhile: its keys must survive the flush.
    box.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (box.settingsFile().replaceWithText ("{\"fromTheApp\": \"kept\", \"uiScale\": 1.5}"));

    // The stamp is taken after the foreign save, so that only writes made by the service add to
    // the list.
    const auto initial = fileStamp (box.settingsFile());
    juce::StringArray stamps { initial };
    double firstWriteAt = 0.0;
    // Notes each new stamp of the file and the time of the first one. It returns false so that
    // runLoopUntil() goes on sampling for its full time and doesn't stop at the first write.
    const auto sample = [&]
    {
        const auto now = fileStamp (box.settingsFile());

        if (now != stamps[stamps.size() - 1])
        {
            stamps.add (now);

            if (firstWriteAt == 0.0)
                firstWriteAt = juce::Time::getMillisecondCounterHiRes();
        }

        return false;
    };

    double lastCall = 0.0;

    // The calls are 100 ms apart, less than the 400 ms delay, and go on for about a second. A
    // delay that didn't start again with each call would write in the middle of the loop.
    for (int i = 0; i < 10; ++i)
    {
        service.setDisplayDefaults (viewJson (i));
        lastCall = juce::Time::getMillisecondCounterHiRes();
        runLoopUntil (sample, 100);
    }

    EXPECT_EQ (stamps.size(), 1) << "nothing is written while the calls keep coming";
    runLoopUntil (sample, 1500);

    // The two stamps are the foreign save and the single flush.
    ASSERT_EQ (stamps.size(), 2) << "one write: " << stamps.joinIntoString (", ");
    // The delay is 400 ms from the last call. The lower limit of 390 allows for lastCall being
    // read just after the call and for timer rounding; the upper one is 400 + 400 = 800 ms.
    EXPECT_GE (firstWriteAt - lastCall, 390.0);
    EXPECT_LT (firstWriteAt - lastCall, 400.0 + slackMs);

    const auto disk = settingsOnDisk (box);
    // The last call, with i = 9, wins.
    EXPECT_EQ (disk["displayDefaults"]["smoothingOctaves"], juce::var (9));
    EXPECT_EQ (disk["fromTheApp"], juce::var ("kept"));
    EXPECT_EQ (disk["uiScale"], juce::var (1.5));
    // The service still has a scale of 1.0 while the disk keeps 1.5. So the flush puts its one key
    // into the file as it is now and doesn't write out the settings held in memory, which would
    // undo the other program's save.
    EXPECT_FLOAT_EQ (service.getSettings().uiScale, 1.0f) << "the flush leaves the current settings to the poll";
}

TEST (LibraryService, DestroyingDuringTheDebounceWritesAtOnce)
{
    ServiceSandbox box;
    auto service = std::make_unique<LibraryService>();
    service->setDisplayDefaults (viewJson (7));
    // The view is still waiting for its delay. The destructor has to write it, or the user's last
    // change would be lost on closing.
    EXPECT_FALSE (box.settingsFile().exists());

    service.reset();
    EXPECT_EQ (settingsOnDisk (box)["displayDefaults"]["smoothingOctaves"], juce::var (7));
}

TEST (LibraryService, PendingDisplayDefaultsSurviveAReloadBeforeTheirFlush)
{
    ServiceSandbox box;
    LibraryService service;
    service.setDisplayDefaults (viewJson (5));

    // This save holds no view of its own, so a plain reload would wipe the pending one from
    // memory.
    Settings foreign;
    foreign.uiScale = 1.5f;
    ASSERT_TRUE (foreign.save());
    // Called by hand right after the save, well within the 400 ms delay, so the reload is sure to
    // come before the flush.
    service.timerCallback(); // the poll finds the foreign write first

    EXPECT_FLOAT_EQ (service.getSettings().uiScale, 1.5f);
    EXPECT_EQ (service.getSettings().displayDefaults["smoothingOctaves"], juce::var (5));
}

TEST (LibraryService, AppliedSettingsWithAnotherFolderSwitchTheLibrary)
{
    ServiceSandbox box;
    writeStoredCurve (box.libraryRoot().getChildFile ("Home.zarudor"), makeStoredCurve ("home", "Home"));
    const auto elsewhere = box.folders / "Elsewhere";
    writeStoredCurve (elsewhere.getChildFile ("Away.zarudor"), makeStoredCurve ("away", "Away"));

    LibraryService service;
    // Held to the end of the test. While it lives, no new curve can get its address, so the
    // pointer comparison at the end really proves a second load.
    const auto cached = service.getCurve ("home");
    ASSERT_NE (cached, nullptr);

    auto edited = service.getSettings();
    edited.libraryFolder = elsewhere;
    service.applySettings (edited);

    EXPECT_EQ (service.getLibrary().root, elsewhere);
    EXPECT_EQ (service.getLibrary().find ("home"), nullptr);
    EXPECT_NE (service.getCurve ("away"), nullptr);
    EXPECT_EQ (cached->name, "Home") << "a holder keeps its curve";

    // The file of "home" hasn't changed in the meantime. Only emptying the cache on a switch can
    // make the next getCurve() load it again.
    edited.libraryFolder = box.libraryRoot();
    service.applySettings (edited);
    const auto again = service.getCurve ("home");
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again, cached) << "switching folders empties the cache";
}

//==================================================================================================
TEST (LibraryService, GetCurveCachesUntilTheFileChanges)
{
    ServiceSandbox box;
    const auto file = writeStoredCurve (box.libraryRoot().getChildFile ("Song.zarudor"), makeStoredCurve ("song", "Song"));
    LibraryService service;

    const auto first = service.getCurve ("song");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->windowLoudness.size(), 5u) << "the whole curve, window data included";
    EXPECT_EQ (service.getCurve ("song"), first) << "unchanged file, same pointer";

    // The other program rewrites it; the entry still points at the file.
    auto rewritten = makeStoredCurve ("song", "Song", 9);
    ASSERT_TRUE (CurveFile::save (rewritten, file));
    // A rewrite within the same clock tick could leave the modification time as it was, so it is
    // moved 5 seconds ahead to make the change certain to show.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));

    // No poll and no message loop run in between: getCurve() has to notice the changed file by
    // itself.
    const auto second = service.getCurve ("song");
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second->windowLoudness.size(), 9u);
    EXPECT_EQ (first->windowLoudness.size(), 5u) << "the old holder keeps the old curve";

    EXPECT_EQ (service.getCurve ("nobody"), nullptr);

    ASSERT_TRUE (file.replaceWithText ("damaged"));
    // 10 seconds ahead, to differ from the 5 used for the previous rewrite.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10)));
    // The curve loaded earlier is not handed out in place of a file that can no longer be read.
    EXPECT_EQ (service.getCurve ("song"), nullptr) << "unreadable: nothing";
}

TEST (LibraryService, SetRegionsStoresDropsTheCachedCurveAndBroadcasts)
{
    ServiceSandbox box;
    writeStoredCurve (box.libraryRoot().getChildFile ("Song.zarudor"), makeStoredCurve ("song", "Song"));
    LibraryService service;
    ChangeCounter changes (service);
    const auto before = service.getCurve ("song");
    ASSERT_NE (before, nullptr);

    ReferenceCurve::Region chorus;
    chorus.id = "1";
    chorus.name = "Chorus";
    chorus.start = 1.0;
    chorus.end = 4.0;

    ASSERT_TRUE (service.setRegions ("song", { chorus }));
    const auto after = service.getCurve ("song");
    ASSERT_NE (after, nullptr);
    ASSERT_EQ (after->regions.size(), 1u);
    EXPECT_EQ (after->regions[0].name, "Chorus");
    // The edit produces a new curve and leaves the one already handed out as it was, so a holder
    // never sees its data change.
    EXPECT_TRUE (before->regions.empty());
    EXPECT_TRUE (changes.waitForMoreThan (0, 500));

    const auto sent = changes.count;
    EXPECT_FALSE (service.setRegions ("nobody", { chorus }));
    runLoopFor (100);
    EXPECT_EQ (changes.count, sent) << "a failed edit sends nothing";
}

TEST (LibraryService, AddCurveFileImportsOnceAndPassesOnTheLibraryErrors)
{
    ServiceSandbox box;
    const auto outside = writeStoredCurve (box.folders.root().getChildFile ("Download/Gift.zarudor"), makeStoredCurve ("gift", "Gift"));
    const auto damaged = box.folders.root().getChildFile ("Download/Damaged.zarudor");
    // It starts with the letters "RFCV" but has no valid content after them, so the import has to
    // fail on what follows.
    ASSERT_TRUE (damaged.replaceWithText ("RFCV but not really"));

    LibraryService service;
    ChangeCounter changes (service);

    juce::String error;
    const auto written = service.addCurveFile (outside, "Gifts", &error);
    ASSERT_TRUE (written.has_value());
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (written->getParentDirectory(), box.libraryRoot().getChildFile ("Gifts"));
    ASSERT_NE (service.getLibrary().find ("gift"), nullptr);
    ASSERT_TRUE (changes.waitForMoreThan (0, 500));

    // The first import went into "Gifts" and this one aims at the root, so a duplicate is found
    // anywhere in the library and not just in the target folder.
    EXPECT_FALSE (service.addCurveFile (outside, "", &error).has_value());
    EXPECT_EQ (error, "\"Gift\" is already in the library.");
    // The error text is optional; null is accepted even when the import fails.
    EXPECT_FALSE (service.addCurveFile (damaged, "", nullptr).has_value());
    runLoopFor (100);
    // Three calls, one message: the refused duplicate and the damaged file send nothing.
    EXPECT_EQ (changes.count, 1);
}

TEST (LibraryService, LibraryEditsGoThroughTheServiceAndBroadcastWhenTheySucceed)
{
    ServiceSandbox box;
    writeStoredCurve (box.libraryRoot().getChildFile ("Song.zarudor"), makeStoredCurve ("song", "Song"));
    LibraryService service;
    ChangeCounter changes (service);

    struct Step
    {
        const char* what;
        std::function<bool()> edit;
        bool succeeds;
        std::function<bool()> seen;
    };

    // Looks the entry up anew each time, because an edit may rebuild the index and leave an older
    // pointer dangling.
    const auto entry = [&] { return service.getLibrary().find ("song"); };

    // The steps share one library and build on each other. The failed rename still expects "Tune",
    // which the first step made from "  Tune " by trimming, and the failed move expects
    // "Live/2025". The successful remove has to stay last, as the checks before it need the entry.
    const std::vector<Step> steps {
        { "rename", [&] { return service.rename ("song", "  Tune "); }, true, [&] { return entry()->name == "Tune"; } },
        { "recolour", [&] { return service.setColour ("song", "#123456"); }, true, [&] { return entry()->colour == "#123456"; } },
        { "move", [&] { return service.move ("song", "Live/2025"); }, true,
          [&] {
              return entry()->folder == "Live/2025" && entry()->file.getParentDirectory() == box.libraryRoot().getChildFile ("Live/2025");
          } },
        { "new folder", [&] { return service.createFolder ("Sets"); }, true,
          [&] { return service.getLibrary().folders.contains ("Sets"); } },
        { "rename to nothing", [&] { return service.rename ("song", "   "); }, false, [&] { return entry()->name == "Tune"; } },
        { "rename of nobody", [&] { return service.rename ("nobody", "X"); }, false, [] { return true; } },
        { "recolour of nobody", [&] { return service.setColour ("nobody", "#000000"); }, false, [] { return true; } },
        { "move to a hidden folder", [&] { return service.move ("song", ".hidden"); }, false,
          [&] { return entry()->folder == "Live/2025"; } },
        { "folder above the root", [&] { return service.createFolder ("../outside"); }, false,
          [&] { return ! box.libraryRoot().getSiblingFile ("outside").exists(); } },
        { "remove of nobody", [&] { return service.remove ("nobody"); }, false, [] { return true; } },
        { "remove", [&] { return service.remove ("song"); }, true,
          [&] { return entry() == nullptr && box.trashFiles().findChildFiles (juce::File::findFiles, false).size() == 1; } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto before = changes.count;
        EXPECT_EQ (step.edit(), step.succeeds);
        // Checked before the message loop runs again, so the index must have been updated by the
        // edit itself and not by a later message or poll.
        EXPECT_TRUE (step.seen()) << "the index shows the edit on return";

        if (step.succeeds)
        {
            EXPECT_TRUE (changes.waitForMoreThan (before, 500));
        }
        else
        {
            // Change messages are delivered by the loop, so it has to run for a moment before an
            // unchanged count means anything.
            runLoopFor (50);
            EXPECT_EQ (changes.count, before) << "a failed edit sends nothing";
        }
    }
}

//==================================================================================================
struct SourceCase
{
    const char* what;
    const char* sourceType;
    const char* sourcePath; ///< "@" stands for a file that exists
    bool expectPath;        ///< true: the source path itself; false: an empty file
};

// Only the type and the form of the path decide. Whether the file exists isn't asked, so an
// absolute path to a missing file is returned as it is.
TEST (LibraryService, FileSourceOfPlaysOnlyAbsoluteFileSources)
{
    ServiceSandbox box;
    const auto existing = box.folders.root().getChildFile ("song.wav");
    ASSERT_TRUE (existing.replaceWithText ("x"));

    const SourceCase cases[] {
        { "capture, even with a path", "capture", "@", false },
        { "relative path", "file", "music/song.wav", false },
        { "empty path", "file", "", false },
        { "absolute path to a missing file", "file", "/nowhere/song.wav", true },
        { "absolute path to a file", "file", "@", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReferenceCurve curve;
        curve.sourceType = c.sourceType;
        // The sandbox path is known only at run time, so the table writes "@" for it.
        curve.sourcePath = juce::String (c.sourcePath) == "@" ? existing.getFullPathName() : juce::String (c.sourcePath);

        const auto file = LibraryService::fileSourceOf (curve);
        // An empty juce::File has an empty path, so comparing with an empty string checks that no
        // source was given.
        EXPECT_EQ (file.getFullPathName(), c.expectPath ? curve.sourcePath : juce::String());
    }
}

TEST (LibraryService, SourceFileOfPrefersTheSourceAndFallsBackToTheKeptRecording)
{
    ServiceSandbox box;
    const auto source = box.folders.root().getChildFile ("source.wav");
    const auto kept = box.folders.root().getChildFile ("kept.wav");
    // A folder with an audio file's name: it exists but can't be played, so a plain test for
    // existence would pick it wrongly.
    const auto folder = box.folders.root().getChildFile ("a folder.wav");
    ASSERT_TRUE (source.replaceWithText ("x") && kept.replaceWithText ("y") && folder.createDirectory());
    const juce::String missing ("/nowhere/gone.wav");

    struct Case
    {
        const char* what;
        juce::String sourcePath, keptPath;
        juce::File expected;
    };

    // Unlike fileSourceOf(), this lookup returns only files that are there: with both gone the
    // result is an empty file and not the missing path.
    const Case cases[] {
        { "both exist", source.getFullPathName(), kept.getFullPathName(), source },
        { "source gone", missing, kept.getFullPathName(), kept },
        { "source is a folder", folder.getFullPathName(), kept.getFullPathName(), kept },
        { "no source path", "", kept.getFullPathName(), kept },
        { "both gone", missing, "/nowhere/kept.wav", {} },
        { "nothing set", "", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Library::Entry entry;
        entry.sourcePath = c.sourcePath;
        entry.keptCapturePath = c.keptPath;
        EXPECT_EQ (LibraryService::sourceFileOf (entry), c.expected);
    }
}

//==================================================================================================
namespace describe
{

const juce::String unreadable ("This file can't be read as audio. Pick a WAV, AIFF, FLAC, MP3 or AAC file.");
const juce::String tooShort ("This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track.");

// The fields up to ffmpegArgs say how to make the file; the others are what the service should
// report about it.
struct AudioCase
{
    const char* file;
    double seconds;
    int rate, channels;
    juce::StringArray ffmpegArgs;
    const char* summary; ///< with " · " written as " | "
    const char* title;
    bool tooShort;
};

// Lets the tables stay plain ASCII. The middle dot is given as its two UTF-8 bytes, so the result
// doesn't depend on the encoding of the source.
juce::String dotted (const char* summary)
{
    return juce::String (summary).replace (" | ", juce::String::fromUTF8 (" \xc2\xb7 "));
}

TEST (LibraryService, DescribeAudioFileSummarisesEachFormat)
{
    ServiceSandbox box;
    ASSERT_TRUE (test::haveProgram ("ffmpeg"));
    LibraryService service;

    // Lengths are rounded to whole seconds: 185 gives 3:05 and 71.4 gives 1:11. Demo.wav has 9.6
    // seconds, is shown as 0:10 and still counts as too short, so the 10-second limit is tested on
    // the exact length. The title is the file name without its extension unless the file carries a
    // title tag.
    const AudioCase cases[] {
        { "Master.wav", 185.0, 44100, 2, { "-c:a", "pcm_s24le" }, "WAV | 44.1 kHz | 24-bit | stereo | 3:05", "Master", false },
        { "Demo.wav", 9.6, 22050, 1, { "-c:a", "pcm_s16le" }, "WAV | 22.05 kHz | 16-bit | mono | 0:10", "Demo", true },
        { "Float.wav", 12.0, 48000, 2, { "-c:a", "pcm_f32le" }, "WAV | 48 kHz | 32-bit float | stereo | 0:12", "Float", false },
        { "Surround.flac",
          71.4,
          48000,
          6,
          { "-c:a", "flac", "-sample_fmt", "s16" },
          "FLAC | 48 kHz | 16-bit | 6 channels | 1:11",
          "Surround",
          false },
        { "Take.aiff", 12.0, 96000, 2, { "-c:a", "pcm_s16be" }, "AIFF | 96 kHz | 16-bit | stereo | 0:12", "Take", false },
        { "Tagged.wav",
          12.0,
          44100,
          2,
          { "-c:a", "pcm_s16le", "-metadata", "title=The Real Title" },
          "WAV | 44.1 kHz | 16-bit | stereo | 0:12",
          "The Real Title",
          false },
        { "Lossy.mp3",
          15.0,
          44100,
          2,
          { "-c:a", "libmp3lame", "-b:a", "128k" },
          "MP3 | 44.1 kHz | 32-bit float | stereo | 0:15",
          "Lossy",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = box.folders / c.file;
        ASSERT_TRUE (test::makeAudioFile (file, "anoisesrc=color=white:amplitude=0.1", c.seconds, c.rate, c.channels, c.ffmpegArgs));

        const auto info = service.describeAudioFile (file);
        EXPECT_EQ (info.summary, dotted (c.summary));
        EXPECT_EQ (info.title, c.title);
        // A file that is too short gets its message on top of a full summary, size and hash,
        // unlike one that can't be read.
        EXPECT_EQ (info.error, c.tooShort ? tooShort : juce::String());
        EXPECT_EQ (info.size, file.getSize());
        // SHA-256 has 32 bytes, which makes 64 hexadecimal digits.
        EXPECT_EQ (info.hash.length(), 64);
    }

    // The hash is the one the library matches sources by: SHA-256 of the first MiB.
    const auto master = box.folders / "Master.wav";
    juce::MemoryBlock head;
    master.loadFileAsData (head);
    // Cuts the data down to the first MiB. Master.wav is far longer, with 185 × 44100 × 2 × 3 =
    // 48951000 bytes of samples, so hashing the whole file would give another value.
    head.setSize (1048576);
    const auto headFile = box.folders / "head.bin";
    headFile.replaceWithData (head.getData(), head.getSize());
    const auto sha = test::runCommand ({ "sha256sum", headFile.getFullPathName() }).output.upToFirstOccurrenceOf (" ", false, false);
    EXPECT_EQ (service.describeAudioFile (master).hash, sha);
}

TEST (LibraryService, DescribeAudioFileExplainsFilesThatAreNoAudio)
{
    ServiceSandbox box;
    LibraryService service;

    const auto notAudio = box.folders / "notes.mp3";
    const juce::MemoryBlock zeros (3565158, true); // 3.4 MiB
    ASSERT_TRUE (notAudio.replaceWithData (zeros.getData(), zeros.getSize()));
    // Only the last extension counts: the format shown is WAV and the title keeps "readme.txt".
    const auto text = box.folders / "readme.txt.wav";
    ASSERT_TRUE (text.replaceWithText ("just text"));

    struct Case
    {
        juce::File file;
        const char* summary;
        juce::int64 size;
        const char* title;
    };

    // Without a readable format the summary falls back to the type from the extension and the
    // size: 3565158 / 1048576 rounds to 3.4 MB. A missing file is treated alike, with 0 bytes.
    const Case cases[] {
        { notAudio, "MP3 | 3.4 MB", 3565158, "notes" },
        { text, "WAV | 9 bytes", 9, "readme.txt" },
        { box.folders / "missing.flac", "FLAC | 0 bytes", 0, "missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto info = service.describeAudioFile (c.file);
        EXPECT_EQ (info.error, unreadable);
        EXPECT_EQ (info.summary, dotted (c.summary));
        EXPECT_EQ (info.size, c.size);
        EXPECT_EQ (info.title, c.title);
        // No hash is given for a file that can't be read, although two of the three exist.
        EXPECT_TRUE (info.hash.isEmpty());
    }
}

} // namespace describe

TEST (LibraryService, SetSourcePointsAReferenceAtOtherAudio)
{
    ServiceSandbox box;
    writeStoredCurve (box.libraryRoot().getChildFile ("Song.zarudor"), makeStoredCurve ("song", "Song"));
    const auto audio = box.folders / "new master.wav";
    // Plain text will do, because setSource() records path, size and hash without needing to
    // decode the audio.
    ASSERT_TRUE (audio.replaceWithText ("pretend this is audio"));

    LibraryService service;
    ChangeCounter changes (service);
    const auto before = service.getCurve ("song");

    ASSERT_TRUE (service.setSource ("song", audio));
    const auto* entry = service.getLibrary().find ("song");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->sourcePath, audio.getFullPathName());
    EXPECT_EQ (entry->sourceSize, audio.getSize());
    // The file has only 21 bytes, so the hash of its first MiB equals that of the whole file and
    // sha256sum can be run on it directly.
    const auto sha = test::runCommand ({ "sha256sum", audio.getFullPathName() }).output.upToFirstOccurrenceOf (" ", false, false);
    EXPECT_EQ (entry->sourceHash, sha);
    EXPECT_NE (service.getCurve ("song"), before) << "the cached curve was dropped";
    EXPECT_TRUE (changes.waitForMoreThan (0, 500));

    EXPECT_FALSE (service.setSource ("nobody", audio));
}

} // namespace
} // namespace zizivedi
