#include "library/platform/Launcher.h"

#include "library/platform/SessionBus.h"

#include <cerrno>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace zizivedi
{

namespace
{
/** The longest wait for one step on the session bus: connecting to it, or the file manager's
    answer, which includes starting the file manager when the bus has to launch it first. */
constexpr int busTimeoutMs = 5000;

/** How long xdg-open is given to fail before it counts as having shown the folder. */
constexpr int xdgOpenAnswerMs = 3000;

const char* const fileManagerName = "org.freedesktop.FileManager1";
const char* const fileManagerPath = "/org/freedesktop/FileManager1";
const char* const folderOpener = "xdg-open";

/** The characters a URI may hold unencoded: RFC 3986's unreserved and reserved ones, and "%". */
const char* const uriCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";

struct GObjectUnref
{
    void operator() (gpointer object) const noexcept { g_object_unref (object); }
};

struct GFree
{
    void operator() (gpointer memory) const noexcept { g_free (memory); }
};

using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using GText = std::unique_ptr<gchar, GFree>;

/** A connection to the session bus, released when it goes. */
Connection connectToSessionBus()
{
    return Connection (SessionBus::connect (busTimeoutMs));
}

/** Asks the file manager on the session bus to show the item; true when it answered without error. */
bool askFileManager (const juce::File& item)
{
    ErrorSlot slot;
    const GText uri (g_filename_to_uri (item.getFullPathName().toRawUTF8(), nullptr, &slot.error));

    if (uri == nullptr)
        return false;

    const auto connection = connectToSessionBus();

    if (connection == nullptr)
        return false;

    const gchar* const uris[] = { uri.get(), nullptr };
    auto* reply = SessionBus::call (connection.get(), fileManagerName, fileManagerPath, fileManagerName,
                                    item.isDirectory() ? "ShowFolders" : "ShowItems", g_variant_new ("(^ass)", uris, ""), nullptr,
                                    busTimeoutMs);

    if (reply == nullptr)
        return false;

    g_variant_unref (reply);
    return true;
}

/** Runs xdg-open on the folder with an argument list and waits up to xdgOpenAnswerMs for its
    verdict: true when it ended well, or still runs then (it opened a file manager that stays in
    the foreground; a thread of its own reaps it later). It inherits no open file but the
    standard error. */
bool openFolder (const juce::File& folder, juce::String& reason)
{
    const auto path = folder.getFullPathName(); // absolute, so never taken for an option
    gchar* argv[] = { const_cast<gchar*> (folderOpener), const_cast<gchar*> (path.toRawUTF8()), nullptr };
    ErrorSlot slot;
    GPid pid = 0;

    if (! g_spawn_async (
            nullptr, argv, nullptr,
            (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD),
            nullptr, nullptr, &pid, &slot.error))
    {
        const auto missing = g_error_matches (slot.error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT);
        reason = missing ? juce::String ("no file manager answered and xdg-open isn't installed")
                         : "no file manager answered and xdg-open couldn't start (" + juce::String::fromUTF8 (slot.error->message) + ")";
        return false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) xdgOpenAnswerMs;

    for (;;)
    {
        int status = 0;
        const auto ended = ::waitpid (pid, &status, WNOHANG);

        if (ended == pid)
        {
            if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
                return true;

            reason = "no file manager answered and xdg-open couldn't open the folder ("
                     + (WIFEXITED (status) ? "exit status " + juce::String (WEXITSTATUS (status)) : juce::String ("it was killed")) + ")";
            return false;
        }

        if (ended < 0 && errno != EINTR)
            return true; // reaped elsewhere: nothing more to learn

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            std::thread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();
            return true;
        }

        juce::Thread::sleep (20);
    }
}

/** An absolute http or https address with a host, written only with the characters a URI may
    hold as they are (anything else percent-encoded). */
bool isWebAddress (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly (uriCharacters))
        return false;

    auto* uri = g_uri_parse (text.toRawUTF8(), G_URI_FLAGS_ENCODED, nullptr);

    if (uri == nullptr)
        return false;

    const auto scheme = juce::String (g_uri_get_scheme (uri)).toLowerCase();
    const auto* host = g_uri_get_host (uri);
    const auto result = (scheme == "http" || scheme == "https") && host != nullptr && *host != 0;

    g_uri_unref (uri);
    return result;
}
} // namespace

bool Launcher::showInFileManager (const juce::File& item)
{
    juce::String reason;
    return showInFileManager (item, reason);
}

bool Launcher::showInFileManager (const juce::File& item, juce::String& reason)
{
    if (item.getFullPathName().isEmpty() || ! item.exists())
    {
        reason = "it no longer exists";
        return false;
    }

    if (askFileManager (item))
        return true;

    return openFolder (item.isDirectory() ? item : item.getParentDirectory(), reason);
}

bool Launcher::openUrl (const juce::URL& address)
{
    const auto text = address.toString (true);

    if (! isWebAddress (text))
        return false;

    ErrorSlot slot;
    return g_app_info_launch_default_for_uri (text.toRawUTF8(), nullptr, &slot.error) != FALSE;
}

} // namespace zizivedi
