#include "library/platform/Trash.h"

#include "library/platform/UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizivedi
{

namespace
{
constexpr int maxNameAttempts = 10000;
constexpr mode_t trashFolderMode = 0700;

bool linkStat (const juce::String& path, struct stat& info)
{
    return ::lstat (path.toRawUTF8(), &info) == 0;
}

bool followStat (const juce::String& path, struct stat& info)
{
    return ::stat (path.toRawUTF8(), &info) == 0;
}

/** Creates the folder and its missing parents, new ones private to the user; true when it
    exists as a folder afterwards (links followed). */
bool makeFolders (const juce::String& path)
{
    struct stat info;

    if (followStat (path, info))
        return S_ISDIR (info.st_mode);

    const auto parent = juce::File (path).getParentDirectory().getFullPathName();

    if (parent != path && ! makeFolders (parent))
        return false;

    if (::mkdir (path.toRawUTF8(), trashFolderMode) == 0)
        return true;

    return errno == EEXIST && followStat (path, info) && S_ISDIR (info.st_mode);
}

/** The device of the folder, or of its nearest existing parent; -1 when none can be examined. */
juce::int64 deviceOfNearestExisting (juce::File folder)
{
    for (;;)
    {
        struct stat info;

        if (followStat (folder.getFullPathName(), info))
            return (juce::int64) info.st_dev;

        const auto parent = folder.getParentDirectory();

        if (parent == folder)
            return -1;

        folder = parent;
    }
}

/** A trash folder at the top of a file system must be a real folder, not a link, owned by us. */
bool isOwnPrivateFolder (const juce::String& path)
{
    struct stat info;
    return linkStat (path, info) && S_ISDIR (info.st_mode) && ! S_ISLNK (info.st_mode) && info.st_uid == ::getuid();
}

juce::String canonicalPath (const juce::String& path)
{
    char resolved[PATH_MAX];

    if (::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}

/** The highest folder above (and including) the canonical folder that is still on its file system. */
juce::String topDirectoryOf (const juce::String& canonicalFolder)
{
    struct stat info;

    if (! followStat (canonicalFolder, info))
        return {};

    const auto device = info.st_dev;
    auto current = juce::File (canonicalFolder);

    for (;;)
    {
        const auto parent = current.getParentDirectory();

        if (parent == current || ! followStat (parent.getFullPathName(), info) || info.st_dev != device)
            return current.getFullPathName();

        current = parent;
    }
}

/** The trash folders at the top of a file system that may take an item, in the order of preference. */
juce::Array<juce::File> topDirectoryTrashes (const juce::String& topDirectory)
{
    juce::Array<juce::File> result;
    const auto top = juce::File (topDirectory);
    const auto uid = juce::String ((juce::uint64)::getuid());

    // An administrator's shared trash: a real folder with the sticky bit.
    const auto shared = top.getChildFile (".Trash").getFullPathName();
    struct stat info;

    if (linkStat (shared, info) && S_ISDIR (info.st_mode) && ! S_ISLNK (info.st_mode) && (info.st_mode & S_ISVTX) != 0)
    {
        const auto own = shared + "/" + uid;

        if ((::mkdir (own.toRawUTF8(), trashFolderMode) == 0 || errno == EEXIST) && isOwnPrivateFolder (own))
            result.add (juce::File (own));
    }

    const auto perUser = top.getChildFile (".Trash-" + uid).getFullPathName();

    if ((::mkdir (perUser.toRawUTF8(), trashFolderMode) == 0 || errno == EEXIST) && isOwnPrivateFolder (perUser))
        result.add (juce::File (perUser));

    return result;
}

/** Percent-encodes a path for a restore record: every byte but letters, digits, "-_.~/". */
juce::String escapePath (const juce::String& path)
{
    juce::String result;
    result.preallocateBytes (path.getNumBytesAsUTF8() * 3);

    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~'
            || c == '/')
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return result;
}

bool writeAll (int fd, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        const auto n = ::write (fd, data, remaining);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        data += n;
        remaining -= (size_t) n;
    }

    return ::fsync (fd) == 0;
}

/** rename() that never replaces an existing target. */
int renameNoReplace (const juce::String& from, const juce::String& to)
{
    const auto result = ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE);

    if (result == 0 || (errno != EINVAL && errno != ENOSYS))
        return result;

    // The file system cannot refuse to replace: the caller checked that the target is free.
    return ::rename (from.toRawUTF8(), to.toRawUTF8());
}

juce::String candidateName (const juce::File& item, bool isFolder, int attempt)
{
    if (attempt == 1)
        return item.getFileName();

    const auto name = item.getFileName();
    const auto dot = isFolder ? -1 : name.lastIndexOfChar ('.');
    const auto hasExtension = dot > 0;
    const auto base = hasExtension ? name.substring (0, dot) : name;
    const auto extension = hasExtension ? name.substring (dot) : juce::String();

    return base + " (" + juce::String (attempt) + ")" + extension;
}
} // namespace

juce::File Trash::homeTrash()
{
    return UserFolders::dataHome().getChildFile ("Trash");
}

juce::String Trash::trashInfoText (const juce::String& pathForRecord, juce::Time deletedAt)
{
    return "[Trash Info]\nPath=" + escapePath (pathForRecord) + "\nDeletionDate=" + deletedAt.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

bool Trash::moveInto (const juce::File& item, const juce::File& trashFolder, const juce::String& pathForRecord)
{
    const auto itemPath = item.getFullPathName();
    const auto files = trashFolder.getChildFile ("files").getFullPathName();
    const auto info = trashFolder.getChildFile ("info").getFullPathName();
    struct stat itemInfo;

    if (itemPath.isEmpty() || ! linkStat (itemPath, itemInfo) || ! makeFolders (files) || ! makeFolders (info))
        return false;

    const auto isFolder = S_ISDIR (itemInfo.st_mode);
    const auto record = trashInfoText (pathForRecord, juce::Time::getCurrentTime());

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        const auto name = candidateName (item, isFolder, attempt);
        const auto infoPath = info + "/" + name + ".trashinfo";
        const auto targetPath = files + "/" + name;

        // Creating the record exclusively reserves the name against other programs.
        const auto fd = ::open (infoPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        struct stat existing;

        if (linkStat (targetPath, existing))
        {
            ::close (fd); // a leftover without a record: keep it, try the next name
            ::unlink (infoPath.toRawUTF8());
            continue;
        }

        const auto written = writeAll (fd, record);
        ::close (fd);

        if (! written)
        {
            ::unlink (infoPath.toRawUTF8());
            return false;
        }

        if (renameNoReplace (itemPath, targetPath) == 0)
            return true;

        const auto error = errno;
        ::unlink (infoPath.toRawUTF8());

        if (error != EEXIST)
            return false;
    }

    return false;
}

bool Trash::moveToTrash (const juce::File& item)
{
    const auto itemPath = item.getFullPathName();
    struct stat itemInfo;

    if (itemPath.isEmpty())
        return false;

    if (! linkStat (itemPath, itemInfo))
        return errno == ENOENT || errno == ENOTDIR;

    // An item on the home trash's file system goes there or nowhere.
    const auto home = homeTrash();
    const auto homeReady = makeFolders (home.getChildFile ("files").getFullPathName())
                           && makeFolders (home.getChildFile ("info").getFullPathName());

    if (deviceOfNearestExisting (home.getChildFile ("files")) == (juce::int64) itemInfo.st_dev)
        return homeReady && moveInto (item, home, itemPath);

    // Another file system: its own trash, with the path recorded relative to its top.
    const auto folder = canonicalPath (item.getParentDirectory().getFullPathName());
    const auto top = topDirectoryOf (folder);

    if (folder.isEmpty() || top.isEmpty())
        return false;

    const auto canonicalItem = (folder == "/" ? folder : folder + "/") + item.getFileName();
    const auto relative = canonicalItem.substring (top == "/" ? 1 : top.length() + 1);

    for (const auto& trash : topDirectoryTrashes (top))
        if (moveInto (item, trash, relative))
            return true;

    return false;
}

} // namespace zizivedi
