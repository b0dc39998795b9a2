#include "library/platform/Launcher.h"

#include <cstdlib>
#include <gio/gio.h>
#include <memory>

namespace zizivedi
{

namespace
{
/** The longest wait for one step on the session bus: connecting to it, or the file manager's
    answer, which includes starting the file manager when the bus has to launch it first. */
constexpr int busTimeoutMs = 5000;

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

/** Frees the error a GLib call may leave. */
struct ErrorSlot
{
    GError* error = nullptr;

    ~ErrorSlot()
    {
        if (error != nullptr)
            g_error_free (error);
    }
};

/** $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in $XDG_RUNTIME_DIR when it exists;
    empty when there is no session bus. */
juce::String sessionBusAddress()
{
    if (const auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
        return juce::String::fromUTF8 (address);

    if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        const auto socket = juce::File (juce::String::fromUTF8 (runtime)).getChildFile ("bus");

        if (socket.exists())
            return "unix:path=" + socket.getFullPathName();
    }

    return {};
}

constexpr auto connectionFlags = (GDBusConnectionFlags) (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                         | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

void keepResult (GObject*, GAsyncResult* finished, gpointer slot)
{
    *static_cast<GAsyncResult**> (slot) = G_ASYNC_RESULT (g_object_ref (finished));
}

gboolean cancelOnce (gpointer cancellable)
{
    g_cancellable_cancel (G_CANCELLABLE (cancellable));
    return G_SOURCE_REMOVE;
}

/** A connection of our own to the session bus (never the shared one, which ends the process when
    the bus goes away), or nothing when it cannot be made within the timeout. Connecting runs on
    a private main context that a timer cancels, since GDBus gives its synchronous connect no
    time limit. */
Connection connectToSessionBus()
{
    const auto address = sessionBusAddress();

    if (address.isEmpty())
        return {};

    auto* context = g_main_context_new();
    g_main_context_push_thread_default (context);

    auto* cancellable = g_cancellable_new();
    GAsyncResult* result = nullptr;

    g_dbus_connection_new_for_address (address.toRawUTF8(), connectionFlags, nullptr, cancellable, keepResult, &result);

    auto* timer = g_timeout_source_new ((guint) busTimeoutMs);
    g_source_set_callback (timer, cancelOnce, cancellable, nullptr);
    g_source_attach (timer, context);

    // A cancelled connect still finishes (with an error), so this loop always ends.
    while (result == nullptr)
        g_main_context_iteration (context, TRUE);

    g_source_destroy (timer);
    g_source_unref (timer);

    ErrorSlot slot;
    Connection connection (g_dbus_connection_new_for_address_finish (result, &slot.error));

    g_object_unref (result);
    g_object_unref (cancellable);
    g_main_context_pop_thread_default (context);
    g_main_context_unref (context);
    return connection;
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
    auto* reply = g_dbus_connection_call_sync (connection.get(), fileManagerName, fileManagerPath, fileManagerName,
                                               item.isDirectory() ? "ShowFolders" : "ShowItems", g_variant_new ("(^ass)", uris, ""),
                                               nullptr, G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, &slot.error);

    if (reply == nullptr)
        return false;

    g_variant_unref (reply);
    return true;
}

/** Starts xdg-open on the folder with an argument list. The child is detached and reaped by
    GLib's intermediate process, so none is left behind as a zombie, and it inherits no open
    file but the standard error. */
bool openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName(); // absolute, so never taken for an option
    gchar* argv[] = { const_cast<gchar*> (folderOpener), const_cast<gchar*> (path.toRawUTF8()), nullptr };
    ErrorSlot slot;

    return g_spawn_async (nullptr, argv, nullptr,
                          (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                          nullptr, &slot.error)
           != FALSE;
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
    if (item.getFullPathName().isEmpty() || ! item.exists())
        return false;

    if (askFileManager (item))
        return true;

    return openFolder (item.isDirectory() ? item : item.getParentDirectory());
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
