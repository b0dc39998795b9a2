/*
 * Checks for a newer version on a background thread and shows the outcome in a dialog on the
 * message thread. Manual and daily checks both end in runUpdateCheck(), which lets one check run
 * at a time, fetches through CheckRegistry and posts the result back. The registry's generation,
 * noted at the start, tells a late result that the checks were stopped in between, so it is
 * dropped. Stopping cancels the fetches, joins the threads and only then clears the running flag;
 * ShutdownHook does this when JUCE shuts down.
 */
#include "ui/common/UpdateCheck.h"

#include "library/Settings.h"
#include "library/platform/FileSafety.h"
#include "library/platform/Launcher.h"
#include "library/platform/ThreadName.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/Palette.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zizivedi
{

namespace
{
constexpr const char* markerName = ".update-check";
constexpr const char* threadName = "Zizivedi update check";

/** One check may run at a time in the process (in the plug-in: for every instance in the host). */
std::atomic<bool> checkInProgress { false };

/** The check threads. stopUpdateChecks() cancels their fetches, which starts a new generation of
    them so that results of an earlier one are dropped, and joins the threads. */
class CheckRegistry
{
public:
    static CheckRegistry& get()
    {
        // Destroyed at exit (or when the plug-in is unloaded) after JUCE's own shutdown has
        // normally stopped everything already; stopping twice is harmless.
        static CheckRegistry registry;
        return registry;
    }

    ~CheckRegistry() { stop(); }

    int generation() const noexcept { return UpdateFeed::fetchGeneration(); }

    /** Runs job on a new thread; threads that ended since are joined first. */
    void start (std::function<void()> job)
    {
        // Runs before the lock is taken because it takes the same lock, and a std::mutex cannot be
        // locked twice by one thread.
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>> (false);
        const std::lock_guard<std::mutex> guard (lock);
        threads.push_back ({ std::thread (
                                 [job = std::move (job), done]
                                 {
                                     // done is set after the job, so a thread found finished has
                                     // only to return and joining it hardly waits.
                                     job();
                                     *done = true;
                                 }),
                             done });
    }

    void reapFinished()
    {
        std::vector<std::thread> finished;
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto it = threads.begin(); it != threads.end();)
            {
                if (*it->done)
                {
                    // A std::thread must be joined before it is destroyed, so it is moved out
                    // before its entry is erased.
                    finished.push_back (std::move (it->thread));
                    it = threads.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }
        // Joined after the lock is released, so no other caller waits for a thread to end.
        for (auto& t : finished)
            t.join();
    }

    void stop()
    {
        // Cancelling comes first so that the joins below do not have to wait for a whole fetch.
        UpdateFeed::cancelFetches();
        std::vector<Running> stopping;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Emptying the list under the lock makes a second stop() find nothing to join.
            stopping.swap (threads);
        }
        for (auto& running : stopping)
            running.thread.join();
    }

private:
    CheckRegistry() = default;

    struct Running
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex lock;
    std::vector<Running> threads;
};

/** Stops the checks while JUCE shuts down, before the message manager goes. A host may start
    JUCE again for a later instance without unloading the plug-in: the next check installs a new
    hook. [message thread] */
class ShutdownHook final : private juce::DeletedAtShutdown
{
public:
    static void install()
    {
        if (! installed)
        {
            installed = true;
            // No pointer is kept: DeletedAtShutdown registers the object, and JUCE deletes it at
            // shutdown.
            new ShutdownHook();
        }
    }

    ~ShutdownHook() override
    {
        installed = false;
        stopUpdateChecks();
    }

private:
    static inline bool installed = false;
};

struct PageOpener
{
    std::mutex lock;
    std::function<void (const juce::String&)> opener;

    static PageOpener& get()
    {
        static PageOpener pageOpener;
        return pageOpener;
    }
};

void openDownloadPage (const juce::String& page)
{
    // The function is copied under the lock and called after it is released, so an opener may
    // itself call setPageOpener() without a deadlock.
    std::function<void (const juce::String&)> opener;
    {
        auto& hook = PageOpener::get();
        const std::lock_guard<std::mutex> guard (hook.lock);
        opener = hook.opener;
    }

    if (opener != nullptr)
        opener (page);
    else
        Launcher::openUrl (juce::URL (page)); // the address as one argument, never through a shell
}

/** The stored time of a marker: its leading integer, as text of at most a few bytes. */
juce::int64 markerTime (const juce::File& marker)
{
    juce::MemoryBlock data;
    // An unreadable marker counts as time 0, long enough ago for the daily check to be due.
    if (FileSafety::readRegularFile (marker, 64, data) != FileSafety::ReadResult::ok)
        return 0;
    return leadingInteger (data.toString().trimStart());
}
} // namespace

//==================================================================================================

std::unique_ptr<NoticeDialog> makeUpdateDialog (juce::Component* parent, const juce::String& runningVersion, bool manual,
                                                const UpdateInfo& info)
{
    juce::String title, message;

    // A newer version is reported in both modes. Without one, a daily check returns no dialog,
    // even after a failed fetch, while a manual check always gets an answer.
    if (info.newer)
    {
        title = "Zizivedi " + info.version + " is available";
        message = "You have version " + runningVersion + ". Download the new version from the Vantrell website.";
    }
    else if (! manual)
    {
        return {};
    }
    else if (info.ok)
    {
        title = "Zizivedi is up to date";
        message = "You have the latest version (" + runningVersion + ").";
    }
    else
    {
        title = "Couldn't check for updates";
        message = "Check your internet connection and try again later.";
    }

    auto dialog = std::make_unique<NoticeDialog> (title, message, juce::MessageBoxIconType::NoIcon, parent);
    if (parent != nullptr)
        dialog->setLookAndFeel (&parent->getLookAndFeel());
    dialog->setOpaque (false);

    if (info.newer)
    {
        addDialogButtons (*dialog, "Download", false, {}, {});
    }
    else
    {
        // OK returns 0, and runUpdateCheck() opens the download page only on 1.
        dialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
        if (auto* ok = findDialogButton (*dialog, "OK"))
        {
            ok->setColour (juce::TextButton::buttonColourId, Palette::accent);
            ok->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
        }
    }

    return dialog;
}

//==================================================================================================

void UpdateFeed::setPageOpener (std::function<void (const juce::String&)> opener)
{
    auto& hook = PageOpener::get();
    const std::lock_guard<std::mutex> guard (hook.lock);
    // An empty function brings back the default, opening the page through Launcher.
    hook.opener = std::move (opener);
}

//==================================================================================================

void checkForUpdatesNow (juce::Component* parent, const juce::String& runningVersion)
{
    runUpdateCheck (parent, runningVersion, true);
}

void checkForUpdatesDaily (juce::Component* parent, const juce::String& runningVersion)
{
    // This test also stamps the marker, before the check runs, so a fetch that fails is not tried
    // again until the interval has passed.
    if (shouldRunDailyCheck (updateCheckMarker(), juce::Time::getCurrentTime()))
        runUpdateCheck (parent, runningVersion, false);
}

void runUpdateCheck (juce::Component* parent, const juce::String& runningVersion, bool manual)
{
    // exchange() tests and sets in one step, so of two simultaneous callers only one goes on. A
    // manual check made while a daily one runs is dropped too.
    if (checkInProgress.exchange (true))
        return;

    ShutdownHook::install();

    auto& registry = CheckRegistry::get();
    // Read before the thread starts, so that a stop at any later moment makes the numbers differ.
    const auto generation = registry.generation();
    const juce::Component::SafePointer<juce::Component> weakParent (parent);

    registry.start (
        [weakParent, version = runningVersion, manual, generation]
        {
            nameCurrentThread (threadName);
            auto info = fetchUpdateFeed (version);

            if (CheckRegistry::get().generation() != generation)
                return;

            juce::MessageManager::callAsync (
                [weakParent, version, manual, generation, info]
                {
                    auto& reg = CheckRegistry::get();
                    // Tested again because a stop can come between posting and running this call.
                    // It must precede the reset below, as the flag may by then belong to a newer
                    // check.
                    if (reg.generation() != generation)
                        return; // stopped meanwhile

                    checkInProgress = false;
                    // The thread that posted this may still be returning; if so, a later start()
                    // or stop() joins it.
                    reg.reapFinished();

                    auto* p = weakParent.getComponent();
                    // The parent was deleted during the fetch: the result is dropped, but the flag
                    // is already free for the next check.
                    if (p == nullptr)
                        return;

                    if (auto dialog = makeUpdateDialog (p, version, manual, info))
                        dialog.release()->showModal (p,
                                                     [page = info.downloadPage] (int result)
                                                     {
                                                         if (result == 1)
                                                             openDownloadPage (page);
                                                     });
                });
        });
}

bool isUpdateCheckRunning() noexcept
{
    return checkInProgress;
}

void stopUpdateChecks()
{
    CheckRegistry::get().stop();
    // Cleared last, so that a new check cannot begin while old threads are still being joined.
    checkInProgress = false;
}

juce::File updateCheckMarker()
{
    return Settings::file().getSiblingFile (markerName);
}

bool shouldRunDailyCheck (const juce::File& marker, juce::Time now)
{
    const auto stored = markerTime (marker);
    const auto elapsedSeconds = (double) (now.toMilliseconds() - stored) / 1000.0;

    // A stored time in the future, as after the clock was set back, must not block checks until
    // that time comes, so it counts as due.
    if (marker.existsAsFile() && elapsedSeconds < UpdateFeed::dailyIntervalSeconds && now.toMilliseconds() >= stored)
        return false;

    // The folder may not exist yet on a first run.
    marker.getParentDirectory().createDirectory();
    // Written as decimal milliseconds, the form markerTime() reads back; today's 13 digits fit
    // easily in its 64 bytes.
    const auto text = juce::String (now.toMilliseconds()).toStdString();
    FileSafety::replaceWithData (marker, text.data(), text.size()); // a failed write still lets the check run
    return true;
}

} // namespace zizivedi
