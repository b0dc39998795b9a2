#pragma once

#include "library/platform/FileStamp.h"

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

namespace zizivedi
{

/** Tells the folders that a walk of the user's files never enters: /proc, /sys and /dev
    themselves (whatever is mounted there), and every folder on one of the kernel's pseudo file
    systems (proc, sysfs, cgroups, debugfs, tracefs, devpts, ...), wherever it is mounted or a
    link leads. Their trees are endless or unstable, reading them can have effects, and nothing
    of the user's lives there.

    The kernel is asked once per file system (device) met; a walk keeps one value for its whole
    run. Not shared between threads. POSIX. */
class PseudoFolders
{
public:
    /** Looks at /proc, /sys, /dev and "/" once. */
    PseudoFolders();

    /** True when the folder (of this identity, links followed) must not be entered. */
    bool contains (const juce::File& folder, const FileIdentity& identity);

    /** contains(), and also true when the folder's real path (links resolved) lies below /proc,
        /sys or /dev: for the root of a walk and the folders that links lead to, which may reach
        any file system mounted there. */
    bool containsResolved (const juce::File& folder, const FileIdentity& identity);

    /** True for the type number that statfs gives a pseudo file system. */
    static bool isPseudoFileSystemType (juce::int64 type) noexcept;

private:
    std::unordered_map<juce::uint64, bool> devices; ///< device -> on a pseudo file system
    std::vector<FileIdentity> systemFolders;        ///< /proc, /sys and /dev
};

} // namespace zizivedi
