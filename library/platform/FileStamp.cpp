/*
 * Asks the system about a path afresh on each call and keeps nothing between calls; the stamp and
 * the identity both come from one stat(), so their parts belong to the same moment.
 */
#include "library/platform/FileStamp.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace zizivedi
{

namespace
{
bool statFile (const juce::File& file, struct stat& info)
{
    const auto& path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0;
}
} // namespace

juce::String fileStamp (const juce::File& file)
{
    struct stat info;

    if (! statFile (file, info))
        return {};

    // Widened before multiplying, so the product is 64-bit: 1700000000 s and 5 ns give
    // 1700000000000000005.
    const auto mtimeNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;

    return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino) + ":" + juce::String (mtimeNs);
}

std::optional<FileIdentity> fileIdentity (const juce::File& file)
{
    struct stat info;

    if (! statFile (file, info))
        return std::nullopt;

    return FileIdentity { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
}

juce::File resolvedPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    const auto& path = file.getFullPathName();

    // realpath() needs room for PATH_MAX bytes when given a buffer.
    if (path.isEmpty() || ::realpath (path.toRawUTF8(), resolved) == nullptr)
        return file;

    return juce::File (juce::String::fromUTF8 (resolved));
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto identityA = fileIdentity (a);
    // Two empty optionals compare equal, so without has_value() two missing files would count as
    // the same.
    return identityA.has_value() && identityA == fileIdentity (b);
}

} // namespace zizivedi
