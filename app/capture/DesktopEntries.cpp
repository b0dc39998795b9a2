#include "app/capture/DesktopEntries.h"

#include "library/JsonText.h"
#include "library/platform/FileSafety.h"
#include "library/platform/FileStamp.h"
#include "library/platform/PseudoFolders.h"
#include "library/platform/UserFolders.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

namespace zizivedi::app
{

namespace
{
constexpr size_t largestEntryFile = 256 * 1024;
// Bounds of one applications folder's walk: a few hundred entries are usual, so these only stop a
// folder gone wild.
constexpr int deepestFolder = 8;
constexpr int mostNamesListed = 50000;
constexpr int mostEntriesRead = 5000;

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

using Visited = std::set<std::pair<juce::uint64, juce::uint64>>;

/** False when the folder was seen before; else notes it. */
bool firstVisit (Visited& visited, const FileIdentity& identity)
{
    return visited.emplace (identity.device, identity.inode).second;
}

/** The text of an entry's bytes, a byte-order mark left out. */
juce::String entryText (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto marked = bytes.getSize() >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0;
    return marked ? textFromUtf8 (data + 3, bytes.getSize() - 3) : textFromUtf8 (data, bytes.getSize());
}

/** Reads and indexes the entries of one applications folder and the folders below it: regular
    files only, each folder once however many links lead to it, never into /proc, /sys, /dev or a
    pseudo file system, within the walk's bounds. Links to folders are followed only once every
    real folder is walked, so a link to a large tree cannot spend the bounds before the folder's
    own entries are read. */
void addEntries (Index& built, const juce::File& applications, Visited& visited)
{
    struct Pending
    {
        juce::File folder;
        int depth;
        FileIdentity identity;
    };

    int namesListed = 0, entriesRead = 0;
    PseudoFolders pseudoFolders;
    std::vector<Pending> pending;
    std::deque<Pending> links;

    if (const auto identity = fileIdentity (applications))
    {
        if (! firstVisit (visited, *identity) || pseudoFolders.containsResolved (applications, *identity))
            return;

        pending.push_back ({ applications, 0, *identity });
    }
    else
    {
        return;
    }

    while (! pending.empty() || ! links.empty())
    {
        if (pending.empty())
        {
            const auto link = links.front();
            links.pop_front();

            if (firstVisit (visited, link.identity) && ! pseudoFolders.containsResolved (link.folder, link.identity))
                pending.push_back (link);

            continue;
        }

        const auto [folder, depth, identity] = pending.back();
        pending.pop_back();
        auto items = FileSafety::listFolder (folder);
        // The order the file system lists names in is no order at all: sort, so which entry wins
        // a shared key does not change from one rebuild to the next.
        std::sort (items.begin(), items.end(), [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });
        std::vector<Pending> below;

        for (const auto& item : items)
        {
            if (++namesListed > mostNamesListed)
                return;

            if (item.kind == FileSafety::FolderItem::Kind::folder)
            {
                const Pending next { folder.getChildFile (item.name), depth + 1, item.identity };

                if (depth >= deepestFolder)
                    continue;

                if (item.isLink)
                    links.push_back (next);
                else if (firstVisit (visited, item.identity) && ! pseudoFolders.contains (next.folder, item.identity))
                    below.push_back (next);

                continue;
            }

            if (item.kind != FileSafety::FolderItem::Kind::file || ! item.name.endsWith (".desktop")
                || item.size > (juce::int64) largestEntryFile)
                continue;

            if (++entriesRead > mostEntriesRead)
                return;

            juce::MemoryBlock bytes;

            if (FileSafety::readRegularFile (folder.getChildFile (item.name), largestEntryFile, bytes) != FileSafety::ReadResult::ok)
                continue;

            DesktopEntries::Entry entry;
            juce::StringArray keys;

            if (! DesktopEntries::parse (entryText (bytes), item.name, entry, keys))
                continue;

            // The earlier folder (and the user's own first) wins.
            for (const auto& key : keys)
            {
                built.exact.emplace (key, entry);
                built.folded.emplace (key.toLowerCase(), entry);
            }
        }

        // Files of a folder before those of its subfolders, subfolders in name order.
        pending.insert (pending.end(), below.rbegin(), below.rend());
    }
}

void rebuild (Index& built)
{
    built.exact.clear();
    built.folded.clear();
    Visited visited;

    // Each data folder has bounds of its own: one gone wild leaves the others' entries.
    for (const auto& folder : DesktopEntries::dataFolders())
        addEntries (built, folder.getChildFile ("applications"), visited);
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
