#include "library/platform/Launcher.h"

#include "library/platform/SessionBus.h"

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
