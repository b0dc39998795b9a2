#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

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
