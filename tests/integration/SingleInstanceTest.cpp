/*
 * Tests the socket by which a second start of the app hands over to the one already running. A
 * started channel either serves, hands over to the server it finds, or is unavailable with a
 * reason. The tests then send messages, from here or from Python peers, and watch a counter that
 * the server's callback raises. Since activations arrive asynchronously, the tests poll with a
 * time limit, and wait a little longer where an extra activation would be the failure.
 */
#include "library/platform/InstanceChannel.h"

#include "support/BackgroundProcess.h"
#include "support/TestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zizivedi
{
namespace
{

// A channel in a temporary folder of its own, with a count of its activations. The order of the
// fields matters: temp comes first because folder() reads it while channel is being initialised.
struct Channel
{
    juce::File folder() const { return temp / "zizivedi-app"; }

    InstanceChannel::Outcome start()
    {
        return channel.start ([this] { ++activations; });
    }

    test::TempFolder temp;
    InstanceChannel channel { folder() };
    std::atomic<int> activations { 0 };
};

TEST (SingleInstance, FirstServesSecondHandsOverAndStopRemovesTheSocketThreaded)
{
    Channel first;
    ASSERT_EQ (first.start(), InstanceChannel::Outcome::serving) << first.channel.reason();

    struct stat info
    {
    };
    // lstat does not follow links, so this looks at the folder itself. The mask removes the file
    // type bits and leaves the permissions, which must admit the owner alone.
    ASSERT_EQ (::lstat (first.folder().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (first.activations, 0);

    std::atomic<int> secondActivations { 0 };
    InstanceChannel second (first.folder());
    // The second start activates the first channel and not itself: the first count goes to 1 and
    // the second stays at 0.
    EXPECT_EQ (second.start ([&] { ++secondActivations; }), InstanceChannel::Outcome::handedOver);
    EXPECT_TRUE (test::sleepUntil ([&] { return first.activations == 1; }, 5000));

    EXPECT_TRUE (InstanceChannel::send (first.channel.socketFile(), InstanceChannel::activateMessage));
    EXPECT_TRUE (test::sleepUntil ([&] { return first.activations == 2; }, 5000));
    EXPECT_EQ (secondActivations, 0);

    first.channel.stop();
    EXPECT_FALSE (first.channel.socketFile().exists());
    EXPECT_FALSE (InstanceChannel::send (first.channel.socketFile(), InstanceChannel::activateMessage));
}

TEST (SingleInstance, OnlyTheExactMessageCounts)
{
    Channel channel;
    ASSERT_EQ (channel.start(), InstanceChannel::Outcome::serving);

    // Near misses in case, white space and length. Sending succeeds for each of them, since it
    // reports delivery and not whether the server accepted the text.
    for (const auto* text : { "ACTIVATE", "activate\n", " activate", "activat", "activateactivate", "", "/usr/bin/xterm" })
        EXPECT_TRUE (InstanceChannel::send (channel.channel.socketFile(), text)) << text;

    // Sent last: once it is counted, everything before it has been read too.
    EXPECT_TRUE (InstanceChannel::send (channel.channel.socketFile(), "activate"));
    EXPECT_TRUE (test::sleepUntil ([&] { return channel.activations == 1; }, 5000));
    // The wait above ends as soon as the count reaches 1. This pause gives a wrongly accepted
    // message time to raise it to 2.
    juce::Thread::sleep (50);
    EXPECT_EQ (channel.activations, 1);
}

TEST (SingleInstance, APeerThatSaysNothingDoesNotBlockTheNext)
{
    Channel channel;
    ASSERT_EQ (channel.start(), InstanceChannel::Outcome::serving);

    // Connects and keeps silent; the server gives it up after its read timeout.
    test::BackgroundProcess silent ({ "python3", "-c",
                                      "import socket, time\ns = socket.socket (socket.AF_UNIX)\ns.connect ('"
                                          + channel.channel.socketFile().getFullPathName() + "')\ntime.sleep (5)\n" });
    // Gives Python time to start and connect, so that the silent peer is ahead of the real
    // message.
    juce::Thread::sleep (200);
    EXPECT_TRUE (InstanceChannel::send (channel.channel.socketFile(), "activate"));
    // The limit of 3 s is shorter than the 5 s for which the peer holds its connection, so the
    // server has to move on by itself.
    EXPECT_TRUE (test::sleepUntil ([&] { return channel.activations == 1; }, 3000));
}

/** Opens count connections to a socket that never say anything, then goes on opening one more
    (and closing the oldest) every millisecond until it goes. */
class IdleFlood
{
public:
    IdleFlood (const juce::File& socket, size_t count)
        : thread ([this, path = socket.getFullPathName().toStdString(), count] { run (path, count); })
    {
    }

    ~IdleFlood()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<size_t> opened { 0 };

private:
    void run (const std::string& path, size_t count)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The extra byte copies the terminating null. The path must fit into sun_path, which is a
        // short fixed array.
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        std::deque<int> held;

        while (! stopping)
        {
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // 100000 microseconds are 0.1 s. On Linux this also limits a connect that waits for a
            // full backlog, so the loop gets back to its stopping check.
            const timeval tv { 0, 100000 };
            ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));

            if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
            {
                held.push_back (fd);
                ++opened;
            }
            else
            {
                ::close (fd);
            }

            // With a count of 2000, the 2001st connection closes the first, so the number held
            // stays at 2000 while new ones keep arriving.
            if (held.size() > count)
            {
                ::close (held.front());
                held.pop_front();
            }

            // Connects at full speed until the target is reached and only then slows down.
            if (opened >= count)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        for (const auto fd : held)
            ::close (fd);
    }

    std::atomic<bool> stopping { false };
    // Declared last because the thread starts at once and uses both atomics, which must be
    // initialised by then.
    std::thread thread;
};

TEST (SingleInstance, ThousandsOfIdleConnectionsDoNotHoldUpAStart)
{
    // Both ends of every connection live in this process.
    rlimit files {};
    ::getrlimit (RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t> (files.rlim_max, 8192);
    ::setrlimit (RLIMIT_NOFILE, &files);
    // A connection takes two descriptors, hence the half; the 100 leaves room for other files. A
    // limit of 8192 would allow 3996, so 2000 is used, while a limit of 1024 gives 412.
    const auto count = (size_t) std::min<rlim_t> (2000, files.rlim_cur / 2 - 100);

    Channel channel;
    ASSERT_EQ (channel.start(), InstanceChannel::Outcome::serving);

    {
        IdleFlood flood (channel.channel.socketFile(), count);
        EXPECT_TRUE (test::sleepUntil ([&] { return flood.opened >= count; }, 10000)) << flood.opened << " of " << count << " connected";

        // A second start while they stay open (and more keep coming).
        auto sent = std::async (std::launch::async,
                                [&] { return InstanceChannel::send (channel.channel.socketFile(), InstanceChannel::activateMessage); });
        EXPECT_TRUE (test::sleepUntil ([&] { return channel.activations == 1; }, 2000));
        channel.channel.stop(); // a send still waiting to connect fails
        // The sender's answer must agree with the server: true if the activation was counted,
        // false if not. Stopping first keeps get() from waiting on a send that is stuck.
        EXPECT_EQ (sent.get(), channel.activations == 1);
    }
}

TEST (SingleInstance, ADeadSocketIsReplaced)
{
    Channel channel;
    ASSERT_TRUE (channel.folder().createDirectory());
    // Made private by hand, because a folder open to others is refused before its socket matters.
    ASSERT_EQ (::chmod (channel.folder().getFullPathName().toRawUTF8(), 0700), 0);
    // Binds without listening and exits. The socket file stays behind with no process to answer
    // it, as after a crash.
    const auto bound = test::runCommand (
        { "python3", "-c",
          "import socket\nsocket.socket (socket.AF_UNIX).bind ('" + channel.channel.socketFile().getFullPathName() + "')\n" });
    ASSERT_EQ (bound.exitCode, 0) << bound.output;
    ASSERT_TRUE (channel.channel.socketFile().exists());

    EXPECT_EQ (channel.start(), InstanceChannel::Outcome::serving) << channel.channel.reason();
    EXPECT_TRUE (InstanceChannel::send (channel.channel.socketFile(), "activate"));
    EXPECT_TRUE (test::sleepUntil ([&] { return channel.activations == 1; }, 5000));
}

// A way to spoil the folder before the start, and a part of the reason the channel must then give.
struct RefusedCase
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    const char* reason;
};

TEST (SingleInstance, AFolderItCannotTrustIsNotUsed)
{
    const RefusedCase cases[] {
        { "open to others",
          [] (const juce::File& folder)
          {
              folder.createDirectory();
              ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
          },
          "is open to other users" },
        { "another owner",
          [] (const juce::File& folder)
          {
              // Giving a folder to another user takes root rights. The mode is private, so the
              // owner is the only thing wrong with it.
              folder.createDirectory();
              ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
              ::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534);
          },
          "belongs to another user" },
        { "a link",
          [] (const juce::File& folder)
          { folder.getSiblingFile ("elsewhere").createDirectory(), folder.getSiblingFile ("elsewhere").createSymbolicLink (folder, true); },
          "is not a folder" },
        { "a file at the socket",
          [] (const juce::File& folder)
          {
              // The folder itself passes, so the start gets as far as the plain file in the
              // socket's place.
              folder.createDirectory();
              ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
              folder.getChildFile ("instance").replaceWithText ("x");
          },
          "is not a socket" },
    };

    for (const auto& c : cases)
    {
        // A new channel for each case brings a new temporary folder, so no case inherits another's
        // damage.
        Channel channel;
        c.prepare (channel.folder());
        EXPECT_EQ (channel.start(), InstanceChannel::Outcome::unavailable) << c.name;
        EXPECT_TRUE (channel.channel.reason().contains (c.reason)) << c.name << ": " << channel.channel.reason();
    }
}

TEST (SingleInstance, APeerOfAnotherUserIsNotHeard)
{
    Channel channel;
    ASSERT_EQ (channel.start(), InstanceChannel::Outcome::serving);

    // Let the stranger through the folders on purpose: only the peer check is left.
    ASSERT_EQ (::chmod (channel.temp.get().getFullPathName().toRawUTF8(), 0755), 0);
    // Opened up only after the start, which would have refused a folder with this mode.
    ASSERT_EQ (::chmod (channel.folder().getFullPathName().toRawUTF8(), 0755), 0);
    // Connecting to a Unix socket needs write permission on its file.
    ASSERT_EQ (::chmod (channel.channel.socketFile().getFullPathName().toRawUTF8(), 0777), 0);

    // The peer prints "connected" before it sends, so the output shows that file permissions did
    // not stop it. Its recv waits for the server to answer or close, and an OSError is accepted
    // because the server may drop it early.
    const auto stranger = test::runCommand ({ "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c",
                                              "import socket\ns = socket.socket (socket.AF_UNIX)\ns.connect ('"
                                                  + channel.channel.socketFile().getFullPathName()
                                                  + "')\nprint ('connected', flush=True)\ntry:\n    s.sendall (b'activate')\n    "
                                                    "s.shutdown (socket.SHUT_WR)\n    s.recv (16)\nexcept OSError:\n    pass\n" },
                                            20000);
    EXPECT_TRUE (stranger.output.contains ("connected")) << stranger.output;

    EXPECT_TRUE (InstanceChannel::send (channel.channel.socketFile(), "activate"));
    EXPECT_TRUE (test::sleepUntil ([&] { return channel.activations == 1; }, 5000));
    juce::Thread::sleep (50);
    // One activation in total, the one sent by this user: the stranger's identical message was not
    // counted.
    EXPECT_EQ (channel.activations, 1);
}

} // namespace
} // namespace zizivedi
