/*
 * Turns a session's state into a juce::ValueTree stream and back. Writing puts unknown properties
 * into a tree first, then the known ones, and streams it. Reading walks the bytes by hand,
 * checking lengths and UTF-8 before JUCE decodes text, and builds a tree that readSessionTree
 * interprets with ranges and defaults. A broken layout rejects the whole state, while a single
 * unusable value costs only that value. Properties with unfamiliar names are carried along so that
 * a later write can put them back.
 */
#include "plugin/SessionState.h"

#include "library/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zizivedi
{

namespace
{
// Both the tree's type and the first string in the stream; a stream that starts with another
// string is rejected.
const juce::Identifier treeType { "DavudavaDuraziv" };

namespace Keys
{
// These names are the stored format. Renaming one leaves the value in existing sessions unread
// under its old name, and a new key must also be added to knownSessionKeys.
const juce::Identifier schemaVersion { "schemaVersion" }, mono { "mono" }, protectionArmed { "protectionArmed" },
    referenceId { "referenceId" }, referenceName { "referenceName" }, response { "response" }, showMixRange { "showMixRange" },
    showReferenceMedian { "showReferenceMedian" }, showDeltaArea { "showDeltaArea" }, showTonal { "showTonal" },
    showMeters { "showMeters" }, referencesCollapsed { "referencesCollapsed" }, showReference { "showReference" }, channel { "channel" },
    smoothingOctaves { "smoothingOctaves" }, closedFolders { "closedFolders" }, openFolders { "openFolders" }, tilt { "tilt" },
    bandsView { "bandsView" }, crossovers { "crossovers" }, frozenCurve { "frozenCurve" }, vuView { "vuView" },
    combinedBars { "combinedBars" }, peakHoldForever { "peakHoldForever" }, vuPeakMode { "vuPeakMode" }, vuLongTerm { "vuLongTerm" },
    stereoCollapsed { "stereoCollapsed" }, meterScale { "meterScale" }, vuCalibrationDb { "vuCalibrationDb" }, listenB { "listenB" },
    listenPosition { "listenPosition" }, listenBar { "listenBar" }, matchLevel { "matchLevel" }, listenRegion { "listenRegion" },
    compareRegion { "compareRegion" }, meterView { "meterView" };
} // namespace Keys

// Arrays are skipped on reading, since strings nested in them would reach JUCE's decoder without a
// UTF-8 check.
constexpr int arrayTypeByte = 7; // juce::var's stream tag of an array
constexpr int maxSchemaVersion = 1048576;
constexpr float frozenNonFiniteDb = -200.0f;
constexpr double minSmoothingOctaves = 1.0 / 3.0, maxSmoothingOctaves = 3.0;
constexpr double maxTilt = 6.0;
constexpr double minCrossoverHz = 25.0, maxCrossoverHz = 18000.0;
constexpr size_t maxCrossovers = 5;
constexpr int maxMeterScale = 64;
constexpr double minVuCalibrationDb = -30.0, maxVuCalibrationDb = 0.0;
// Six flags, the meter scale and the VU calibration, in that order.
constexpr int legacyMeterViewPieces = 8;
// The curve is stored as raw floats, so a blob counts as a curve only at exactly this size.
constexpr size_t frozenCurveBytes = View::numFrozenValues * sizeof (float);

constexpr int stringTypeByte = 5; // juce::var's stream tag of a string

/** Zero-terminated, well-formed UTF-8 that starts at start and ends before end. JUCE's own UTF-8
    decoder must never see anything else: it reads malformed sequences past their end. */
bool isWellFormedTextAt (const char* start, const char* end)
{
    // The order matters: memchr first proves that a terminator lies before end, and only then may
    // isWellFormedUtf8, which is given no end, walk the text.
    return start < end && std::memchr (start, 0, (size_t) (end - start)) != nullptr && isWellFormedUtf8 (start);
}

// Gives a number only when it is finite, so callers can clamp it and cast it to int without
// undefined behaviour. A property of another kind gives nullopt, which leaves the fallback to the
// caller.
std::optional<double> finiteNumber (const juce::ValueTree& tree, const juce::Identifier& key)
{
    const auto& v = tree.getProperty (key);

    if (! isJsonNumber (v))
        return std::nullopt;

    const auto value = (double) v;
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

// Leaves target at its default when the property is missing or is a double or a string. Integers
// count as flags: 0 is false, 2 is true.
void readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool& target)
{
    const auto& v = tree.getProperty (key);

    if (v.isBool() || v.isInt() || v.isInt64())
        target = (juce::int64) v != 0;
}

/** Lines ending at "\n", "\r\n" or a lone "\r"; empty and blank lines dropped. */
juce::StringArray cleanLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    auto flush = [&lines] (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        juce::String line (start, end);

        // Trimming only decides whether the line is blank; a kept line retains its spaces.
        // "a\r\n\r\n b\r" gives "a" and " b".
        if (line.trim().isNotEmpty())
            lines.add (line);
    };

    while (! p.isEmpty())
    {
        const auto c = *p;

        if (c == '\n' || c == '\r')
        {
            flush (lineStart, p);
            ++p;

            // Takes "\r\n" as one ending. Looking at *p is valid even after a final "\r", since
            // the string's terminator is there.
            if (c == '\r' && *p == '\n')
                ++p;

            lineStart = p;
        }
        else
        {
            ++p;
        }
    }

    // The last line may have no ending, so what remains is added here; after a trailing newline it
    // is empty and dropped.
    flush (lineStart, p);
    return lines;
}

// Empty pieces are kept, so "1,,0" gives three and later pieces keep their positions, which
// readLegacyMeterView relies on. An empty text gives none.
juce::StringArray splitAtCommas (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", "");
    return pieces;
}

// Writes one decimal per frequency, as in "120.0,500.0", the precision readCrossovers rounds to.
juce::String crossoverText (const std::vector<double>& crossovers)
{
    juce::StringArray pieces;

    for (auto hz : crossovers)
        pieces.add (juce::String (hz, 1));

    return pieces.joinIntoString (",");
}

// Replaces crossovers only when one to five usable frequencies remain; otherwise the caller's list
// stays as it was. "500,120.04,120,10" becomes 120 and 500: 120.04 rounds to 120.0, the duplicate
// goes, and 10 is below the range.
void readCrossovers (const juce::String& text, std::vector<double>& crossovers)
{
    std::vector<double> values;

    for (const auto& piece : splitAtCommas (text))
    {
        // Stored to 0.1 Hz: round first, so two values that write alike read back as one.
        const auto hz = std::round (piece.getDoubleValue() * 10.0) / 10.0;

        // The range applies to the rounded value, so 24.96 passes as 25.0. Text that is no number
        // parses as 0 and is dropped, and a NaN fails both comparisons, so it never reaches the
        // sort.
        if (hz >= minCrossoverHz && hz <= maxCrossoverHz)
            values.push_back (hz);
    }

    // std::unique removes only neighbouring duplicates, so the values must be sorted first.
    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());

    if (! values.empty() && values.size() <= maxCrossovers)
        crossovers = std::move (values);
}

// Reads the single comma-separated property that schema version 1 used for the meter options.
// "1,0,0,1,0,0,12,-18" turns on vuView and vuPeakMode, sets the scale to 12 and the calibration to
// -18 dB. With fewer than eight pieces nothing changes.
void readLegacyMeterView (const juce::ValueTree& tree, View& view)
{
    const auto pieces = splitAtCommas (tree.getProperty (Keys::meterView).toString());

    if (pieces.size() < legacyMeterViewPieces)
        return;

    // The order is that of the stored pieces, not of the view's fields; moving an entry would
    // assign old sessions' flags to the wrong options.
    bool* flags[] = { &view.vuView, &view.combinedBars, &view.peakHoldForever, &view.vuPeakMode, &view.vuLongTerm, &view.stereoCollapsed };

    for (int i = 0; i < 6; ++i)
        *flags[i] = pieces[i] == "1";

    view.meterScale = juce::jlimit (0, maxMeterScale, pieces[6].getIntValue());

    const auto calibration = pieces[7].getDoubleValue();
    // "default" is ruled out by name because it would parse as 0, which is a valid calibration.
    // NaN means that no calibration is set.
    view.vuCalibrationDb = pieces[7] != "default" && std::isfinite (calibration) && calibration <= maxVuCalibrationDb
                                   && calibration >= minVuCalibrationDb
                               ? (float) calibration
                               : std::numeric_limits<float>::quiet_NaN();
}

void readMeterOptions (const juce::ValueTree& tree, View& view)
{
    readBool (tree, Keys::vuView, view.vuView);
    readBool (tree, Keys::combinedBars, view.combinedBars);
    readBool (tree, Keys::peakHoldForever, view.peakHoldForever);
    readBool (tree, Keys::vuPeakMode, view.vuPeakMode);
    readBool (tree, Keys::vuLongTerm, view.vuLongTerm);
    readBool (tree, Keys::stereoCollapsed, view.stereoCollapsed);

    const auto scale = finiteNumber (tree, Keys::meterScale);
    // Clamped as a double before the cast, since a huge value such as 1e12 does not fit an int; it
    // becomes 64. A fraction is cut off, so 12.7 gives 12.
    view.meterScale = scale ? (int) juce::jlimit (0.0, (double) maxMeterScale, *scale) : 0;

    const auto calibration = finiteNumber (tree, Keys::vuCalibrationDb);
    // An out-of-range calibration is discarded, not clamped: -40 gives NaN, the same as a missing
    // one.
    view.vuCalibrationDb = calibration && *calibration >= minVuCalibrationDb && *calibration <= maxVuCalibrationDb
                               ? (float) *calibration
                               : std::numeric_limits<float>::quiet_NaN();
}

// Decides which meter reader runs. A missing or unusable version counts as legacy, and so do 0 and
// 1.9, since clamping and truncation bring both to 1; 2 does not. The upper clamp keeps the cast
// within int.
bool isLegacy (const juce::ValueTree& tree)
{
    const auto version = finiteNumber (tree, Keys::schemaVersion);

    if (! version)
        return true;

    return (int) juce::jlimit (1.0, (double) maxSchemaVersion, *version) == 1;
}
} // namespace

// The names readSessionTree does not carry over as unknown. A key left out would return through
// unknownProperties on the next write, which matters for those written conditionally: an old
// frozenCurve would reappear after unfreezing. meterView is listed though it is never written, so
// the old property disappears once a session is saved again.
const std::array<juce::Identifier, 36>& knownSessionKeys()
{
    static const std::array<juce::Identifier, 36> keys {
        Keys::schemaVersion,   Keys::mono,         Keys::protectionArmed,  Keys::referenceId,
        Keys::referenceName,   Keys::response,     Keys::showMixRange,     Keys::showReferenceMedian,
        Keys::showDeltaArea,   Keys::showTonal,    Keys::showMeters,       Keys::referencesCollapsed,
        Keys::showReference,   Keys::channel,      Keys::smoothingOctaves, Keys::closedFolders,
        Keys::openFolders,     Keys::tilt,         Keys::bandsView,        Keys::crossovers,
        Keys::frozenCurve,     Keys::vuView,       Keys::combinedBars,     Keys::peakHoldForever,
        Keys::vuPeakMode,      Keys::vuLongTerm,   Keys::stereoCollapsed,  Keys::meterScale,
        Keys::vuCalibrationDb, Keys::listenB,      Keys::listenPosition,   Keys::listenBar,
        Keys::matchLevel,      Keys::listenRegion, Keys::compareRegion,    Keys::meterView
    };
    return keys;
}

juce::ValueTree writeSessionTree (const SessionState& state)
{
    juce::ValueTree tree (treeType);

    // Unknown properties go in first, so that a known key set below replaces one with the same
    // name.
    for (const auto& [name, value] : state.unknownProperties)
        tree.setProperty (name, value, nullptr);

    const auto& v = state.view;
    auto set = [&tree] (const juce::Identifier& key, const juce::var& value) { tree.setProperty (key, value, nullptr); };

    set (Keys::schemaVersion, SessionState::schemaVersion);
    set (Keys::mono, state.mono);
    set (Keys::protectionArmed, state.protectionArmed);
    set (Keys::referenceId, state.referenceId);
    set (Keys::referenceName, state.referenceName);
    set (Keys::response, (int) v.response);
    set (Keys::showMixRange, v.showMixRange);
    set (Keys::showReferenceMedian, v.showReferenceMedian);
    set (Keys::showDeltaArea, v.showDeltaArea);
    set (Keys::showTonal, v.showTonal);
    set (Keys::showMeters, v.showMeters);
    set (Keys::referencesCollapsed, v.referencesCollapsed);
    set (Keys::showReference, v.showReference);
    set (Keys::channel, (int) v.channel);
    set (Keys::smoothingOctaves, v.smoothingOctaves);

    // One of the two lists is written, never both, and its key tells the reader which kind it is.
    // An empty list is still written, which keeps "none" apart from "not stored".
    if (v.closedFolders)
        set (Keys::closedFolders, v.closedFolders->joinIntoString ("\n"));
    else
        set (Keys::openFolders, v.openFolders.joinIntoString ("\n"));

    set (Keys::tilt, v.tilt);
    set (Keys::bandsView, v.bandsView);
    set (Keys::crossovers, crossoverText (v.crossovers));

    // The property's presence is the frozen flag; without it the view reads back as not frozen.
    if (v.frozen)
        set (Keys::frozenCurve, juce::var (juce::MemoryBlock (v.frozenCurve.data(), frozenCurveBytes)));

    set (Keys::vuView, v.vuView);
    set (Keys::combinedBars, v.combinedBars);
    set (Keys::peakHoldForever, v.peakHoldForever);
    set (Keys::vuPeakMode, v.vuPeakMode);
    set (Keys::vuLongTerm, v.vuLongTerm);
    set (Keys::stereoCollapsed, v.stereoCollapsed);
    set (Keys::meterScale, v.meterScale);

    // NaN, meaning no calibration, is left out, and a missing property reads back as NaN.
    if (std::isfinite (v.vuCalibrationDb) && v.vuCalibrationDb >= minVuCalibrationDb)
        set (Keys::vuCalibrationDb, (double) v.vuCalibrationDb);

    set (Keys::listenB, state.listenB);
    set (Keys::listenPosition, state.listenPosition);
    set (Keys::listenBar, v.listenBar);
    set (Keys::matchLevel, v.matchLevel);
    set (Keys::listenRegion, v.listenRegion);
    set (Keys::compareRegion, v.compareRegion);
    return tree;
}

// Replaces whatever block held. The stream trims the block to the bytes written when it is
// destroyed, so the size is final only after this returns.
void writeSessionState (const SessionState& state, juce::MemoryBlock& block)
{
    block.reset();
    juce::MemoryOutputStream stream (block, false);
    writeSessionTree (state).writeToStream (stream);
}

// Follows ValueTree's stream layout: type name, property count, then for each property a
// zero-terminated name, a length and a payload that starts with a type tag. Parsing by hand lets
// one bad value be skipped by its length. Anything after the properties, such as child trees, is
// not read.
std::optional<SessionState> readSessionState (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes < 1 || numBytes > SessionState::maxDataBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);
    const auto* end = bytes + numBytes;
    juce::MemoryInputStream stream (data, numBytes, false);

    // The check must come before readString, which hands the bytes to JUCE's UTF-8 decoder.
    if (! isWellFormedTextAt (bytes, end) || stream.readString() != treeType.toString())
        return std::nullopt;

    const auto count = stream.readCompressedInt();

    if (count < 0 || count > SessionState::maxProperties)
        return std::nullopt;

    juce::ValueTree tree (treeType);

    // Data that ends between two properties keeps those read so far, even if count promised more.
    for (int i = 0; i < count && ! stream.isExhausted(); ++i)
    {
        const auto* nameStart = bytes + stream.getPosition();
        // The stream is not exhausted, so at least one byte remains to search. Without a
        // terminator the next property cannot be found, and the whole state is rejected.
        const auto* nameEnd = static_cast<const char*> (std::memchr (nameStart, 0, (size_t) (end - nameStart)));

        if (nameEnd == nullptr)
            return std::nullopt;

        // A name that is not UTF-8 is passed over with its value, never decoded.
        const auto nameIsText = isWellFormedUtf8 (nameStart);
        // The "?" keeps the name non-empty, so the test below does not reject the whole state; the
        // property itself is skipped further down.
        const auto name = nameIsText ? juce::String::fromUTF8 (nameStart, (int) (nameEnd - nameStart)) : juce::String ("?");
        stream.setPosition (nameEnd + 1 - bytes);
        // Taken before the length is read, because the value's own stream must start with the
        // length word.
        const auto valueStart = stream.getPosition();
        const auto length = stream.readCompressedInt();

        // Compared with the bytes that remain, so the payload lies fully inside the data and the
        // accesses below stay in bounds.
        if (length < 0 || name.isEmpty() || stream.getNumBytesRemaining() < length)
            return std::nullopt;

        const auto payload = stream.getPosition();
        // Moves on to the next property before the value is examined, so each continue below
        // leaves the stream in the right place.
        stream.skipNextBytes (length);

        // The length is tested first, since an empty payload has no tag byte to look at.
        if (length == 0 || ! nameIsText || bytes[payload] == arrayTypeByte)
            continue;

        // Checks the text behind the tag, terminator included: "ab" has length 4, for the tag, two
        // letters and the zero.
        if (bytes[payload] == stringTypeByte && ! isWellFormedTextAt (bytes + payload + 1, bytes + payload + length))
            continue;

        // The length word and the payload, as juce::var::readFromStream expects them.
        juce::MemoryInputStream valueStream (bytes + valueStart, (size_t) (payload + length - valueStart), false);
        auto value = juce::var::readFromStream (valueStream);

        // A tag juce::var does not know decodes to void, which would not survive a rewrite.
        if (value.isVoid())
            continue;

        // A name that occurs twice keeps its last value.
        tree.setProperty (name, std::move (value), nullptr);
    }

    return readSessionTree (tree);
}

// Starts from a default SessionState and overwrites what the tree holds in usable form, so missing
// values keep their defaults. Only a wrong tree type gives nullopt.
std::optional<SessionState> readSessionTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (treeType))
        return std::nullopt;

    SessionState state;
    auto& view = state.view;
    const auto legacy = isLegacy (tree);
    const auto& known = knownSessionKeys();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        // Room for the known names too, so that what is written reads back.
        if (std::find (known.begin(), known.end(), name) == known.end()
            && state.unknownProperties.size() < (size_t) SessionState::maxProperties - known.size())
            state.unknownProperties.emplace_back (name, tree.getProperty (name));
    }

    readBool (tree, Keys::mono, state.mono);
    readBool (tree, Keys::protectionArmed, state.protectionArmed);
    state.referenceId = tree.getProperty (Keys::referenceId).toString();
    state.referenceName = tree.getProperty (Keys::referenceName).toString();

    // Clamping before the cast keeps the enum within 0 to 3: a stored 7 becomes 3, and 1.9 becomes
    // 1.
    if (const auto response = finiteNumber (tree, Keys::response))
        view.response = (ResponseMode) (int) juce::jlimit (0.0, 3.0, *response);

    readBool (tree, Keys::showMixRange, view.showMixRange);
    readBool (tree, Keys::showReferenceMedian, view.showReferenceMedian);
    readBool (tree, Keys::showDeltaArea, view.showDeltaArea);
    readBool (tree, Keys::showTonal, view.showTonal);
    readBool (tree, Keys::showMeters, view.showMeters);

    // A session with both off would show neither, so the tonal part is turned back on.
    if (! view.showMeters && ! view.showTonal)
        view.showTonal = true;

    readBool (tree, Keys::referencesCollapsed, view.referencesCollapsed);
    readBool (tree, Keys::showReference, view.showReference);

    if (const auto channel = finiteNumber (tree, Keys::channel))
        view.channel = (ChannelGroup) (int) juce::jlimit (0.0, 2.0, *channel);

    if (const auto octaves = finiteNumber (tree, Keys::smoothingOctaves))
        view.smoothingOctaves = juce::jlimit (minSmoothingOctaves, maxSmoothingOctaves, *octaves);

    // openFolders wins if both are present. hasProperty is asked rather than testing for text, so
    // that a stored empty list replaces the default.
    if (tree.hasProperty (Keys::openFolders))
        view.openFolders = cleanLines (tree.getProperty (Keys::openFolders).toString());
    else if (tree.hasProperty (Keys::closedFolders))
        view.closedFolders = cleanLines (tree.getProperty (Keys::closedFolders).toString());

    if (const auto tilt = finiteNumber (tree, Keys::tilt))
        view.tilt = juce::jlimit (0.0, maxTilt, *tilt);

    readBool (tree, Keys::bandsView, view.bandsView);

    if (tree.hasProperty (Keys::crossovers))
        readCrossovers (tree.getProperty (Keys::crossovers).toString(), view.crossovers);

    // getBinaryData gives null for other types, and the exact size keeps the copy within both
    // buffers.
    if (const auto* frozen = tree.getProperty (Keys::frozenCurve).getBinaryData();
        frozen != nullptr && frozen->getSize() == frozenCurveBytes)
    {
        std::memcpy (view.frozenCurve.data(), frozen->getData(), frozenCurveBytes);
        view.frozen = true;

        // Replaces NaN and infinities after the copy, so the curve holds finite levels only.
        for (auto& db : view.frozenCurve)
            if (! std::isfinite (db))
                db = frozenNonFiniteDb;
    }

    // The two formats are not mixed: a legacy session's separate meter properties are ignored, and
    // a newer one's meterView is too.
    if (legacy)
        readLegacyMeterView (tree, view);
    else
        readMeterOptions (tree, view);

    readBool (tree, Keys::listenB, state.listenB);

    const auto position = finiteNumber (tree, Keys::listenPosition);
    // A missing or non-finite position gives -1, and lower values are raised to it.
    state.listenPosition = position ? juce::jlimit (-1.0, SessionState::maxListenPositionSeconds, *position) : -1.0;

    readBool (tree, Keys::listenBar, view.listenBar);
    readBool (tree, Keys::matchLevel, view.matchLevel);
    // Cuts an overlong id to the limit instead of dropping it; a missing one becomes empty.
    view.listenRegion = tree.getProperty (Keys::listenRegion).toString().substring (0, SessionState::maxRegionIdLength);
    readBool (tree, Keys::compareRegion, view.compareRegion);
    return state;
}

} // namespace zizivedi
