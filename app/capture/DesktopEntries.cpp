#include "app/capture/DesktopEntries.h"

#include "library/platform/FileStamp.h"
#include "library/platform/UserFolders.h"

namespace zizivedi::app
{

namespace
{
constexpr juce::int64 largestEntryFile = 256 * 1024;
constexpr double rebuildAfterMs = 10000.0;

juce::String environment (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}

/** The program of an Exec line: the first word that is not "env" or an assignment. */
juce::String programOf (const juce::String& exec)
{
    juce::StringArray words;
    words.addTokens (exec, " \t", "\"'");

    for (auto word : words)
    {
        word = word.unquoted();

        if (word.isEmpty() || word == "env" || (word.containsChar ('=') && ! word.startsWithChar ('/')))
            continue;

        return word.fromLastOccurrenceOf ("/", false, false);
    }

    return {};
}

struct Index
{
    juce::String key;
    double builtMs = -1.0e12;
    std::map<juce::String, DesktopEntries::Entry> exact, folded;
};

Index& index()
{
    static Index instance;
    return instance;
}

void rebuild (Index& built)
{
    built.exact.clear();
    built.folded.clear();

    for (const auto& folder : DesktopEntries::dataFolders())
    {
        const auto files = folder.getChildFile ("applications").findChildFiles (juce::File::findFiles, true, "*.desktop");

        for (const auto& file : files)
        {
            if (file.getSize() > largestEntryFile)
                continue;

            DesktopEntries::Entry entry;
            juce::StringArray keys;

            if (! DesktopEntries::parse (file.loadFileAsString(), file.getFileName(), entry, keys))
                continue;

            // The earlier folder (and the user's own first) wins.
            for (const auto& key : keys)
            {
                built.exact.emplace (key, entry);
                built.folded.emplace (key.toLowerCase(), entry);
            }
        }
    }
}
} // namespace

juce::Array<juce::File> DesktopEntries::dataFolders()
{
    juce::Array<juce::File> folders { UserFolders::dataHome() };
    auto dirs = environment ("XDG_DATA_DIRS");

    if (dirs.trim().isEmpty())
        dirs = "/usr/local/share:/usr/share";

    for (const auto& dir : juce::StringArray::fromTokens (dirs, ":", ""))
        if (juce::File::isAbsolutePath (dir))
            folders.addIfNotAlreadyThere (juce::File (dir));

    return folders;
}

bool DesktopEntries::parse (const juce::String& text, const juce::String& fileName, Entry& entry, juce::StringArray& keys)
{
    auto inMainGroup = false, hidden = false;
    juce::String exec, tryExec, wmClass, type;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trim();

        if (line.startsWithChar ('['))
        {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }

        if (! inMainGroup || line.startsWithChar ('#') || ! line.containsChar ('='))
            continue;

        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();

        if (key == "Name")
            entry.name = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "TryExec")
            tryExec = value;
        else if (key == "StartupWMClass")
            wmClass = value;
        else if (key == "Type")
            type = value;
        else if (key == "Hidden")
            hidden = value == "true";
    }

    if (hidden || type != "Application" || entry.name.isEmpty())
        return false;

    keys.addIfNotAlreadyThere (programOf (exec));
    keys.addIfNotAlreadyThere (tryExec.fromLastOccurrenceOf ("/", false, false));
    keys.addIfNotAlreadyThere (fileName.upToLastOccurrenceOf (".desktop", false, false));
    keys.addIfNotAlreadyThere (wmClass);
    keys.removeEmptyStrings();
    return true;
}

const DesktopEntries::Entry* DesktopEntries::find (const juce::String& executable)
{
    if (executable.isEmpty())
        return nullptr;

    auto& built = index();
    // The folders and their modification times: an entry added or removed changes its folder's.
    juce::String key;

    for (const auto& folder : dataFolders())
    {
        const auto applications = folder.getChildFile ("applications");
        key << applications.getFullPathName() << "=" << fileStamp (applications) << "\n";
    }

    if (key != built.key)
    {
        built.key = key;
        rebuild (built);
    }

    if (const auto found = built.exact.find (executable); found != built.exact.end())
        return &found->second;

    if (const auto found = built.folded.find (executable.toLowerCase()); found != built.folded.end())
        return &found->second;

    return nullptr;
}

} // namespace zizivedi::app
