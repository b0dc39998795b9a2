// What the capture side reads from other programs: process names from /proc, icons named by
// sound server clients, desktop entries. Each is outside input that must neither hang the app
// nor come back with bytes other than those read.

#include "app/capture/CapturePlatform.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zizivedi;
using namespace zizivedi::app;

namespace
{
/** A copy of a system program under a name of raw bytes, started with arguments; killed and
    reaped when it goes. */
class RenamedProgram
{
public:
    RenamedProgram (const std::string& program, const std::string& pathToUse, std::vector<std::string> args)
        : path (pathToUse)
    {
        juce::MemoryBlock bytes;
        if (! juce::File (program).loadFileAsData (bytes))
            return;

        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        if (fd < 0)
            return;

        const auto written = ::write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize();
        ::close (fd);

        if (! written)
            return;

        args.insert (args.begin(), path);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back (arg.data());
        argv.push_back (nullptr);

        pid_t child = -1;
        if (::posix_spawn (&child, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
            pid = (int) child;
    }

    ~RenamedProgram()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        ::unlink (path.c_str()); // a name of raw bytes that juce::File cannot spell
    }

    int processId() const noexcept { return pid; }

    /** Waits until the program has exited but is not yet reaped: a zombie has no executable
        link, only its command name. */
    bool waitUntilZombie() const
    {
        for (int i = 0; i < 500 && pid > 0; ++i)
        {
            siginfo_t info {};
            if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;

            juce::Thread::sleep (10);
        }

        return false;
    }

private:
    std::string path;
    int pid = -1;
    JUCE_DECLARE_NON_COPYABLE (RenamedProgram)
};

juce::String executableOf (int pid)
{
    const auto table = platform::readProcessTable();
    const auto found = table.find (pid);
    return found == table.end() ? juce::String ("<not listed>") : found->second.executable;
}

const juce::String replacement = juce::String::charToString (0xfffd);
} // namespace

// The executable's name is decoded from exactly the bytes of its link: a byte that is no UTF-8
// reads as U+FFFD, two-byte characters stay whole. " (deleted)" goes only when the file is gone.
TEST (ProcessNames, DecodeTheLinkBytesAndDropDeletedOnlyWhenGone)
{
    test::TempFolder temp;
    const auto folder = temp.get().getFullPathName().toStdString();

    struct Case
    {
        std::string name;
        bool removeAfterStart;
        juce::String listed;
    };

    const Case cases[] = {
        { "plain-tool", false, "plain-tool" },
        { "bad\xff\xfe\x80name", false, "bad" + replacement + replacement + replacement + "name" },
        { "caf\xc3\xa9-\xc3\xa9t\xc3\xa9", false, juce::String::fromUTF8 ("caf\xc3\xa9-\xc3\xa9t\xc3\xa9") },
        { "cut\xc3", false, "cut" + replacement },
        { "tool (deleted)", false, "tool (deleted)" },
        { "gone", true, "gone" },
        { "gone too (deleted)", true, "gone too (deleted)" },
    };

    for (const auto& c : cases)
    {
        const auto path = folder + "/" + c.name;
        RenamedProgram program ("/bin/sleep", path, { "30" });
        ASSERT_GT (program.processId(), 0) << c.name;

        if (c.removeAfterStart)
        {
            ASSERT_EQ (::unlink (path.c_str()), 0);
        }

        EXPECT_EQ (executableOf (program.processId()), c.listed) << c.name;
        const auto full = platform::executablePath (program.processId());
        EXPECT_TRUE (full.endsWith ("/" + c.listed)) << c.name;
        EXPECT_EQ (full.upToLastOccurrenceOf ("/", false, false), juce::String::fromUTF8 (folder.c_str())) << c.name;
    }
}

// A path near the longest a link can hold, of two-byte characters, comes back byte for byte.
TEST (ProcessNames, LongPathOfTwoByteCharactersComesBackWhole)
{
    test::TempFolder temp;
    std::string path = temp.get().getFullPathName().toStdString();
    std::string part;

    for (int i = 0; i < 100; ++i)
        part += "\xc3\xa9";

    while (path.size() + 1 + part.size() < 3934 - 40)
    {
        path += "/" + part;
        ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << errno;
    }

    path += "/";
    while (path.size() < 3934)
        path += "\xc3\xa9";

    RenamedProgram program ("/bin/sleep", path, { "30" });
    ASSERT_GT (program.processId(), 0);

    const auto expected = juce::String::fromUTF8 (path.c_str(), (int) path.size());
    const auto full = platform::executablePath (program.processId());
    EXPECT_EQ (full.getNumBytesAsUTF8(), path.size());
    EXPECT_EQ (full, expected);
    EXPECT_EQ (executableOf (program.processId()), expected.fromLastOccurrenceOf ("/", false, false));
}

// Without an executable link (a zombie's is gone), the command name from /proc/PID/stat names
// the process, decoded from its bytes just the same.
TEST (ProcessNames, CommandNameIsDecodedFromItsBytes)
{
    test::TempFolder temp;
    const auto folder = temp.get().getFullPathName().toStdString();

    struct Case
    {
        std::string name;
        juce::String listed;
    };

    const Case cases[] = {
        { "short", "short" },
        { "bad\xff\xfe\x80name", "bad" + replacement + replacement + replacement + "name" },
        { "a) (b\xc3\xa9", juce::String::fromUTF8 ("a) (b\xc3\xa9") },
    };

    for (const auto& c : cases)
    {
        RenamedProgram program ("/bin/true", folder + "/" + c.name, {});
        ASSERT_GT (program.processId(), 0) << c.name;
        ASSERT_TRUE (program.waitUntilZombie()) << c.name;
        EXPECT_TRUE (platform::executablePath (program.processId()).isEmpty()) << c.name;
        EXPECT_EQ (executableOf (program.processId()), c.listed) << c.name;
    }
}
