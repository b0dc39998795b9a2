#include "library/Library.h"

#include "library/CurveFile.h"
#include "library/platform/FileSafety.h"
#include "library/platform/FileStamp.h"
#include "library/platform/PseudoFolders.h"
#include "library/platform/Trash.h"
#include "library/platform/UserFolders.h"

#include <algorithm>
#include <unordered_set>

namespace zizivedi
{

namespace
{
const juce::String curveExtension (".zarudor");

/** Natural order ignoring case, made total: texts that differ only where the natural comparison
    sees no difference are ordered by their exact text, so sorting never meets two different keys
    that compare as equal. */
int compareNaturally (const juce::String& a, const juce::String& b)
{
    const auto natural = a.compareNatural (b, false);
    return natural != 0 ? natural : a.compare (b);
}

bool entryOrder (const Library::Entry& a, const Library::Entry& b)
{
    if (a.folder != b.folder)
        return compareNaturally (a.folder, b.folder) < 0;

    return a.name.compareNatural (b.name, false) < 0;
}

Library::Entry makeEntry (const ReferenceCurve& curve, const juce::String& folder, const juce::File& file)
{
    Library::Entry entry;
    entry.id = curve.id;
    entry.name = curve.name;
    entry.colour = curve.colour;
    entry.folder = folder;
    entry.file = file;
    entry.integrated = curve.integrated;
    entry.durationSeconds = curve.durationSeconds;
    entry.analysisVersion = curve.analysisVersion;
    entry.sourceType = curve.sourceType;
    entry.sourceApp = curve.sourceApp;
    entry.sourcePath = curve.sourcePath;
    entry.sourceHash = curve.sourceHash;
    entry.keptCapturePath = curve.keptCapturePath;
    entry.sourceSize = curve.sourceSize;
    entry.created = curve.created;
    return entry;
}

/** A path below a folder, built as text: juce::File::getChildFile would take a name beginning
    with "~" for a path of its own. */
juce::File childOf (const juce::File& folder, const juce::String& relativePath)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + relativePath);
}

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

/** The name with each control character (line ends, tabs, escapes) as "_", without the
    characters juce::File::createLegalFileName takes out, and without its cut at 128 characters:
    the name is fed to it in pieces shorter than that. */
juce::String legalName (const juce::String& name)
{
    constexpr int piece = 100;
    juce::String visible;
    visible.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        visible += isControlCharacter (c) ? (juce::juce_wchar) '_' : c;
    }

    juce::String legal;

    for (int start = 0; start < visible.length(); start += piece)
        legal += juce::File::createLegalFileName (visible.substring (start, start + piece));

    return legal;
}

/** The name an imported curve takes when its own is empty (or only blanks): the name of the
    file it came from, else "Untitled". */
juce::String nameForImport (const juce::String& name, const juce::File& source)
{
    if (name.trim().isNotEmpty())
        return name;

    auto fileName = source.getFileName();
    fileName = fileName.endsWithIgnoreCase (curveExtension) ? fileName.dropLastCharacters (curveExtension.length())
                                                            : source.getFileNameWithoutExtension();
    juce::String stem;

    for (auto p = fileName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        stem += isControlCharacter (c) ? (juce::juce_wchar) ' ' : c;
    }

    stem = stem.trim();
    return stem.isNotEmpty() ? stem : juce::String ("Untitled");
}

/** The trailing " (n)" of a name made unique ("Intro (2)"), or the empty text. */
juce::String uniquenessSuffix (const juce::String& name)
{
    constexpr int maxDigits = 9;

    if (! name.endsWithChar (')'))
        return {};

    const auto open = name.lastIndexOf (" (");
    const auto digits = name.substring (open + 2, name.length() - 1);

    if (open <= 0 || digits.isEmpty() || digits.length() > maxDigits || ! digits.containsOnly ("0123456789"))
        return {};

    return name.substring (open);
}

/** The longest start of the text that takes at most maxBytes in UTF-8, cut between characters,
    without the blanks that the cut leaves at its end. */
juce::String cutToBytes (const juce::String& text, size_t maxBytes)
{
    size_t bytes = 0;
    auto end = text.getCharPointer();

    while (! end.isEmpty())
    {
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (*end);

        if (bytes + length > maxBytes)
            break;

        bytes += length;
        ++end;
    }

    if (end.isEmpty())
        return text;

    return juce::String (text.getCharPointer(), end).trimEnd();
}

struct IdentityHash
{
    size_t operator() (const FileIdentity& identity) const noexcept
    {
        return std::hash<juce::uint64>() (identity.inode * 0x9e3779b97f4a7c15ull ^ identity.device);
    }
};
} // namespace

//==============================================================================
/** The state of one rescan while it walks the tree. */
struct Library::Scan
{
    Scan (const ScanRequest& scanRequest, const std::atomic<bool>* cancelFlag)
        : request (scanRequest)
        , cancelled (cancelFlag)
    {
    }

    /** A curve file met by the walk, read (or taken from the cache) only once the walk has
        found the tree changed. */
    struct Found
    {
        juce::File file;
        FileSafety::FolderItem item;
        juce::String folder;
    };

    const ScanRequest& request;
    const std::atomic<bool>* cancelled;
    std::vector<Found> found;
    std::vector<Entry> entries;
    juce::StringArray folders;
    ScanCache cache;
    juce::MemoryOutputStream signature;
    PseudoFolders pseudoFolders;

    bool stopped() const noexcept { return cancelled != nullptr && cancelled->load (std::memory_order_relaxed); }

    /** Every real folder walked so far, and the root's own parents (they contain the root): each
        is walked once, however many links lead to it, so link loops and diamonds end. */
    std::unordered_set<FileIdentity, IdentityHash> visited;

    struct Link
    {
        juce::File folder;
        juce::String path;
        FileIdentity identity;
    };

    /** Links to folders met in the last round, walked after every real folder of that round so
        that a folder inside the library is always listed under its own path. */
    std::vector<Link> links;

    void walkFrom (const juce::File& root)
    {
        walk (root, {});

        while (! links.empty())
        {
            auto round = std::move (links);
            links.clear();
            std::sort (round.begin(), round.end(), [] (const Link& a, const Link& b) { return a.path < b.path; });

            for (const auto& link : round)
                if (visited.insert (link.identity).second && ! pseudoFolders.containsResolved (link.folder, link.identity))
                    enter (link.folder, link.path, link.identity);
        }
    }

    void enter (const juce::File& directory, const juce::String& path, const FileIdentity& identity)
    {
        // Endless or unstable trees that hold nothing of the user's.
        if (pseudoFolders.contains (directory, identity))
            return;

        folders.add (path);
        walk (directory, path);
    }

    void walk (const juce::File& directory, const juce::String& relativePath)
    {
        if (stopped())
            return;

        for (const auto& item : FileSafety::listFolder (directory))
        {
            const auto& name = item.name;
            const auto file = childOf (directory, name);

            if (name.startsWithChar ('.'))
            {
                // Ours, left by a writer that was killed: nobody else will ever remove it.
                if (item.kind == FileSafety::FolderItem::Kind::file && ! item.isLink)
                    FileSafety::removeStaleTemporary (file);

                continue;
            }

            const auto itemPath = relativePath.isEmpty() ? name : relativePath + "/" + name;

            if (item.kind == FileSafety::FolderItem::Kind::folder)
            {
                if (item.isLink)
                    links.push_back ({ file, itemPath, item.identity });
                else if (visited.insert (item.identity).second)
                    enter (file, itemPath, item.identity);
            }
            else if (name.endsWithIgnoreCase (curveExtension))
            {
                // Pipes, devices and dangling links count as unreadable curve files.
                addCurveFile (file, item);
                found.push_back ({ file, item, relativePath });
            }
        }
    }

    void addCurveFile (const juce::File& file, const FileSafety::FolderItem& item)
    {
        const auto& path = file.getFullPathName();
        const auto size = item.size;

        // The listing's own look at the file is its stamp (fileStamp's text): no second look.
        signature << path << "|" << item.modifiedMs << "|" << size << "|";

        if (item.identity.inode != 0)
            signature << (juce::int64) item.identity.device << ":" << (juce::int64) item.identity.inode << ":" << item.modifiedNs;

        signature << "\n";
    }

    /** Lists every curve file found: cached entries of unchanged files, summaries of the others. */
    void index()
    {
        if (request.cache != nullptr)
            cache.reserve (request.cache->size());

        entries.reserve (found.size());

        for (const auto& each : found)
            indexCurveFile (each.file, each.item, each.folder);
    }

    void indexCurveFile (const juce::File& file, const FileSafety::FolderItem& item, const juce::String& folder)
    {
        const auto& path = file.getFullPathName();
        const juce::Time modified (item.modifiedMs);
        const auto size = item.size;

        if (request.cache != nullptr && request.forgotten.count (path) == 0)
        {
            const auto cached = request.cache->find (path);

            if (cached != request.cache->end() && cached->second.modified == modified && cached->second.size == size
                && cached->second.identity == item.identity && cached->second.modifiedNs == item.modifiedNs)
            {
                entries.push_back (cached->second.entry);
                cache.emplace (path, cached->second);
                return;
            }
        }

        // New or changed: read its summary. An unreadable file only counts in the signature.
        if (const auto curve = CurveFile::loadSummary (file))
        {
            CachedFile value { modified, size, item.identity, item.modifiedNs, makeEntry (*curve, folder, file) };
            entries.push_back (value.entry);
            cache.emplace (path, std::move (value));
        }
    }
};

//==============================================================================
Library::Library (juce::File rootFolder)
    : root (std::move (rootFolder))
{
}

juce::File Library::defaultRoot()
{
    return UserFolders::music().getChildFile ("Zizivedi");
}

bool Library::setRoot (juce::File newRoot)
{
    switchRoot (std::move (newRoot));
    return rescan();
}

bool Library::switchRoot (juce::File newRoot)
{
    const auto hadAnything = scanKey.isNotEmpty();
    root = std::move (newRoot);
    entries.clear();
    folders.clear();
    scanCache.reset();
    forgotten.clear();
    scanKey.clear();
    ++generation;
    return hadAnything;
}

Library::ScanRequest Library::scanRequest() const
{
    return { root, generation, scanCache, scanKey, forgotten };
}

std::optional<Library::ScanResult> Library::scan (const ScanRequest& request, const std::atomic<bool>* cancelled)
{
    Scan scan (request, cancelled);
    const auto& root = request.root;

    if (root.isDirectory())
    {
        // The root and every folder above it contain the root: a link to any of them is a loop.
        for (auto folder = resolvedPath (root);; folder = folder.getParentDirectory())
        {
            if (const auto identity = fileIdentity (folder))
                scan.visited.insert (*identity);

            if (folder.getParentDirectory() == folder)
                break;
        }

        const auto rootIdentity = fileIdentity (root);

        if (rootIdentity && ! scan.pseudoFolders.containsResolved (root, *rootIdentity))
            scan.walkFrom (root);
    }

    if (scan.stopped())
        return std::nullopt;

    std::sort (scan.folders.begin(), scan.folders.end(),
               [] (const juce::String& a, const juce::String& b) { return compareNaturally (a, b) < 0; });

    for (const auto& folder : scan.folders)
        scan.signature << "dir:" << folder << "\n";

    ScanResult result;
    result.generation = request.generation;
    result.signature = scan.signature.toUTF8();
    result.changed = result.signature != request.signature;

    // The tree as the request knew it: the index it came from stays, nothing is read or sorted.
    if (! result.changed && request.forgotten.empty())
        return result;

    scan.index();
    std::stable_sort (scan.entries.begin(), scan.entries.end(), entryOrder);

    result.complete = true;
    result.entries = std::move (scan.entries);
    result.folders = std::move (scan.folders);
    result.cache = std::make_shared<const ScanCache> (std::move (scan.cache));
    return result;
}

bool Library::adopt (ScanResult&& result)
{
    if (result.generation != generation)
        return false;

    ++generation;

    if (! result.complete)
        return true; // the index is still what the walk found

    entries = std::move (result.entries);
    folders = std::move (result.folders);
    scanCache = std::move (result.cache);
    scanKey = std::move (result.signature);
    forgotten.clear();
    return true;
}

bool Library::rescan()
{
    auto result = scan (scanRequest());
    jassert (result.has_value());
    const auto changed = result->changed;
    adopt (std::move (*result));
    return changed;
}

void Library::forgetCached (const juce::File& file)
{
    forgotten.insert (file.getFullPathName());
}

//==============================================================================
bool Library::isValidFolder (const juce::String& folder)
{
    if (folder.isEmpty())
        return true;

    juce::StringArray levels;
    levels.addTokens (folder, "/", {});

    for (const auto& level : levels)
        if (level.isEmpty() || level.startsWithChar ('.'))
            return false;

    return true;
}

std::optional<juce::File> Library::directoryFor (const juce::String& folder) const
{
    if (root.getFullPathName().isEmpty() || ! isValidFolder (folder))
        return std::nullopt;

    if (folder.isEmpty())
        return root;

    const auto directory = childOf (root, folder);

    if (! directory.isAChildOf (root))
        return std::nullopt;

    return directory;
}

juce::File Library::folderDirectory (const juce::String& folder) const
{
    return directoryFor (folder).value_or (juce::File());
}

juce::File Library::fileFor (const juce::String& name, const juce::String& folder) const
{
    const auto directory = directoryFor (folder);

    if (! directory)
        return {};

    auto stem = legalName (name);

    if (stem.isEmpty() || stem.startsWithChar ('.'))
        stem = "_" + stem;

    // A long name is cut, but a number that makes it unique survives the cut.
    const auto suffix = uniquenessSuffix (stem);
    stem = stem.dropLastCharacters (suffix.length());

    const auto room = maxFileNameBytes - (int) suffix.getNumBytesAsUTF8() - (int) curveExtension.getNumBytesAsUTF8();
    return childOf (*directory, cutToBytes (stem, (size_t) room) + suffix + curveExtension);
}

const Library::Entry* Library::find (const juce::String& id) const
{
    for (const auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const Library::Entry* Library::findBySource (const juce::String& hash, juce::int64 size) const
{
    if (hash.isEmpty())
        return nullptr;

    for (const auto& entry : entries)
        if (entry.sourceHash == hash && entry.sourceSize == size)
            return &entry;

    return nullptr;
}

bool Library::contains (const juce::String& name, const juce::String& folder) const
{
    for (const auto& entry : entries)
        if (entry.folder == folder && entry.name.equalsIgnoreCase (name))
            return true;

    return fileFor (name, folder).exists();
}

juce::String Library::uniqueName (const juce::String& name, const juce::String& folder) const
{
    if (! contains (name, folder))
        return name;

    for (int n = 2;; ++n)
    {
        const auto candidate = name + " (" + juce::String (n) + ")";

        if (! contains (candidate, folder))
            return candidate;
    }
}

//==============================================================================
std::optional<juce::File> Library::add (ReferenceCurve curve, const juce::String& folder, bool replace)
{
    const auto directory = directoryFor (folder);

    if (! directory || ! directory->createDirectory().wasOk())
        return std::nullopt;

    if (! replace)
        curve.name = uniqueName (curve.name, folder);

    auto target = fileFor (curve.name, folder);
    std::vector<juce::File> replaced;

    if (replace)
    {
        auto targetIsReplaced = false;

        for (const auto& entry : entries)
        {
            if (entry.folder == folder && entry.name.equalsIgnoreCase (curve.name))
            {
                if (entry.file == target || isSameFile (entry.file, target))
                    targetIsReplaced = true;
                else
                    replaced.push_back (entry.file);
            }
        }

        // A file in the target's place that is none of the references being replaced (another
        // reference whose name maps to the same file, a damaged file, one just written by the
        // other program) is never overwritten.
        if (target.exists() && ! targetIsReplaced)
        {
            curve.name = uniqueName (curve.name, folder);
            target = fileFor (curve.name, folder);
        }
    }

    if (! CurveFile::save (curve, target))
        return std::nullopt;

    // Only now that the new reference is safely written do the ones it replaces go.
    for (const auto& file : replaced)
        if (! isSameFile (file, target))
            Trash::moveToTrash (file);

    forgetCached (target);
    rescan();
    return target;
}

std::optional<juce::File> Library::importCurveFile (const juce::File& source, const juce::String& folder, juce::String* error)
{
    juce::String readError;
    auto curve = CurveFile::load (source, &readError);

    if (! curve)
    {
        if (error != nullptr)
            *error = readError;

        return std::nullopt;
    }

    curve->name = nameForImport (curve->name, source);

    if (curve->id.isEmpty()) // a file whose metadata could not be read: it becomes a reference of its own
        curve->id = juce::Uuid().toDashedString();

    if (find (curve->id) != nullptr)
    {
        if (error != nullptr)
            *error = "\"" + curve->name + "\" is already in the library.";

        return std::nullopt;
    }

    return add (std::move (*curve), folder, false);
}

bool Library::edit (const Entry& entry, const std::function<void (ReferenceCurve&)>& change, const juce::File& target)
{
    if (target.getFullPathName().isEmpty())
        return false;

    auto curve = CurveFile::load (entry.file);

    if (! curve)
        return false;

    change (*curve);

    if (! CurveFile::save (*curve, target))
        return false;

    // On a case-blind file system a new spelling of the name is still the old file.
    if (target != entry.file && ! isSameFile (target, entry.file))
        entry.file.deleteFile();

    forgetCached (target);
    rescan();
    return true;
}

bool Library::editName (const Entry& entry, const juce::String& newName, const juce::String& folder)
{
    return edit (
        entry, [&newName] (ReferenceCurve& curve) { curve.name = newName; }, fileFor (newName, folder));
}

bool Library::rename (const juce::String& id, const juce::String& newName)
{
    const auto* found = find (id);

    if (found == nullptr)
        return false;

    const auto entry = *found;
    const auto trimmed = newName.trim();

    if (trimmed.isEmpty())
        return false;

    auto finalName = trimmed;

    if (trimmed.equalsIgnoreCase (entry.name))
    {
        // A change of letter case keeps the name as typed, unless on a case-sensitive file
        // system the new spelling names another existing file.
        const auto target = fileFor (trimmed, entry.folder);

        if (target.exists() && target != entry.file && ! isSameFile (target, entry.file))
            finalName = uniqueName (trimmed, entry.folder);
    }
    else
    {
        finalName = uniqueName (trimmed, entry.folder);
    }

    return editName (entry, finalName, entry.folder);
}

bool Library::setColour (const juce::String& id, const juce::String& colour)
{
    const auto* found = find (id);

    if (found == nullptr)
        return false;

    const auto entry = *found;
    return edit (
        entry, [&colour] (ReferenceCurve& curve) { curve.colour = colour; }, entry.file);
}

bool Library::setRegions (const juce::String& id, const std::vector<ReferenceCurve::Region>& regions)
{
    const auto* found = find (id);

    if (found == nullptr)
        return false;

    const auto entry = *found;
    return edit (
        entry, [&regions] (ReferenceCurve& curve) { curve.regions = regions; }, entry.file);
}

bool Library::setSource (const juce::String& id, const juce::File& source, const juce::String& hash)
{
    const auto* found = find (id);

    if (found == nullptr)
        return false;

    const auto entry = *found;
    const auto path = source.getFullPathName();
    const auto size = source.existsAsFile() ? source.getSize() : (juce::int64) 0;

    return edit (
        entry,
        [&] (ReferenceCurve& curve)
        {
            curve.sourcePath = path;
            curve.sourceSize = size;
            curve.sourceHash = hash;
        },
        entry.file);
}

bool Library::move (const juce::String& id, const juce::String& folder)
{
    const auto* found = find (id);

    if (found == nullptr)
        return false;

    const auto entry = *found;
    const auto directory = directoryFor (folder);

    if (! directory || ! directory->createDirectory().wasOk())
        return false;

    if (entry.folder == folder)
        return true;

    const auto newName = uniqueName (entry.name, folder);
    const auto target = fileFor (newName, folder);

    if (newName == entry.name)
    {
        const auto moved = entry.file.moveFileTo (target);
        rescan();
        return moved;
    }

    return editName (entry, newName, folder);
}

bool Library::remove (const juce::String& id)
{
    const auto* found = find (id);

    if (found == nullptr)
        return false;

    const auto trashed = Trash::moveToTrash (found->file);
    rescan();
    return trashed;
}

bool Library::createFolder (const juce::String& name)
{
    const auto trimmed = name.trim().replaceCharacter ('\\', '/');

    if (trimmed.isEmpty() || trimmed.startsWithChar ('.') || trimmed.contains ("..") || ! isValidFolder (trimmed))
        return false;

    const auto directory = directoryFor (trimmed);

    if (! directory)
        return false;

    const auto created = directory->createDirectory().wasOk();
    rescan();
    return created;
}

Library::ReplaceResult Library::replace (const juce::String& id, ReferenceCurve curve, bool newSource)
{
    const auto* found = find (id);

    if (found == nullptr)
        return ReplaceResult::notFound;

    const auto entry = *found;
    curve.id = entry.id;
    curve.name = entry.name;
    curve.colour = entry.colour;
    curve.created = entry.created;

    if (auto old = CurveFile::load (entry.file))
    {
        curve.regions = old->regions;
        curve.markers = old->markers;
        curve.extraChunks = old->extraChunks;

        if (! newSource)
        {
            curve.sourceType = old->sourceType;
            curve.sourceApp = old->sourceApp;
            curve.keptCapturePath = old->keptCapturePath;

            if (old->sourcePath.isNotEmpty())
                curve.sourcePath = old->sourcePath;
        }
    }
    else if (! Trash::moveToTrash (entry.file))
    {
        // Its regions and markers can't be carried over, so the old file is kept in the trash
        // rather than overwritten; when that fails it stays as it is.
        return ReplaceResult::failed;
    }

    if (! CurveFile::save (curve, entry.file))
        return ReplaceResult::failed;

    forgetCached (entry.file);
    rescan();
    return ReplaceResult::replaced;
}

} // namespace zizivedi
