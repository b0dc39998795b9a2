#pragma once

#include "library/platform/FileStamp.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zizivedi
{

/** File operations that stay safe in folders shared with file managers, sync tools and the other
    program: reading only regular files without ever blocking, writing whole files that survive a
    kill or a power loss, and listing folders with the identity of what was listed.

    Our temporary files are named "." + temporaryPrefix + 16 hexadecimal digits (+ the target's
    extension). The writer holds an advisory lock on its temporary file until the file has
    replaced its target, so a temporary file that nobody holds was left by a writer that died:
    removeStaleTemporary() deletes those, and any older than a minute. POSIX. [any thread] */
struct FileSafety
{
    enum class ReadResult
    {
        ok,
        cannotOpen, ///< missing, no permission, or a read failed
        notRegular, ///< a folder, named pipe, device or socket (links followed)
        tooLarge    ///< larger than the caller's limit
    };

    /** Reads a regular file to its end into data. The file is opened without blocking (a named
        pipe or a device never stalls the caller) and checked on the opened descriptor, so it
        cannot be swapped for something else between the check and the read. The buffer grows
        with the bytes actually read, never from a size the file system reports, and the read
        stops with tooLarge as soon as more than maxBytes arrive. A file replaced while it is
        read is read whole as it was when opened. */
    static ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);

    /** Writes the bytes to a temporary file in the target's folder, flushes it to the disk,
        renames it over the target (five tries, 100 ms apart, while the error may pass) and
        flushes the folder. True when the target now holds the bytes; on false the target is as
        it was and the temporary file is gone. */
    static bool replaceWithData (const juce::File& target, const void* data, size_t size);

    /** As above; on false, reason holds the system's text for the step that failed (the
        folder is missing, no permission, the disk is full, the target is a folder...). */
    static bool replaceWithData (const juce::File& target, const void* data, size_t size, juce::String& reason);

    /** Flushes a folder's entries (a rename or a new file in it) to the disk. */
    static bool syncFolder (const juce::File& folder);

    /** True for a name our writers give their temporary files. */
    static bool isTemporaryName (const juce::String& fileName);

    /** True for a name that earlier versions gave their temporary files through
        juce::TemporaryFile: "." + the target's name without extension + "_temp" + up to eight
        hexadecimal digits + ".zarudor" or ".json". */
    static bool isEarlierTemporaryName (const juce::String& fileName);

    /** Deletes the file when it is one of our temporary files (by name), a regular file of this
        user, and stale: older than staleTemporaryMs or held by no writer. An earlier version's
        temporary file (its writers took no lock) goes only by age. True when deleted. */
    static bool removeStaleTemporary (const juce::File& file);

    /** removeStaleTemporary() on every file directly in the folder whose name begins with a dot. */
    static void removeStaleTemporaries (const juce::File& folder);

    /** One name in a folder, as listed: what it is, links followed. */
    struct FolderItem
    {
        enum class Kind
        {
            file,   ///< a regular file
            folder, ///< a directory
            other   ///< a named pipe, device, socket, or a link leading nowhere
        };

        juce::String name;
        Kind kind = Kind::other;
        bool isLink = false;
        FileIdentity identity;      ///< of what the name leads to
        juce::int64 size = 0;       ///< bytes, regular files only
        juce::int64 modifiedMs = 0; ///< milliseconds since 1970
        juce::int64 modifiedNs = 0; ///< the same time in nanoseconds, as fileStamp() takes it
    };

    /** The names in a folder, "." and ".." left out, in the order the file system lists them
        (stable while nothing changes). Empty when the folder cannot be opened. */
    static std::vector<FolderItem> listFolder (const juce::File& folder);

    /** An advisory lock on a folder, held while it lives, that serialises the savers of one
        file across processes. Waits at most waitMs for another holder, then goes on without
        the lock, so a stuck process cannot stall the caller for good. */
    class FolderLock
    {
    public:
        FolderLock (const juce::File& folder, int waitMs);
        ~FolderLock();

    private:
        int fd = -1;
        bool held = false;
        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    static constexpr const char* temporaryPrefix = "zizivedi-temp-";
    static constexpr juce::int64 staleTemporaryMs = 60000;

    FileSafety() = delete;
};

} // namespace zizivedi
