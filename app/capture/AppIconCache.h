#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace zizivedi::app
{

/** Icons of listed applications as PNG bytes, made once per icon source (an icon name or a file
    path) and kept for the life of the program. Before a new source is added, the cache is emptied
    when it holds more than 64 entries, so it never holds more than 65. An empty result is cached
    too. No lock: one thread at a time, as listAudioApps runs. */
class AppIconCache
{
public:
    static constexpr size_t maxEntriesBeforeClear = 64;

    /** The process-wide cache, created on first use. */
    static AppIconCache& instance();

    /** The cached bytes for key, or make (key)'s, stored under key. */
    juce::MemoryBlock get (const juce::String& key, const std::function<juce::MemoryBlock (const juce::String&)>& make);

    size_t size() const noexcept { return entries.size(); }
    bool contains (const juce::String& key) const { return entries.count (key) != 0; }
    void clear() { entries.clear(); }

private:
    std::map<juce::String, juce::MemoryBlock> entries; // byte order of the text
};

/** Finds an icon by name (or takes an absolute path) in the icon themes of $XDG_DATA_HOME and
    $XDG_DATA_DIRS (hicolor, then pixmaps) and draws it at 64 x 64 as PNG; empty when none is
    found or the file is damaged. PNG and SVG. */
juce::MemoryBlock makeAppIcon (const juce::String& iconName);

/** The same for a given image file. */
juce::MemoryBlock renderIconFile (const juce::File& file);

} // namespace zizivedi::app
