#include "app/capture/CapturePlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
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

/** The link's target, without the " (deleted)" the kernel appends for a replaced file. */
juce::String readExecutableLink (const char* path)
{
    char target[4096];
    const auto n = ::readlink (path, target, sizeof (target) - 1);

    if (n <= 0)
        return {};

    juce::String text (juce::CharPointer_UTF8 (target), (size_t) n);
    return text.endsWith (" (deleted)") ? text.dropLastCharacters (10) : text;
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

        char path[64], stat[1024];
        std::snprintf (path, sizeof (path), "/proc/%ld/stat", pid);

        if (readSmallFile (path, stat, sizeof (stat)) <= 0)
            continue;

        // "pid (comm) state ppid ...": the command name may itself hold ") ".
        const auto* open = std::strchr (stat, '(');
        const auto* close = std::strrchr (stat, ')');

        if (open == nullptr || close == nullptr || close < open)
            continue;

        int parent = 0;
        char state = 0;

        if (std::sscanf (close + 1, " %c %d", &state, &parent) != 2)
            continue;

        ProcessEntry process;
        process.parent = parent;

        std::snprintf (path, sizeof (path), "/proc/%ld/exe", pid);
        const auto exe = readExecutableLink (path);
        process.executable = exe.isNotEmpty() ? exe.fromLastOccurrenceOf ("/", false, false)
                                              : juce::String (juce::CharPointer_UTF8 (open + 1), (size_t) (close - open - 1));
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
