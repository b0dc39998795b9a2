// libFuzzer target for the version feed's reader: any body must give a decision, never a crash,
// a hang or an allocation out of proportion to its length; a version that is taken is a short
// dotted number, the page an https:// address, and "newer" agrees with the comparison.

#include "library/VersionFeed.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const juce::String running ("1.0.2");
    const auto info = zizivedi::readUpdateFeed (data, size, running);

    if (! info.ok)
    {
        require (! info.newer && info.version.isEmpty() && info.downloadPage.isEmpty());
        return 0;
    }

    require (size <= zizivedi::UpdateFeed::maxBodyBytes);
    require (zizivedi::isUsableVersion (info.version));
    require (info.version.length() <= zizivedi::UpdateFeed::maxVersionLength);
    require (info.downloadPage.startsWith ("https://"));
    require (info.newer == (zizivedi::compareVersions (info.version, running) > 0));
    return 0;
}
