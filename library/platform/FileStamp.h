#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zizivedi
{

/** Where a file lives on disk: its device and inode numbers. Two paths with equal identities
    name the same file or folder. */
struct FileIdentity
{
    juce::uint64 device = 0;
    juce::uint64 inode = 0;

    bool operator== (const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

/** The identity of a file or folder, symbolic links followed; nothing when it cannot be
    examined. [any thread] */
std::optional<FileIdentity> fileIdentity (const juce::File& file);

/** The absolute path with every symbolic link and "." or ".." resolved; the file unchanged
    when it does not exist or cannot be resolved. [any thread] */
juce::File resolvedPath (const juce::File& file);

/** The identity and last-write time of a file, as text: the device number, the inode number
    and the modification time in nanoseconds since 1970, decimal, joined by ":". Symbolic links
    are followed. Empty when the file cannot be examined.

    The stamp changes when the file is rewritten in place (new time) and when it is replaced by
    another file under the same name (new inode), even when size and time in milliseconds stay.
    Only compared for equality. [any thread] */
juce::String fileStamp (const juce::File& file);

/** True when both names lead to one and the same file on disk (same device and inode, links
    followed): the same path, a hard link, or another spelling on a case-blind file system.
    False when either cannot be examined. [any thread] */
bool isSameFile (const juce::File& a, const juce::File& b);

} // namespace zizivedi
