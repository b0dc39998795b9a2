/*
 * Stores a reference curve as a short header followed by chunks, each a four-byte tag, a 32-bit
 * length and a payload, with numbers in little-endian order. Writing builds the whole file in
 * memory before it is saved. Reading walks the chunks with one bounds-checked cursor, checks the
 * counts of windows and blocks before allocating for them, and stops with a message at the first
 * fault. A summary read takes just the metadata, the statistics and the finished curves. Regions
 * travel as JSON text, which is cut to a bounded size before the parser sees it.
 */
#include "library/CurveFile.h"

#include "analysis/LoudnessConstants.h"
#include "library/HalfFloat.h"
#include "library/JsonText.h"
#include "library/platform/FileSafety.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

namespace
{
constexpr char magic[4] = { 'R', 'F', 'C', 'V' };
constexpr std::uint32_t chunkHeaderSize = 8;
constexpr std::uint32_t seriesRate = 10; // blocks per second in TSER and BLKS
constexpr std::uint32_t blockSeriesCount = 7;
// Window bins are two-byte half floats, in the file as in memory.
constexpr std::uint32_t windowBinBytes = ReferenceCurve::binsPerWindow * 2;
constexpr size_t maxRegions = 1000;
constexpr int jsonDecimalPlaces = 15;

// Quiet NaN as raw bits, for float32 and binary16. The series writers pad with these, so that a
// gap is told apart from a level of 0.
constexpr std::uint32_t nanFloatBits = 0x7fc00000u;
constexpr std::uint16_t nanHalfBits = 0x7e00u;

//==================================================================================================
// Writing

void writeTag (juce::MemoryOutputStream& out, const juce::String& tag)
{
    // Tags are stored as four bytes; every character of a tag read from a file is one byte.
    for (int i = 0; i < 4; ++i)
        out.writeByte ((char) (juce::uint8) tag[i]);
}

// A tag with a zero byte comes out of tagText shorter than four characters, so its chunk is left
// out on writing instead of being stored under a different tag. Characters above 0xff would lose
// bits in writeTag's cast.
bool isWritableTag (const juce::String& tag)
{
    if (tag.length() != 4)
        return false;

    for (auto c : tag)
        if (c == 0 || c > 0xff)
            return false;

    return true;
}

void writeChunk (juce::MemoryOutputStream& file, const juce::String& tag, const void* payload, size_t size)
{
    writeTag (file, tag);
    file.writeInt ((int) (std::uint32_t) size);
    file.write (payload, size);
}

void writeChunk (juce::MemoryOutputStream& file, const juce::String& tag, const juce::MemoryOutputStream& payload)
{
    writeChunk (file, tag, payload.getData(), payload.getDataSize());
}

void writeText (juce::MemoryOutputStream& file, const juce::String& tag, const juce::String& text)
{
    // The pointer belongs to text, which outlives this call. The chunk's length field bounds the
    // text, so the terminating zero is not stored.
    const auto utf8 = text.toRawUTF8();
    writeChunk (file, tag, utf8, std::strlen (utf8));
}

/** n float32 values of a series, padded with NaN when it is shorter. */
void writeFloats (juce::MemoryOutputStream& out, const std::vector<float>& values, size_t n)
{
    std::vector<juce::uint32> words (n, nanFloatBits);

    for (size_t i = 0; i < std::min (n, values.size()); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &values[i], sizeof (bits));
        words[i] = juce::ByteOrder::swapIfBigEndian (bits);
    }

    out.write (words.data(), words.size() * sizeof (juce::uint32));
}

/** n binary16 values of a series, padded with NaN when it is shorter. */
void writeHalfFloats (juce::MemoryOutputStream& out, const std::vector<float>& values, size_t n)
{
    // Every series fills n places, so that the reader finds the next one by the count alone. With
    // n = 100 and 98 values the last two stay NaN; values past n are left out.
    std::vector<juce::uint16> halves (n, juce::ByteOrder::swapIfBigEndian (nanHalfBits));

    for (size_t i = 0; i < std::min (n, values.size()); ++i)
        halves[i] = juce::ByteOrder::swapIfBigEndian (floatToHalf (values[i]));

    out.write (halves.data(), halves.size() * sizeof (juce::uint16));
}

// JSON has no infinity or NaN, so these become null and the reading side puts in its own fallback:
// an integrated loudness of minus infinity is stored as null and comes back as minus infinity
// through readStat.
juce::var numberOrNull (double value)
{
    return std::isfinite (value) ? juce::var (value) : juce::var();
}

juce::var metaToJson (const ReferenceCurve& curve)
{
    auto* meta = new juce::DynamicObject();
    juce::var json (meta);

    meta->setProperty ("id", curve.id);
    meta->setProperty ("name", curve.name);
    meta->setProperty ("colour", curve.colour);
    meta->setProperty ("sourceType", curve.sourceType);
    meta->setProperty ("sourceApp", curve.sourceApp);
    meta->setProperty ("sourcePath", curve.sourcePath);
    meta->setProperty ("sourceHash", curve.sourceHash);
    meta->setProperty ("sourceSize", curve.sourceSize);
    meta->setProperty ("keptCapturePath", curve.keptCapturePath);
    meta->setProperty ("durationSeconds", numberOrNull (curve.durationSeconds));
    meta->setProperty ("sampleRate", numberOrNull (curve.sampleRate));
    meta->setProperty ("channels", (int) curve.channels);
    meta->setProperty ("created", curve.created);
    meta->setProperty ("absoluteGate", numberOrNull (curve.absoluteGate));
    meta->setProperty ("relativeGate", numberOrNull (curve.relativeGate));
    meta->setProperty ("analysisVersion", (int) curve.analysisVersion);
    meta->setProperty ("markers", curve.markers.isArray() ? curve.markers.get() : juce::var (juce::Array<juce::var>()));
    return json;
}

juce::var statToJson (const ReferenceCurve& curve)
{
    auto* stat = new juce::DynamicObject();
    juce::var json (stat);

    stat->setProperty ("integrated", numberOrNull (curve.integrated));
    stat->setProperty ("maxShortTerm", numberOrNull (curve.maxShortTerm));
    stat->setProperty ("maxMomentary", numberOrNull (curve.maxMomentary));
    stat->setProperty ("truePeakMax", numberOrNull (curve.truePeakMax));
    stat->setProperty ("samplePeakMax", numberOrNull (curve.samplePeakMax));
    stat->setProperty ("lra", numberOrNull (curve.lra));
    stat->setProperty ("plr", numberOrNull (curve.plr));
    stat->setProperty ("rms", percentilesToJson (curve.rms));
    stat->setProperty ("correlation", percentilesToJson (curve.correlation));
    stat->setProperty ("width", percentilesToJson (curve.width));
    stat->setProperty ("balance", percentilesToJson (curve.balance));
    return json;
}

juce::String toJsonText (const juce::var& json)
{
    return juce::JSON::toString (json, true, jsonDecimalPlaces);
}

//==================================================================================================
// Reading

/** The length of the REGN text's first records, so that no more than CurveFile::maxRegionRecords
    records and CurveFile::maxRegionsBytes bytes reach the JSON parser: size when the text is
    within both, else the position of the comma that ends the last record kept (the list and the
    object around it are then closed with regionsCloser). 0 when not one record fits, or when the
    text is nested deeper than the parser reads. Scans the UTF-8 bytes up to a zero byte as
    JUCE's parser reads them (both quote kinds, backslash escapes). */
size_t regionsTextCut (const char* bytes, size_t size)
{
    // One slot for each bracket now open, one more than the parser's depth limit; a bracket opened
    // beyond that ends the scan with 0.
    char opened[maxJsonDepth + 1];
    size_t depth = 0, records = 0, lastCut = 0;
    char quote = 0;

    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
    {
        const auto c = bytes[i];

        if (quote != 0)
        {
            // Skipping the byte after a backslash keeps an escaped quote from ending the text. The
            // bytes of multi-byte UTF-8 characters are 0x80 or above, so none of them can be taken
            // for a quote or a bracket.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (depth == sizeof (opened))
                return 0;

            opened[depth++] = c;
        }
        else if (c == ']' || c == '}')
        {
            // A stray closing bracket must not take the unsigned depth below zero.
            depth = depth > 0 ? depth - 1 : 0;
        }
        else if (c == ',' && depth == 2 && opened[0] == '{' && opened[1] == '[')
        {
            // Commas at depth 2, in a list inside the root object, separate records; commas within
            // a record lie deeper. In {"regions":[1,2,3]} they stand at 13 and 15, so a limit of 2
            // records would cut at 15 and leave {"regions":[1,2 for the closer to complete.
            lastCut = i;

            if (++records == CurveFile::maxRegionRecords)
                return lastCut;
        }

        // Tested after the comma, so that a comma right at the limit still counts. The text behind
        // the last complete record is given up, and without a comma so far the result is 0.
        if (i >= CurveFile::maxRegionsBytes)
            return lastCut;
    }

    return size;
}

/** What closes a REGN text cut by regionsTextCut. */
constexpr const char* regionsCloser = "]}";

/** Little-endian reads over the whole file; values past its end read as 0, like a JUCE stream. */
struct ByteReader
{
    const juce::uint8* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    // position must not pass size, or this unsigned difference would wrap; code that sets position
    // directly has to keep to that.
    size_t remaining() const noexcept { return size - position; }

    void read (void* dest, size_t n) noexcept
    {
        // An empty vector may hand over a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n == 0)
            return;

        const auto available = std::min (n, remaining());
        std::memcpy (dest, data + position, available);
        std::memset (static_cast<char*> (dest) + available, 0, n - available);
        position += available;
    }

    juce::uint32 readUInt32() noexcept
    {
        // A number cut off by the end counts as 0 as a whole: its leftover bytes are skipped, not
        // combined with zeros.
        if (remaining() < 4)
        {
            position = size;
            return 0;
        }

        juce::uint32 value;
        read (&value, sizeof (value));
        return juce::ByteOrder::swapIfBigEndian (value);
    }

    std::int32_t readInt32() noexcept { return (std::int32_t) readUInt32(); }

    double readDouble() noexcept
    {
        juce::uint64 bits = 0;

        if (remaining() < 8)
            position = size;
        else
            read (&bits, sizeof (bits));

        bits = juce::ByteOrder::swapIfBigEndian (bits);
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    void readFloats (float* dest, size_t n) noexcept
    {
        read (dest, n * sizeof (float));

        if constexpr (juce::ByteOrder::isBigEndian())
            for (size_t i = 0; i < n; ++i)
                dest[i] = juce::ByteOrder::swapIfBigEndian (dest[i]);
    }

    std::vector<float> readFloats (size_t n)
    {
        std::vector<float> values (n);
        readFloats (values.data(), n);
        return values;
    }

    std::vector<float> readHalfFloats (size_t n)
    {
        std::vector<juce::uint16> halves (n);
        read (halves.data(), n * sizeof (juce::uint16));

        std::vector<float> values (n);

        for (size_t i = 0; i < n; ++i)
            values[i] = halfToFloat (juce::ByteOrder::swapIfBigEndian (halves[i]));

        return values;
    }
};

double numberOr (const juce::var& v, double fallback) noexcept
{
    return isJsonNumber (v) ? (double) v : fallback;
}

juce::String textOf (const juce::var& v)
{
    // Numbers and other values come back as their text. An undefined value is singled out because
    // JUCE would otherwise print it as a word.
    return v.isVoid() || v.isUndefined() ? juce::String() : joinSurrogatePairs (v.toString());
}

/** Any value as an integer: numbers truncated and limited to the type's range, text parsed. */
juce::int64 int64Of (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const auto d = (double) v;

        if (std::isnan (d))
            return 0;

        constexpr auto limit = 9.2233720368547748e18; // 2^63, the first double beyond int64
        // The largest int64 is 2^63 - 1, which has no exact double, so the test is against 2^63
        // itself with >=. Converting a double outside the range is undefined in C++. For example,
        // 1e30 gives the maximum and -2.7 gives -2.
        return d >= limit    ? std::numeric_limits<juce::int64>::max()
               : d <= -limit ? std::numeric_limits<juce::int64>::min()
                             : (juce::int64) d;
    }

    if (v.isInt() || v.isInt64() || v.isBool() || v.isString())
        return (juce::int64) v;

    return 0;
}

std::int32_t int32Of (const juce::var& v) noexcept
{
    // Limited, not wrapped: 3000000000 becomes 2147483647, where a plain cast would turn it
    // negative.
    return (std::int32_t) std::clamp (int64Of (v), (juce::int64) std::numeric_limits<std::int32_t>::min(),
                                      (juce::int64) std::numeric_limits<std::int32_t>::max());
}

void readMeta (ReferenceCurve& curve, const juce::var& json, std::int32_t headerAnalysisVersion)
{
    curve.id = textOf (json["id"]);
    curve.name = textOf (json["name"]);
    curve.colour = textOf (json["colour"]);
    curve.sourceType = textOf (json["sourceType"]);
    curve.sourceApp = textOf (json["sourceApp"]);
    curve.sourcePath = textOf (json["sourcePath"]);
    curve.sourceHash = textOf (json["sourceHash"]);
    curve.sourceSize = int64Of (json["sourceSize"]);
    curve.keptCapturePath = textOf (json["keptCapturePath"]);
    curve.durationSeconds = numberOr (json["durationSeconds"], 0.0);
    curve.sampleRate = numberOr (json["sampleRate"], 0.0);
    curve.channels = int32Of (json["channels"]);
    curve.created = textOf (json["created"]);
    curve.absoluteGate = numberOr (json["absoluteGate"], loudness::absoluteGateLufs);
    curve.relativeGate = numberOr (json["relativeGate"], loudness::relativeGateLu);
    // The version in the file header wins; the copy in the JSON is not read.
    curve.analysisVersion = headerAnalysisVersion;

    const auto& markers = json["markers"];
    curve.markers = markers.isArray() ? markers : juce::var (juce::Array<juce::var>());
}

void readStat (ReferenceCurve& curve, const juce::var& json)
{
    constexpr auto minusInfinity = -std::numeric_limits<double>::infinity();

    curve.integrated = numberOr (json["integrated"], minusInfinity);
    curve.maxShortTerm = numberOr (json["maxShortTerm"], minusInfinity);
    curve.maxMomentary = numberOr (json["maxMomentary"], minusInfinity);
    curve.truePeakMax = numberOr (json["truePeakMax"], minusInfinity);
    curve.samplePeakMax = numberOr (json["samplePeakMax"], minusInfinity);
    curve.lra = numberOr (json["lra"], 0.0);
    curve.plr = numberOr (json["plr"], 0.0);
    curve.rms = percentilesFromJson (json["rms"]);
    curve.correlation = percentilesFromJson (json["correlation"]);
    curve.width = percentilesFromJson (json["width"]);
    curve.balance = percentilesFromJson (json["balance"]);
}

/** The reader proper: run() fills the curve or stops at the first fault with its message. */
class ChunkReader
{
public:
    // The bytes are borrowed and have to stay alive until run() has returned; what ends up in
    // curve is a copy. A null pointer counts as an empty file.
    ChunkReader (const void* data, size_t size, int depth)
        : in { static_cast<const juce::uint8*> (data), data != nullptr ? size : 0 }
        , full (depth >= CurveFile::fullDepth)
    {
    }

    ReferenceCurve curve;
    juce::String failure;

    bool run()
    {
        char fileMagic[4] = {};

        if (in.remaining() < 4)
            return fail ("not a Zizivedi curve file");

        in.read (fileMagic, 4);

        if (std::memcmp (fileMagic, magic, 4) != 0)
            return fail ("not a Zizivedi curve file");

        // Any positive version is accepted, higher ones included, and just zero and negative
        // numbers are refused.
        if (in.readInt32() <= 0)
            return fail ("bad format version");

        headerAnalysisVersion = in.readInt32();

        // Fewer than eight bytes can't hold a chunk header, so such a tail is ignored without an
        // error.
        while (in.remaining() >= chunkHeaderSize)
        {
            juce::uint8 tagBytes[4];
            in.read (tagBytes, 4);
            const auto tag = tagText (tagBytes);
            const auto length = in.readUInt32();

            if (in.remaining() < length)
                return fail ("truncated chunk " + tag);

            const auto payload = in.position;

            if (! readChunk (tag, payload, length))
                return false;

            // Moves to the chunk's end whatever readChunk consumed. Some branches work from
            // payload without moving the cursor, and a chunk may be longer than the fields known
            // here; both cases still lead to the next header.
            in.position = payload + length;
        }

        if (! metaSeen)
            return fail ("no META chunk");

        if (full)
        {
            // Both lists hold one entry per window and may arrive in either order, so their sizes
            // can be compared only after the last chunk. A file with neither chunk passes with two
            // empty lists.
            if (curve.windowLoudness.size() != curve.windowBins.size())
                return fail ("window data doesn't match");

            // Without a CURV chunk the curves are computed from the windows with the gates from
            // META, which has to wait until all chunks are in. A summary read skips this and
            // leaves the curves as constructed.
            if (! curvSeen && ! curve.windowLoudness.empty())
                curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
        }

        return true;
    }

private:
    ByteReader in;
    bool full;
    std::int32_t headerAnalysisVersion = 0;
    bool metaSeen = false, curvSeen = false;

    bool fail (const juce::String& message)
    {
        failure = message;
        return false;
    }

    /** The tag's bytes up to the first zero, one character per byte. */
    static juce::String tagText (const juce::uint8* bytes)
    {
        juce::String tag;

        for (int i = 0; i < 4 && bytes[i] != 0; ++i)
            tag += (juce::juce_wchar) bytes[i];

        return tag;
    }

    juce::String payloadText (size_t payload, size_t length) const { return textFromUtf8 (in.data + payload, length); }

    /** Handles one chunk whose payload starts at payload; false on a fault. The counts of the
        series chunks are unsigned and must fit in the chunk's own length. */
    bool readChunk (const juce::String& tag, size_t payload, std::uint64_t length)
    {
        if (tag == "META")
        {
            readMeta (curve, parseJson (payloadText (payload, length)), headerAnalysisVersion);
            metaSeen = true;
        }
        else if (tag == "STAT")
        {
            readStat (curve, parseJson (payloadText (payload, length)));
        }
        else if (tag == "CURV")
        {
            if (in.readInt32() != ReferenceCurve::numBands)
                return fail ("unexpected bin count");

            in.readFloats (curve.curves.data(), curve.curves.size());
            // write() puts CURV after META, so these exact doubles replace the gates parsed from
            // the JSON.
            curve.absoluteGate = in.readDouble();
            curve.relativeGate = in.readDouble();
            curvSeen = true;
        }
        else if (! full)
        {
            // A summary ignores every chunk but the three above, unknown ones included. Its curve
            // has no windows, series, regions or extra chunks, so writing it to a file would lose
            // them.
            return true;
        }
        else if (tag == "WLUF")
        {
            // Held in 64 bits so that 4 + 4 * n can't wrap. Ten windows need a chunk of at least
            // 44 bytes.
            const std::uint64_t n = in.readUInt32();

            if (n > CurveFile::maxWindows || length < 4 + 4 * n)
                return fail ("too many windows");

            curve.windowLoudness = in.readFloats ((size_t) n);
        }
        else if (tag == "WBIN")
        {
            const std::uint64_t n = in.readUInt32();
            const auto groups = in.readUInt32();
            const auto bands = in.readUInt32();

            if (n > CurveFile::maxWindows || groups != ReferenceCurve::numGroups || bands != ReferenceCurve::numBands
                || length < 12 + windowBinBytes * n)
                return fail ("unexpected window layout");

            curve.windowBins.assign ((size_t) n, {});

            for (auto& window : curve.windowBins)
            {
                in.read (window.data(), windowBinBytes);

                if constexpr (juce::ByteOrder::isBigEndian())
                    for (auto& h : window)
                        h = juce::ByteOrder::swapIfBigEndian (h);
            }
        }
        else if (tag == "REGN")
        {
            // Cut before decoding: the chunk may hold millions of records.
            const auto* text = reinterpret_cast<const char*> (in.data + payload);
            // Only the part kept is copied out of the chunk, then closed and decoded. A cut of 0
            // leaves the closer alone, which is not valid JSON and gives no regions.
            const auto cut = regionsTextCut (text, (size_t) length);
            curve.regions = regionsFromJson (cut < length ? payloadText (payload, cut) + regionsCloser : payloadText (payload, length));
        }
        else if (tag == "BLKS")
        {
            const auto rate = in.readUInt32();
            const std::uint64_t series = in.readUInt32();
            const std::uint64_t n = in.readUInt32();

            // n is limited first, so series · n · 4 stays far inside 64 bits.
            if (rate != seriesRate || series < blockSeriesCount || n > CurveFile::maxBlocks || length < 12 + 4 * series * n)
                return fail ("unexpected block data");

            // The series lie one after another with n values each, in the order listed here, which
            // write() has to match. With n = 100 the seven and the three header fields take 2812
            // bytes; further series are accepted and skipped.
            auto& b = curve.blocks;

            for (auto* s :
                 { &b.momentary, &b.shortTerm, &b.truePeak, &b.samplePeak, &b.leftMeanSquare, &b.rightMeanSquare, &b.leftRightMean })
                *s = in.readFloats ((size_t) n);
        }
        else if (tag == "TSER")
        {
            const auto rate = in.readUInt32();
            const std::uint64_t n = in.readUInt32();

            // Three half-float series take six bytes per block, so 100 blocks need 8 + 600 bytes.
            if (rate != seriesRate || n > CurveFile::maxBlocks || length < 8 + 6 * n)
                return fail ("unexpected time series");

            auto& t = curve.timeSeries;

            for (auto* s : { &t.momentary, &t.shortTerm, &t.truePeak })
                *s = in.readHalfFloats ((size_t) n);
        }
        else
        {
            // Kept byte for byte and in file order, so that saving a fully read curve carries
            // along chunks unknown here.
            curve.extraChunks.push_back ({ tag, juce::MemoryBlock (in.data + payload, (size_t) length) });
        }

        return true;
    }
};
} // namespace

//==================================================================================================
juce::MemoryBlock CurveFile::write (const ReferenceCurve& curve)
{
    juce::MemoryOutputStream file;
    file.preallocate (16384 + curve.windowBins.size() * (windowBinBytes + 12) + curve.blocks.momentary.size() * 40
                      + curve.timeSeries.momentary.size() * 6);
    file.write (magic, sizeof (magic));
    file.writeInt (formatVersion);
    file.writeInt (curve.analysisVersion);

    writeText (file, "META", toJsonText (metaToJson (curve)));
    writeText (file, "STAT", toJsonText (statToJson (curve)));

    {
        juce::MemoryOutputStream wluf;
        wluf.writeInt ((int) curve.windowLoudness.size());
        writeFloats (wluf, curve.windowLoudness, curve.windowLoudness.size());
        writeChunk (file, "WLUF", wluf);
    }

    {
        juce::MemoryOutputStream wbin;
        wbin.writeInt ((int) curve.windowBins.size());
        wbin.writeInt (ReferenceCurve::numGroups);
        wbin.writeInt (ReferenceCurve::numBands);

        wbin.preallocate (12 + curve.windowBins.size() * windowBinBytes);

        for (const auto& window : curve.windowBins)
        {
            // On a little-endian machine the bins already have the file's byte order, so a window
            // goes out as one block; otherwise writeShort puts each value in that order.
            if constexpr (juce::ByteOrder::isBigEndian())
            {
                for (auto h : window)
                    wbin.writeShort ((short) h);
            }
            else
            {
                wbin.write (window.data(), windowBinBytes);
            }
        }

        writeChunk (file, "WBIN", wbin);
    }

    {
        const auto& t = curve.timeSeries;
        // The momentary series sets the length for all three, because the chunk stores a single
        // count: a shorter series is padded and a longer one is cut.
        const auto n = t.momentary.size();
        juce::MemoryOutputStream tser;
        tser.writeInt ((int) seriesRate);
        tser.writeInt ((int) n);

        for (const auto* s : { &t.momentary, &t.shortTerm, &t.truePeak })
            writeHalfFloats (tser, *s, n);

        writeChunk (file, "TSER", tser);
    }

    if (! curve.regions.empty())
        writeText (file, "REGN", regionsToJson (curve.regions));

    if (curve.blocks.hasData())
    {
        const auto& b = curve.blocks;
        const auto n = b.momentary.size();
        juce::MemoryOutputStream blks;
        blks.writeInt ((int) seriesRate);
        blks.writeInt ((int) blockSeriesCount);
        blks.writeInt ((int) n);

        for (const auto* s :
             { &b.momentary, &b.shortTerm, &b.truePeak, &b.samplePeak, &b.leftMeanSquare, &b.rightMeanSquare, &b.leftRightMean })
            writeFloats (blks, *s, n);

        writeChunk (file, "BLKS", blks);
    }

    for (const auto& extra : curve.extraChunks)
        if (isWritableTag (extra.tag))
            writeChunk (file, extra.tag, extra.payload.getData(), extra.payload.getSize());

    {
        juce::MemoryOutputStream curv;
        curv.writeInt (ReferenceCurve::numBands);
        writeFloats (curv, std::vector<float> (curve.curves.begin(), curve.curves.end()), curve.curves.size());
        // Raw doubles keep infinities and the last bit, which the JSON text in META may lose.
        curv.writeDouble (curve.absoluteGate);
        curv.writeDouble (curve.relativeGate);
        writeChunk (file, "CURV", curv);
    }

    return file.getMemoryBlock();
}

std::optional<ReferenceCurve> CurveFile::read (const void* data, size_t size, int depth, juce::String* error)
{
    // The reader works on data in place. On failure the partly filled curve is dropped with it and
    // error receives the message; on success error keeps its old content.
    ChunkReader reader (data, size, depth);

    if (reader.run())
        return std::move (reader.curve);

    if (error != nullptr)
        *error = reader.failure;

    return std::nullopt;
}

bool CurveFile::save (const ReferenceCurve& curve, const juce::File& file)
{
    const auto bytes = write (curve);
    return FileSafety::replaceWithData (file, bytes.getData(), bytes.getSize());
}

namespace
{
/** The whole file, when it is a regular file of a size a curve file can have. */
std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, juce::String* error)
{
    juce::MemoryBlock data;

    switch (FileSafety::readRegularFile (file, CurveFile::maxFileBytes, data))
    {
        case FileSafety::ReadResult::ok:
            return std::optional<juce::MemoryBlock> (std::move (data));

        case FileSafety::ReadResult::tooLarge:
            if (error != nullptr)
                *error = "file too large";

            return std::nullopt;

        case FileSafety::ReadResult::cannotOpen:
        case FileSafety::ReadResult::notRegular:
            break;
    }

    if (error != nullptr)
        *error = "can't read " + file.getFullPathName();

    return std::nullopt;
}
} // namespace

std::optional<ReferenceCurve> CurveFile::load (const juce::File& file, juce::String* error)
{
    const auto data = readWholeFile (file, error);

    if (! data)
        return std::nullopt;

    return read (data->getData(), data->getSize(), fullDepth, error);
}

std::optional<ReferenceCurve> CurveFile::loadSummary (const juce::File& file)
{
    // The whole file is still read from disk; a summary saves the decoding and the memory for
    // windows and series, not the input.
    const auto data = readWholeFile (file, nullptr);

    if (! data)
        return std::nullopt;

    return read (data->getData(), data->getSize(), summaryDepth);
}

//==================================================================================================
juce::String regionsToJson (const std::vector<ReferenceCurve::Region>& regions)
{
    juce::Array<juce::var> list;

    for (const auto& region : regions)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty ("id", region.id);
        record->setProperty ("name", region.name);
        record->setProperty ("start", numberOrNull (region.start));

        // An end at or before the start means that the region has none, so the key is left out and
        // reads back as -1. A region from 12 to 5 is thus stored with its start alone.
        if (region.start < region.end)
            record->setProperty ("end", numberOrNull (region.end));

        record->setProperty ("loop", region.loop);
        list.add (juce::var (record));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("regions", list);
    return toJsonText (juce::var (root));
}

std::vector<ReferenceCurve::Region> regionsFromJson (const juce::String& json)
{
    std::vector<ReferenceCurve::Region> regions;
    const auto size = json.getNumBytesAsUTF8();
    // The limits on records and bytes hold for text from any caller, not just for a REGN chunk.
    const auto cut = regionsTextCut (json.toRawUTF8(), size);
    const auto parsed = parseJson (cut < size ? juce::String::fromUTF8 (json.toRawUTF8(), (int) cut) + regionsCloser : json);
    const auto* list = parsed["regions"].getArray();

    if (list == nullptr)
        return regions;

    for (const auto& element : *list)
    {
        // This counts the regions kept, not the records seen, so unusable records take up no
        // place. It applies before sorting: the first 1000 in the text stay, not the 1000 with the
        // earliest starts.
        if (regions.size() >= maxRegions)
            break;

        ReferenceCurve::Region region;
        region.id = textOf (element["id"]);
        region.name = textOf (element["name"]);
        // A missing start becomes NaN and fails the finite test below, while a missing end is
        // allowed and becomes -1. An element that is not an object has no start either, so it is
        // dropped the same way.
        region.start = numberOr (element["start"], std::numeric_limits<double>::quiet_NaN());
        region.end = numberOr (element["end"], -1.0);

        // Without the key the field keeps Region's own initial value, whereas converting a missing
        // property would give false.
        if (auto* object = element.getDynamicObject(); object != nullptr && object->hasProperty ("loop"))
            region.loop = (bool) object->getProperty ("loop");

        if (! (std::isfinite (region.start) && region.start >= 0.0 && std::isfinite (region.end)))
            continue;

        // The replacement id is the region's place among those kept, counted from 1 before
        // sorting: after two kept regions it is "3".
        if (region.id.isEmpty())
            region.id = juce::String ((int) regions.size() + 1);

        regions.push_back (std::move (region));
    }

    // Regions with equal starts keep their order in the text. The comparison needs the finite test
    // above, since a NaN start would make it an invalid ordering for the sort.
    std::stable_sort (regions.begin(), regions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return regions;
}

juce::var percentilesToJson (const ReferenceCurve::Percentiles& percentiles)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("p10", numberOrNull (percentiles.p10));
    object->setProperty ("p50", numberOrNull (percentiles.p50));
    object->setProperty ("p90", numberOrNull (percentiles.p90));
    return juce::var (object);
}

ReferenceCurve::Percentiles percentilesFromJson (const juce::var& json)
{
    // An unset percentile stays NaN through a round trip: it is stored as null, which is not a
    // number and so takes this fallback.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    return { (float) numberOr (json["p10"], nan), (float) numberOr (json["p50"], nan), (float) numberOr (json["p90"], nan) };
}

std::vector<float> readFloats (juce::InputStream& input, size_t n)
{
    // The memory for n values is taken before anything is read, so the caller has to bound n. JUCE
    // streams read as 0 past their end, so a short stream gives trailing zeros and no error.
    std::vector<float> values (n);

    for (auto& v : values)
        v = input.readFloat();

    return values;
}

std::vector<float> readHalfFloats (juce::InputStream& input, size_t n)
{
    std::vector<float> values (n);

    // readShort is signed, and the cast restores the bit pattern that halfToFloat expects: the
    // bits 0xc000 arrive as -16384, become 49152 and decode to -2.0.
    for (auto& v : values)
        v = halfToFloat ((std::uint16_t) input.readShort());

    return values;
}

} // namespace zizivedi
