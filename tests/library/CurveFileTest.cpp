/*
 * Checks how curve files are written, read, saved and loaded, from single bytes up to files on
 * disk. Curves filled in memory go through CurveFile::write and back, while a second set of files
 * is built byte by byte with FileBytes, so that a mistake shared by writer and reader still shows.
 * The golden helpers build valid chunks, which the error tables then damage in one place to get
 * one message. Both sides rely on the same layout: a 12-byte header, then chunks of a four-byte
 * tag, a little-endian 32-bit length and the payload.
 */
#include "library/CurveFile.h"
#include "library/HalfFloat.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <unistd.h>

namespace
{
using zizivedi::CurveFile;
using zizivedi::ReferenceCurve;
using namespace zizivedi::test;

//==================================================================================================
/** A small curve-file writer of the test's own, byte by byte, to check the reader against files
    that CurveFile::write did not make. */
class FileBytes
{
public:
    // The appending methods end up here or push to the vector directly, and return the object
    // itself so that calls can be chained. The source must not lie in this object's own vector,
    // since growing it can move the bytes being copied.
    FileBytes& raw (const void* data, size_t size)
    {
        auto p = static_cast<const std::uint8_t*> (data);
        bytes.insert (bytes.end(), p, p + size);
        return *this;
    }

    FileBytes& text (const std::string& s) { return raw (s.data(), s.size()); }

    FileBytes& u16 (std::uint16_t v)
    {
        bytes.push_back ((std::uint8_t) (v & 0xff));
        bytes.push_back ((std::uint8_t) (v >> 8));
        return *this;
    }

    FileBytes& u32 (std::uint32_t v)
    {
        // Lowest byte first, whatever the byte order of the machine: 240 becomes f0 00 00 00. The
        // error tables rely on this when they patch a small count through its first byte.
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) (v >> (8 * i)));

        return *this;
    }

    FileBytes& u64 (std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back ((std::uint8_t) (v >> (8 * i)));

        return *this;
    }

    FileBytes& f32 (float v)
    {
        // Copies the bit pattern instead of converting the value, so that infinities and NaN reach
        // the file unchanged.
        std::uint32_t b;
        std::memcpy (&b, &v, 4);
        return u32 (b);
    }

    FileBytes& f64 (double v)
    {
        std::uint64_t b;
        std::memcpy (&b, &v, 8);
        return u64 (b);
    }

    /** A chunk with the given tag and payload; the length may be overridden to lie. */
    FileBytes& chunk (const std::string& tag, const FileBytes& payload, std::int64_t length = -1)
    {
        // A tag must have four bytes: a longer one is cut, but a shorter one is not padded and
        // would shift the length field. A negative length means the payload's real size. The
        // parameter has 64 bits so that 0xffffffff can still be passed as a false length without
        // being taken for that -1.
        text (tag.substr (0, 4));
        u32 ((std::uint32_t) (length < 0 ? (std::int64_t) payload.bytes.size() : length));
        return raw (payload.bytes.data(), payload.bytes.size());
    }

    FileBytes& chunk (const std::string& tag, const std::string& payload) { return chunk (tag, FileBytes().text (payload)); }

    // The 12 bytes before the first chunk: the magic, the format version and the analysis version.
    // The arguments are signed so that a test can ask for a version of -2, which is stored as its
    // two's complement bits.
    static FileBytes header (std::int32_t version = 2, std::int32_t analysisVersion = 2)
    {
        FileBytes f;
        f.text ("RFCV").u32 ((std::uint32_t) version).u32 ((std::uint32_t) analysisVersion);
        return f;
    }

    std::optional<ReferenceCurve> read (int depth, juce::String* error = nullptr) const
    {
        return CurveFile::read (bytes.data(), bytes.size(), depth, error);
    }

    juce::String errorAt (int depth) const
    {
        // Three outcomes stay apart: the reader's own message, "(read)" when a curve came back,
        // and "(no error)" when the read failed without setting a message. A table case that
        // expects a message therefore fails on both of the others.
        juce::String error = "(no error)";
        const auto result = read (depth, &error);
        return result.has_value() ? juce::String ("(read)") : error;
    }

    std::vector<std::uint8_t> bytes;
};

/** The chunks of a file as (tag, payload) pairs, parsed by the test. */
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunksOf (const juce::MemoryBlock& file)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
    auto p = static_cast<const std::uint8_t*> (file.getData());
    // Skips the 12-byte header. The loop then needs 8 more bytes for a tag and a length, so a
    // shorter tail ends it without an entry.
    size_t pos = 12;

    while (pos + 8 <= file.getSize())
    {
        const std::string tag (reinterpret_cast<const char*> (p + pos), 4);
        const auto length = (size_t) p[pos + 4] | ((size_t) p[pos + 5] << 8) | ((size_t) p[pos + 6] << 16) | ((size_t) p[pos + 7] << 24);
        // The end is clamped to the file size, so a chunk that claims too much gives the bytes
        // that are there. The position still advances by the claimed length, which then ends the
        // loop.
        chunks.push_back ({ tag, std::vector<std::uint8_t> (p + pos + 8, p + std::min (file.getSize(), pos + 8 + length)) });
        pos += 8 + length;
    }

    return chunks;
}

std::vector<std::string> tagsOf (const juce::MemoryBlock& file)
{
    std::vector<std::string> tags;

    for (const auto& c : chunksOf (file))
        tags.push_back (c.first);

    return tags;
}

// Reads four bytes, lowest first, with no bounds check: the vector must hold at least at + 4
// bytes. Offsets count from the start of the payload, not of the file.
std::uint32_t u32At (const std::vector<std::uint8_t>& b, size_t at)
{
    return (std::uint32_t) b[at] | ((std::uint32_t) b[at + 1] << 8) | ((std::uint32_t) b[at + 2] << 16) | ((std::uint32_t) b[at + 3] << 24);
}

//==================================================================================================
bool sameFloat (double a, double b)
{
    // A plain comparison already treats infinities of the same sign as equal; only NaN, which
    // never equals itself, needs the extra test.
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

void expectSamePercentiles (const ReferenceCurve::Percentiles& a, const ReferenceCurve::Percentiles& b, const char* what)
{
    EXPECT_TRUE (sameFloat (a.p10, b.p10) && sameFloat (a.p50, b.p50) && sameFloat (a.p90, b.p90)) << what;
}

void expectSameSeries (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    // The sizes must match before the loop, which indexes both vectors by the length of the first.
    // An ASSERT here returns from this helper only, so the calling test goes on with its next
    // comparison.
    ASSERT_EQ (a.size(), b.size()) << what;

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE (sameFloat (a[i], b[i])) << what << "[" << i << "] " << a[i] << " vs " << b[i];
}

/** Every field of two curves, NaN equal to NaN. */
void expectSameCurve (const ReferenceCurve& a, const ReferenceCurve& b)
{
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.colour, b.colour);
    EXPECT_EQ (a.sourceType, b.sourceType);
    EXPECT_EQ (a.sourceApp, b.sourceApp);
    EXPECT_EQ (a.sourcePath, b.sourcePath);
    EXPECT_EQ (a.sourceHash, b.sourceHash);
    EXPECT_EQ (a.sourceSize, b.sourceSize);
    EXPECT_EQ (a.keptCapturePath, b.keptCapturePath);
    EXPECT_EQ (a.durationSeconds, b.durationSeconds);
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    EXPECT_EQ (a.channels, b.channels);
    EXPECT_EQ (a.created, b.created);
    EXPECT_EQ (a.absoluteGate, b.absoluteGate);
    EXPECT_EQ (a.relativeGate, b.relativeGate);
    EXPECT_EQ (a.analysisVersion, b.analysisVersion);
    // Markers are compared as JSON text, so that nested objects count by their content and not by
    // which object they are.
    EXPECT_EQ (juce::JSON::toString (a.markers, true), juce::JSON::toString (b.markers, true));

    EXPECT_TRUE (sameFloat (a.integrated, b.integrated));
    EXPECT_TRUE (sameFloat (a.maxShortTerm, b.maxShortTerm));
    EXPECT_TRUE (sameFloat (a.maxMomentary, b.maxMomentary));
    EXPECT_TRUE (sameFloat (a.truePeakMax, b.truePeakMax));
    EXPECT_TRUE (sameFloat (a.samplePeakMax, b.samplePeakMax));
    EXPECT_TRUE (sameFloat (a.lra, b.lra));
    EXPECT_TRUE (sameFloat (a.plr, b.plr));
    expectSamePercentiles (a.rms, b.rms, "rms");
    expectSamePercentiles (a.correlation, b.correlation, "correlation");
    expectSamePercentiles (a.width, b.width, "width");
    expectSamePercentiles (a.balance, b.balance, "balance");

    expectSameSeries (a.blocks.momentary, b.blocks.momentary, "blocks.momentary");
    expectSameSeries (a.blocks.shortTerm, b.blocks.shortTerm, "blocks.shortTerm");
    expectSameSeries (a.blocks.truePeak, b.blocks.truePeak, "blocks.truePeak");
    expectSameSeries (a.blocks.samplePeak, b.blocks.samplePeak, "blocks.samplePeak");
    expectSameSeries (a.blocks.leftMeanSquare, b.blocks.leftMeanSquare, "blocks.leftMeanSquare");
    expectSameSeries (a.blocks.rightMeanSquare, b.blocks.rightMeanSquare, "blocks.rightMeanSquare");
    expectSameSeries (a.blocks.leftRightMean, b.blocks.leftRightMean, "blocks.leftRightMean");

    ASSERT_EQ (a.regions.size(), b.regions.size());

    for (size_t i = 0; i < a.regions.size(); ++i)
    {
        EXPECT_EQ (a.regions[i].id, b.regions[i].id);
        EXPECT_EQ (a.regions[i].name, b.regions[i].name);
        EXPECT_EQ (a.regions[i].start, b.regions[i].start);
        EXPECT_EQ (a.regions[i].end, b.regions[i].end);
        EXPECT_EQ (a.regions[i].loop, b.regions[i].loop);
    }

    expectSameSeries (a.windowLoudness, b.windowLoudness, "windowLoudness");
    EXPECT_TRUE (a.windowBins == b.windowBins);
    expectSameSeries (a.timeSeries.momentary, b.timeSeries.momentary, "timeSeries.momentary");
    expectSameSeries (a.timeSeries.shortTerm, b.timeSeries.shortTerm, "timeSeries.shortTerm");
    expectSameSeries (a.timeSeries.truePeak, b.timeSeries.truePeak, "timeSeries.truePeak");
    // Compares the raw bytes of the whole table, which is stricter than sameFloat: equal NaN
    // patterns match, but 0 and -0 differ.
    EXPECT_EQ (std::memcmp (a.curves.data(), b.curves.data(), sizeof (a.curves)), 0);

    ASSERT_EQ (a.extraChunks.size(), b.extraChunks.size());

    for (size_t i = 0; i < a.extraChunks.size(); ++i)
    {
        EXPECT_EQ (a.extraChunks[i].tag, b.extraChunks[i].tag);
        const auto& x = a.extraChunks[i].payload;
        const auto& y = b.extraChunks[i].payload;
        ASSERT_EQ (x.getSize(), y.getSize());
        // Two empty payloads count as equal without calling memcmp, which must not be given null
        // pointers even for a size of 0.
        EXPECT_TRUE (x.getSize() == 0 || std::memcmp (x.getData(), y.getData(), x.getSize()) == 0);
    }
}

/** A curve with every field away from its default. Time-series values are exact half floats,
    which is what they become in a file. */
ReferenceCurve richCurve (int windows = 5, int blockCount = 57)
{
    // The fixed seed gives the same levels on each run, so a failure can be repeated. The order of
    // the draws below is part of that: adding one shifts the values that follow.
    std::mt19937 random (42);
    std::uniform_real_distribution<float> level (-60.0f, 0.0f);

    ReferenceCurve c;
    c.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    c.name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"Live\" \\ 1/2 \xe2\x80\x93 \xf0\x9f\x8e\xb5"));
    c.colour = "#7D86FF";
    c.sourceType = "capture";
    c.sourceApp = "Player";
    c.sourcePath = juce::String (juce::CharPointer_UTF8 ("/music/a b/caf\xc3\xa9.flac"));
    c.sourceHash = juce::String::repeatedString ("0123456789abcdef", 4);
    c.sourceSize = 5123456789LL;
    c.keptCapturePath = "/tmp/kept.wav";
    c.durationSeconds = 241.123456789;
    c.sampleRate = 44100.0;
    c.channels = 2;
    c.created = "2024-06-07T12:34:56.789+02:00";
    c.absoluteGate = -65.5;
    c.relativeGate = -12.25;
    c.analysisVersion = 2;
    c.markers = juce::JSON::parse (R"([1, "two", {"t": 3.5, "list": [true, null]}])");

    c.integrated = -9.876543210987;
    c.maxShortTerm = -6.5;
    c.maxMomentary = -3.25;
    c.truePeakMax = 0.75;
    c.samplePeakMax = -0.0625;
    c.lra = 7.3;
    c.plr = 10.626543210987;
    c.rms = { -12.5f, -11.0f, -9.75f };
    // The NaN is there on purpose: the layout test looks for this p90 as null in the written STAT
    // text.
    c.correlation = { 0.1f, 0.5f, NAN };
    c.width = { 0.2f, 0.3f, 0.4f };
    c.balance = { -0.01f, 0.0f, 0.02f };

    for (int k = 0; k < blockCount; ++k)
    {
        c.blocks.momentary.push_back (level (random));
        // With ten blocks a second, a three-second loudness value first exists at the thirtieth
        // block, index 29. A curve of 20 blocks therefore has only -infinity here.
        c.blocks.shortTerm.push_back (k < 29 ? -INFINITY : level (random));
        c.blocks.truePeak.push_back (level (random) / 10.0f);
        c.blocks.samplePeak.push_back (level (random) / 10.0f);
        c.blocks.leftMeanSquare.push_back (std::pow (10.0f, level (random) / 10.0f));
        c.blocks.rightMeanSquare.push_back (std::pow (10.0f, level (random) / 10.0f));
        c.blocks.leftRightMean.push_back (std::pow (10.0f, level (random) / 10.0f) - 0.0001f);

        // Passing each level through a half float and back rounds it in advance. Without that, the
        // values read from TSER would differ from these in their last bits and the exact
        // comparison would fail.
        for (auto* s : { &c.timeSeries.momentary, &c.timeSeries.shortTerm, &c.timeSeries.truePeak })
            s->push_back (zizivedi::halfToFloat (zizivedi::floatToHalf (level (random))));
    }

    // These two lines need at least two blocks; a call with a smaller blockCount would write past
    // the end of the series.
    c.timeSeries.shortTerm[0] = -INFINITY;
    c.timeSeries.truePeak[1] = NAN;

    // The regions stand in order of their start, because the reader sorts by start and the
    // comparison goes index by index. The end of -1 marks a start point without an end.
    c.regions = { { "1", "Intro", 0.0, -1.0, true }, { "3", "Chorus", 62.5, 93.25, false }, { "2", "", 120.0, 150.0, true } };

    for (int i = 0; i < windows; ++i)
    {
        // The second window is silent, so the -infinity case passes through WLUF and also through
        // the rebuild of the curves below.
        c.windowLoudness.push_back (i == 1 ? -INFINITY : level (random));
        ReferenceCurve::WindowBins bins;

        for (auto& h : bins)
            h = zizivedi::floatToHalf (level (random) - 20.0f);

        c.windowBins.push_back (bins);
    }

    c.rebuildCurves (c.absoluteGate, c.relativeGate);
    // Set after the rebuild, so that a -infinity is sure to be in the table that CURV has to
    // carry.
    c.curves[5] = -INFINITY;

    // The explicit size of 13 keeps the zero byte and the text behind it: 7 + 1 + 5 bytes. The
    // second chunk has no payload at all, so a length of 0 is covered too.
    c.extraChunks.push_back ({ "ZZTP", juce::MemoryBlock ("payload\0bytes", 13) });
    c.extraChunks.push_back ({ "EMPT", juce::MemoryBlock() });
    return c;
}

//==================================================================================================
TEST (CurveFile, RoundTripKeepsEveryField)
{
    const auto original = richCurve();
    const auto bytes = CurveFile::write (original);

    juce::String error;
    // Only the full depth brings back windows, blocks, regions and extra chunks, so a comparison
    // of every field needs it.
    const auto back = CurveFile::read (bytes.getData(), bytes.getSize(), CurveFile::fullDepth, &error);
    ASSERT_TRUE (back.has_value()) << error;
    expectSameCurve (original, *back);

    // Writing what was read gives the same bytes again.
    EXPECT_TRUE (CurveFile::write (*back) == bytes);
}

TEST (CurveFile, RoundTripOfADefaultCurve)
{
    const ReferenceCurve original;
    const auto bytes = CurveFile::write (original);

    // A curve without regions, blocks or extra chunks gets no REGN, BLKS or further tags, while
    // the window and time series chunks are written even with a count of 0. The indices below
    // depend on this order.
    EXPECT_EQ (tagsOf (bytes), (std::vector<std::string> { "META", "STAT", "WLUF", "WBIN", "TSER", "CURV" }));

    const auto chunks = chunksOf (bytes);
    EXPECT_EQ (chunks[2].second.size(), 4u);
    EXPECT_EQ (u32At (chunks[2].second, 0), 0u);
    EXPECT_EQ (chunks[3].second.size(), 12u);
    EXPECT_EQ (u32At (chunks[3].second, 4), 3u);
    EXPECT_EQ (u32At (chunks[3].second, 8), 240u);
    EXPECT_EQ (chunks[4].second.size(), 8u);
    EXPECT_EQ (u32At (chunks[4].second, 0), 10u);
    // 4 bytes for the band count, 2160 floats in 8640 bytes and two 64-bit gates in 16 bytes make
    // 8660.
    EXPECT_EQ (chunks[5].second.size(), 8660u);

    const auto back = CurveFile::read (bytes.getData(), bytes.getSize(), CurveFile::fullDepth);
    ASSERT_TRUE (back.has_value());
    expectSameCurve (original, *back);
}

TEST (CurveFile, LayoutOfAWrittenFile)
{
    const auto curve = richCurve (3, 20);
    const auto bytes = CurveFile::write (curve);
    auto p = static_cast<const std::uint8_t*> (bytes.getData());

    EXPECT_EQ (std::string (reinterpret_cast<const char*> (p), 4), "RFCV");
    // Only the lowest byte of each version is looked at: the format version starts at offset 4 and
    // the analysis version at offset 8.
    EXPECT_EQ (p[4], 2);
    EXPECT_EQ (p[8], 2);

    EXPECT_EQ (tagsOf (bytes),
               (std::vector<std::string> { "META", "STAT", "WLUF", "WBIN", "TSER", "REGN", "BLKS", "ZZTP", "EMPT", "CURV" }));

    const auto chunks = chunksOf (bytes);
    const auto metaText = std::string (chunks[0].second.begin(), chunks[0].second.end());
    // META is a single line of JSON without a terminating zero; its end is given by the chunk
    // length alone.
    EXPECT_EQ (metaText.find ('\n'), std::string::npos);
    EXPECT_EQ (metaText.find ('\0'), std::string::npos);

    // Keys in their order.
    size_t last = 0;

    for (const char* key : { "\"id\"", "\"name\"", "\"colour\"", "\"sourceType\"", "\"sourceApp\"", "\"sourcePath\"", "\"sourceHash\"",
                             "\"sourceSize\"", "\"keptCapturePath\"", "\"durationSeconds\"", "\"sampleRate\"", "\"channels\"",
                             "\"created\"", "\"absoluteGate\"", "\"relativeGate\"", "\"analysisVersion\"", "\"markers\"" })
    {
        const auto at = metaText.find (key);
        ASSERT_NE (at, std::string::npos) << key;
        // Each key has to come after the one before it. This works for the first key as well,
        // since the opening brace takes position 0 and "id" starts at 1.
        EXPECT_GT (at, last) << key;
        last = at;
    }

    const auto statText = std::string (chunks[1].second.begin(), chunks[1].second.end());
    EXPECT_NE (statText.find ("\"p90\": null"), std::string::npos) << statText; // correlation.p90 is NaN
    // A search from the back that may only start at position 0 tests for a prefix: STAT has to
    // begin with the integrated loudness.
    EXPECT_EQ (statText.rfind ("{\"integrated\": ", 0), 0u) << statText;

    // Sizes follow from 3 windows and 20 blocks. A window takes 3 groups * 240 bands * 2 bytes =
    // 1440 bytes in WBIN, a time series step 3 half floats = 6 bytes, and a block 7 floats = 28
    // bytes.
    EXPECT_EQ (chunks[2].second.size(), 4u + 4u * 3u);
    EXPECT_EQ (chunks[3].second.size(), 12u + 1440u * 3u);
    EXPECT_EQ (chunks[4].second.size(), 8u + 6u * 20u);
    EXPECT_EQ (chunks[6].second.size(), 12u + 28u * 20u);
    EXPECT_EQ (u32At (chunks[6].second, 4), 7u);

    // The first window's first bin, stored as written.
    EXPECT_EQ ((std::uint16_t) (chunks[3].second[12] | (chunks[3].second[13] << 8)), curve.windowBins[0][0]);

    const auto regn = std::string (chunks[5].second.begin(), chunks[5].second.end());
    // "Intro" has an end of -1 in memory and so gets no "end" key, while the empty name of the
    // last region is still written. The text is compared whole, so spacing and number format count
    // as well.
    EXPECT_EQ (regn, R"({"regions": [{"id": "1", "name": "Intro", "start": 0.0, "loop": true}, )"
                     R"({"id": "3", "name": "Chorus", "start": 62.5, "end": 93.25, "loop": false}, )"
                     R"({"id": "2", "name": "", "start": 120.0, "end": 150.0, "loop": true}]})");
}

TEST (CurveFile, ShortBlockSeriesArePaddedWithNan)
{
    ReferenceCurve c;
    c.blocks.momentary = { -20.0f, -21.0f, -22.0f };
    c.blocks.shortTerm = { -19.0f };
    c.timeSeries.momentary = { -20.0f, -21.0f };

    const auto bytes = CurveFile::write (c);
    const auto chunks = chunksOf (bytes);
    ASSERT_EQ (chunks[5].first, "BLKS");
    // Skips the 12-byte head, the three floats of momentary and shortTerm[0], which leads to
    // offset 28. The longest series, momentary with 3 values, sets the length of all seven.
    EXPECT_EQ (u32At (chunks[5].second, 12 + 4 * 3 + 4), 0x7fc00000u); // shortTerm[1]

    const auto back = CurveFile::read (bytes.getData(), bytes.getSize(), CurveFile::fullDepth);
    ASSERT_TRUE (back.has_value());
    // This series was empty when written and comes back with three NaN values, so a reader of the
    // curve can index all block series by the same block number.
    EXPECT_EQ (back->blocks.leftRightMean.size(), 3u);
    EXPECT_TRUE (std::isnan (back->blocks.leftRightMean[2]));
    EXPECT_EQ (back->timeSeries.truePeak.size(), 2u);
    EXPECT_TRUE (std::isnan (back->timeSeries.truePeak[0]));
}

TEST (CurveFile, NonFiniteStatisticsAreWrittenAsNull)
{
    ReferenceCurve c;
    c.lra = NAN;
    c.plr = INFINITY;
    c.durationSeconds = NAN; // never invalid JSON

    const auto bytes = CurveFile::write (c);
    const auto chunks = chunksOf (bytes);
    const auto statText = std::string (chunks[1].second.begin(), chunks[1].second.end());
    // The integrated loudness was never set, so its default of -infinity is written as null just
    // like the NaN of lra.
    EXPECT_NE (statText.find ("\"integrated\": null"), std::string::npos) << statText;
    EXPECT_NE (statText.find ("\"lra\": null"), std::string::npos) << statText;

    const auto back = CurveFile::read (bytes.getData(), bytes.getSize(), CurveFile::fullDepth);
    ASSERT_TRUE (back.has_value());
    // What null turns into depends on the field: -infinity for the integrated loudness, 0 for lra,
    // plr and the duration. An infinite plr therefore does not survive a round trip.
    EXPECT_EQ (back->integrated, -INFINITY);
    EXPECT_EQ (back->lra, 0.0);
    EXPECT_EQ (back->plr, 0.0);
    EXPECT_EQ (back->durationSeconds, 0.0);
    EXPECT_EQ (back->sourceType, "file");
}

//==================================================================================================
// Files made by the test's own writer.

const std::string goldenMeta =
    R"({"id": "abc", "name": "Golden", "colour": "#112233", "sourceType": "file", "sourceApp": "",)"
    R"( "sourcePath": "/x/golden.wav", "sourceHash": "ff", "sourceSize": 1234567, "keptCapturePath": "",)"
    R"( "durationSeconds": 2.4e2, "sampleRate": 48000, "channels": 2, "created": "2020-01-02T03:04:05.006Z",)"
    R"( "absoluteGate": -70, "relativeGate": -10, "analysisVersion": 99, "markers": [{"at": 1}], "unknown": [1, 2]})";

// Faults are mixed in on purpose: a null maxMomentary, a p50 that is text, a p90 left out and a
// width that is a number instead of an object. The full read test expects -infinity for the first
// and NaN for the others.
const std::string goldenStat = R"({"integrated": -14.5, "maxShortTerm": -11, "maxMomentary": null, "truePeakMax": -0.5,)"
                               R"( "samplePeakMax": -0.75, "lra": 6.5, "plr": 14,)"
                               R"( "rms": {"p10": -20, "p50": -18.5, "p90": -16}, "correlation": {"p10": 0.25, "p50": "x"},)"
                               R"( "width": 3, "balance": {"p10": -0.5, "p50": 0, "p90": 0.5}})";

// Half floats have a sign bit, 5 exponent bits with a bias of 15 and 10 fraction bits. 0xc900 has
// exponent 18 and fraction 256, so it is -(1 + 256 / 1024) * 2^3 = -10. All four values are exact,
// which lets the tests compare with ==.
constexpr std::uint16_t halfMinus10 = 0xc900, halfMinus20 = 0xcd00, halfMinus150 = 0xd8b0, halfOne = 0x3c00;

FileBytes goldenWluf (int n)
{
    FileBytes p;
    // The count comes first and is true here; the error cases that need a false one write their
    // own. Three windows hold -14, -15 and -16.
    p.u32 ((std::uint32_t) n);

    for (int i = 0; i < n; ++i)
        p.f32 (-14.0f - (float) i);

    return p;
}

/** n windows; window i holds -10 dB in the stereo group, -20 in mid and -150 in side, except band
    0 of the stereo group, which holds i - 10 dB... as exact half floats: i = 0..2 give -10, -20, 1. */
FileBytes goldenWbin (int n)
{
    FileBytes p;
    p.u32 ((std::uint32_t) n).u32 (3).u32 (240);
    // Only this one bin varies between windows, which gives the percentile test three known
    // levels; later windows repeat the pattern. Every other bin is constant within its group.
    const std::uint16_t firstBin[] = { halfMinus10, halfMinus20, halfOne };

    for (int i = 0; i < n; ++i)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 240; ++b)
                p.u16 (g == 0 && b == 0 ? firstBin[i % 3] : g == 0 ? halfMinus10 : g == 1 ? halfMinus20 : halfMinus150);

    return p;
}

FileBytes goldenTser()
{
    FileBytes p;
    // The rate of 10 and the number of steps per series come first, then the three series one
    // after the other, not interleaved.
    p.u32 (10).u32 (2);
    p.u16 (halfMinus10).u16 (halfMinus20); // momentary
    p.u16 (0xfc00).u16 (halfMinus150);     // shortTerm: -inf, -150
    p.u16 (halfOne).u16 (0x7e00);          // truePeak: 1, NaN
    return p;
}

FileBytes goldenBlks (std::uint32_t series = 7)
{
    FileBytes p;
    p.u32 (10).u32 (series).u32 (2);

    // Each value names its place: series 6, block 1 holds 6 * 10 + 1 + 0.5 = 61.5, so a mix-up of
    // series or blocks shows at once. The series count in the head matches the data even for 6 or
    // 8 series.
    for (std::uint32_t s = 0; s < series; ++s)
        for (int k = 0; k < 2; ++k)
            p.f32 ((float) (s * 10 + (std::uint32_t) k) + 0.5f);

    return p;
}

FileBytes goldenCurv()
{
    FileBytes p;
    p.u32 (240);

    // 2160 values are nine curves of 240 bands. Steps of 0.25 are exact in a float: the second
    // value is -99.75 and the last 2159 * 0.25 - 100 = 439.75.
    for (int i = 0; i < 2160; ++i)
        p.f32 ((float) i * 0.25f - 100.0f);

    // The gates differ from the -70 and -10 in META, so a test can tell which chunk they were
    // taken from.
    return p.f64 (-60.0).f64 (-8.0);
}

FileBytes goldenFile (bool withCurv = true, int windows = 3)
{
    // XTRA stands in the middle, ahead of chunks the reader knows, and the region that starts at
    // 30 comes before the one at 10. The tests can thus see that unknown chunks are skipped over
    // properly and that regions get sorted.
    auto f = FileBytes::header (2, 2);
    f.chunk ("META", goldenMeta).chunk ("STAT", goldenStat).chunk ("XTRA", "kept as it is");
    f.chunk ("WLUF", goldenWluf (windows)).chunk ("WBIN", goldenWbin (windows)).chunk ("TSER", goldenTser());
    f.chunk ("REGN", R"({"regions": [{"id": "5", "name": "B", "start": 30, "end": 45.5, "loop": false},)"
                     R"( {"id": "2", "name": "A", "start": 10}]})");
    f.chunk ("BLKS", goldenBlks());

    if (withCurv)
        f.chunk ("CURV", goldenCurv());

    return f;
}

TEST (CurveFileGolden, FullReadTakesEveryChunk)
{
    juce::String error;
    const auto c = goldenFile().read (CurveFile::fullDepth, &error);
    ASSERT_TRUE (c.has_value()) << error;

    EXPECT_EQ (c->id, "abc");
    EXPECT_EQ (c->name, "Golden");
    EXPECT_EQ (c->colour, "#112233");
    EXPECT_EQ (c->sourcePath, "/x/golden.wav");
    EXPECT_EQ (c->sourceHash, "ff");
    EXPECT_EQ (c->sourceSize, 1234567);
    EXPECT_EQ (c->durationSeconds, 240.0);
    EXPECT_EQ (c->sampleRate, 48000.0);
    EXPECT_EQ (c->channels, 2);
    EXPECT_EQ (c->created, "2020-01-02T03:04:05.006Z");
    EXPECT_EQ (c->analysisVersion, 2); // the header wins over the key
    EXPECT_EQ (juce::JSON::toString (c->markers, true), R"([{"at": 1}])");

    EXPECT_EQ (c->integrated, -14.5);
    EXPECT_EQ (c->maxShortTerm, -11.0);
    // A null peak or loudness reads as -infinity, not as 0, which would be a loud value on this
    // scale.
    EXPECT_EQ (c->maxMomentary, -INFINITY);
    EXPECT_EQ (c->truePeakMax, -0.5);
    EXPECT_EQ (c->samplePeakMax, -0.75);
    EXPECT_EQ (c->lra, 6.5);
    EXPECT_EQ (c->plr, 14.0);
    EXPECT_EQ (c->rms.p50, -18.5f);
    EXPECT_EQ (c->correlation.p10, 0.25f);
    EXPECT_TRUE (std::isnan (c->correlation.p50));
    EXPECT_TRUE (std::isnan (c->correlation.p90));
    EXPECT_TRUE (std::isnan (c->width.p10));
    EXPECT_EQ (c->balance.p90, 0.5f);

    EXPECT_EQ (c->windowLoudness, (std::vector<float> { -14.0f, -15.0f, -16.0f }));
    ASSERT_EQ (c->windowBins.size(), 3u);
    EXPECT_EQ (c->windowBin (0, 0, 0), -10.0f);
    EXPECT_EQ (c->windowBin (1, 0, 0), -20.0f);
    EXPECT_EQ (c->windowBin (2, 0, 0), 1.0f);
    EXPECT_EQ (c->windowBin (2, 1, 239), -20.0f);
    EXPECT_EQ (c->windowBin (2, 2, 100), -150.0f);

    EXPECT_EQ (c->timeSeries.momentary, (std::vector<float> { -10.0f, -20.0f }));
    EXPECT_EQ (c->timeSeries.shortTerm, (std::vector<float> { -INFINITY, -150.0f }));
    EXPECT_EQ (c->timeSeries.truePeak[0], 1.0f);
    EXPECT_TRUE (std::isnan (c->timeSeries.truePeak[1]));

    EXPECT_EQ (c->blocks.momentary, (std::vector<float> { 0.5f, 1.5f }));
    // The last of the seven series; reading it correctly shows that the series before it were
    // stepped over with the right length.
    EXPECT_EQ (c->blocks.leftRightMean, (std::vector<float> { 60.5f, 61.5f }));

    ASSERT_EQ (c->regions.size(), 2u);
    // Region "A" stood second in the file but starts at 10, ahead of "B" at 30. It has no end,
    // which makes it a start point, and no "loop" key, which reads as true.
    EXPECT_EQ (c->regions[0].name, "A");
    EXPECT_TRUE (c->regions[0].isStartPoint());
    EXPECT_TRUE (c->regions[0].loop);
    EXPECT_EQ (c->regions[1].id, "5");
    EXPECT_EQ (c->regions[1].end, 45.5);
    EXPECT_FALSE (c->regions[1].loop);

    EXPECT_EQ (c->curves[0], -100.0f);
    EXPECT_EQ (c->curves[2159], 2159 * 0.25f - 100.0f);
    EXPECT_EQ (c->absoluteGate, -60.0); // CURV follows META
    EXPECT_EQ (c->relativeGate, -8.0);

    ASSERT_EQ (c->extraChunks.size(), 1u);
    EXPECT_EQ (c->extraChunks[0].tag, "XTRA");
    EXPECT_EQ (c->extraChunks[0].payload.toString(), "kept as it is");
}

TEST (CurveFileGolden, SummaryReadsOnlyMetaStatAndCurv)
{
    const auto c = goldenFile().read (CurveFile::summaryDepth);
    ASSERT_TRUE (c.has_value());
    EXPECT_EQ (c->name, "Golden");
    EXPECT_EQ (c->integrated, -14.5);
    EXPECT_EQ (c->curves[1], -99.75f);
    // The chunks with the bulk of the data stay unread at this depth, and unknown chunks are not
    // kept either. A summary written back to disk would thus lose all of this.
    EXPECT_TRUE (c->windowLoudness.empty());
    EXPECT_TRUE (c->windowBins.empty());
    EXPECT_TRUE (c->regions.empty());
    EXPECT_FALSE (c->blocks.hasData());
    EXPECT_TRUE (c->timeSeries.momentary.empty());
    EXPECT_TRUE (c->extraChunks.empty());
}

TEST (CurveFileGolden, WithoutCurvTheCurvesAreRebuiltWithTheMetaGates)
{
    const auto full = goldenFile (false).read (CurveFile::fullDepth);
    ASSERT_TRUE (full.has_value());
    EXPECT_EQ (full->absoluteGate, -70.0);
    EXPECT_EQ (full->relativeGate, -10.0);

    // Integrated -14.5: windows at -14, -15 and -16 LUFS all pass -24.5. Band 0 of the stereo
    // group holds -10, -20 and 1 dB: p10 -18, p50 -10, p90 -1.2.
    EXPECT_FLOAT_EQ (full->curves[0], -18.0f);
    // Percentiles interpolate between sorted values. For -20, -10 and 1, p10 lies at position 0.1
    // * 2 = 0.2, so -20 + 0.2 * 10 = -18; p90 lies at 1.8, so -10 + 0.8 * 11 = -1.2. The three
    // curves of a group follow each other 240 entries apart.
    EXPECT_FLOAT_EQ (full->curves[240], -10.0f);
    EXPECT_FLOAT_EQ (full->curves[480], -1.2f);
    // These bins hold the same level in all windows, so each percentile equals that level exactly.
    EXPECT_EQ (full->curves[(size_t) ReferenceCurve::curveIndex (1, 1, 5)], -20.0f);
    EXPECT_EQ (full->curves[(size_t) ReferenceCurve::curveIndex (2, 2, 239)], -150.0f);

    const auto summary = goldenFile (false).read (CurveFile::summaryDepth);
    ASSERT_TRUE (summary.has_value());

    // A summary read has no window data to rebuild from, so without CURV the curves stay at zero.
    // Such zeros do not mean a level of 0 dB.
    for (auto v : summary->curves)
        ASSERT_EQ (v, 0.0f);
}

TEST (CurveFileGolden, UnknownChunkSurvivesAReadAndASaveBeforeCurv)
{
    const auto golden = goldenFile();
    const auto c = golden.read (CurveFile::fullDepth);
    ASSERT_TRUE (c.has_value());

    TempFolder temp;
    const auto file = temp / "golden.zarudor";
    ASSERT_TRUE (CurveFile::save (*c, file));

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    const auto chunks = chunksOf (written);
    // Keeps the index size() - 2 below from wrapping around when there are fewer than two chunks.
    ASSERT_GE (chunks.size(), 2u);
    EXPECT_EQ (chunks.back().first, "CURV");
    // The chunk moved: it stood third in the golden file and is now written after the known data,
    // with CURV still last.
    EXPECT_EQ (chunks[chunks.size() - 2].first, "XTRA");
    EXPECT_EQ (std::string (chunks[chunks.size() - 2].second.begin(), chunks[chunks.size() - 2].second.end()), "kept as it is");

    // Its region list and window data came through the save as well.
    const auto again = CurveFile::load (file);
    ASSERT_TRUE (again.has_value());
    expectSameCurve (*c, *again);
}

TEST (CurveFileGolden, MetaEdgeCases)
{
    struct Case
    {
        const char* meta;
        std::function<void (const ReferenceCurve&)> check;
    };

    const Case cases[] = {
        { "not json at all",
          [] (const ReferenceCurve& c)
          {
              EXPECT_EQ (c.name, "");
              EXPECT_EQ (c.sourceType, ""); // the reader's default, not the model's
              EXPECT_EQ (c.absoluteGate, -70.0);
              EXPECT_TRUE (c.markers.isArray());
              EXPECT_EQ (c.analysisVersion, 7);
          } },
        { R"({"name": 12, "sourceSize": "77", "channels": 2.9, "durationSeconds": "12", "markers": {"a": 1}})",
          [] (const ReferenceCurve& c)
          {
              // Conversions depend on the field. A number becomes text for the name and text
              // becomes a number for the size, 2.9 channels are cut to 2, but a duration given as
              // text counts as 0. Markers that are no array are replaced by an empty one.
              EXPECT_EQ (c.name, "12");
              EXPECT_EQ (c.sourceSize, 77);
              EXPECT_EQ (c.channels, 2);
              EXPECT_EQ (c.durationSeconds, 0.0);
              EXPECT_TRUE (c.markers.isArray());
              EXPECT_EQ (c.markers.size(), 0);
          } },
        { R"({"sourceSize": 1e300, "channels": -1e300, "sampleRate": 4.41E+4, "relativeGate": -1.5e1})",
          [] (const ReferenceCurve& c)
          {
              // Numbers beyond the range of the integer field stop at its limit, the highest one
              // here and the lowest one for the channels, instead of overflowing in the cast.
              EXPECT_EQ (c.sourceSize, std::numeric_limits<juce::int64>::max());
              EXPECT_EQ (c.channels, std::numeric_limits<std::int32_t>::min());
              EXPECT_EQ (c.sampleRate, 44100.0);
              EXPECT_EQ (c.relativeGate, -15.0);
          } },
        { "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
          "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
          [] (const ReferenceCurve& c) { EXPECT_EQ (c.name, ""); } },
    };

    for (const auto& c : cases)
    {
        // The format version 3 is above the one written here and is still accepted. The 7 is the
        // analysis version the first case looks for.
        auto f = FileBytes::header (3, 7);
        f.chunk ("META", c.meta);
        juce::String error;
        const auto curve = f.read (CurveFile::fullDepth, &error);
        ASSERT_TRUE (curve.has_value()) << c.meta << ": " << error;
        c.check (*curve);
    }
}

TEST (CurveFileGolden, DeeplyNestedJsonIsNoCrash)
{
    // Nesting deep enough to exhaust a thread's stack in a recursive parser reads as invalid JSON.
    auto f = FileBytes::header();
    const std::string deep (400000, '[');
    // The name stands before the nesting and is well formed, yet it comes back empty below: a
    // fault anywhere in the text drops the whole META object, not just the key it occurs in.
    f.chunk ("META", R"({"name": "deep", "markers": )" + deep);
    f.chunk ("REGN", R"({"regions": )" + std::string (400000, '{'));
    const auto c = f.read (CurveFile::fullDepth);
    ASSERT_TRUE (c.has_value());
    EXPECT_EQ (c->name, "");
    EXPECT_TRUE (c->regions.empty());
}

TEST (CurveFileGolden, InvalidUtf8IsNoCrash)
{
    // A payload that ends inside a multi-byte sequence, right at the end of the file.
    auto f = FileBytes::header();
    f.chunk ("META", R"({"name": "x"})");
    f.chunk ("REGN", "{\"regions\": [{\"name\": \"\xf0\x9f");
    f.chunk ("STAT", std::string ("{\"integrated\": -1\xff\xfe}"));
    f.chunk ("BAD\xf0", "\xf4");
    const auto c = f.read (CurveFile::fullDepth);
    ASSERT_TRUE (c.has_value());
    // The two stray bytes make the STAT text invalid JSON, so the -1 in front of them is not used
    // and the default of -infinity remains.
    EXPECT_EQ (c->integrated, -INFINITY);
    ASSERT_EQ (c->extraChunks.size(), 1u);

    // Bytes that are no UTF-8 (a Latin-1 name, an overlong zero) read as U+FFFD; the rest stays.
    auto latin = FileBytes::header();
    latin.chunk ("META", "{\"name\": \"Caf\xe9 \xc0\x80\xe2\x82\xac\", \"colour\": \"#010203\"}");
    const auto l = latin.read (CurveFile::fullDepth);
    ASSERT_TRUE (l.has_value());
    // Each bad byte gives one replacement character: one for e9 and two for c0 80. The valid
    // three-byte sequence e2 82 ac after them is kept, so decoding picks up again right after a
    // fault.
    EXPECT_EQ (l->name, juce::String (juce::CharPointer_UTF8 ("Caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xe2\x82\xac")));
    EXPECT_EQ (l->colour, "#010203");

    // Tag bytes come back byte for byte.
    const auto written = chunksOf (CurveFile::write (*c));
    // Extra chunks are written just before CURV, which puts this one second from the end.
    EXPECT_EQ (written[written.size() - 2].first, "BAD\xf0");
}

TEST (CurveFileGolden, Regions)
{
    std::string list = R"({"regions": [)";
    list += R"({"name": "no end", "start": 5},)";
    list += R"({"id": "9", "start": 1, "end": 20, "loop": false},)";
    list += R"({"name": "negative", "start": -1},)";
    list += R"({"name": "missing start"},)";
    list += R"({"name": "text start", "start": "3"},)";
    list += R"({"name": "minus zero", "start": -0.0, "end": 2},)";
    list += R"({"name": "no id either", "start": 7, "loop": 0},)";
    list += R"({"name": "infinite end", "start": 7, "end": 1e999},)";
    list += "7,";
    list += R"({"id": "4", "name": "  untrimmed  ", "start": 1000, "end": 900}]})";

    const auto regions = zizivedi::regionsFromJson (list);
    // Five of ten records remain. Dropped are those with a negative, absent or text start, the one
    // whose end is infinite, and the bare 7.
    ASSERT_EQ (regions.size(), 5u);

    EXPECT_EQ (regions[0].name, "minus zero");
    // A record without an id gets its place among the kept records in file order, before sorting.
    // This one is the sixth in the list but the third to be kept, so its id is "3", although it
    // ends up first.
    EXPECT_EQ (regions[0].id, "3");
    EXPECT_EQ (regions[1].id, "9");
    EXPECT_FALSE (regions[1].loop);
    EXPECT_EQ (regions[2].name, "no end");
    EXPECT_EQ (regions[2].id, "1");
    EXPECT_EQ (regions[2].end, -1.0);
    EXPECT_TRUE (regions[2].loop);
    EXPECT_EQ (regions[3].name, "no id either");
    EXPECT_EQ (regions[3].id, "4");
    EXPECT_FALSE (regions[3].loop);
    EXPECT_EQ (regions[4].name, "  untrimmed  ");
    // An end ahead of the start is left as it is: this region runs from 1000 to 900, and the
    // reader neither drops nor swaps it.
    EXPECT_EQ (regions[4].end, 900.0);

    // At most 1000 records are kept.
    std::string many = R"({"regions": [)";

    // The starts run downwards from 1001, so file order and sorted order are opposite. The limit
    // applies in file order: the record with start 2 is the 1000th to be kept, gets the id "1000"
    // and is then sorted to the front.
    for (int i = 0; i < 1001; ++i)
        many += (i > 0 ? "," : "") + std::string (R"({"start": )") + std::to_string (1001 - i) + "}";

    many += "]}";
    const auto kept = zizivedi::regionsFromJson (many);
    ASSERT_EQ (kept.size(), 1000u);
    EXPECT_EQ (kept.front().start, 2.0); // the 1001st (start 1) was dropped
    EXPECT_EQ (kept.front().id, "1000");

    EXPECT_TRUE (zizivedi::regionsFromJson ("{}").empty());
    EXPECT_TRUE (zizivedi::regionsFromJson ("garbage").empty());
}

/** A REGN list of count records {"start": 1} (start -1, so never kept, for the first `dropped`),
    then the given records. */
std::string regionsList (int count, int dropped = 0, const std::string& after = {})
{
    std::string list = R"({"regions": [)";

    for (int i = 0; i < count; ++i)
        list += (i > 0 ? "," : "") + std::string (i < dropped ? R"({"start": -1})" : R"({"start": 1})");

    // The comma is added only with records on both sides of it; a stray one would make the list
    // invalid JSON and hide what the test is after.
    list += (count > 0 && ! after.empty() ? "," : "") + after + "]}";
    return list;
}

size_t regionsReadFromFile (const std::string& list)
{
    auto file = FileBytes::header (2, 2);
    file.chunk ("META", goldenMeta).chunk ("REGN", list).chunk ("CURV", goldenCurv());
    const auto curve = file.read (CurveFile::fullDepth);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. After a failed read the count is 0.
    EXPECT_TRUE (curve.has_value());
    return curve.has_value() ? curve->regions.size() : 0;
}

TEST (CurveFileGolden, OnlyTheFirstRecordsOfARegionListAreParsed)
{
    constexpr auto records = (int) CurveFile::maxRegionRecords;
    const std::string valid = R"({"id": "v", "start": 2})";
    // The name alone fills the byte limit, so the record cannot end within the bytes that are read
    // and is not kept.
    const std::string hugeName = R"({"name": ")" + std::string (CurveFile::maxRegionsBytes, 'x') + R"(", "start": 3})";

    struct Case
    {
        const char* what;
        std::string list;
        size_t kept;
    };
    const Case cases[] {
        { "a valid record just inside the records read", regionsList (records - 1, records - 1, valid), 1 },
        { "a valid record just beyond", regionsList (records, records, valid), 0 },
        { "1000 kept of many", regionsList (20 * records), 1000 },
        { "a record beyond the bytes read", hugeName, 0 },
        { "records before it are kept", regionsList (3, 0, hugeName), 3 },
        { "commas inside records and strings do not count",
          R"({"regions": [{"name": ")" + std::string ((size_t) records, ',') + R"(", "start": 1, "x": [)" + regionsList (records) + "]}, "
              + valid + "]}",
          2 },
    };

    // Each list is read twice, directly and as a REGN chunk in a file, since both ways must stop
    // at the same record. The first two cases sit on either side of the limit: behind records - 1
    // dropped entries the valid one is the last to be read, behind one more it is the first to be
    // left out.
    for (const auto& c : cases)
    {
        EXPECT_EQ (zizivedi::regionsFromJson (c.list).size(), c.kept) << c.what;
        EXPECT_EQ (regionsReadFromFile (c.list), c.kept) << c.what;
    }
}

TEST (CurveFileGolden, AHugeRegionListCostsNoMoreThanTheRecordsRead)
{
    // What a list of maxRegionRecords records costs to read, against one fifty times as long.
    const auto cost = [] (int records)
    {
        const auto list = regionsList (records);
        auto file = FileBytes::header (2, 2);
        file.chunk ("META", goldenMeta).chunk ("REGN", list).chunk ("CURV", goldenCurv());
        // Counting starts once the list and the file are built, because these grow with the number
        // of records and would hide the cost of the read.
        const zizivedi::test::AllocationCounter counter;
        const auto curve = file.read (CurveFile::fullDepth);
        EXPECT_EQ (curve.has_value() ? curve->regions.size() : 0u, 1000u);
        return std::pair<std::int64_t, size_t> { counter.allocations(), counter.largestAllocation() };
    };

    const auto [allocations, largest] = cost ((int) CurveFile::maxRegionRecords);
    const auto [hugeAllocations, hugeLargest] = cost (50 * (int) CurveFile::maxRegionRecords);
    // The second list is fifty times as long, so a reader that parsed all of it would need far
    // more allocations. The tenth on top leaves room for small differences: 1000 allocations would
    // allow 1100.
    EXPECT_LE (hugeAllocations, allocations + allocations / 10);
    EXPECT_LE (hugeLargest, 2 * largest);
}

TEST (CurveFileGolden, AFullListOfRegionsAsWrittenIsReadWhole)
{
    // 1000 spans with long ids and names of 64 characters beyond U+FFFF, each written as two
    // escapes: the most a list saved here holds.
    juce::String name;
    // Each of these characters is written as two escapes of six bytes, so a name takes 64 * 12 =
    // 768 bytes and the thousand names together 768,000.
    for (int i = 0; i < 64; ++i)
        name += juce::String::charToString ((juce::juce_wchar) 0x1f3b5);

    ReferenceCurve curve;
    for (int i = 0; i < 1000; ++i)
        curve.regions.push_back ({ juce::String (1000000000 + i), name, 1000.123456789 + i, 4000.987654321 + i, false });

    const auto text = regionsToJson (curve.regions);
    // The factor of 4 leaves a margin between the largest list expected here and the byte limit.
    // Raising the region count or the name length eats into it, and beyond the limit regions at
    // the end would be lost on reading.
    EXPECT_LT ((size_t) text.getNumBytesAsUTF8(), CurveFile::maxRegionsBytes / 4);

    const auto bytes = CurveFile::write (curve);
    const auto back = CurveFile::read (bytes.getData(), bytes.getSize(), CurveFile::fullDepth);
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->regions.size(), 1000u);
    EXPECT_EQ (back->regions.back().name, name);
    EXPECT_EQ (back->regions.back().id, "1000000999");
}

//==================================================================================================
// Every reader error, each from a file that has that fault.

struct ErrorCase
{
    const char* what;
    // A function and not the bytes themselves, so that each file is built when its own case runs
    // and not while the static table is set up.
    std::function<FileBytes()> make;
    int depth;
    const char* error;
};

// GoogleTest finds this by argument lookup and prints the text for the parameter instead of its
// raw bytes. It has to stay in the namespace of ErrorCase for that.
void PrintTo (const ErrorCase& c, std::ostream* os)
{
    *os << c.what;
}

class CurveFileErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P (CurveFileErrors, GiveTheirMessage)
{
    const auto& c = GetParam();
    // Runs once for each entry of every table instantiated for this suite and compares the message
    // exactly, so a changed wording in the reader has to be changed in the tables too.
    EXPECT_EQ (c.make().errorAt (c.depth), c.error);
}

FileBytes withMeta()
{
    // A valid file up to this point. The damaged chunk that follows is then the only possible
    // reason for an error, and not the lack of META.
    auto f = FileBytes::header();
    f.chunk ("META", R"({"name": "m"})");
    return f;
}

FileBytes withChunk (const std::string& tag, const FileBytes& payload, std::int64_t length = -1)
{
    auto f = withMeta();
    f.chunk (tag, payload, length);
    return f;
}

// A WBIN chunk with one window has 12 + 1440 = 1452 bytes, so a length of 1453 is too long by a
// single byte. It is refused at depth 1 as well, where the content is not used, since the reader
// needs the length to find the next chunk. The "over the limit" counts are each one above the
// largest count allowed.
const ErrorCase errorCases[] = {
    { "empty", [] { return FileBytes(); }, 2, "not a Zizivedi curve file" },
    { "three bytes", [] { return FileBytes().text ("RFC"); }, 1, "not a Zizivedi curve file" },
    { "other magic", [] { return FileBytes().text ("RIFF").u32 (2).u32 (2); }, 2, "not a Zizivedi curve file" },
    { "version 0", [] { return FileBytes::header (0); }, 2, "bad format version" },
    { "negative version", [] { return FileBytes::header (-2); }, 1, "bad format version" },
    { "magic only", [] { return FileBytes().text ("RFCV"); }, 2, "bad format version" },
    { "header only", [] { return FileBytes::header(); }, 2, "no META chunk" },
    { "no META",
      []
      {
          auto f = FileBytes::header();
          f.chunk ("STAT", "{}");
          return f;
      },
      1, "no META chunk" },
    { "truncated WBIN", [] { return withChunk ("WBIN", goldenWbin (1), 1453); }, 2, "truncated chunk WBIN" },
    { "truncated at depth 1", [] { return withChunk ("WBIN", goldenWbin (1), 1453); }, 1, "truncated chunk WBIN" },
    { "truncated huge length", [] { return withChunk ("META", FileBytes().text ("{}"), 0xffffffffLL); }, 1, "truncated chunk META" },
    { "bin count",
      []
      {
          auto p = goldenCurv();
          // Replaces the lowest byte of the band count. As 240 fits in one byte, the whole count
          // becomes 239 while the data stays the same.
          p.bytes[0] = 239;
          return withChunk ("CURV", p);
      },
      1, "unexpected bin count" },
    { "WLUF over the limit", [] { return withChunk ("WLUF", FileBytes().u32 (1048577)); }, 2, "too many windows" },
    { "WBIN two groups",
      []
      {
          auto p = goldenWbin (1);
          // Offset 4 is the group count and offset 8 the band count; the window count at offset 0
          // stays valid, so only the layout is wrong.
          p.bytes[4] = 2;
          return withChunk ("WBIN", p);
      },
      2, "unexpected window layout" },
    { "WBIN 241 bands",
      []
      {
          auto p = goldenWbin (1);
          p.bytes[8] = 241;
          return withChunk ("WBIN", p);
      },
      2, "unexpected window layout" },
    { "WBIN over the limit", [] { return withChunk ("WBIN", FileBytes().u32 (1048577).u32 (3).u32 (240)); }, 2,
      "unexpected window layout" },
    { "BLKS rate",
      []
      {
          auto p = goldenBlks();
          p.bytes[0] = 9;
          return withChunk ("BLKS", p);
      },
      2, "unexpected block data" },
    { "BLKS six series", [] { return withChunk ("BLKS", goldenBlks (6)); }, 2, "unexpected block data" },
    { "BLKS over the limit", [] { return withChunk ("BLKS", FileBytes().u32 (10).u32 (7).u32 (10485761)); }, 2, "unexpected block data" },
    { "TSER rate",
      []
      {
          auto p = goldenTser();
          p.bytes[0] = 11;
          return withChunk ("TSER", p);
      },
      2, "unexpected time series" },
    { "TSER over the limit", [] { return withChunk ("TSER", FileBytes().u32 (10).u32 (10485761)); }, 2, "unexpected time series" },
    { "100 and 99 windows",
      []
      {
          // Both chunks are valid on their own; the fault shows only when their window counts are
          // compared.
          auto f = withChunk ("WLUF", goldenWluf (100));
          f.chunk ("WBIN", goldenWbin (99));
          return f;
      },
      2, "window data doesn't match" },
};

INSTANTIATE_TEST_SUITE_P (Table, CurveFileErrors, ::testing::ValuesIn (errorCases));

// Counts that the chunk's own length cannot hold: each would have the reader allocate far more
// than the file holds, or read the next chunk's bytes as records.
const ErrorCase countCases[] = {
    { "WLUF count beyond its chunk", [] { return withChunk ("WLUF", FileBytes().u32 (1000).f32 (-14.0f)); }, 2, "too many windows" },
    { "WLUF negative count", [] { return withChunk ("WLUF", FileBytes().u32 (0xffffffffu)); }, 2, "too many windows" },
    { "WLUF without its count", [] { return withChunk ("WLUF", FileBytes()); }, 2, "too many windows" },
    { "WBIN count beyond its chunk", [] { return withChunk ("WBIN", FileBytes().u32 (1048576).u32 (3).u32 (240)); }, 2,
      "unexpected window layout" },
    { "WBIN one window short",
      []
      {
          // The head claims 3 windows, which need 12 + 3 * 1440 = 4332 bytes, but the payload has
          // the 2892 bytes of two.
          auto p = goldenWbin (2);
          p.bytes[0] = 3;
          return withChunk ("WBIN", p);
      },
      2, "unexpected window layout" },
    { "WBIN negative count", [] { return withChunk ("WBIN", FileBytes().u32 (0x80000000u).u32 (3).u32 (240)); }, 2,
      "unexpected window layout" },
    { "TSER count beyond its chunk", [] { return withChunk ("TSER", FileBytes().u32 (10).u32 (10485760)); }, 2, "unexpected time series" },
    { "TSER negative count", [] { return withChunk ("TSER", FileBytes().u32 (10).u32 (0xfffffff0u)); }, 2, "unexpected time series" },
    { "TSER reads into the next chunk",
      []
      {
          // Three steps need 18 bytes, and this chunk ends right after its head. The next chunk
          // adds 28 bytes behind it, so a check against the size of the file would pass; only one
          // against the chunk's own length fails.
          auto f = withChunk ("TSER", FileBytes().u32 (10).u32 (3));
          f.chunk ("XTRA", FileBytes().u32 (0).u32 (0).u32 (0).u32 (0).u32 (0));
          return f;
      },
      2, "unexpected time series" },
    { "BLKS count beyond its chunk", [] { return withChunk ("BLKS", FileBytes().u32 (10).u32 (7).u32 (10485760)); }, 2,
      "unexpected block data" },
    { "BLKS negative series count", [] { return withChunk ("BLKS", FileBytes().u32 (10).u32 (0xffffffffu).u32 (1)); }, 2,
      "unexpected block data" },
    { "BLKS product wraps in 32 bits", [] { return withChunk ("BLKS", FileBytes().u32 (10).u32 (0x40000000u).u32 (4)); }, 2,
      "unexpected block data" },
    { "BLKS series beyond its chunk",
      []
      {
          // Eight series of two blocks take 12 + 64 = 76 bytes, and the length says 68, which is
          // enough for seven. The reader uses only seven, but the count it was told must fit all
          // the same.
          auto p = goldenBlks (8);
          auto f = withChunk ("BLKS", p, (std::int64_t) p.bytes.size() - 8);
          f.chunk ("XTRA", FileBytes().u32 (0).u32 (0));
          return f;
      },
      2, "unexpected block data" },
};

// Uses the same test body; the prefix keeps the names apart from those of the first table. In the
// case with the wrapping product, 0x40000000 series * 4 blocks is 2^32, which is 0 in 32 bits, so
// only a wider multiplication sees that it does not fit.
INSTANTIATE_TEST_SUITE_P (Counts, CurveFileErrors, ::testing::ValuesIn (countCases));

TEST (CurveFileErrors, WindowMismatchIsAcceptedAtDepthOne)
{
    auto f = withChunk ("WLUF", goldenWluf (100));
    f.chunk ("WBIN", goldenWbin (99));
    // At this depth the reader passes over the content of both chunks, so the two counts are never
    // compared. The same file fails at full depth.
    EXPECT_TRUE (f.read (CurveFile::summaryDepth).has_value());
}

TEST (CurveFileErrors, CountsThatFitStillRead)
{
    // Extra bytes after the records are allowed; seven of eight series are taken.
    auto wluf = goldenWluf (2);
    // Four bytes after the last loudness value: the count must not ask for more than the chunk
    // holds, but it may ask for less.
    wluf.u32 (0xdeadbeef);
    auto f = withChunk ("WLUF", wluf);
    f.chunk ("WBIN", goldenWbin (2)).chunk ("BLKS", goldenBlks (8)).chunk ("TSER", goldenTser());

    juce::String error;
    const auto c = f.read (CurveFile::fullDepth, &error);
    ASSERT_TRUE (c.has_value()) << error;
    EXPECT_EQ (c->windowLoudness.size(), 2u);
    // The seventh series, as in a file with seven. The eighth, which would start with 70.5, is
    // ignored.
    EXPECT_EQ (c->blocks.leftRightMean, (std::vector<float> { 60.5f, 61.5f }));
    EXPECT_EQ (c->timeSeries.momentary.size(), 2u);
}

TEST (CurveFileErrors, TrailingBytesAndRepeatedChunks)
{
    auto f = withMeta();
    f.chunk ("META", R"({"name": "second", "colour": "#000000"})");
    f.chunk ("XTRA", "a").chunk ("XTRA", "b");
    f.text ("1234567"); // fewer than 8 bytes: ignored

    const auto c = f.read (CurveFile::fullDepth);
    ASSERT_TRUE (c.has_value());
    // A known chunk that occurs twice is read again, and the later name wins. Unknown chunks are
    // collected instead, so both XTRA entries stay.
    EXPECT_EQ (c->name, "second");
    EXPECT_EQ (c->extraChunks.size(), 2u);
}

TEST (CurveFileErrors, ErrorStringUntouchedOnSuccessAndResultEmptyOnFailure)
{
    juce::String error = "before";
    EXPECT_TRUE (withMeta().read (CurveFile::fullDepth, &error).has_value());
    // A successful read leaves the caller's text alone, so an old message can remain there.
    // Callers have to test the result and not the string.
    EXPECT_EQ (error, "before");

    EXPECT_FALSE (FileBytes().read (CurveFile::fullDepth).has_value()); // no error pointer
    // A null pointer is refused even though the size claims 100 bytes.
    EXPECT_FALSE (CurveFile::read (nullptr, 100, CurveFile::fullDepth).has_value());
}

//==================================================================================================
TEST (CurveFileDisk, LoadAndLoadSummary)
{
    TempFolder temp;
    const auto file = temp / "a.zarudor";
    const auto curve = richCurve();
    ASSERT_TRUE (CurveFile::save (curve, file));

    const auto full = CurveFile::load (file);
    ASSERT_TRUE (full.has_value());
    expectSameCurve (curve, *full);

    const auto summary = CurveFile::loadSummary (file);
    ASSERT_TRUE (summary.has_value());
    EXPECT_EQ (summary->name, curve.name);
    EXPECT_TRUE (summary->windowBins.empty());

    juce::String error;
    EXPECT_FALSE (CurveFile::load (temp / "missing.zarudor", &error).has_value());
    EXPECT_EQ (error, "can't read " + (temp / "missing.zarudor").getFullPathName());

    // A folder exists but has no content to read, so it gives the same message as an absent file.
    EXPECT_FALSE (CurveFile::load (temp.get(), &error).has_value());
    EXPECT_EQ (error, "can't read " + temp.get().getFullPathName());
    EXPECT_FALSE (CurveFile::loadSummary (temp / "missing.zarudor").has_value());

    const auto garbage = temp / "garbage.zarudor";
    ASSERT_TRUE (garbage.replaceWithText ("this is no curve"));
    EXPECT_FALSE (CurveFile::load (garbage, &error).has_value());
    // A file that can be read but holds something else gives the reader's message and not the one
    // with the path, which tells the two failures apart.
    EXPECT_EQ (error, "not a Zizivedi curve file");
    EXPECT_FALSE (CurveFile::loadSummary (garbage).has_value());
}

TEST (CurveFileDisk, SaveReplacesAndLeavesNoTemporaryFile)
{
    TempFolder temp;
    const auto file = temp / "b.zarudor";
    // The first save has to replace content that is no curve at all, the second one a valid curve.
    ASSERT_TRUE (file.replaceWithText ("old"));

    auto curve = richCurve (2, 10);
    ASSERT_TRUE (CurveFile::save (curve, file));
    curve.name = "renamed";
    ASSERT_TRUE (CurveFile::save (curve, file));

    EXPECT_EQ (CurveFile::load (file)->name, "renamed");
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no hidden leftovers

    // Saving does not create the parent folder; it reports failure instead.
    EXPECT_FALSE (CurveFile::save (curve, (temp / "no such folder").getChildFile ("c.zarudor")));
}

TEST (CurveFileDisk, SaveThatCannotReplaceKeepsTheOldFile)
{
    TempFolder temp;
    const auto file = temp / "locked.zarudor";
    auto curve = richCurve (2, 10);
    curve.name = "old";
    ASSERT_TRUE (CurveFile::save (curve, file));

    // An immutable file (root ignores permissions) or a read-only folder cannot be replaced.
    const bool root = geteuid() == 0;
    const auto locked = root ? runCommand ({ "chattr", "+i", file.getFullPathName() }).exitCode == 0 : temp.get().setReadOnly (true);

    if (! locked)
        GTEST_SKIP() << "this file system cannot lock a file";

    curve.name = "new";
    const auto saved = CurveFile::save (curve, file);

    // The lock is taken off before the checks, because a failing ASSERT returns from the test at
    // once and would leave the file or folder locked.
    if (root)
        runCommand ({ "chattr", "-i", file.getFullPathName() });
    else
        temp.get().setReadOnly (false);

    EXPECT_FALSE (saved);
    const auto old = CurveFile::load (file);
    ASSERT_TRUE (old.has_value());
    EXPECT_EQ (old->name, "old");
    // Still a single entry, hidden ones included: a save that fails at the last step has to remove
    // what it had written so far.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (CurveFileJson, PercentileObjects)
{
    const auto json = zizivedi::percentilesToJson ({ 1.5f, NAN, -INFINITY });
    // JSON has no notation for NaN or infinity, so both become null. Reading null gives NaN, which
    // means that a -infinity percentile does not come back as such.
    EXPECT_EQ (juce::JSON::toString (json, true), R"({"p10": 1.5, "p50": null, "p90": null})");

    const auto p = zizivedi::percentilesFromJson (juce::JSON::parse (R"({"p10": 2, "p50": "3", "p90": 4.25})"));
    EXPECT_EQ (p.p10, 2.0f);
    // The text "3" is not converted but reads as NaN, and the values around it are unaffected.
    EXPECT_TRUE (std::isnan (p.p50));
    EXPECT_EQ (p.p90, 4.25f);

    const auto none = zizivedi::percentilesFromJson (juce::var());
    EXPECT_TRUE (std::isnan (none.p10) && std::isnan (none.p50) && std::isnan (none.p90));
}

TEST (CurveFileJson, StreamHelpers)
{
    FileBytes b;
    b.f32 (1.25f).f32 (-3.0f).u16 (halfMinus150).u16 (halfOne);
    // With false the stream uses the bytes in place instead of copying them, so b has to outlive
    // it and must not be appended to.
    juce::MemoryInputStream in (b.bytes.data(), b.bytes.size(), false);

    EXPECT_EQ (zizivedi::readFloats (in, 2), (std::vector<float> { 1.25f, -3.0f }));
    // Only two half floats are left after the first call, and the third reads as 0. The result
    // always has the requested length, so a caller has to check beforehand that the data is there,
    // as the count cases above demand of the chunk reader.
    EXPECT_EQ (zizivedi::readHalfFloats (in, 3), (std::vector<float> { -150.0f, 1.0f, 0.0f }));
}

} // namespace
