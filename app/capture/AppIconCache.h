#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zizivedi::app
{

/** Icons of listed applications as PNG bytes, made once per icon source (an icon name or a file
    path) and kept for the life of the program. Before a new source is added, the cache is emptied
    when it holds more than 64 entries, so it never holds more than 65. An empty result is cached
    too.

    get() makes a missing icon on the caller's thread; find() never waits for one: it hands the
    making to the cache's own thread and answers from the cache, so a list of applications is
    never held up by an icon file (a slow disk, a large image). [any thread] */
class AppIconCache
{
public:
    using MakeIcon = std::function<juce::MemoryBlock (const juce::String&)>;

    static constexpr size_t maxEntriesBeforeClear = 64;
    static constexpr size_t maxWaiting = 64; ///< sources queued for the thread; more are asked again later

    AppIconCache();
    ~AppIconCache();

    /** The process-wide cache, created on first use. */
    static AppIconCache& instance();

    /** The cached bytes for key, or make (key)'s, stored under key. */
    juce::MemoryBlock get (const juce::String& key, const MakeIcon& make);

    /** The cached bytes for key when it is made (empty for an empty key or a source without an
        icon); nothing while it is being made, in which case make (key) is queued once on the
        cache's thread. */
    std::optional<juce::MemoryBlock> find (const juce::String& key, const MakeIcon& make);

    /** Counts the icons the cache's thread has made: a caller that was told to wait looks again
        when it changes. */
    juce::uint32 madeCount() const noexcept { return made.load(); }

    /** Waits until the thread has nothing queued or being made; false after timeoutMs. */
    bool waitUntilIdle (int timeoutMs);

    size_t size() const;
    bool contains (const juce::String& key) const;
    void clear();

private:
    void store (const juce::String& key, juce::MemoryBlock icon);
    void run();

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::map<juce::String, juce::MemoryBlock> entries; // byte order of the text
    std::deque<std::pair<juce::String, MakeIcon>> waiting;
    std::set<juce::String> queued; // waiting or being made
    std::atomic<juce::uint32> made { 0 };
    bool stopping = false;
    std::thread worker; // started with the first find()

    JUCE_DECLARE_NON_COPYABLE (AppIconCache)
};

} // namespace zizivedi::app
