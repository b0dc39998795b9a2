/*
 * Keeps one folder per purpose in a function-local static map that lives as long as the process.
 */
#include "ui/common/ChooserMemory.h"

#include <map>

namespace zizivedi
{

namespace
{
std::map<juce::String, juce::File>& folders()
{
    static std::map<juce::String, juce::File> remembered;
    return remembered;
}
} // namespace

juce::File ChooserMemory::folderFor (const juce::String& purpose)
{
    const auto found = folders().find (purpose);
    return found != folders().end() && found->second.isDirectory() ? found->second : juce::File();
}

void ChooserMemory::remember (const juce::String& purpose, const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    // Choosing /a/b.wav stores /a. A later choice for the same purpose replaces the earlier
    // folder.
    folders()[purpose] = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
}

void ChooserMemory::clear()
{
    folders().clear();
}

} // namespace zizivedi
