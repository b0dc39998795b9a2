#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** The folder each kind of file chooser last used in this session, so the next one of that kind
    opens where the user left off. Kept in memory only: a new session starts from the defaults.
    [message thread] */
struct ChooserMemory
{
    /** The folder last remembered for the purpose, when it still exists; else the empty file. */
    static juce::File folderFor (const juce::String& purpose);

    /** Remembers the chosen item's folder (a folder itself when one was chosen); the empty file,
        a cancelled chooser, changes nothing. */
    static void remember (const juce::String& purpose, const juce::File& chosen);

    /** Forgets every purpose's folder. */
    static void clear();

    ChooserMemory() = delete;
};

} // namespace zizivedi
