#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace zizivedi
{

/** One running instance per user: a Unix socket in a folder of the user's own (mode 0700, owned
    by the user, both checked before use). A start either reaches the running instance and hands
    it the one fixed message, or binds the socket (replacing a dead one) and serves it.

    The server accepts a connection only from a peer of the same user (SO_PEERCRED), reads a few
    bytes within a deadline of its own and reports only the exact message; it never reads a
    command line. Connections are read side by side (a few dozen at most, the oldest giving way),
    so idle ones cannot hold up a start's message. */
class InstanceChannel
{
public:
    /** The message a second start sends. */
    static constexpr const char* activateMessage = "activate";

    /** $XDG_RUNTIME_DIR (when absolute) or else the cache folder ($XDG_CACHE_HOME, ~/.cache),
        each with the folder "zizivedi-app" inside. */
    static juce::File defaultFolder();

    enum class Outcome
    {
        serving,    ///< no instance answered; this one now serves the socket
        handedOver, ///< a running instance answered and was sent the message
        unavailable ///< the folder or socket cannot be trusted or made; reason() says why
    };

    /** Does nothing until start(). */
    explicit InstanceChannel (juce::File folder = defaultFolder());

    /** Stops serving and removes the socket when this instance served it. */
    ~InstanceChannel();

    /** Tries to reach a running instance, else starts serving. onActivate is called on the
        channel's own thread each time a peer of this user sends exactly the message. */
    Outcome start (std::function<void()> onActivate);

    /** Ends the server thread; safe to call more than once. */
    void stop();

    const juce::String& reason() const noexcept { return problem; }
    juce::File socketFile() const { return folder.getChildFile ("instance"); }

    /** Connects to a served socket and sends text as it is, for tests of what the server
        accepts. False when nothing answered or the server is not this user's. */
    static bool send (const juce::File& socket, const juce::String& text);

private:
    class Server;

    const juce::File folder;
    juce::String problem;
    std::unique_ptr<Server> server;
    unsigned long boundInode = 0; ///< of the socket bound here, to remove only that one

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};

} // namespace zizivedi
