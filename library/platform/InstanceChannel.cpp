#include "library/platform/InstanceChannel.h"

#include "library/platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zizivedi
{

namespace
{
constexpr int readTimeoutMs = 500; ///< a peer's whole message must arrive within this
constexpr size_t maxPeers = 32;    ///< connections read at once
constexpr int sendTimeoutMs = 1000;
constexpr size_t longestMessage = 16; ///< more than this is not the message; stop reading

/** A file descriptor closed when it goes. */
struct Descriptor
{
    explicit Descriptor (int fdToOwn = -1) noexcept
        : fd (fdToOwn)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor (Descriptor&& other) noexcept
        : fd (std::exchange (other.fd, -1))
    {
    }
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        reset (std::exchange (other.fd, -1));
        return *this;
    }
    void reset (int newFd = -1) noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = newFd;
    }
    bool valid() const noexcept { return fd >= 0; }

    int fd;
};

void setTimeout (int fd, int option, int ms)
{
    timeval tv { ms / 1000, (ms % 1000) * 1000 };
    ::setsockopt (fd, SOL_SOCKET, option, &tv, sizeof (tv));
}

bool peerIsThisUser (int fd)
{
    ucred peer {};
    socklen_t length = sizeof (peer);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof (peer) && peer.uid == ::geteuid();
}

bool addressFor (const juce::File& socket, sockaddr_un& address)
{
    const auto path = socket.getFullPathName().toStdString();
    address = {};
    address.sun_family = AF_UNIX;

    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/** A connection being read: what it sent so far and when it is given up. */
struct Peer
{
    Descriptor fd;
    std::chrono::steady_clock::time_point deadline;
    char buffer[longestMessage + 1];
    size_t used = 0;
};

enum class Reading
{
    waiting, ///< nothing more to read yet
    ended,   ///< the peer closed its side: buffer holds all it sent
    failed   ///< too long or broken: not the message
};

/** Reads what a non-blocking peer has sent, up to one byte more than longestMessage. */
Reading readAvailable (Peer& peer)
{
    for (;;)
    {
        const auto n = ::read (peer.fd.fd, peer.buffer + peer.used, sizeof (peer.buffer) - peer.used);

        if (n == 0)
            return Reading::ended;

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? Reading::waiting : Reading::failed;

        peer.used += (size_t) n;

        if (peer.used > longestMessage)
            return Reading::failed;
    }
}
} // namespace

//==================================================================================================
class InstanceChannel::Server final : public juce::Thread
{
public:
    Server (Descriptor listening, Descriptor wakeRead, Descriptor wakeWrite, std::function<void()> onActivate)
        : juce::Thread ("Zizivedi instance channel")
        , listener (std::move (listening))
        , wakeIn (std::move (wakeRead))
        , wakeOut (std::move (wakeWrite))
        , activate (std::move (onActivate))
    {
    }

    ~Server() override { finish(); }

    void finish()
    {
        signalThreadShouldExit();
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write (wakeOut.fd, &byte, 1);
        stopThread (2000);
    }

    /** One poll over the listener and every connection being read, so a peer that says
        nothing holds up no other: each is given up at its own deadline, and when maxPeers are
        open the oldest makes way for a new one. */
    void run() override
    {
        ::fcntl (listener.fd, F_SETFL, ::fcntl (listener.fd, F_GETFL) | O_NONBLOCK);
        std::deque<Peer> peers;
        std::vector<pollfd> fds;

        while (! threadShouldExit())
        {
            const auto now = std::chrono::steady_clock::now();
            peers.erase (std::remove_if (peers.begin(), peers.end(), [now] (const Peer& p) { return p.deadline <= now; }), peers.end());

            int timeoutMs = -1;

            for (const auto& p : peers)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (p.deadline - now).count() + 1;
                timeoutMs = timeoutMs < 0 ? (int) left : std::min (timeoutMs, (int) left);
            }

            fds.assign ({ { listener.fd, POLLIN, 0 }, { wakeIn.fd, POLLIN, 0 } });

            for (const auto& p : peers)
                fds.push_back ({ p.fd.fd, POLLIN, 0 });

            if (::poll (fds.data(), (nfds_t) fds.size(), timeoutMs) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            if (fds[1].revents != 0 || threadShouldExit())
                return;

            // Peers first, by their place in fds; then the new connections.
            for (size_t i = peers.size(); i-- > 0;)
                if (fds[i + 2].revents != 0 && ! keepReading (peers[i]))
                    peers.erase (peers.begin() + (std::ptrdiff_t) i);

            if ((fds[0].revents & POLLIN) != 0)
                acceptWaiting (peers);
        }
    }

private:
    /** Handles what the peer sent; false when it is done with (answered or refused). */
    bool keepReading (Peer& peer)
    {
        const auto state = readAvailable (peer);

        if (state == Reading::waiting)
            return true;

        if (state == Reading::ended && juce::String::fromUTF8 (peer.buffer, (int) peer.used) == activateMessage && activate != nullptr)
            activate();

        return false;
    }

    void acceptWaiting (std::deque<Peer>& peers)
    {
        for (size_t accepted = 0; accepted < maxPeers; ++accepted)
        {
            Descriptor fd (::accept4 (listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));

            if (! fd.valid())
            {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // none waiting, or out of descriptors until the next round
            }

            if (! peerIsThisUser (fd.fd))
                continue;

            Peer peer;
            peer.fd = std::move (fd);
            peer.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (readTimeoutMs);

            // A start sends its message before it waits: it is usually here already.
            if (! keepReading (peer))
                continue;

            if (peers.size() >= maxPeers)
                peers.pop_front();

            peers.push_back (std::move (peer));
        }
    }

private:
    Descriptor listener, wakeIn, wakeOut;
    std::function<void()> activate;
};

//==================================================================================================
juce::File InstanceChannel::defaultFolder()
{
    const auto absolute = [] (const char* name) -> juce::String
    {
        const juce::String value (std::getenv (name));
        return value.startsWithChar ('/') ? value : juce::String();
    };

    if (const auto runtime = absolute ("XDG_RUNTIME_DIR"); runtime.isNotEmpty())
        return juce::File (runtime).getChildFile ("zizivedi-app");

    if (const auto cache = absolute ("XDG_CACHE_HOME"); cache.isNotEmpty())
        return juce::File (cache).getChildFile ("zizivedi-app");

    return UserFolders::home().getChildFile (".cache/zizivedi-app");
}

InstanceChannel::InstanceChannel (juce::File folderToUse)
    : folder (std::move (folderToUse))
{
}

InstanceChannel::~InstanceChannel()
{
    stop();
}

void InstanceChannel::stop()
{
    if (server == nullptr)
        return;

    server->finish();
    server = nullptr;

    // Remove the socket only while it is still the one bound here.
    if (struct stat now {}; ::lstat (socketFile().getFullPathName().toRawUTF8(), &now) == 0 && now.st_ino == boundInode)
        ::unlink (socketFile().getFullPathName().toRawUTF8());
}

InstanceChannel::Outcome InstanceChannel::start (std::function<void()> onActivate)
{
    const auto fail = [this] (const juce::String& why)
    {
        problem = why;
        return Outcome::unavailable;
    };

    const auto path = folder.getFullPathName();
    folder.getParentDirectory().createDirectory();

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return fail ("cannot create " + path + ": " + juce::String (std::strerror (errno)));

    struct stat info
    {
    };

    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return fail (path + " is not a folder");

    if (info.st_uid != ::geteuid())
        return fail (path + " belongs to another user");

    if ((info.st_mode & 077) != 0)
        return fail (path + " is open to other users");

    sockaddr_un address {};

    if (! addressFor (socketFile(), address))
        return fail (socketFile().getFullPathName() + " is too long for a socket");

    // One start at a time checks for a running instance and binds.
    Descriptor lock (::open (folder.getChildFile ("lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));

    if (! lock.valid() || ::flock (lock.fd, LOCK_EX) != 0)
        return fail ("cannot lock " + folder.getChildFile ("lock").getFullPathName());

    if (send (socketFile(), activateMessage))
        return Outcome::handedOver;

    if (struct stat old {}; ::lstat (address.sun_path, &old) == 0)
    {
        if (! S_ISSOCK (old.st_mode))
            return fail (socketFile().getFullPathName() + " is not a socket");

        ::unlink (address.sun_path); // nobody answers on it
    }

    Descriptor listening (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (! listening.valid() || ::bind (listening.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listening.fd, 64) != 0)
        return fail ("cannot serve " + socketFile().getFullPathName() + ": " + juce::String (std::strerror (errno)));

    if (struct stat bound {}; ::lstat (address.sun_path, &bound) == 0)
        boundInode = bound.st_ino;

    int wake[2];

    if (::pipe2 (wake, O_CLOEXEC) != 0)
        return fail (juce::String ("cannot make a pipe: ") + juce::String (std::strerror (errno)));

    server = std::make_unique<Server> (std::move (listening), Descriptor (wake[0]), Descriptor (wake[1]), std::move (onActivate));
    server->startThread();
    return Outcome::serving;
}

bool InstanceChannel::send (const juce::File& socket, const juce::String& text)
{
    sockaddr_un address {};

    if (! addressFor (socket, address))
        return false;

    Descriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (! fd.valid() || ::connect (fd.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        return false;

    if (! peerIsThisUser (fd.fd))
        return false;

    setTimeout (fd.fd, SO_SNDTIMEO, sendTimeoutMs);
    const auto bytes = text.toStdString();

    if (::send (fd.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != (ssize_t) bytes.size())
        return false;

    ::shutdown (fd.fd, SHUT_WR);

    // Wait until the server has read it and closed its side, so the message is handled before
    // this start ends.
    setTimeout (fd.fd, SO_RCVTIMEO, sendTimeoutMs);
    char ignored[16];

    while (::read (fd.fd, ignored, sizeof (ignored)) > 0)
    {
    }

    return true;
}

} // namespace zizivedi
