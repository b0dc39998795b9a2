#include "library/platform/SessionBus.h"

#include <cstdlib>

namespace zizivedi
{

namespace
{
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
} // namespace

juce::String SessionBus::address()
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

GDBusConnection* SessionBus::connect (int timeoutMs)
{
    const auto busAddress = address();

    if (busAddress.isEmpty())
        return nullptr;

    auto* context = g_main_context_new();
    g_main_context_push_thread_default (context);

    auto* cancellable = g_cancellable_new();
    GAsyncResult* result = nullptr;

    g_dbus_connection_new_for_address (busAddress.toRawUTF8(), connectionFlags, nullptr, cancellable, keepResult, &result);

    auto* timer = g_timeout_source_new ((guint) timeoutMs);
    g_source_set_callback (timer, cancelOnce, cancellable, nullptr);
    g_source_attach (timer, context);

    // A cancelled connect still finishes (with an error), so this loop always ends.
    while (result == nullptr)
        g_main_context_iteration (context, TRUE);

    g_source_destroy (timer);
    g_source_unref (timer);

    ErrorSlot slot;
    auto* connection = g_dbus_connection_new_for_address_finish (result, &slot.error);

    g_object_unref (result);
    g_object_unref (cancellable);
    g_main_context_pop_thread_default (context);
    g_main_context_unref (context);
    return connection;
}

GVariant* SessionBus::call (GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                            const char* method, GVariant* arguments, const GVariantType* replyType, int timeoutMs)
{
    ErrorSlot slot;
    return g_dbus_connection_call_sync (connection, destination, path, interface, method, arguments, replyType, G_DBUS_CALL_FLAGS_NONE,
                                        timeoutMs, nullptr, &slot.error);
}

} // namespace zizivedi
