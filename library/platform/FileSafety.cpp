/*
 * File operations that hold up when other processes touch the same folder. replaceWithData writes
 * a locked temporary file beside the target, syncs it and renames it over the target.
 * removeStaleTemporaries looks for such files left behind and uses the same lock to tell a live
 * writer from a dead one. readRegularFile bounds what it reads, FolderLock serialises work on a
 * folder between its users, and listFolder supplies names with the identities that show whether a
 * name still means the same file.
 */
#include "library/platform/FileSafety.h"

#include "library/JsonText.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zizivedi
{

namespace
{
// Five attempts have four pauses between them, so a busy target delays the caller by about 400 ms
// at most.
constexpr int renameAttempts = 5;
constexpr int renameRetryMs = 100;
constexpr int temporaryNameAttempts = 8;
// The digits of a 64-bit number. isTemporaryName expects exactly this many, so names written and
// names recognised must change together.
constexpr int temporaryHexDigits = 16;
constexpr size_t firstReadCapacity = 1 << 20; // grown by doubling while more arrives

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int descriptor) noexcept
        : fd (descriptor)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int fd;
};

// The pointer belongs to the file's own string, so it is valid only while that juce::File lives
// unchanged.
const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

// Drops the part below a millisecond: 12 s and 345678901 ns give 12345.
juce::int64 millisecondsOf (const struct timespec& time)
{
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) time.tv_nsec / 1000000;
}

// Device and inode together identify a file whatever its name, which lets callers notice that a
// path now leads to another file.
FileIdentity identityOf (const struct stat& info)
{
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
}

juce::String randomHex()
{
    juce::uint64 bits = 0;

    // The fallback mixes clock ticks with the process id. It needs no strong randomness, because
    // O_EXCL detects a name already in use.
    if (::getrandom (&bits, sizeof (bits), 0) != (ssize_t) sizeof (bits))
        bits = (juce::uint64) juce::Time::getHighResolutionTicks() ^ ((juce::uint64)::getpid() << 32);

    // Small numbers have fewer hex digits, so they are padded: 0x1f becomes fourteen zeros and
    // "1f".
    return juce::String::toHexString ((juce::int64) bits).paddedLeft ('0', temporaryHexDigits);
}

// write() may accept only part of the data, so this advances by what was taken until nothing is
// left. On failure errno still holds the cause, which replaceWithData reports.
bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

/** Takes the writer's lock on a temporary file just created. False when a cleaner got there
    first (it holds the lock, or already deleted the file): the caller takes another name. A file
    system without locks leaves the file unlocked, and only age then marks it stale. */
bool lockNewTemporary (int fd)
{
    // EWOULDBLOCK means someone else holds the lock. Other errors count as success, and the file
    // is then used without one.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;

    struct stat info;
    // A link count of 0 means the name was deleted between open and lock; data written now would
    // have no name to rename.
    return ::fstat (fd, &info) == 0 && info.st_nlink > 0;
}

// Leaves errno from the last rename on failure, for the caller's message.
bool renameOver (const juce::File& from, const juce::File& to)
{
    for (int attempt = 1;; ++attempt)
    {
        if (::rename (pathOf (from), pathOf (to)) == 0)
            return true;

        // Errors that may pass (a busy target); anything else will not change by waiting.
        const auto transient = errno == EBUSY || errno == ETXTBSY || errno == EINTR || errno == EAGAIN;

        if (! transient || attempt == renameAttempts)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (renameRetryMs));
    }
}
} // namespace

//==================================================================================================
FileSafety::ReadResult FileSafety::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    const auto& path = file.getFullPathName();
    struct stat info;

    // Look before opening: opening a device can have effects of its own.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return ReadResult::cannotOpen;

    if (! S_ISREG (info.st_mode))
        return ReadResult::notRegular;

    // O_NONBLOCK keeps the open from hanging if the path has become a pipe since the first look,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const Descriptor in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    // Examines the descriptor itself, since the path may have been given to another file between
    // stat and open.
    if (in.fd < 0 || ::fstat (in.fd, &info) != 0)
        return ReadResult::cannotOpen;

    if (! S_ISREG (info.st_mode))
        return ReadResult::notRegular;

    // An early refusal from the reported size. The loop below applies the limit again, because the
    // file may grow while it is read.
    if ((juce::uint64) info.st_size > (juce::uint64) maxBytes)
        return ReadResult::tooLarge;

    // One byte beyond the reported size, so that a file that kept its size ends in the next read.
    auto capacity = std::min ({ (size_t) info.st_size, maxBytes, firstReadCapacity }) + 1;
    size_t used = 0;
    // From here on a failed read can leave partial contents in data, so callers may use it only
    // after ok.
    data.setSize (capacity, false);

    for (;;)
    {
        if (used == capacity)
        {
            // A full buffer of maxBytes + 1 bytes proves that the file is over the limit.
            if (capacity > maxBytes)
                return ReadResult::tooLarge;

            // With a high enough limit, a 3 MiB file starts at 1048577 bytes and grows to 2097154,
            // then 4194308. The cap at maxBytes + 1 leaves room for the one byte that reveals an
            // oversized file.
            capacity = std::min (capacity * 2, maxBytes + 1);
            // setSize keeps the bytes already read.
            data.setSize (capacity, false);
        }

        const auto n = ::read (in.fd, static_cast<char*> (data.getData()) + used, capacity - used);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return ReadResult::cannotOpen;
        }

        if (n == 0)
            break;

        used += (size_t) n;
    }

    if (used > maxBytes)
        return ReadResult::tooLarge;

    // Cuts off the spare capacity, so the block's size is the file's length.
    data.setSize (used, false);
    return ReadResult::ok;
}

bool FileSafety::replaceWithData (const juce::File& target, const void* data, size_t size)
{
    juce::String reason;
    return replaceWithData (target, data, size, reason);
}

// On failure reason gets the system's text for the error, and on success it is cleared. The target
// is touched only by the final rename, so a failure before it leaves the old contents in place.
bool FileSafety::replaceWithData (const juce::File& target, const void* data, size_t size, juce::String& reason)
{
    const auto folder = target.getParentDirectory();
    const auto failed = [&reason] (int error)
    {
        reason = juce::String::fromUTF8 (std::strerror (error));
        return false;
    };

    if (target.getFullPathName().isEmpty())
        return failed (ENOENT);

    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
    {
        // Placed in the target's own folder because rename() cannot cross file systems.
        const auto temporary = folder.getChildFile ("." + juce::String (temporaryPrefix) + randomHex() + target.getFileExtension());
        // O_EXCL guarantees a newly created file, so an existing file or link of that name is
        // never written to.
        const Descriptor out (::open (pathOf (temporary), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));

        if (out.fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return failed (errno);
        }

        // Going on closes the descriptor and starts again under a fresh random name.
        if (! lockNewTemporary (out.fd))
            continue;

        // The bytes reach the disk before the new name does, so a power loss leaves the old
        // file or the new one, never an empty one.
        const auto replaced = writeAll (out.fd, data, size) && ::fsync (out.fd) == 0 && renameOver (temporary, target);

        if (! replaced)
        {
            // Saved first, because unlink may overwrite errno.
            const auto error = errno;
            ::unlink (pathOf (temporary));
            return failed (error);
        }

        // Makes the rename itself durable. Its result is ignored because the target already has
        // its new contents.
        syncFolder (folder);
        reason.clear();
        // The lock is released only here, when out closes, so it covers the file until after the
        // rename.
        return true;
    }

    return failed (EEXIST);
}

bool FileSafety::syncFolder (const juce::File& folder)
{
    const Descriptor directory (::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.fd >= 0 && ::fsync (directory.fd) == 0;
}

//==================================================================================================
bool FileSafety::isTemporaryName (const juce::String& fileName)
{
    const auto prefix = "." + juce::String (temporaryPrefix);

    if (! fileName.startsWith (prefix))
        return false;

    // A name that is too short gives fewer than 16 characters here and fails the length test
    // below.
    const auto hex = fileName.substring (prefix.length(), prefix.length() + temporaryHexDigits);
    const auto rest = fileName.substring (prefix.length() + temporaryHexDigits);

    return hex.length() == temporaryHexDigits && hex.containsOnly ("0123456789abcdef")
           && (rest.isEmpty() || (rest.startsWithChar ('.') && ! rest.containsChar ('/')));
}

// Recognises names with a leading dot, then "_temp", 1 to 8 lower-case hex digits and one of two
// extensions. In ".a_temp1f.json" the marker is at 2 and the digits "1f" start at 7.
bool FileSafety::isEarlierTemporaryName (const juce::String& fileName)
{
    constexpr int maxHexDigits = 8;

    if (! fileName.startsWithChar ('.'))
        return false;

    for (const auto* extension : { ".zarudor", ".json" })
    {
        if (! fileName.endsWith (extension))
            continue;

        const auto stem = fileName.dropLastCharacters ((int) std::strlen (extension));
        const auto marker = stem.lastIndexOf ("_temp");
        const auto hex = stem.substring (marker + 5);

        // marker is -1 when "_temp" is absent, which the first test refuses.
        return marker >= 1 && hex.isNotEmpty() && hex.length() <= maxHexDigits && hex.containsOnly ("0123456789abcdef");
    }

    return false;
}

// Deletes a file only if its name fits a temporary pattern, it is a regular file of this user, and
// it appears abandoned. A false result also covers files deliberately kept, so it does not by
// itself mean an error.
bool FileSafety::removeStaleTemporary (const juce::File& file)
{
    const auto current = isTemporaryName (file.getFileName());

    if (! current && ! isEarlierTemporaryName (file.getFileName()))
        return false;

    const auto& path = file.getFullPathName();
    struct stat named;

    // lstat does not follow links, so a link with a fitting name is refused rather than judged by
    // its target.
    if (::lstat (path.toRawUTF8(), &named) != 0 || ! S_ISREG (named.st_mode) || named.st_uid != ::getuid())
        return false;

    const Descriptor opened (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat held;

    // Confirms that the opened file is the one just examined; otherwise the lock and the age would
    // describe different files.
    if (opened.fd < 0 || ::fstat (opened.fd, &held) != 0 || identityOf (held) != identityOf (named))
        return false;

    const auto old = juce::Time::currentTimeMillis() - millisecondsOf (named.st_mtim) > staleTemporaryMs;

    // A lock held elsewhere keeps the file at any age, and getting the lock allows removal even of
    // a new file. If locking fails for another reason, age decides. Earlier names are judged by
    // age alone.
    if (current)
    {
        // A live writer holds its lock until its file has replaced the target.
        if (::flock (opened.fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || ! old))
            return false;
    }
    else if (! old)
    {
        return false;
    }

    // Only the file examined, not one that took its name meanwhile.
    struct stat now;

    if (::lstat (path.toRawUTF8(), &now) != 0 || identityOf (now) != identityOf (held))
        return false;

    // The lock taken above is still held, so a writer that has created this file but not yet
    // locked it will find the lock busy or the link count 0, and pick another name.
    return ::unlink (path.toRawUTF8()) == 0;
}

void FileSafety::removeStaleTemporaries (const juce::File& folder)
{
    // The leading dot is a cheap filter before the closer checks. A file that cannot be removed
    // does not stop the others.
    for (const auto& item : listFolder (folder))
        if (item.kind == FolderItem::Kind::file && ! item.isLink && item.name.startsWithChar ('.'))
            removeStaleTemporary (folder.getChildFile (item.name));
}

//==================================================================================================
FileSafety::FolderLock::FolderLock (const juce::File& folder, int waitMs)
    : fd (::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    constexpr int pollMs = 5;

    // The lock is on the folder's own descriptor, so no lock file is needed. waited counts the
    // pauses: a waitMs of 0 gives one attempt, and 12 gives four, at about 0, 5, 10 and 15 ms.
    for (int waited = 0; fd >= 0; waited += pollMs)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            break;
        }

        // Only a lock held by someone else is worth waiting for; after other errors the
        // constructor ends without the lock.
        if (errno != EWOULDBLOCK || waited >= waitMs)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}

FileSafety::FolderLock::~FolderLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}

//==================================================================================================
std::vector<FileSafety::FolderItem> FileSafety::listFolder (const juce::File& folder)
{
    std::vector<FolderItem> items;
    const auto& path = folder.getFullPathName();

    // An empty list can mean an empty folder or one that could not be opened; callers cannot tell
    // which.
    if (path.isEmpty())
        return items;

    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return items;

    auto* directory = ::fdopendir (fd); // owns fd from here

    // A failed fdopendir has not taken over fd, so it still has to be closed here.
    if (directory == nullptr)
    {
        ::close (fd);
        return items;
    }

    while (const auto* entry = ::readdir (directory))
    {
        const auto* name = entry->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        // A name that is not UTF-8 cannot be spelled as a juce::File: it is not ours.
        if (! isWellFormedUtf8 (name))
            continue;

        FolderItem item;
        item.name = juce::String::fromUTF8 (name);

        // The directory entry usually tells the type without another system call. Some file
        // systems report DT_UNKNOWN, and then the entry itself is examined.
        if (entry->d_type == DT_LNK)
        {
            item.isLink = true;
        }
        else if (entry->d_type == DT_UNKNOWN)
        {
            struct stat own;
            item.isLink = ::fstatat (fd, name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (own.st_mode);
        }

        struct stat info;

        // Follows links, so a link carries its target's kind, identity, times and size while
        // isLink stays true. A dangling link fails here and is still listed, with those fields at
        // their defaults.
        if (::fstatat (fd, name, &info, 0) == 0)
        {
            item.identity = identityOf (info);
            item.modifiedMs = millisecondsOf (info.st_mtim);
            item.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;

            if (S_ISREG (info.st_mode))
            {
                item.kind = FolderItem::Kind::file;
                item.size = (juce::int64) info.st_size;
            }
            else if (S_ISDIR (info.st_mode))
            {
                item.kind = FolderItem::Kind::folder;
            }
        }

        // Items stay in the order readdir gives them, which is not sorted.
        items.push_back (std::move (item));
    }

    ::closedir (directory);
    return items;
}

} // namespace zizivedi
