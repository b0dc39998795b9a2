#include "app/capture/CapturePlatform.h"

#include "library/JsonText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zizivedi::app::platform
{

namespace
{
/** Reads a small /proc file whole into buffer (NUL-terminated); the length, or -1. */
ssize_t readSmallFile (const char* path, char* buffer, size_t size)
{
    const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return -1;

    ssize_t total = 0;

    for (;;)
    {
        const auto n = ::read (fd, buffer + total, size - 1 - (size_t) total);

        if (n > 0 && (size_t) (total += n) < size - 1)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }

    ::close (fd);
    buffer[total] = 0;
    return total;
}

/** What /proc/<pid>/stat says of a process: "pid (comm) state ppid ...", where the command name
    may itself hold ") ". */
struct StatLine
{
    juce::String command;
    char state = 0;
    int parent = 0;
};

std::optional<StatLine> readStatLine (long pid)
{
    char path[64], stat[1024];
    std::snprintf (path, sizeof (path), "/proc/%ld/stat", pid);

    if (readSmallFile (path, stat, sizeof (stat)) <= 0)
        return {};

    const auto* open = std::strchr (stat, '(');
    const auto* close = std::strrchr (stat, ')');
    StatLine line;

    if (open == nullptr || close == nullptr || close < open || std::sscanf (close + 1, " %c %d", &line.state, &line.parent) != 2)
        return {};

    line.command = textFromUtf8 (open + 1, (size_t) (close - open - 1));
    return line;
}

/** True when both paths lead to one file (links followed). */
bool sameFile (const char* a, const char* b)
{
    struct stat first, second;
    return ::stat (a, &first) == 0 && ::stat (b, &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/** The target of a process's exe link, decoded byte for byte (a byte that is no UTF-8 reads as
    U+FFFD). The kernel appends " (deleted)" when the file is gone: that is dropped, unless a
    file of that very name is what the process runs. Empty when unreadable or cut short. */
juce::String readExecutableLink (const char* path)
{
    constexpr char deleted[] = " (deleted)";
    constexpr auto deletedLength = sizeof (deleted) - 1;
    char target[4096 + 32]; // room for the suffix after the longest path
    const auto n = ::readlink (path, target, sizeof (target) - 1);

    if (n <= 0 || (size_t) n >= sizeof (target) - 1)
        return {};

    target[n] = 0;
    auto length = (size_t) n;

    if (length > deletedLength && std::memcmp (target + length - deletedLength, deleted, deletedLength) == 0 && ! sameFile (target, path))
        length -= deletedLength;

    return textFromUtf8 (target, length);
}

} // namespace

ProcessTable readProcessTable()
{
    ProcessTable table;
    auto* proc = ::opendir ("/proc");

    if (proc == nullptr)
        return table;

    while (const auto* entry = ::readdir (proc))
    {
        char* end = nullptr;
        const auto pid = std::strtol (entry->d_name, &end, 10);

        if (pid <= 0 || *end != 0)
            continue;

        const auto line = readStatLine (pid);

        if (! line.has_value())
            continue;

        ProcessEntry process;
        process.parent = line->parent;

        char path[64];
        std::snprintf (path, sizeof (path), "/proc/%ld/exe", pid);
        const auto exe = readExecutableLink (path);
        process.executable = exe.isNotEmpty() ? exe.fromLastOccurrenceOf ("/", false, false) : line->command;
        table[(int) pid] = process;
    }

    ::closedir (proc);
    return table;
}

juce::String executablePath (int pid)
{
    if (pid <= 0)
        return {};

    char path[64];
    std::snprintf (path, sizeof (path), "/proc/%d/exe", pid);
    return readExecutableLink (path);
}

int currentProcessId() noexcept
{
    return (int) ::getpid();
}

bool processIsRunning (int pid)
{
    if (pid <= 0)
        return false;

    // Z for exited and not yet reaped, X for dead.
    const auto line = readStatLine (pid);
    return line.has_value() && line->state != 'Z' && line->state != 'X';
}

//==================================================================================================
ExitWatch::ExitWatch() = default;

ExitWatch::~ExitWatch()
{
    clear();
}

void ExitWatch::clear()
{
    for (const auto fd : handles)
        ::close (fd);

    handles.clear();
}

void ExitWatch::watch (const std::vector<int>& pids)
{
    clear();

    for (const auto pid : pids)
    {
        if (pid <= 0)
            continue;

        const auto fd = (int) ::syscall (SYS_pidfd_open, (pid_t) pid, 0);

        if (fd >= 0)
            handles.push_back (fd);
    }
}

bool ExitWatch::allExited() const
{
    if (handles.empty())
        return false;

    for (const auto fd : handles)
    {
        pollfd exited { fd, POLLIN, 0 };

        if (::poll (&exited, 1, 0) != 1 || (exited.revents & POLLIN) == 0)
            return false;
    }

    return true;
}

//==================================================================================================
bool promoteCurrentThreadToRealtime() noexcept
{
    rlimit limit {};

    if (::getrlimit (RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0)
        return false;

    sched_param param {};
    param.sched_priority = (int) std::min<rlim_t> (limit.rlim_cur, (rlim_t) sched_get_priority_max (SCHED_FIFO));
    return ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace zizivedi::app::platform
