#pragma once

#include "library/ReferenceCurve.h"

#include <optional>

namespace zizivedi
{

/** The ".zarudor" reference-curve file: a 12-byte header ("RFCV", format version, analysis
    version) followed by tagged chunks (four-character tag, unsigned 32-bit length, payload), all
    little-endian: META and STAT (JSON), WLUF, WBIN, TSER, REGN (JSON), BLKS, chunks of other kinds
    carried through unchanged, and CURV last.

    Stateless: every function may run on any thread. Files are read and written whole in memory;
    a failed read reports a short reason, a failed save leaves the old file as it was. */
struct CurveFile
{
    static constexpr std::int32_t formatVersion = 2;
    static constexpr int summaryDepth = 1; ///< META, STAT and CURV only (the library scan)
    static constexpr int fullDepth = 2;    ///< every chunk

    static constexpr std::uint32_t maxWindows = 1048576;
    static constexpr std::uint32_t maxBlocks = 10485760;

    /** The REGN chunk's list is read only up to its first maxRegionRecords records and
        maxRegionsBytes bytes (cut between records), before it is parsed: at most 1000 records
        are kept, and a list of 1000 as written here takes well under 1 MiB. */
    static constexpr size_t maxRegionRecords = 4000;
    static constexpr size_t maxRegionsBytes = (size_t) 4 << 20;

    /** The largest file the loaders read: an hour's full curve is about 6.3 MiB, so anything
        beyond this is no curve file, whatever size the file system reports. */
    static constexpr size_t maxFileBytes = (size_t) 256 << 20;

    /** The complete file for the curve. Never fails. */
    static juce::MemoryBlock write (const ReferenceCurve& curve);

    /** Parses the bytes of a file. Depth 1 reads META, STAT and CURV; depth 2 (or more) everything,
        keeping chunks of unknown kinds in extraChunks and rebuilding the curves when there is no
        CURV chunk. On failure the result is empty and the reason is stored through error when it
        is given; on success error is not touched. Counts inside the chunks are checked against the
        chunk's length, so no input makes the reader allocate more than its size justifies. */
    static std::optional<ReferenceCurve> read (const void* data, size_t size, int depth, juce::String* error = nullptr);

    /** Writes the curve through a hidden temporary file in the target's folder, flushed to the
        disk, that then replaces the target (FileSafety::replaceWithData). True when the file now
        holds the curve; on false the old file is untouched and no temporary file is left behind. */
    static bool save (const ReferenceCurve& curve, const juce::File& file);

    /** Reads the whole file at depth 2. Only a regular file is read, opened without blocking.
        When the file cannot be read (missing, a folder, a pipe or a device) the error is
        "can't read " followed by its full path; a file larger than maxFileBytes is refused
        with "file too large" before anything is read. */
    static std::optional<ReferenceCurve> load (const juce::File& file, juce::String* error = nullptr);

    /** Reads the whole file at depth 1 (what the library's list needs), without an error text;
        the same files as load() are refused. */
    static std::optional<ReferenceCurve> loadSummary (const juce::File& file);

    CurveFile() = delete;
};

/** The REGN chunk's JSON text: {"regions": [{"id", "name", "start", "end" (spans only), "loop"}]}. */
juce::String regionsToJson (const std::vector<ReferenceCurve::Region>& regions);

/** Regions from REGN JSON: records without a finite start of at least 0 or without a finite end are
    dropped, at most 1000 are kept, a missing end reads as a start point, a missing loop as true,
    an empty id becomes the record's 1-based position among those kept; sorted by start. Names and
    times are not clamped. Invalid JSON gives an empty list. Only the records within
    CurveFile::maxRegionRecords and CurveFile::maxRegionsBytes are parsed. */
std::vector<ReferenceCurve::Region> regionsFromJson (const juce::String& json);

/** {"p10", "p50", "p90"}, with null for values that are not finite. */
juce::var percentilesToJson (const ReferenceCurve::Percentiles& percentiles);

/** The three values of a percentile object; each one missing or not a number reads as NaN. */
ReferenceCurve::Percentiles percentilesFromJson (const juce::var& json);

/** n little-endian float32 values from the stream (0 for values past its end). The caller checks
    that the stream holds them before asking for a large count. */
std::vector<float> readFloats (juce::InputStream& input, size_t n);

/** n little-endian binary16 values from the stream, widened to float (0 past its end). */
std::vector<float> readHalfFloats (juce::InputStream& input, size_t n);

} // namespace zizivedi
