#pragma once

#include "library/VersionFeed.h"

namespace zizivedi
{

namespace UpdateFeed
{
/** Connection time-out; a server that stalls while answering is given up after as long. */
constexpr int timeoutMs = 5000;

/** The whole fetch (connection, answer and body) is given up after this long, however the
    server drips its bytes. */
constexpr int deadlineMs = 8000;

/** The address the feed is fetched from: server (or the override) + feedPath. */
juce::String address();

/** Fetches the feed from another server (e.g. "http://127.0.0.1:8080"); empty restores server. */
void setServerOverride (const juce::String& base);

/** The count of cancelFetches() calls so far: a fetch started in one generation fails once the
    next has begun. [any thread] */
int fetchGeneration() noexcept;

/** Cancels every fetch in progress and begins a new generation, so that those fail at once and
    whatever they read is dropped. Returns without waiting for them. [any thread] */
void cancelFetches();
} // namespace UpdateFeed

/** Fetches and reads the feed: at most UpdateFeed::maxBodyBytes of body (a longer one, or one
    whose announced length is longer, is refused unread), through readUpdateFeed. Returns within
    about UpdateFeed::deadlineMs; a failure of any kind gives a failed UpdateInfo.
    [background thread] */
UpdateInfo fetchUpdateFeed (const juce::String& runningVersion);

} // namespace zizivedi
