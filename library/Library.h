#pragma once

#include "library/ReferenceCurve.h"
#include "library/platform/FileStamp.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zizivedi
{

/** The reference library: a folder tree holding one ".zarudor" curve file per reference.

    Every sub-folder below the root, at any depth, is a library folder, named by its path relative
    to the root with "/" between the levels ("Live/2024"); the empty text is the root itself. Files
    and folders whose name begins with a dot are ignored with everything below them. A reference's
    id is stored inside its file; the library names the files it writes after the reference's name.

    The index (entries and folders) is rebuilt by rescan(), which reads only curve files that are
    new or changed since the last scan and reuses the cached entries of all others. Symbolic links
    are followed, but every real folder (device and inode) is walked once: the real tree first,
    then the folders that links lead to, so a folder inside the library keeps its own path and
    link loops and diamonds end. A link to the root or a folder above it is never followed, and
    neither /proc, /sys and /dev nor any folder on a pseudo file system is entered. Only
    regular files are read (pipes and devices count as unreadable curve files), none larger than
    CurveFile::maxFileBytes; names that are not UTF-8 are not listed. The scan also removes the
    temporary files that killed saves left behind (FileSafety).

    Every change rewrites whole curve files and ends with a rescan, so entries and folders reflect
    it on return; a pointer into entries lives only until the next rescan. Folder arguments must be
    relative paths inside the library (no empty level, no level beginning with a dot); anything
    else is refused, so nothing is ever written outside the root. Removed references go to the
    desktop's trash.

    One owner calls everything on its thread (the message thread). Only the walk itself may run
    elsewhere: scanRequest() gives what a walk starts from, scan() walks on any thread, and
    adopt() takes its result back on the owner's thread unless the library was rescanned or
    switched meanwhile. */
class Library
{
public:
    /** The index record of one readable curve file; a plain copyable value. */
    struct Entry
    {
        juce::String id;
        juce::String name;
        juce::String colour; ///< "#" and six hexadecimal digits
        juce::String folder; ///< relative path of the file's folder; empty for the root
        juce::File file;
        double integrated = -std::numeric_limits<double>::infinity(); ///< LUFS; -inf when not measured
        double durationSeconds = 0.0;
        std::int32_t analysisVersion = 0;
        juce::String sourceType; ///< "file" or "capture"
        juce::String sourceApp;
        juce::String sourcePath;
        juce::String sourceHash;
        juce::String keptCapturePath;
        juce::int64 sourceSize = 0; ///< bytes
        juce::String created;       ///< ISO 8601
    };

    /** Stores the root; the index starts empty until the first rescan(). */
    explicit Library (juce::File rootFolder);

    /** The default root: "Zizivedi" in the user's music folder. */
    static juce::File defaultRoot();

    /** Switches to another root, drops the cache and rescans; returns the rescan's result. */
    bool setRoot (juce::File newRoot);

    /** Switches to another root and drops the cache without scanning it: the index is empty
        until the next rescan or adopted scan. True when the index had anything in it. */
    bool switchRoot (juce::File newRoot);

    /** Rebuilds entries and folders from disk. True when anything changed since the last scan:
        a curve file added, removed, moved or rewritten (readable or not), or a folder added,
        removed or moved. A missing root gives an empty library. */
    bool rescan();

    /** True for a folder argument the library accepts: empty (the root), or levels joined by "/"
        that are all non-empty and do not begin with a dot. */
    static bool isValidFolder (const juce::String& folder);

    /** The directory of a library folder: the root for the empty text. An invalid folder gives
        juce::File() (a file that never exists). */
    juce::File folderDirectory (const juce::String& folder) const;

    /** The curve file the library writes for a name in a folder: the name made a legal file name
        (each control character, such as a line end, becomes "_"), then ".zarudor". A name whose
        legal form is empty or begins with a dot gets a leading "_", so the file is never hidden
        from the scan. A name whose file name would exceed maxFileNameBytes is cut between
        characters, keeping a trailing " (n)" and the extension, so every name has a file and
        names made unique have files of their own.
        juce::File() for an invalid folder. */
    juce::File fileFor (const juce::String& name, const juce::String& folder) const;

    /** The longest file name, in UTF-8 bytes, that fileFor() gives: well inside the 255 bytes a
        file name may take, so the names that trash and sync tools derive from it fit too. */
    static constexpr int maxFileNameBytes = 200;

    /** The first entry with exactly this id, or null. */
    const Entry* find (const juce::String& id) const;

    /** The first entry with exactly this source hash and size; null when hash is empty. */
    const Entry* findBySource (const juce::String& hash, juce::int64 size) const;

    /** True when an entry of exactly this folder has the name (ignoring case), or when the file
        that fileFor() gives already exists (as a file or folder). */
    bool contains (const juce::String& name, const juce::String& folder) const;

    /** The name unchanged when contains() is false, else the first of "name (2)", "name (3)", ...
        that is free in the folder. Always ends: the number survives fileFor()'s cut. */
    juce::String uniqueName (const juce::String& name, const juce::String& folder) const;

    /** Writes a new reference into a folder, creating the folder when needed. Without replace
        the curve takes a name unique in the folder. With replace it keeps its name, and the other
        references of that name in the folder go to the trash once the new file is written (a
        file of that name belonging to something else is never overwritten: the curve then takes
        a unique name). Returns the written file, or nothing when the folder is invalid or could
        not be created or the file could not be written (then nothing changed). */
    std::optional<juce::File> add (ReferenceCurve curve, const juce::String& folder, bool replace);

    /** Copies a curve file from elsewhere into a folder, keeping its id, colour and everything
        else and giving it a unique name (a curve without a name takes the source file's name,
        else "Untitled"; one without an id a new one). Fails with the reader's error, or with
        "\"<name>\" is already in the library." when its id is already listed; error may be null
        and is not touched when the write itself fails. */
    std::optional<juce::File> importCurveFile (const juce::File& source, const juce::String& folder, juce::String* error);

    /** Reads the entry's whole curve, applies the change and writes it to target. When target is
        another file than the entry's, the old file is deleted afterwards. False, with nothing
        changed, when the file cannot be read or the target cannot be written. */
    bool edit (const Entry& entry, const std::function<void (ReferenceCurve&)>& change, const juce::File& target);

    /** Renames a reference (the name is trimmed; false when that leaves nothing). A name that
        differs from the current one only in letter case is kept as typed; any other name, and a
        case change whose file would be another existing file, becomes unique in the folder. */
    bool rename (const juce::String& id, const juce::String& newName);

    /** Sets the display colour ("#" and six hexadecimal digits). */
    bool setColour (const juce::String& id, const juce::String& colour);

    /** Replaces the regions and start points. */
    bool setRegions (const juce::String& id, const std::vector<ReferenceCurve::Region>& regions);

    /** Points the reference at another source audio file (its full path and size, 0 when it
        cannot be read) with its hash; the source type stays. */
    bool setSource (const juce::String& id, const juce::File& source, const juce::String& hash);

    /** What replace() did. */
    enum class ReplaceResult
    {
        replaced, ///< the new curve is in the reference's file and the index lists it
        notFound, ///< no entry has the id: nothing was touched
        failed    ///< the file could not be written, or its unreadable predecessor not trashed
    };

    /** Writes a new analysis of a reference over its file, in place. The curve takes the entry's
        id, name, colour and creation time. When the old file reads whole, its regions, markers
        and extra chunks carry over, and unless newSource is set so do its source type,
        application and kept recording, and its source path when that is not empty (the new
        source hash and size stay). An old file that cannot be read is moved to the trash first,
        so nothing it held is lost; when that fails it stays as it was and the result is failed.
        The index is rescanned after a successful write only. */
    ReplaceResult replace (const juce::String& id, ReferenceCurve curve, bool newSource);

    /** Moves a reference into another folder (created when needed) under a name unique there.
        True without touching anything when it is already in that folder. */
    bool move (const juce::String& id, const juce::String& folder);

    /** Moves the reference's file to the trash; true when it went (or was already gone). */
    bool remove (const juce::String& id);

    /** Creates a folder (levels separated by "/" or "\\", every missing level created). Refuses
        an empty name, a name beginning with a dot or holding "..", and any level that is empty or
        begins with a dot. An existing folder counts as success. */
    bool createFolder (const juce::String& name);

    /** The signature of the last scan: one line per curve file and folder. Empty for an empty
        or missing root. */
    const juce::String& scanSignature() const noexcept { return scanKey; }

    juce::File root;
    std::vector<Entry> entries; ///< grouped by folder, then by name, both in natural order ignoring case
    juce::StringArray folders;  ///< every sub-folder at any depth, in natural order ignoring case

private:
    struct CachedFile
    {
        juce::Time modified;
        juce::int64 size = 0;
        FileIdentity identity; ///< with modifiedNs, what fileStamp() tells
        juce::int64 modifiedNs = 0;
        Entry entry;
    };

    struct PathHash
    {
        size_t operator() (const juce::String& path) const noexcept { return (size_t) path.hash(); }
    };

    using ScanCache = std::unordered_map<juce::String, CachedFile, PathHash>;
    struct Scan;

public:
    /** What a walk starts from: the root, the cache of the last scan (shared, never changed)
        and its signature. A copyable value that any thread may hold. */
    struct ScanRequest
    {
        juce::File root;
        std::uint64_t generation = 0; ///< of the index it was taken from
        std::shared_ptr<const ScanCache> cache;
        juce::String signature;
        std::unordered_set<juce::String, PathHash> forgotten; ///< paths whose cached entry is not reused
    };

    /** What a walk found. */
    struct ScanResult
    {
        std::uint64_t generation = 0; ///< of its request
        bool changed = false;         ///< the signature differs from the request's
        bool complete = false;        ///< entries, folders and cache filled; else the request's index stands
        std::vector<Entry> entries;
        juce::StringArray folders;
        std::shared_ptr<const ScanCache> cache;
        juce::String signature;
    };

    /** What the next walk starts from. */
    ScanRequest scanRequest() const;

    /** Walks the request's root as rescan() does, reading only new or changed curve files.
        Stops early, giving nothing, once cancelled is set. [any thread] */
    static std::optional<ScanResult> scan (const ScanRequest& request, const std::atomic<bool>* cancelled = nullptr);

    /** Takes a walk's result as the index. Refused (false, nothing touched) when the index was
        rescanned, adopted or switched since the walk's request was taken; else true. */
    bool adopt (ScanResult&& result);

private:
    std::optional<juce::File> directoryFor (const juce::String& folder) const;
    bool editName (const Entry& entry, const juce::String& newName, const juce::String& folder);
    void forgetCached (const juce::File& file);

    juce::String scanKey;
    std::shared_ptr<const ScanCache> scanCache; ///< by full path (exact text), exactly the readable curve files of the last scan
    std::unordered_set<juce::String, PathHash> forgotten;
    std::uint64_t generation = 0; ///< counts the changes of the index
};

} // namespace zizivedi
