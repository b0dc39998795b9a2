/*
 * Creates, checks and removes the per-user capture folder, reserves new file names in a folder,
 * and reads the process's memory figures. prepareCaptureFolder is the way in for writers: it makes
 * the folder, narrows its mode through an open descriptor, then checks the path again with
 * isPrivateFolder. Failures come back as false, an empty File or 0.
 */
#include "app/capture/CaptureFolder.h"

#include "library/platform/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizivedi::app
{

namespace
{
juce::File cacheHome()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return UserFolders::home().getChildFile (".cache");
}

int64_t statusKilobytes (const char* key)
{
    const auto fd = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return 0;

    char buffer[8192];
    // A single read of up to 8191 bytes; a key beyond that counts as not found and gives 0.
    const auto n = ::read (fd, buffer, sizeof (buffer) - 1);
    ::close (fd);

    if (n <= 0)
        return 0;

    juce::StringArray lines;
    lines.addLines (juce::String (buffer, (size_t) n));

    for (const auto& line : lines)
        if (line.startsWith (juce::String (key) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}
} // namespace

juce::File captureFolder()
{
    return cacheHome().getChildFile ("Vantrell").getChildFile ("Zizivedi").getChildFile ("Capture");
}

bool isPrivateFolder (const juce::File& folder)
{
    struct stat info
    {
    };

    // lstat looks at the path itself, so a link to a private folder is not accepted as one.
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

namespace
{
/** A real folder of ours (not a link): opened without following links, checked on the open
    descriptor and narrowed to mode 0700 there. */
bool makeOwnFolderPrivate (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info
    {
    };
    // Ownership is tested on the descriptor, so the folder checked is the same one that fchmod
    // changes even if the path is swapped meanwhile.
    auto ok = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();

    if (ok && (info.st_mode & 0077) != 0)
        ok = ::fchmod (fd, 0700) == 0;

    ::close (fd);
    return ok;
}
} // namespace

bool prepareCaptureFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (! folder.getParentDirectory().createDirectory())
        return false;

    // An existing entry of any kind passes here; the next step sorts out files, links and folders
    // of other users.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    return makeOwnFolderPrivate (folder) && isPrivateFolder (folder);
}

bool removeCaptureFolder (const juce::File& folder)
{
    struct stat info
    {
    };

    // A folder that is already gone counts as removed; other lstat errors do not.
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    return folder.deleteRecursively (false);
}

juce::File createUniqueFile (const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = n == 1 ? base + extension : base + " (" + juce::String (n) + ")" + extension;
        const auto file = folder.getChildFile (name);
        // O_EXCL makes the test for a free name and the creation one step, so two callers cannot
        // get the same file. With "take.wav" present, the next one is "take (2).wav".
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            ::close (fd);
            return file;
        }

        // Only a taken name is worth another number; a missing folder or a full disk would fail
        // the same way each time.
        if (errno != EEXIST)
            break;
    }

    return {};
}

int64_t peakResidentBytes()
{
    // The kernel gives this in kilobytes: "VmHWM: 5120 kB" parses to 5120 and returns 5242880.
    return statusKilobytes ("VmHWM") * 1024;
}

int64_t residentBytes()
{
    return statusKilobytes ("VmRSS") * 1024;
}

} // namespace zizivedi::app
