#pragma once

// Includes GLib: only for library/platform/ and app/capture/linux/ sources.
#include <gio/gio.h>
#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Frees the error a GLib call may leave. */
struct ErrorSlot
{
    ErrorSlot() = default;
    ~ErrorSlot()
    {
        if (error != nullptr)
            g_error_free (error);
    }
    ErrorSlot (const ErrorSlot&) = delete;
    ErrorSlot& operator= (const ErrorSlot&) = delete;

    GError* error = nullptr;
};

/** Connecting to the D-Bus session bus and calling on it, each step bounded by a timeout. */
struct SessionBus
{
    /** $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in $XDG_RUNTIME_DIR when it exists;
        empty when there is no session bus (no bus is ever started for us). */
    static juce::String address();

    /** A connection of our own to the session bus (never the shared one, which ends the process
        when the bus goes away), owned by the caller (g_object_unref); null when none is made
        within timeoutMs. GDBus gives its synchronous connect no time limit, so the connect runs on
        a private main context that a timer cancels. */
    static GDBusConnection* connect (int timeoutMs);

    /** A method call answered within timeoutMs (with replyType, when given), owned by the caller
        (g_variant_unref); null otherwise. Consumes a floating arguments tuple. */
    static GVariant* call (GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                           const char* method, GVariant* arguments, const GVariantType* replyType, int timeoutMs);
};

} // namespace zizivedi
