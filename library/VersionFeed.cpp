/*
 * Turns the body of a downloaded version feed into an UpdateInfo. readUpdateFeed checks the byte
 * count and decodes the text, then parseUpdateFeed walks the JSON down to this platform's entry.
 * Each early return gives back a default UpdateInfo, so ok is set only once isUsableVersion has
 * accepted the version. compareVersions then decides whether it is newer than the running one.
 */
#include "library/VersionFeed.h"

#include "library/JsonText.h"

#include <limits>

namespace zizivedi
{

namespace
{
constexpr const char* secureScheme = "https://";

/** The text of a string or a number; empty for anything else (true would read as "1"). */
juce::String versionText (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString().trim();

    return {};
}
} // namespace

juce::String UpdateFeed::defaultDownloadPage()
{
    return juce::String (server) + downloadPath;
}

UpdateInfo readUpdateFeed (const void* body, size_t size, const juce::String& runningVersion)
{
    // Checked before decoding, so an oversized body is never turned into text.
    if (size > UpdateFeed::maxBodyBytes)
        return {};

    return parseUpdateFeed (textFromUtf8 (body, size), runningVersion);
}

UpdateInfo parseUpdateFeed (const juce::String& feedText, const juce::String& runningVersion)
{
    UpdateInfo info;

    if (feedText.getNumBytesAsUTF8() > UpdateFeed::maxBodyBytes)
        return info;

    // feed owns the objects that releases and platform point into, so it has to live until the
    // last read from them.
    const auto feed = parseJson (feedText);
    const auto* releases = feed.getProperty ("releases", {}).getDynamicObject();
    if (releases == nullptr)
        return info;

    const auto* platform = releases->getProperty (UpdateFeed::platformKey).getDynamicObject();
    if (platform == nullptr)
        return info;

    const auto version = versionText (platform->getProperty ("version"));
    if (! isUsableVersion (version))
        return info;

    const auto& page = platform->getProperty ("download_page");
    info.ok = true;
    info.version = version;
    info.downloadPage = (page.isString() ? page.toString() : juce::String()).trim();
    if (! info.downloadPage.startsWith (secureScheme))
        info.downloadPage = UpdateFeed::defaultDownloadPage();
    info.newer = compareVersions (info.version, runningVersion) > 0;
    return info;
}

bool isUsableVersion (const juce::String& version)
{
    if (version.isEmpty() || version.length() > UpdateFeed::maxVersionLength)
        return false;

    // Counts the digits of the current piece. A dot while it is 0 means an empty piece, as at the
    // second dot of "1..2".
    int digits = 0;

    for (auto p = version.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
        {
            if (++digits > UpdateFeed::maxVersionPieceDigits)
                return false;
        }
        else if (c != '.' || digits == 0)
        {
            return false;
        }
        else
        {
            digits = 0;
        }
    }

    // Still 0 after a trailing dot, so "1." is refused.
    return digits > 0;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray pa, pb;
    pa.addTokens (a.trim(), ".", {});
    pb.addTokens (b.trim(), ".", {});

    // Pieces compare as numbers: "1.10" is above "1.9" because 10 > 9, and "1.0" equals "1".
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        const auto x = leadingInteger (pa[i]); // an index past the end gives an empty piece
        const auto y = leadingInteger (pb[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

juce::int64 leadingInteger (const juce::String& text)
{
    juce::int64 value = 0;
    for (auto p = text.getCharPointer(); p.isDigit(); ++p)
    {
        value = value * 10 + (juce::int64) (*p - '0');
        // Before each multiplication value is at most max / 20, so the result stays near max / 2
        // at most.
        if (value > std::numeric_limits<juce::int64>::max() / 20)
            break;
    }
    return value;
}

} // namespace zizivedi
