#include "library/platform/PortalFileChooser.h"

#include "library/platform/SessionBus.h"

#include <memory>

namespace zizivedi
{

namespace
{
const char* const portalName = "org.freedesktop.portal.Desktop";
const char* const portalPath = "/org/freedesktop/portal/desktop";
const char* const chooserInterface = "org.freedesktop.portal.FileChooser";
const char* const requestInterface = "org.freedesktop.portal.Request";
constexpr guint abandonPollMs = 100;

struct GObjectUnref
{
    void operator() (gpointer object) const noexcept { g_object_unref (object); }
};

struct VariantUnref
{
    void operator() (GVariant* value) const noexcept { g_variant_unref (value); }
};

using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

/** What the signal handlers found, read by the waiting loop. */
struct Waiting
{
    bool answered = false;
    bool portalGone = false;
    guint32 code = 2;
    juce::String uri;
};

void onResponse (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    auto& waiting = *static_cast<Waiting*> (data);

    if (! g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(ua{sv})")))
        return;

    GVariant* results = nullptr;
    g_variant_get (parameters, "(u@a{sv})", &waiting.code, &results);
    const Variant owned (results);
    const gchar** uris = nullptr;

    if (g_variant_lookup (results, "uris", "^a&s", &uris))
    {
        if (uris != nullptr && uris[0] != nullptr)
            waiting.uri = juce::String::fromUTF8 (uris[0]);

        g_free (uris);
    }

    waiting.answered = true;
}

void onOwnerChanged (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    const gchar *name = nullptr, *before = nullptr, *after = nullptr;
    g_variant_get (parameters, "(&s&s&s)", &name, &before, &after);

    if (g_strcmp0 (name, portalName) == 0 && (after == nullptr || *after == 0))
        static_cast<Waiting*> (data)->portalGone = true;
}

gboolean wakeUp (gpointer)
{
    return G_SOURCE_CONTINUE; // only ends a blocking iteration so the loop looks at abandon
}

/** The request path the portal will use for this token: the caller's unique name without ":",
    dots turned into "_". Subscribing to it before the call leaves no window for a lost answer. */
juce::String requestPathFor (GDBusConnection* connection, const juce::String& token)
{
    const auto unique = juce::String::fromUTF8 (g_dbus_connection_get_unique_name (connection));
    return "/org/freedesktop/portal/desktop/request/" + unique.substring (1).replaceCharacter ('.', '_') + "/" + token;
}

/** "*.wav;*.flac" as one filter of glob patterns, named by its patterns. */
GVariant* filtersFor (const juce::String& pattern)
{
    juce::StringArray globs;
    globs.addTokens (pattern, ";", {});
    globs.trim();
    globs.removeEmptyStrings();

    GVariantBuilder patterns;
    g_variant_builder_init (&patterns, G_VARIANT_TYPE ("a(us)"));

    for (const auto& glob : globs)
        g_variant_builder_add (&patterns, "(us)", 0u, glob.toRawUTF8());

    GVariantBuilder filters;
    g_variant_builder_init (&filters, G_VARIANT_TYPE ("a(sa(us))"));
    g_variant_builder_add (&filters, "(s@a(us))", globs.joinIntoString (", ").toRawUTF8(), g_variant_builder_end (&patterns));
    return g_variant_builder_end (&filters);
}

GVariant* optionsFor (const PortalFileChooser::Request& request, const juce::String& token)
{
    GVariantBuilder options;
    g_variant_builder_init (&options, G_VARIANT_TYPE ("a{sv}"));
    g_variant_builder_add (&options, "{sv}", "handle_token", g_variant_new_string (token.toRawUTF8()));
    g_variant_builder_add (&options, "{sv}", "modal", g_variant_new_boolean (TRUE));

    const auto proposesFile = request.save && ! request.start.isDirectory() && request.start.getFileName().isNotEmpty();
    const auto folder = proposesFile ? request.start.getParentDirectory() : request.start;

    if (folder.isDirectory())
        g_variant_builder_add (&options, "{sv}", "current_folder", g_variant_new_bytestring (folder.getFullPathName().toRawUTF8()));

    if (proposesFile)
        g_variant_builder_add (&options, "{sv}", "current_name", g_variant_new_string (request.start.getFileName().toRawUTF8()));

    if (request.folders && ! request.save)
        g_variant_builder_add (&options, "{sv}", "directory", g_variant_new_boolean (TRUE));

    if (request.pattern.isNotEmpty() && ! request.folders)
        g_variant_builder_add (&options, "{sv}", "filters", filtersFor (request.pattern));

    return g_variant_builder_end (&options);
}

juce::File fileFromUri (const juce::String& uri)
{
    ErrorSlot slot;
    auto* path = g_filename_from_uri (uri.toRawUTF8(), nullptr, &slot.error);

    if (path == nullptr)
        return {};

    const auto file = juce::File (juce::String::fromUTF8 (path));
    g_free (path);
    return file;
}
} // namespace

PortalFileChooser::Result PortalFileChooser::run (const Request& request, int callTimeoutMs, const std::atomic<bool>* abandon)
{
    Result result;
    const Connection connection (SessionBus::connect (callTimeoutMs));

    if (connection == nullptr)
    {
        result.reason = "no session bus";
        return result;
    }

    // Signals are delivered on the main context that is the thread's default when subscribing.
    auto* context = g_main_context_new();
    g_main_context_push_thread_default (context);

    Waiting waiting;
    const auto token = "zizivedi" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
    auto handle = requestPathFor (connection.get(), token);

    const auto subscribe = [&] (const juce::String& path)
    {
        return g_dbus_connection_signal_subscribe (connection.get(), portalName, requestInterface, "Response", path.toRawUTF8(), nullptr,
                                                   G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &waiting, nullptr);
    };

    auto responseWatch = subscribe (handle);
    const auto ownerWatch = g_dbus_connection_signal_subscribe (connection.get(), "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                                "NameOwnerChanged", "/org/freedesktop/DBus", portalName,
                                                                G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, &waiting, nullptr);

    ErrorSlot slot;
    const Variant reply (g_dbus_connection_call_sync (
        connection.get(), portalName, portalPath, chooserInterface, request.save ? "SaveFile" : "OpenFile",
        g_variant_new ("(ss@a{sv})", request.parentWindow.toRawUTF8(), request.title.toRawUTF8(), optionsFor (request, token)),
        G_VARIANT_TYPE ("(o)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &slot.error));

    if (reply == nullptr)
    {
        result.reason = slot.error != nullptr ? juce::String::fromUTF8 (slot.error->message) : juce::String ("no answer");
    }
    else
    {
        const gchar* path = nullptr;
        g_variant_get (reply.get(), "(&o)", &path);

        // An older portal may put the request elsewhere.
        if (const auto returned = juce::String::fromUTF8 (path); returned != handle && ! waiting.answered)
        {
            g_dbus_connection_signal_unsubscribe (connection.get(), responseWatch);
            handle = returned;
            responseWatch = subscribe (handle);
        }

        auto* timer = g_timeout_source_new (abandonPollMs);
        g_source_set_callback (timer, wakeUp, nullptr, nullptr);
        g_source_attach (timer, context);

        auto abandoned = false;

        while (! waiting.answered && ! waiting.portalGone && ! g_dbus_connection_is_closed (connection.get()))
        {
            if (abandon != nullptr && abandon->load())
            {
                abandoned = true;
                break;
            }

            g_main_context_iteration (context, TRUE);
        }

        g_source_destroy (timer);
        g_source_unref (timer);

        if (abandoned)
        {
            if (auto* closed = SessionBus::call (connection.get(), portalName, handle.toRawUTF8(), requestInterface, "Close", nullptr,
                                                 nullptr, callTimeoutMs))
                g_variant_unref (closed);

            result.outcome = Outcome::cancelled;
        }
        else if (waiting.answered && waiting.code == 0)
        {
            result.file = fileFromUri (waiting.uri);
            result.outcome = result.file == juce::File() ? Outcome::cancelled : Outcome::chosen;
        }
        else if (waiting.answered && waiting.code == 1)
        {
            result.outcome = Outcome::cancelled;
        }
        else
        {
            result.reason = waiting.answered ? "the portal ended the chooser" : "the portal left the bus";
        }
    }

    g_dbus_connection_signal_unsubscribe (connection.get(), responseWatch);
    g_dbus_connection_signal_unsubscribe (connection.get(), ownerWatch);

    // Let the unsubscriptions' pending callbacks run on this context before it goes.
    while (g_main_context_iteration (context, FALSE))
    {
    }

    g_main_context_pop_thread_default (context);
    g_main_context_unref (context);
    return result;
}

} // namespace zizivedi
