#include "library/platform/PseudoFolders.h"

#include <algorithm>
#include <sys/vfs.h>

namespace zizivedi
{

namespace
{
// The type numbers of linux/magic.h, spelled out: not every system's headers name them all.
constexpr juce::int64 pseudoTypes[] = {
    0x9fa0,     // proc
    0x62656572, // sysfs
    0x1cd1,     // devpts
    0x27e0eb,   // cgroup
    0x63677270, // cgroup2
    0x64626720, // debugfs
    0x74726163, // tracefs
    0x73636673, // securityfs
    0x6165676c, // pstore
    0xcafe4a11, // bpf
    0x62656570, // configfs
    0x65735543, // fusectl
    0x958458f6, // hugetlbfs
    0x19800202, // mqueue
    0x42494e4d, // binfmt_misc
    0xde5e81e4, // efivarfs
    0xf97cff8c, // selinuxfs
    0x43415d53, // smackfs
    0x6e736673, // nsfs
    0x7655821,  // resctrl
    0x09041934, // anon inodes
};
} // namespace

PseudoFolders::PseudoFolders()
{
    for (const auto* path : { "/proc", "/sys", "/dev" })
        if (const auto identity = fileIdentity (juce::File (path)))
            systemFolders.push_back (*identity);

    // A /dev of its own (devtmpfs looks like any tmpfs) is a device whose folders are never ours.
    const auto top = fileIdentity (juce::File ("/"));
    const auto dev = fileIdentity (juce::File ("/dev"));

    if (top && dev && dev->device != top->device)
        devices[dev->device] = true;
}

bool PseudoFolders::isPseudoFileSystemType (juce::int64 type) noexcept
{
    return std::find (std::begin (pseudoTypes), std::end (pseudoTypes), type) != std::end (pseudoTypes);
}

bool PseudoFolders::containsResolved (const juce::File& folder, const FileIdentity& identity)
{
    if (contains (folder, identity))
        return true;

    const auto path = resolvedPath (folder).getFullPathName();

    for (const auto* system : { "/proc/", "/sys/", "/dev/" })
        if (path.startsWith (system))
            return true;

    return false;
}

bool PseudoFolders::contains (const juce::File& folder, const FileIdentity& identity)
{
    if (std::find (systemFolders.begin(), systemFolders.end(), identity) != systemFolders.end())
        return true;

    const auto known = devices.find (identity.device);

    if (known != devices.end())
        return known->second;

    struct statfs info;
    const auto& path = folder.getFullPathName();

    // A folder that cannot be examined says nothing about its device: ask again next time.
    if (path.isEmpty() || ::statfs (path.toRawUTF8(), &info) != 0)
        return false;

    const auto pseudo = isPseudoFileSystemType ((juce::int64) (juce::uint32) info.f_type);
    devices[identity.device] = pseudo;
    return pseudo;
}

} // namespace zizivedi
