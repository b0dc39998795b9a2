/*
 * Runs PortalFileChooser::run and DesktopFileChooser against a scripted portal process on a
 * private session bus, and checks both the outcome returned and the D-Bus calls that arrived. The
 * fixture prepares bus and folders; a test then starts a FakePortal in one mode, waits for it,
 * makes a request and reads the portal's log back as JSON. The log is written by another process,
 * so a call that may still be under way has to be polled for. The last test replaces the desktop
 * chooser's fallback with a lambda and pumps the message loop until an answer comes.
 */
#include "library/platform/PortalFileChooser.h"
#include "support/FakeDesktop.h"
#include "support/LibraryServiceFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/UserFoldersSandbox.h"
#include "support/Waiting.h"
#include "ui/common/DesktopFileChooser.h"

#include <gtest/gtest.h>

#include <thread>

namespace zizivedi
{
namespace
{

using test::systemPython;

/** The python stand-in for the portal's file chooser on the test's bus; see
    tests/fakes/fake_file_chooser_portal.py. */
class FakePortal
{
public:
    // Fakes that follow each other in one test need separate folders: a portal.ready left by an
    // earlier one would make waitUntilReady() succeed before the new process is on the bus, and
    // old log lines would be counted as new calls.
    FakePortal (const juce::File& folder, const juce::String& mode, const juce::File& chosen = {})
        : log (folder.getChildFile ("portal.log"))
        , ready (folder.getChildFile ("portal.ready"))
    {
        // Stream flags of 0 leave the child's output uncaptured, so it can't stall on a full pipe
        // that no one reads. A failed start is only remembered here and comes out as false from
        // waitUntilReady().
        started = process.start ({ systemPython.getFullPathName(),
                                   juce::File (ZIZIVEDI_TEST_FAKES).getChildFile ("fake_file_chooser_portal.py").getFullPathName(),
                                   log.getFullPathName(), ready.getFullPathName(), mode, chosen.getFullPathName() },
                                 0);
    }

    ~FakePortal()
    {
        // Kill first, then wait up to 5 s for the process to end, so that the portal's bus name is
        // free again before the test goes on, perhaps with another fake.
        process.kill();
        process.waitForProcessToFinish (5000);
    }

    bool waitUntilReady()
    {
        // The wait also ends when the process exits, so a script that fails at once doesn't cost
        // the full 20 s. That is why the ready file is checked again afterwards: it alone tells a
        // running portal from a dead one.
        return started && test::sleepUntil ([this] { return ready.existsAsFile() || ! process.isRunning(); }, 20000, 10)
               && ready.existsAsFile();
    }

    // Ends the portal without letting it answer. The log file stays, so calls() still works
    // afterwards.
    void quit() { process.kill(); }

    /** The calls logged so far, one parsed JSON object each. */
    std::vector<juce::var> calls() const
    {
        // The file is read afresh on each call, which lets a test poll calls() while the portal is
        // still writing, also from a second thread.
        juce::StringArray lines;
        log.readLines (lines);
        std::vector<juce::var> result;

        for (const auto& line : lines)
            if (line.isNotEmpty())
                result.push_back (juce::JSON::parse (line));

        return result;
    }

private:
    juce::File log, ready;
    juce::ChildProcess process;
    bool started = false;
};

class PortalFileChooserTest : public ::testing::Test
{
protected:
    // The body runs after the members are built, so the bus is already constructed here. Processes
    // started later, such as a FakePortal, inherit the new XDG_RUNTIME_DIR.
    PortalFileChooserTest()
    {
        environment.set ("XDG_RUNTIME_DIR", (sandbox / "runtime").getFullPathName());
        (sandbox / "runtime").createDirectory();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() keeps gtest from running the test body, so a missing bus or
        // python gives one clear message instead of a row of time-outs.
        ASSERT_TRUE (bus.isRunning()) << bus.error();
        ASSERT_TRUE (systemPython.existsAsFile()) << "needs Debian's python3 with python3-dbus and python3-gi";
    }

    juce::File folder (const juce::String& name) const
    {
        const auto f = sandbox.root().getChildFile (name);
        f.createDirectory();
        return f;
    }

    // Destroyed in reverse order: the bus goes first, then the environment is put back, and the
    // sandbox that holds the runtime folder goes last.
    test::UserFoldersSandbox sandbox;
    test::ScopedEnvironment environment;
    test::PrivateSessionBus bus;
};

TEST_F (PortalFileChooserTest, OpenAsksWithTheFolderAndFilterAndReturnsTheChosenFile)
{
    const auto music = folder ("My Music");
    // Portals hand files back as URIs, so this name breaks if it isn't decoded properly: a bare #
    // would start a fragment, and a % begins an escape.
    const auto chosen = music.getChildFile ("Song \"A\" #1 100%.wav");
    FakePortal portal (folder ("portal"), "choose", chosen);
    ASSERT_TRUE (portal.waitUntilReady());

    PortalFileChooser::Request request;
    request.title = "Choose a reference track";
    request.start = music;
    request.pattern = "*.wav;*.flac";
    request.parentWindow = "x11:1a2b";
    const auto result = PortalFileChooser::run (request, 5000);

    EXPECT_EQ (result.outcome, PortalFileChooser::Outcome::chosen) << result.reason;
    EXPECT_EQ (result.file, chosen);

    const auto calls = portal.calls();
    // Fatal, because calls[0] on an empty vector would be undefined behaviour.
    ASSERT_EQ (calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ (call["method"].toString(), "OpenFile");
    EXPECT_EQ (call["title"].toString(), "Choose a reference track");
    EXPECT_EQ (call["parent"].toString(), "x11:1a2b");
    EXPECT_EQ (call["options"]["current_folder"].toString(), music.getFullPathName());
    EXPECT_TRUE ((bool) call["options"]["modal"]);
    // The option has to be absent for a plain file request, not merely false.
    EXPECT_FALSE (call["options"].hasProperty ("directory"));
    // The pattern is split at its semicolon into two globs, and the label joins them with a comma.
    // The 0 before each is the portal's type number for a glob pattern.
    EXPECT_EQ (juce::JSON::toString (call["options"]["filters"], true), "[[\"*.wav, *.flac\", [[0, \"*.wav\"], [0, \"*.flac\"]]]]");
}

TEST_F (PortalFileChooserTest, SaveProposesTheNameInItsFolderAndFoldersAskForADirectory)
{
    const auto desktop = folder ("Desktop");
    const auto chosen = desktop.getChildFile ("Mix One.zarudor");
    FakePortal portal (folder ("portal"), "choose", chosen);
    ASSERT_TRUE (portal.waitUntilReady());

    PortalFileChooser::Request save;
    save.title = "Export curve file";
    // This file doesn't exist; the request is expected to split the path into the parent as
    // current_folder and the last part as current_name.
    save.start = desktop.getChildFile ("Mix One.zarudor");
    save.pattern = "*.zarudor";
    save.save = true;
    const auto saved = PortalFileChooser::run (save, 5000);
    EXPECT_EQ (saved.outcome, PortalFileChooser::Outcome::chosen) << saved.reason;
    EXPECT_EQ (saved.file, chosen);

    PortalFileChooser::Request pickFolder;
    pickFolder.title = "Choose the library folder";
    pickFolder.start = desktop;
    pickFolder.folders = true;
    EXPECT_EQ (PortalFileChooser::run (pickFolder, 5000).outcome, PortalFileChooser::Outcome::chosen);

    // One fake served both requests, so the log holds them in the order they were made: the save
    // first, then the folder, which goes out as OpenFile with the directory option.
    const auto calls = portal.calls();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0]["method"].toString(), "SaveFile");
    EXPECT_EQ (calls[0]["options"]["current_folder"].toString(), desktop.getFullPathName());
    EXPECT_EQ (calls[0]["options"]["current_name"].toString(), "Mix One.zarudor");
    EXPECT_EQ (calls[1]["method"].toString(), "OpenFile");
    EXPECT_TRUE ((bool) calls[1]["options"]["directory"]);
    EXPECT_FALSE (calls[1]["options"].hasProperty ("filters"));
}

TEST_F (PortalFileChooserTest, ACancelledChooserIsCancelled)
{
    FakePortal portal (folder ("portal"), "cancel");
    ASSERT_TRUE (portal.waitUntilReady());

    PortalFileChooser::Request request;
    request.title = "Choose a reference track";
    const auto result = PortalFileChooser::run (request, 5000);
    EXPECT_EQ (result.outcome, PortalFileChooser::Outcome::cancelled);
    EXPECT_EQ (result.file, juce::File());
}

TEST_F (PortalFileChooserTest, NoPortalOrOneThatNeverAnswersIsUnavailableWithinTheTimeout)
{
    PortalFileChooser::Request request;
    request.title = "Choose a reference track";

    // Nobody owns the portal's name on this bus, and it starts no services.
    const auto none = PortalFileChooser::run (request, 5000);
    EXPECT_EQ (none.outcome, PortalFileChooser::Outcome::unavailable);
    EXPECT_TRUE (none.reason.isNotEmpty());

    FakePortal portal (folder ("portal"), "hang");
    ASSERT_TRUE (portal.waitUntilReady());
    const auto started = juce::Time::getMillisecondCounter();
    // The fake logs the call but gives no reply, so only the 1500 ms limit can end this. The 15 s
    // bound leaves room for a slow machine, and the unsigned subtraction stays right if the
    // counter wraps.
    const auto hung = PortalFileChooser::run (request, 1500);
    EXPECT_EQ (hung.outcome, PortalFileChooser::Outcome::unavailable);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u) << "gave up on the call";
    EXPECT_EQ (portal.calls().size(), 1u);

    // No session bus at all.
    environment.set ("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // The fake still runs on the private bus, so this result comes from the missing address and
    // not from a missing portal.
    EXPECT_EQ (PortalFileChooser::run (request, 1500).outcome, PortalFileChooser::Outcome::unavailable);
}

TEST_F (PortalFileChooserTest, AnOpenChooserEndsWhenTheCallerGivesUpOrThePortalGoes)
{
    PortalFileChooser::Request request;
    request.title = "Choose a reference track";

    {
        // The inner scope ends this fake before the second one below starts and takes the same bus
        // name.
        FakePortal portal (folder ("silent"), "silent");
        ASSERT_TRUE (portal.waitUntilReady());
        std::atomic<bool> abandon { false };
        std::thread giveUp (
            [&]
            {
                // Waiting for the logged call makes sure the request is given up while the dialog
                // is open, not before it was asked for. The flag is set even if the wait times
                // out, so the main thread isn't left waiting for it.
                test::sleepUntil ([&] { return ! portal.calls().empty(); }, 20000, 10);
                abandon = true;
            });
        const auto result = PortalFileChooser::run (request, 5000, &abandon);
        giveUp.join();
        EXPECT_EQ (result.outcome, PortalFileChooser::Outcome::cancelled);
        // The Close call may reach the log after run() has returned, hence the poll for the second
        // entry.
        EXPECT_TRUE (test::sleepUntil ([&] { return portal.calls().size() == 2; }, 20000, 10));
        EXPECT_EQ (portal.calls().back()["method"].toString(), "Close");
    }

    FakePortal portal (folder ("gone"), "silent");
    ASSERT_TRUE (portal.waitUntilReady());
    std::thread quit (
        [&]
        {
            test::sleepUntil ([&] { return ! portal.calls().empty(); }, 20000, 10);
            portal.quit();
        });
    const auto result = PortalFileChooser::run (request, 5000);
    quit.join();
    // A portal that vanishes counts as unavailable, unlike the cancelled result when the caller
    // gives up.
    EXPECT_EQ (result.outcome, PortalFileChooser::Outcome::unavailable);
}

/** The app's chooser: the portal's answer when it gives one, the fallback chooser when none takes
    the call, and nothing once the chooser is gone. */
TEST_F (PortalFileChooserTest, TheDesktopChooserFallsBackOnlyWhenNoPortalAnswers)
{
    struct Case
    {
        const char* mode; ///< the fake portal's, or null for none on the bus
        bool fallsBack;
        bool chooses;
    };

    const auto chosen = folder ("music").getChildFile ("Take.wav");

    for (const auto& c :
         { Case { "choose", false, true }, Case { "cancel", false, false }, Case { "hang", true, false }, Case { nullptr, true, false } })
    {
        SCOPED_TRACE (c.mode != nullptr ? c.mode : "(no portal)");
        // Lives for one round of the loop, so its process is gone before the next mode starts and
        // the last case really finds no portal.
        std::unique_ptr<FakePortal> portal;

        if (c.mode != nullptr)
        {
            portal = std::make_unique<FakePortal> (folder (c.mode), c.mode, chosen);
            ASSERT_TRUE (portal->waitUntilReady());
        }

        DesktopFileChooser chooser;
        // Keeps the "hang" case short; it must run out before the 15 s wait below does.
        chooser.portalTimeoutMs = 1500;
        juce::StringArray fallbackAsked;
        chooser.fallback =
            [&] (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, DesktopFileChooser::Done done)
        {
            fallbackAsked = juce::StringArray (title, start.getFullPathName(), pattern, juce::String (flags));
            done (juce::File ("/from/the/fallback.wav"));
        };

        // Optional, because an empty File is itself an answer, the one a cancelled dialog gives.
        // Only a missing value means that the callback hasn't run.
        std::optional<juce::File> answer;
        const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        chooser.launch ("Choose a reference track", chosen.getParentDirectory(), "*.wav", flags,
                        [&] (const juce::File& file) { answer = file; });

        ASSERT_TRUE (test::runLoopUntil ([&] { return answer.has_value(); }, 15000)) << "never answered";

        if (c.fallsBack)
        {
            EXPECT_EQ (fallbackAsked, juce::StringArray ("Choose a reference track", chosen.getParentDirectory().getFullPathName(), "*.wav",
                                                         juce::String (flags)));
            EXPECT_EQ (*answer, juce::File ("/from/the/fallback.wav"));
        }
        else
        {
            EXPECT_TRUE (fallbackAsked.isEmpty());
            // Cancelling is an answer too: it yields an empty file and must not open the fallback
            // as a second dialog.
            EXPECT_EQ (*answer, c.chooses ? chosen : juce::File());
        }
    }

    // A chooser destroyed while the portal's dialog is open answers nothing, and closes the request.
    FakePortal portal (folder ("silent"), "silent");
    ASSERT_TRUE (portal.waitUntilReady());
    // Declared outside the inner scope because the callback refers to it and the check comes after
    // the chooser is gone.
    auto answered = false;
    {
        DesktopFileChooser chooser;
        chooser.launch ("Export curve file", folder ("out").getChildFile ("Mix.zarudor"), "*.zarudor",
                        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                        [&] (const juce::File&) { answered = true; });
        ASSERT_TRUE (test::runLoopUntil ([&] { return ! portal.calls().empty(); }, 10000));
    }
    EXPECT_TRUE (test::runLoopUntil ([&] { return portal.calls().size() == 2; }, 10000));
    EXPECT_EQ (portal.calls().back()["method"].toString(), "Close");
    // Gives a late callback time to arrive; without this the check could pass just because the
    // loop hadn't delivered it yet.
    test::runLoopFor (200);
    EXPECT_FALSE (answered);
}

} // namespace
} // namespace zizivedi
