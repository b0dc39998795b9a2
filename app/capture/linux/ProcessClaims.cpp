#include "app/capture/CapturePlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zizivedi::app::platform
{

namespace
{
/** The kernel's command name of a process (at most 15 bytes), or empty when it cannot be read. */
juce::String commandName (int pid)
{
    char path[64], text[64];
    std::snprintf (path, sizeof (path), "/proc/%d/comm", pid);
    const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    ssize_t n = -1;

    do
        n = ::read (fd, text, sizeof (text) - 1);
    while (n < 0 && errno == EINTR);

    ::close (fd);

    if (n <= 0)
        return {};

    if (text[n - 1] == '\n')
        --n;

    return juce::String::fromUTF8 (text, (int) n);
}
} // namespace

bool claimedProcessHolds (int pid, const juce::String& binary)
{
    // A client in a pid namespace of its own calls itself 1; init plays no audio.
    if (pid <= 1)
        return false;

    if (binary.isEmpty())
        return commandName (pid).isNotEmpty();

    if (const auto exe = executablePath (pid); exe.isNotEmpty())
        return exe.fromLastOccurrenceOf ("/", false, false) == binary;

    // Another user's process: its command name is the executable's first 15 bytes.
    const auto command = commandName (pid);
    return command.isNotEmpty() && binary.startsWith (command) && (command.getNumBytesAsUTF8() >= 15 || command == binary);
}

} // namespace zizivedi::app::platform
