/*
 * Looks icons up by key in a map and fills gaps in one of two ways: get() runs the maker on the
 * calling thread, while find() queues it for a single worker thread and returns at once. The
 * worker stores each result and raises a counter. One mutex guards the map, the queue and the stop
 * flag, and it is released while an icon is made, so a slow maker blocks no lookup.
 */
#include "app/capture/AppIconCache.h"

#include "library/platform/ThreadName.h"

namespace zizivedi::app
{

AppIconCache::AppIconCache() = default;

AppIconCache::~AppIconCache()
{
    {
        // The flag changes under the mutex, or the worker could miss the wake-up between testing
        // its condition and going to sleep.
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        waiting.clear();
    }

    wake.notify_all();

    // Joining waits for an icon already being made; the thread exists just when some find() queued
    // work.
    if (worker.joinable())
        worker.join();
}

AppIconCache& AppIconCache::instance()
{
    static AppIconCache cache;
    return cache;
}

void AppIconCache::store (const juce::String& key, juce::MemoryBlock icon)
{
    // The caller holds the mutex. With 65 entries, a 66th key empties the map first and is then
    // the sole entry, while replacing an existing key clears nothing.
    if (entries.count (key) == 0 && entries.size() > maxEntriesBeforeClear)
        entries.clear();

    entries[key] = std::move (icon);
}

juce::MemoryBlock AppIconCache::get (const juce::String& key, const MakeIcon& make)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (const auto found = entries.find (key); found != entries.end())
            return found->second;
    }

    // Made without the mutex, so two threads missing the same key may both make it, and the later
    // store wins.
    auto icon = make (key);
    const std::lock_guard<std::mutex> guard (lock);
    store (key, icon);
    return icon;
}

std::optional<juce::MemoryBlock> AppIconCache::find (const juce::String& key, const MakeIcon& make)
{
    if (key.isEmpty())
        return juce::MemoryBlock();

    const std::lock_guard<std::mutex> guard (lock);

    if (const auto found = entries.find (key); found != entries.end())
        return found->second;

    // With a full queue the key isn't remembered, so the caller has to ask again for it to be
    // made.
    if (stopping || queued.count (key) != 0 || waiting.size() >= maxWaiting)
        return std::nullopt;

    waiting.emplace_back (key, make);
    queued.insert (key);

    if (! worker.joinable())
        worker = std::thread ([this] { run(); });

    wake.notify_one();
    return std::nullopt;
}

void AppIconCache::run()
{
    nameCurrentThread ("Zizivedi icons");
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return stopping || ! waiting.empty(); });

        if (stopping)
            break;

        auto [key, make] = std::move (waiting.front());
        waiting.pop_front();
        guard.unlock();
        auto icon = make ? make (key) : juce::MemoryBlock();
        guard.lock();
        store (key, std::move (icon));
        // The key stays in queued until its icon is stored, so a find() during the making can't
        // queue it twice.
        queued.erase (key);
        ++made;

        if (queued.empty())
            idle.notify_all();
    }

    queued.clear();
    idle.notify_all();
}

bool AppIconCache::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return idle.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return queued.empty(); });
}

size_t AppIconCache::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.size();
}

bool AppIconCache::contains (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.count (key) != 0;
}

void AppIconCache::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
}

} // namespace zizivedi::app
