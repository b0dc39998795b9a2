/*
 * Asks media players on the session bus for their tracks, playback state, owner process and
 * description. The public methods share one Bus, which connects on first use and again after
 * disconnect, so none of them needs a separate opening step. Most questions are blocking calls
 * with a short timeout, while describeAll sends its calls together and waits for them as a group.
 * Change signals are not interpreted: they queue on a private main context until takeNotices runs
 * it and hands back how many arrived.
 */
#include "app/capture/linux/MprisSessions.h"

#include "library/platform/SessionBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace zizivedi::app
{

namespace
{
const char* const mprisPrefix = "org.mpris.MediaPlayer2.";
const char* const mprisPath = "/org/mpris/MediaPlayer2";
const char* const rootInterface = "org.mpris.MediaPlayer2";
const char* const playerInterface = "org.mpris.MediaPlayer2.Player";
const char* const propertiesInterface = "org.freedesktop.DBus.Properties";

constexpr double microseconds = 1.0e6;

/** Frees a GVariant when it goes. */
struct Variant
{
    explicit Variant (GVariant* v = nullptr) noexcept
        : value (v)
    {
    }
    ~Variant()
    {
        if (value != nullptr)
            g_variant_unref (value);
    }
    // Each Variant owns one reference, so a copy would release the same value twice.
    Variant (const Variant&) = delete;
    Variant& operator= (const Variant&) = delete;

    GVariant* value;
};

juce::String textOf (GVariant* value)
{
    return juce::String::fromUTF8 (g_variant_get_string (value, nullptr));
}

/** A count of microseconds as seconds: int64 or uint64, finite and not negative; else -1. */
double secondsOf (GVariant* value)
{
    if (value == nullptr)
        return -1.0;

    double us = -1.0;

    if (g_variant_is_of_type (value, G_VARIANT_TYPE_INT64))
        us = (double) g_variant_get_int64 (value);
    else if (g_variant_is_of_type (value, G_VARIANT_TYPE_UINT64))
        us = (double) g_variant_get_uint64 (value);

    return std::isfinite (us) && us >= 0.0 ? us / microseconds : -1.0;
}

PlayerEvent::State stateOf (const juce::String& status)
{
    if (status == "Playing")
        return PlayerEvent::playing;

    if (status == "Paused")
        return PlayerEvent::paused;

    if (status == "Stopped")
        return PlayerEvent::stopped;

    return PlayerEvent::unknown;
}

void readMetadata (GVariant* metadata, MediaSessions::Session& out, double& length)
{
    // Metadata of another type leaves out and length as they were, so the session simply has no
    // title and an unknown length.
    if (metadata == nullptr || ! g_variant_is_of_type (metadata, G_VARIANT_TYPE_VARDICT))
        return;

    // The lookup gives null for a missing key and for a value of the wrong type alike, so a badly
    // typed title is treated as absent.
    if (Variant title (g_variant_lookup_value (metadata, "xesam:title", G_VARIANT_TYPE_STRING)); title.value != nullptr)
        out.title = textOf (title.value);

    if (Variant album (g_variant_lookup_value (metadata, "xesam:album", G_VARIANT_TYPE_STRING)); album.value != nullptr)
        out.album = textOf (album.value);

    if (Variant artists (g_variant_lookup_value (metadata, "xesam:artist", G_VARIANT_TYPE_STRING_ARRAY)); artists.value != nullptr)
    {
        juce::StringArray names;
        gsize count = 0;
        // The array and its strings are copies made by GLib, of which g_get_strv's caller owns the
        // array alone; the names are therefore copied into JUCE strings and the array freed before
        // artists goes.
        auto* strings = g_variant_get_strv (artists.value, &count);

        for (gsize i = 0; i < count; ++i)
            names.add (juce::String::fromUTF8 (strings[i]));

        g_free (strings);
        out.artist = names.joinIntoString (", ");
    }

    // No type is asked for here, because players send the length as int64 or uint64 and secondsOf
    // takes both. 200000000 becomes 200.0; a missing entry becomes -1.
    Variant lengthValue (g_variant_lookup_value (metadata, "mpris:length", nullptr));
    length = secondsOf (lengthValue.value);
}
/** DesktopEntry and Identity from the reply to GetAll of the root interface. */
void readDescription (GVariant* reply, juce::String& desktopEntry, juce::String& identity)
{
    Variant values (g_variant_get_child_value (reply, 0));

    if (Variant entry (g_variant_lookup_value (values.value, "DesktopEntry", G_VARIANT_TYPE_STRING)); entry.value != nullptr)
        desktopEntry = textOf (entry.value);

    if (Variant name (g_variant_lookup_value (values.value, "Identity", G_VARIANT_TYPE_STRING)); name.value != nullptr)
        identity = textOf (name.value);
}
} // namespace

//==================================================================================================
struct MprisSessions::Bus
{
    Bus()
        : signals (g_main_context_new())
    {
    }

    ~Bus()
    {
        // Must come before the context is released, since disconnect still runs that context to
        // empty it.
        disconnect();
        g_main_context_unref (signals);
    }

    bool connect()
    {
        if (connection == nullptr)
        {
            connection = SessionBus::connect (callTimeoutMs);

            if (connection != nullptr)
                subscribe();
        }

        return connection != nullptr;
    }

    /** Signals are dispatched on the context that is the thread's default when subscribing. */
    void subscribe()
    {
        // The push and pop have to enclose both subscriptions. Outside them the signals would go
        // to the thread's own default context, which takeNotices does not run.
        g_main_context_push_thread_default (signals);
        // A null sender matches every player. The last filter is the signal's first argument, so
        // property changes of the root interface are not counted.
        subscriptions[0] = g_dbus_connection_signal_subscribe (connection, nullptr, propertiesInterface, "PropertiesChanged", mprisPath,
                                                               playerInterface, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
        subscriptions[1] = g_dbus_connection_signal_subscribe (connection, nullptr, playerInterface, "Seeked", mprisPath, nullptr,
                                                               G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
        g_main_context_pop_thread_default (signals);
    }

    static void onSignal (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer userData)
    {
        // The signal's contents are dropped; a count above zero just tells the caller that reading
        // the sessions again may pay off. It runs inside an iteration of signals, on the iterating
        // thread, so a plain int is enough.
        ++static_cast<Bus*> (userData)->notices;
    }

    int takeNotices()
    {
        while (g_main_context_iteration (signals, FALSE))
        {
        }

        // Reading and clearing go together, so each signal is reported once: three queued signals
        // give 3, and an immediate second call gives 0 if nothing new came.
        return std::exchange (notices, 0);
    }

    void disconnect()
    {
        if (connection != nullptr)
        {
            for (auto& id : subscriptions)
                if (id != 0)
                    g_dbus_connection_signal_unsubscribe (connection, std::exchange (id, 0u));

            g_object_unref (connection);
        }

        // Null is what connect tests, so the next public call opens a new connection and
        // subscribes again.
        connection = nullptr;

        // What the old connection queued here goes with it.
        while (g_main_context_iteration (signals, FALSE))
        {
        }

        // Cleared after the drain, because the callbacks run there may still have raised it.
        notices = 0;
    }

    /** A method call answered within the timeout with the expected reply type; null otherwise. */
    GVariant* call (const char* destination, const char* path, const char* interface, const char* method, GVariant* arguments,
                    const GVariantType* replyType)
    {
        return SessionBus::call (connection, destination, path, interface, method, arguments, replyType, callTimeoutMs);
    }

    /** A property of the player, unboxed; false when the call fails. A property of any type
        counts as answered: the caller checks the type. */
    bool property (const juce::String& busName, const char* name, Variant& out)
    {
        Variant reply (call (busName.toRawUTF8(), mprisPath, propertiesInterface, "Get", g_variant_new ("(ss)", playerInterface, name),
                             G_VARIANT_TYPE ("(v)")));

        if (reply.value == nullptr)
            return false;

        // The unboxed value comes with a reference of its own and outlives reply. out must be
        // empty on entry, since the pointer is overwritten without releasing an earlier value.
        g_variant_get (reply.value, "(v)", &out.value);
        return true;
    }

    GDBusConnection* connection = nullptr;
    GMainContext* signals;
    guint subscriptions[2] {};
    int notices = 0;
};

MprisSessions::MprisSessions()
    : bus (std::make_unique<Bus>())
{
}

// Defaulted here rather than in the header because unique_ptr needs the complete Bus to delete it.
MprisSessions::~MprisSessions() = default;

bool MprisSessions::list (juce::StringArray& ids)
{
    ids.clear();

    if (! bus->connect())
        return false;

    Variant reply (
        bus->call ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE ("(as)")));

    if (reply.value == nullptr)
        return false;

    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    g_variant_get (reply.value, "(as)", &names);

    // The "&s" format lends a pointer into the reply instead of copying, so name is turned into a
    // JUCE string at once and not freed.
    while (g_variant_iter_next (names, "&s", &name))
    {
        const auto text = juce::String::fromUTF8 (name);

        // The prefix has 23 characters: "org.mpris.MediaPlayer2.abc" gives the id "abc". The
        // length test keeps out a name that is the bare prefix, which would give an empty id.
        if (text.startsWith (mprisPrefix) && text.length() > (int) std::strlen (mprisPrefix))
            ids.add (text.substring ((int) std::strlen (mprisPrefix)));
    }

    g_variant_iter_free (names);
    ids.sort (false);
    return true;
}

bool MprisSessions::read (const juce::String& id, bool withPlayback, Session& out)
{
    out = {};

    if (! bus->connect())
        return false;

    const auto busName = mprisPrefix + id;
    double length = -1.0;

    {
        Variant metadata;

        // Metadata is asked for even without playback, and a player that does not answer fails the
        // whole read here, before further calls cost more timeouts.
        if (! bus->property (busName, "Metadata", metadata))
            return false;

        readMetadata (metadata.value, out, length);
    }

    if (! withPlayback)
        return true;

    Variant status, position;

    // When either call fails, the result is false although out already holds the title, artist and
    // album, so callers must go by the return value.
    if (! bus->property (busName, "PlaybackStatus", status) || ! bus->property (busName, "Position", position))
        return false;

    if (g_variant_is_of_type (status.value, G_VARIANT_TYPE_STRING))
        out.state = stateOf (textOf (status.value));

    // Position is taken only together with a known length, and is held within it: a length of 200
    // s and a reported 203 s give 200 s.
    if (length > 0.0)
    {
        out.duration = length;

        if (const auto seconds = secondsOf (position.value); seconds >= 0.0)
            out.position = std::min (seconds, length);
    }

    return true;
}

int MprisSessions::ownerProcess (const juce::String& id)
{
    if (! bus->connect())
        return 0;

    const auto busName = mprisPrefix + id;
    Variant reply (bus->call ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                              g_variant_new ("(s)", busName.toRawUTF8()), G_VARIANT_TYPE ("(u)")));

    if (reply.value == nullptr)
        return 0;

    guint32 pid = 0;
    g_variant_get (reply.value, "(u)", &pid);
    // The bus sends an unsigned 32-bit number; one that does not fit an int becomes 0, the same
    // answer as for a failed call.
    return pid <= (guint32) std::numeric_limits<int>::max() ? (int) pid : 0;
}

bool MprisSessions::describe (const juce::String& id, juce::String& desktopEntry, juce::String& identity)
{
    desktopEntry.clear();
    identity.clear();

    if (! bus->connect())
        return false;

    const auto busName = mprisPrefix + id;
    Variant reply (bus->call (busName.toRawUTF8(), mprisPath, propertiesInterface, "GetAll", g_variant_new ("(s)", rootInterface),
                              G_VARIANT_TYPE ("(a{sv})")));

    if (reply.value == nullptr)
        return false;

    readDescription (reply.value, desktopEntry, identity);
    return true;
}

std::vector<MediaSessions::Description> MprisSessions::describeAll (const juce::StringArray& ids)
{
    // One entry per id, in the order of ids, and created up front: an entry whose player fails or
    // is skipped keeps its default values.
    std::vector<Description> all ((size_t) ids.size());

    if (ids.isEmpty() || ! bus->connect())
        return all;

    struct Pending
    {
        Description* into;
        int* waiting;
    };

    // Every call is sent before any answer is awaited; the answers come to a context of this
    // call's own, so players that never answer all time out together.
    auto* context = g_main_context_new();
    // GDBus delivers each answer to the context that is the thread's default when the call is
    // made, so the push has to precede the loop.
    g_main_context_push_thread_default (context);
    int waiting = 0;
    // Sized once and not resized later, because the running calls hold pointers to its elements
    // and, through them, to the elements of all.
    std::vector<Pending> pending ((size_t) ids.size());

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto busName = mprisPrefix + ids[i];

        if (! g_dbus_is_name (busName.toRawUTF8()))
            continue; // GDBus would refuse the call without ever answering it

        pending[(size_t) i] = { &all[(size_t) i], &waiting };
        // Counted just for calls that are really sent; counting a skipped name would leave the
        // wait below without an end.
        ++waiting;
        g_dbus_connection_call (
            bus->connection, busName.toRawUTF8(), mprisPath, propertiesInterface, "GetAll", g_variant_new ("(s)", rootInterface),
            G_VARIANT_TYPE ("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
            [] (GObject* source, GAsyncResult* result, gpointer userData)
            {
                auto& call = *static_cast<Pending*> (userData);
                // An error or a timeout also arrives here, with a null reply, so the count still
                // goes down and the entry stays unanswered.
                Variant reply (g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, nullptr));

                if (reply.value != nullptr)
                {
                    call.into->answered = true;
                    readDescription (reply.value, call.into->desktopEntry, call.into->identity);
                }

                --*call.waiting;
            },
            &pending[(size_t) i]);
    }

    // Blocks between answers. The callbacks run inside this iteration on this thread, so waiting
    // needs no lock, and the locals they point to stay alive until the last one is done.
    while (waiting > 0)
        g_main_context_iteration (context, TRUE);

    g_main_context_pop_thread_default (context);
    g_main_context_unref (context);
    return all;
}

int MprisSessions::takeNotices()
{
    // Connecting first means that notices are collected from this call on, even if no session was
    // read before; without a bus the answer is 0.
    return bus->connect() ? bus->takeNotices() : 0;
}

void MprisSessions::disconnect()
{
    bus->disconnect();
}

std::unique_ptr<MediaSessions> MediaSessions::createForSystem()
{
    return std::make_unique<MprisSessions>();
}

} // namespace zizivedi::app
