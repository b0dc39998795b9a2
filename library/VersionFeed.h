#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** What one fetch of the version feed found. A failed fetch leaves every field at its default. */
struct UpdateInfo
{
    bool ok = false;           ///< a version was read from the feed
    bool newer = false;        ///< that version is above the running one
    juce::String version;      ///< the feed's version, trimmed
    juce::String downloadPage; ///< an https:// page to open for the download
};

/** The maker's web server: the feed is at its feedPath, the default download page at its
    downloadPath. */
namespace UpdateFeed
{
constexpr const char* server = "https://www.vantrell.com";
constexpr const char* feedPath = "/updates/zizivedi_latest.json";
constexpr const char* downloadPath = "/download";

/** The feed's "releases" entry read on this platform. */
constexpr const char* platformKey = "linux";

/** A feed is a few hundred bytes: a body longer than this is no feed and is not read further. */
constexpr size_t maxBodyBytes = 64 * 1024;

/** A version is at most this many characters of digits and dots, each piece at most
    maxVersionPieceDigits digits. */
constexpr int maxVersionLength = 32;
constexpr int maxVersionPieceDigits = 9;

/** server + downloadPath. */
juce::String defaultDownloadPage();
} // namespace UpdateFeed

/** Reads the bytes of a feed's body: nothing when there are more than UpdateFeed::maxBodyBytes,
    else parseUpdateFeed of them as UTF-8 text. [any thread] */
UpdateInfo readUpdateFeed (const void* body, size_t size, const juce::String& runningVersion);

/** Reads a feed: releases → platformKey → "version" and "download_page", with the project's
    bounded JSON reader. ok when the version, a string or a number, is a usable version (see
    isUsableVersion) once trimmed; a page that does not begin with "https://" becomes the default
    download page. [any thread] */
UpdateInfo parseUpdateFeed (const juce::String& feedText, const juce::String& runningVersion);

/** True for 1 to maxVersionLength characters of dot-separated pieces, each of 1 to
    maxVersionPieceDigits decimal digits ("1.0.3", "2"); false for "", "1..2", "v1", "1.0-beta". */
bool isUsableVersion (const juce::String& version);

/** -1, 0 or 1 as a is below, equal to or above b, comparing the leading integers of their
    dot-separated pieces in turn (0 for a missing piece or one that starts with no digit). */
int compareVersions (const juce::String& a, const juce::String& b);

/** The leading decimal integer of text, 0 when it starts with no digit; stops growing long
    before it could overflow. */
juce::int64 leadingInteger (const juce::String& text);

} // namespace zizivedi
