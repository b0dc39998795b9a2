/*
 * Tests the conversion of a SessionState to and from the byte form of a juce::ValueTree, and pins
 * that form down to property order and value kind. The helpers at the top build trees, turn them
 * into bytes and pass them to readSessionState; other helpers write the stream by hand for input
 * that a ValueTree would not produce. The tests then compare exact bytes, round trips, a table of
 * odd property values, rejected blocks and size limits. The last test compares seed files on disk
 * with the writer's present output, so a change of format shows up there too. The tests share
 * constants and builders but no mutable state, so they can run in any order.
 */
#include "plugin/SessionState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

using namespace zizivedi;

// The reader returns no state for a root of another type. The hand-written streams below spell the
// name out again, so the two must change together.
const juce::Identifier type { "DavudavaDuraziv" };

juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

// Goes through the byte form on purpose: the reader takes a pointer and a size, so a tree built
// here passes the same stream parsing as a saved session.
std::optional<SessionState> readTree (const juce::ValueTree& tree)
{
    const auto block = bytesOf (tree);
    return readSessionState (block.getData(), block.getSize());
}

/** A tree of the current schema with the given properties set in order. */
juce::ValueTree treeWith (std::initializer_list<std::pair<const char*, juce::var>> properties, int version = 4)
{
    juce::ValueTree tree (type);
    // The version goes in first. Passing 1 selects the old layout, in which meterView is honoured;
    // the default 4 makes the reader ignore it.
    tree.setProperty ("schemaVersion", version, nullptr);

    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    return tree;
}

SessionState everythingOffDefault()
{
    SessionState s;
    s.mono = true;
    s.protectionArmed = false;
    s.referenceId = "ref-42";
    s.referenceName = "Night Drive";
    s.listenB = true;
    s.listenPosition = 12.5;
    auto& v = s.view;
    v.showTonal = false;
    v.showMeters = true;
    v.referencesCollapsed = true;
    v.showReference = false;
    v.response = ResponseMode::playthrough;
    v.channel = ChannelGroup::side;
    v.showMixRange = true;
    v.showReferenceMedian = true;
    v.showDeltaArea = false;
    v.smoothingOctaves = 0.5;
    v.closedFolders = juce::StringArray { "Rock", "Jazz" };
    v.tilt = 1.5;
    v.bandsView = true;
    // Each value has at most one decimal, so the rounding done in the text form leaves it
    // unchanged and an exact comparison is possible.
    v.crossovers = { 80.0, 250.5, 2000.0, 9000.0 };
    v.frozen = true;
    // A ramp gives neighbouring points different values, starting at -60.0 and reaching about
    // -52.81 at index 719, so a shifted or partly copied curve cannot pass as equal.
    for (size_t i = 0; i < v.frozenCurve.size(); ++i)
        v.frozenCurve[i] = -60.0f + (float) i * 0.01f;
    v.vuView = true;
    v.combinedBars = true;
    v.peakHoldForever = true;
    v.vuPeakMode = true;
    v.vuLongTerm = false;
    v.stereoCollapsed = true;
    v.meterScale = 17;
    v.vuCalibrationDb = -14.0f;
    v.listenBar = false;
    v.matchLevel = false;
    v.listenRegion = "region-7";
    v.compareRegion = true;
    return s;
}

// Compares field by field so that a failure names the field. A field added to the state has to be
// added here as well, or its loss goes unnoticed. unknownProperties is not compared; other tests
// cover it.
void expectSameState (const SessionState& a, const SessionState& b)
{
    EXPECT_EQ (a.mono, b.mono);
    EXPECT_EQ (a.protectionArmed, b.protectionArmed);
    EXPECT_EQ (a.referenceId, b.referenceId);
    EXPECT_EQ (a.referenceName, b.referenceName);
    EXPECT_EQ (a.listenB, b.listenB);
    EXPECT_EQ (a.listenPosition, b.listenPosition);
    const auto& x = a.view;
    const auto& y = b.view;
    EXPECT_EQ (x.showTonal, y.showTonal);
    EXPECT_EQ (x.showMeters, y.showMeters);
    EXPECT_EQ (x.referencesCollapsed, y.referencesCollapsed);
    EXPECT_EQ (x.showReference, y.showReference);
    EXPECT_EQ (x.response, y.response);
    EXPECT_EQ (x.channel, y.channel);
    EXPECT_EQ (x.showMixRange, y.showMixRange);
    EXPECT_EQ (x.showReferenceMedian, y.showReferenceMedian);
    EXPECT_EQ (x.showDeltaArea, y.showDeltaArea);
    EXPECT_EQ (x.smoothingOctaves, y.smoothingOctaves);
    EXPECT_EQ (x.openFolders, y.openFolders);
    EXPECT_EQ (x.closedFolders, y.closedFolders);
    EXPECT_EQ (x.tilt, y.tilt);
    EXPECT_EQ (x.bandsView, y.bandsView);
    EXPECT_EQ (x.crossovers, y.crossovers);
    EXPECT_EQ (x.frozen, y.frozen);
    EXPECT_EQ (x.frozenCurve, y.frozenCurve);
    EXPECT_EQ (x.vuView, y.vuView);
    EXPECT_EQ (x.combinedBars, y.combinedBars);
    EXPECT_EQ (x.peakHoldForever, y.peakHoldForever);
    EXPECT_EQ (x.vuPeakMode, y.vuPeakMode);
    EXPECT_EQ (x.vuLongTerm, y.vuLongTerm);
    EXPECT_EQ (x.stereoCollapsed, y.stereoCollapsed);
    EXPECT_EQ (x.meterScale, y.meterScale);
    // NaN stands for "no calibration set" and never equals itself, so two NaN values have to be
    // accepted as a match explicitly.
    EXPECT_TRUE (x.vuCalibrationDb == y.vuCalibrationDb || (std::isnan (x.vuCalibrationDb) && std::isnan (y.vuCalibrationDb)));
    EXPECT_EQ (x.listenBar, y.listenBar);
    EXPECT_EQ (x.matchLevel, y.matchLevel);
    EXPECT_EQ (x.listenRegion, y.listenRegion);
    EXPECT_EQ (x.compareRegion, y.compareRegion);
}

TEST (SessionState, KnownKeysAreTheWrittenOnesAndTheLegacyMeterView)
{
    const auto& keys = knownSessionKeys();
    // The 36 keys are the 32 that a default state writes, plus closedFolders, frozenCurve and
    // vuCalibrationDb, which are written only when set, plus meterView, which is only read.
    EXPECT_EQ (keys.size(), 36u);
    EXPECT_EQ (keys.front().toString(), "schemaVersion");
    EXPECT_EQ (keys.back().toString(), "meterView");
    EXPECT_EQ (keys[keys.size() - 2].toString(), "compareRegion");
}

// The tree is built by hand in the order the writer must follow, since a ValueTree streams its
// properties in the order they were added. Value kinds count as well: an int in place of a bool or
// a double gives other bytes even when the value means the same.
TEST (SessionState, BytesEqualTheTreeWrittenByJuce)
{
    auto s = everythingOffDefault();
    s.unknownProperties.push_back ({ "fromTheFuture", 7 });

    juce::ValueTree tree (type);
    // Unknown properties come before schemaVersion in the written form.
    tree.setProperty ("fromTheFuture", 7, nullptr);
    tree.setProperty ("schemaVersion", 4, nullptr);
    tree.setProperty ("mono", true, nullptr);
    tree.setProperty ("protectionArmed", false, nullptr);
    tree.setProperty ("referenceId", "ref-42", nullptr);
    tree.setProperty ("referenceName", "Night Drive", nullptr);
    // Enumerators are stored as numbers: playthrough appears as 3 here and side as 2 under
    // channel. Reordering either enum changes the meaning of saved sessions.
    tree.setProperty ("response", 3, nullptr);
    tree.setProperty ("showMixRange", true, nullptr);
    tree.setProperty ("showReferenceMedian", true, nullptr);
    tree.setProperty ("showDeltaArea", false, nullptr);
    tree.setProperty ("showTonal", false, nullptr);
    tree.setProperty ("showMeters", true, nullptr);
    tree.setProperty ("referencesCollapsed", true, nullptr);
    tree.setProperty ("showReference", false, nullptr);
    tree.setProperty ("channel", 2, nullptr);
    tree.setProperty ("smoothingOctaves", 0.5, nullptr);
    tree.setProperty ("closedFolders", "Rock\nJazz", nullptr);
    tree.setProperty ("tilt", 1.5, nullptr);
    tree.setProperty ("bandsView", true, nullptr);
    tree.setProperty ("crossovers", "80.0,250.5,2000.0,9000.0", nullptr);
    // There is no key for the frozen flag; the presence of this block carries it. The 2880 bytes
    // are 720 raw floats of 4 bytes each.
    tree.setProperty ("frozenCurve", juce::var (juce::MemoryBlock (s.view.frozenCurve.data(), 2880)), nullptr);
    tree.setProperty ("vuView", true, nullptr);
    tree.setProperty ("combinedBars", true, nullptr);
    tree.setProperty ("peakHoldForever", true, nullptr);
    tree.setProperty ("vuPeakMode", true, nullptr);
    tree.setProperty ("vuLongTerm", false, nullptr);
    tree.setProperty ("stereoCollapsed", true, nullptr);
    tree.setProperty ("meterScale", 17, nullptr);
    // The state holds a float, but the stored value is a double.
    tree.setProperty ("vuCalibrationDb", -14.0, nullptr);
    tree.setProperty ("listenB", true, nullptr);
    tree.setProperty ("listenPosition", 12.5, nullptr);
    tree.setProperty ("listenBar", false, nullptr);
    tree.setProperty ("matchLevel", false, nullptr);
    tree.setProperty ("listenRegion", "region-7", nullptr);
    tree.setProperty ("compareRegion", true, nullptr);

    // The block starts with 26 bytes of other content, so the comparison fails if the writer
    // appends instead of replacing.
    juce::MemoryBlock written ("stale content that must go", 26);
    writeSessionState (s, written);
    EXPECT_EQ (written, bytesOf (tree));
}

TEST (SessionState, DefaultStateWritesOpenFoldersAndNoOptionalKeys)
{
    const auto tree = writeSessionTree (SessionState {});
    // This is two fewer than the 34 known keys of the fully set state: frozenCurve and
    // vuCalibrationDb are missing, while openFolders takes the place of closedFolders.
    EXPECT_EQ (tree.getNumProperties(), 32);
    EXPECT_TRUE (tree.hasProperty ("openFolders"));
    EXPECT_FALSE (tree.hasProperty ("closedFolders"));
    EXPECT_FALSE (tree.hasProperty ("frozenCurve"));
    EXPECT_FALSE (tree.hasProperty ("vuCalibrationDb"));
    EXPECT_FALSE (tree.hasProperty ("meterView"));
    EXPECT_EQ (tree.getProperty ("crossovers").toString(), "120.0,500.0,4000.0");
}

TEST (SessionState, WrittenStateReadsBackTheSame)
{
    const auto s = everythingOffDefault();
    juce::MemoryBlock block;
    writeSessionState (s, block);
    const auto back = readSessionState (block.getData(), block.getSize());
    ASSERT_TRUE (back.has_value());
    expectSameState (s, *back);
}

TEST (SessionState, CrossoversAreRoundedToOneDecimal)
{
    SessionState s;
    // Both values are stored as text with one decimal: 123.456 becomes 123.5, and 999.96 carries
    // over to 1000.0.
    s.view.crossovers = { 123.456, 999.96 };
    juce::MemoryBlock block;
    writeSessionState (s, block);
    const auto back = readSessionState (block.getData(), block.getSize());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->view.crossovers, (std::vector<double> { 123.5, 1000.0 }));
}

TEST (SessionState, UnknownPropertyIsKeptAndWrittenFirst)
{
    // The known key mono comes before the two unknown ones here, yet it is written after them. The
    // unknown ones keep their order among themselves.
    const auto back = readTree (treeWith ({ { "mono", true }, { "laterFeature", "on" }, { "anotherOne", 2.5 } }));
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->unknownProperties.size(), 2u);
    EXPECT_EQ (back->unknownProperties[0].first.toString(), "laterFeature");
    EXPECT_EQ (back->unknownProperties[0].second.toString(), "on");
    EXPECT_EQ (back->unknownProperties[1].first.toString(), "anotherOne");

    const auto tree = writeSessionTree (*back);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "laterFeature");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "anotherOne");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "schemaVersion");
    EXPECT_TRUE ((bool) tree.getProperty ("mono"));
}

TEST (SessionState, ArrayAndEmptyValuesAreDropped)
{
    // An array is dropped both under an unknown name, where it is not carried along, and under a
    // known one, where mono keeps its initial false.
    juce::Array<juce::var> list { 1, 2 };
    const auto back = readTree (
        treeWith ({ { "laterList", juce::var (list) }, { "laterVoid", juce::var() }, { "mono", juce::var (list) } }));
    ASSERT_TRUE (back.has_value());
    EXPECT_TRUE (back->unknownProperties.empty());
    EXPECT_FALSE (back->mono);
}

/** One edge of the reader: a tree and what the read state must show. */
struct ReadCase
{
    const char* name;
    juce::ValueTree tree;
    // Runs only after the bytes were accepted, so it can rely on having a state and needs to look
    // only at the fields its row is about.
    std::function<void (const SessionState&)> check;
};

juce::var frozenBlock (size_t bytes, bool withNaN)
{
    juce::MemoryBlock block (bytes, true);
    auto* floats = static_cast<float*> (block.getData());

    for (size_t i = 0; i < bytes / sizeof (float); ++i)
        floats[i] = -30.0f;

    // Index 719 is the last float of a 2880-byte block. A block of 2876 bytes holds only 719
    // floats, so writing there would run past its end; the size check prevents that.
    if (withNaN && bytes >= 2880)
    {
        floats[3] = std::numeric_limits<float>::quiet_NaN();
        floats[719] = std::numeric_limits<float>::infinity();
    }

    return juce::var (block);
}

// Each row changes a few properties and checks the fields they affect. Out-of-range input is not
// treated uniformly: tilt, meterScale and listenPosition are clamped to the nearest limit, a
// vuCalibrationDb outside -30 to 0 turns into NaN, and a listenRegion of 100 characters is cut to
// 64. A frozenCurve of the wrong size, or one stored as text, leaves the curve unfrozen.
std::vector<ReadCase> readCases()
{
    return {
        { "tonal and meters both off", treeWith ({ { "showTonal", false }, { "showMeters", false } }),
          [] (const SessionState& s)
          {
              // The two views may not both be off; the reader turns the tonal one back on.
              EXPECT_TRUE (s.view.showTonal);
              EXPECT_FALSE (s.view.showMeters);
          } },
        { "crossovers filtered, sorted, unique", treeWith ({ { "crossovers", "30,30,100000.0,500.5,abc" } }),
          [] (const SessionState& s) {
              // The second 30 is a duplicate, 100000.0 lies above the accepted range and abc is no
              // number, so two of the five entries remain.
              EXPECT_EQ (s.view.crossovers, (std::vector<double> { 30.0, 500.5 }));
          } },
        { "six crossovers keep the initial ones", treeWith ({ { "crossovers", "100,200,300,400,500,600" } }),
          [] (const SessionState& s) {
              // A list that is too long is discarded as a whole, not cut to the first few entries.
              EXPECT_EQ (s.view.crossovers, (std::vector<double> { 120.0, 500.0, 4000.0 }));
          } },
        { "frozen curve of 2876 bytes", treeWith ({ { "frozenCurve", frozenBlock (2876, false) } }),
          [] (const SessionState& s) { EXPECT_FALSE (s.view.frozen); } },
        { "frozen curve with non-finite values", treeWith ({ { "frozenCurve", frozenBlock (2880, true) } }),
          [] (const SessionState& s)
          {
              EXPECT_TRUE (s.view.frozen);
              // Non-finite points are replaced one by one with -200, while the rest of the curve
              // is kept and still counts as frozen.
              EXPECT_EQ (s.view.frozenCurve[3], -200.0f);
              EXPECT_EQ (s.view.frozenCurve[719], -200.0f);
              EXPECT_EQ (s.view.frozenCurve[0], -30.0f);
          } },
        { "frozen curve as text", treeWith ({ { "frozenCurve", juce::String::repeatedString ("x", 2880) } }),
          [] (const SessionState& s) { EXPECT_FALSE (s.view.frozen); } },
        { "clamps",
          treeWith ({ { "smoothingOctaves", 0.1 }, { "tilt", 9 }, { "channel", 2.9 }, { "meterScale", 100 }, { "response", -3 } }),
          [] (const SessionState& s)
          {
              // 0.1 rises to the lower limit of one third, tilt 9 falls to 6, channel 2.9 is
              // truncated to 2, which is side, meterScale 100 falls to 64, and response -3 ends at
              // fast.
              EXPECT_EQ (s.view.smoothingOctaves, 1.0 / 3.0);
              EXPECT_EQ (s.view.tilt, 6.0);
              EXPECT_EQ (s.view.channel, ChannelGroup::side);
              EXPECT_EQ (s.view.meterScale, 64);
              EXPECT_EQ (s.view.response, ResponseMode::fast);
          } },
        { "wrong kinds keep the initial values",
          treeWith ({ { "tilt", "2" }, { "mono", "1" }, { "protectionArmed", 0.0 }, { "smoothingOctaves", true } }),
          [] (const SessionState& s)
          {
              // Values are not converted between kinds: text is refused for a number or a flag, a
              // double for a flag, and a bool for a number. The next row shows the exception,
              // integers read as flags.
              EXPECT_EQ (s.view.tilt, 4.5);
              EXPECT_FALSE (s.mono);
              EXPECT_TRUE (s.protectionArmed);
              EXPECT_EQ (s.view.smoothingOctaves, 2.0);
          } },
        { "integers read as booleans", treeWith ({ { "mono", 5 }, { "protectionArmed", juce::int64 (0) } }),
          [] (const SessionState& s)
          {
              EXPECT_TRUE (s.mono);
              EXPECT_FALSE (s.protectionArmed);
          } },
        { "legacy meter view", treeWith ({ { "meterView", "1,0,1,0,1,0,12,-18" } }, 1),
          [] (const SessionState& s)
          {
              // The old text holds eight pieces in a fixed order: six flags, then the scale, then
              // the calibration. In "1,0,1,0,1,0,12,-18" the flags alternate so that two swapped
              // neighbours would be noticed.
              EXPECT_TRUE (s.view.vuView);
              EXPECT_FALSE (s.view.combinedBars);
              EXPECT_TRUE (s.view.peakHoldForever);
              EXPECT_FALSE (s.view.vuPeakMode);
              EXPECT_TRUE (s.view.vuLongTerm);
              EXPECT_FALSE (s.view.stereoCollapsed);
              EXPECT_EQ (s.view.meterScale, 12);
              EXPECT_EQ (s.view.vuCalibrationDb, -18.0f);
          } },
        { "legacy meter view with default calibration", treeWith ({ { "meterView", "1,1,1,1,0,1,3,default" } }, 1),
          [] (const SessionState& s)
          {
              // The word "default" in the last piece means no calibration, which the state
              // expresses as NaN.
              EXPECT_TRUE (std::isnan (s.view.vuCalibrationDb));
              EXPECT_EQ (s.view.meterScale, 3);
              EXPECT_TRUE (s.view.combinedBars);
          } },
        { "legacy meter view of seven pieces", treeWith ({ { "meterView", "1,1,1,1,0,1,12" }, { "vuView", false } }, 1),
          [] (const SessionState& s)
          {
              // With seven pieces the text is ignored as a whole: combinedBars stays false
              // although its piece is 1, and meterScale stays 0 instead of taking the 12.
              EXPECT_FALSE (s.view.vuView);
              EXPECT_FALSE (s.view.combinedBars);
              EXPECT_TRUE (s.view.vuLongTerm);
              EXPECT_EQ (s.view.meterScale, 0);
              EXPECT_TRUE (std::isnan (s.view.vuCalibrationDb));
          } },
        { "missing version is legacy",
          []
          {
              // Built by hand because treeWith always adds schemaVersion, and this row needs a
              // tree without it.
              juce::ValueTree t (type);
              t.setProperty ("meterView", "1,0,0,0,0,0,5,-20", nullptr);
              t.setProperty ("meterScale", 9, nullptr);
              return t;
          }(),
          [] (const SessionState& s)
          {
              EXPECT_TRUE (s.view.vuView);
              // The old text wins over the separate key in a legacy tree: 5 comes from meterView,
              // not the 9 stored under meterScale.
              EXPECT_EQ (s.view.meterScale, 5);
          } },
        { "schema 4 ignores meterView", treeWith ({ { "meterView", "1,1,1,1,1,1,12,-18" } }),
          [] (const SessionState& s)
          {
              EXPECT_FALSE (s.view.vuView);
              EXPECT_EQ (s.view.meterScale, 0);
              // meterView is a known key even where it has no effect, so it is not carried along
              // as an unknown property and disappears at the next write.
              EXPECT_TRUE (s.unknownProperties.empty());
          } },
        { "calibration above 0", treeWith ({ { "vuCalibrationDb", 3.0 } }),
          [] (const SessionState& s) { EXPECT_TRUE (std::isnan (s.view.vuCalibrationDb)); } },
        { "calibration below -30", treeWith ({ { "vuCalibrationDb", -40 } }),
          [] (const SessionState& s) { EXPECT_TRUE (std::isnan (s.view.vuCalibrationDb)); } },
        { "calibration in range", treeWith ({ { "vuCalibrationDb", -14 } }),
          [] (const SessionState& s) { EXPECT_EQ (s.view.vuCalibrationDb, -14.0f); } },
        { "long region id", treeWith ({ { "listenRegion", juce::String::repeatedString ("r", 100) } }),
          [] (const SessionState& s) { EXPECT_EQ (s.view.listenRegion.length(), 64); } },
        { "listen position clamps", treeWith ({ { "listenPosition", -5.0 } }),
          [] (const SessionState& s) { EXPECT_EQ (s.listenPosition, -1.0); } },
        { "listen position above the limit", treeWith ({ { "listenPosition", 1.0e9 } }),
          [] (const SessionState& s) { EXPECT_EQ (s.listenPosition, 1.0e7); } },
        { "open folders over closed ones", treeWith ({ { "openFolders", "A\r\nB\rC\n \n\nD" }, { "closedFolders", "X" } }),
          [] (const SessionState& s)
          {
              // The text splits at CR, LF and CRLF alike, and lines that are empty or hold only
              // blanks are left out. When both lists are stored, the open one wins and the closed
              // one stays unset.
              EXPECT_EQ (s.view.openFolders, (juce::StringArray { "A", "B", "C", "D" }));
              EXPECT_FALSE (s.view.closedFolders.has_value());
          } },
        { "closed folders alone", treeWith ({ { "closedFolders", "X\n\nY" } }),
          [] (const SessionState& s)
          {
              // ASSERT leaves this lambda on failure, so the optional below is not dereferenced
              // when empty.
              ASSERT_TRUE (s.view.closedFolders.has_value());
              EXPECT_EQ (*s.view.closedFolders, (juce::StringArray { "X", "Y" }));
          } },
    };
}

TEST (SessionState, ReaderEdges)
{
    for (auto& c : readCases())
    {
        // Puts the row's name into each failure message, since the checks themselves do not say
        // which tree they ran on.
        SCOPED_TRACE (c.name);
        const auto state = readTree (c.tree);
        ASSERT_TRUE (state.has_value());
        c.check (*state);
    }
}

/** A tree's stream form with a chosen property count over a number of int properties; no child
    count follows, so a count above the properties written runs into the end of the data. */
juce::MemoryBlock rawState (const juce::String& typeName, int count, int propertiesWritten)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeString (typeName);
    out.writeCompressedInt (count);

    for (int i = 0; i < propertiesWritten; ++i)
    {
        // Names such as p0 and p1 are not known keys, so each property written here turns up in
        // unknownProperties and can be counted.
        out.writeString ("p" + juce::String (i));
        juce::var (i).writeToStream (out);
    }

    // The stream may reserve more room than it has used; flushing trims the block to the bytes
    // written before it is returned.
    out.flush();
    return block;
}

TEST (SessionState, Rejections)
{
    // This block is accepted, so the rejections that follow come from the one thing each of them
    // changes.
    const auto good = rawState ("DavudavaDuraziv", 1, 1);
    EXPECT_TRUE (readSessionState (good.getData(), good.getSize()).has_value());
    EXPECT_FALSE (readSessionState (nullptr, 10).has_value());
    EXPECT_FALSE (readSessionState (good.getData(), 0).has_value());

    const auto otherType = rawState ("SomethingElse", 1, 1);
    EXPECT_FALSE (readSessionState (otherType.getData(), otherType.getSize()).has_value());

    // 1024 is the highest property count accepted and 1025 is refused outright, although both
    // blocks carry the same three properties.
    const auto count1024 = rawState ("DavudavaDuraziv", 1024, 3);
    const auto accepted = readSessionState (count1024.getData(), count1024.getSize());
    ASSERT_TRUE (accepted.has_value());
    EXPECT_EQ (accepted->unknownProperties.size(), 3u); // an exhausted stream ends the loop

    const auto count1025 = rawState ("DavudavaDuraziv", 1025, 3);
    EXPECT_FALSE (readSessionState (count1025.getData(), count1025.getSize()).has_value());

    const auto negative = rawState ("DavudavaDuraziv", -1, 0);
    EXPECT_FALSE (readSessionState (negative.getData(), negative.getSize()).has_value());

    // A value length past the end of the data.
    juce::MemoryBlock truncated;
    {
        // The inner scope ends the stream before the block is read, because its destructor trims
        // the block to the bytes written.
        juce::MemoryOutputStream out (truncated, false);
        out.writeString ("DavudavaDuraziv");
        out.writeCompressedInt (1);
        out.writeString ("mono");
        // The length claims 50 bytes of value, but a single byte follows. Unlike a count that is
        // too high, this makes the whole block unreadable.
        out.writeCompressedInt (50);
        out.writeByte (1);
    }
    EXPECT_FALSE (readSessionState (truncated.getData(), truncated.getSize()).has_value());

    // An empty property name.
    juce::MemoryBlock unnamed;
    {
        juce::MemoryOutputStream out (unnamed, false);
        out.writeString ("DavudavaDuraziv");
        out.writeCompressedInt (1);
        out.writeString ("");
        juce::var (true).writeToStream (out);
    }
    EXPECT_FALSE (readSessionState (unnamed.getData(), unnamed.getSize()).has_value());
}

TEST (SessionState, MalformedTextIsDropped)
{
    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        out.writeString ("DavudavaDuraziv");
        out.writeCompressedInt (2);
        out.writeString ("referenceId");
        // The length covers the kind marker and the three bytes after it, so the reader can step
        // over the broken text and find the next property in the right place.
        out.writeCompressedInt (4);
        out.writeByte (5); // a string var: a truncated three-byte sequence, then the terminator
        out.writeByte ((char) 0xe2);
        out.writeByte ((char) 0x82);
        out.writeByte (0);
        out.writeString ("listenRegion");
        juce::var ("r1").writeToStream (out);
    }

    const auto state = readSessionState (data.getData(), data.getSize());
    ASSERT_TRUE (state.has_value());
    // Malformed text costs only its own property; the region id after it is still read.
    EXPECT_TRUE (state->referenceId.isEmpty());
    EXPECT_EQ (state->view.listenRegion, "r1");
}

/** A state's stream form with one property of raw name bytes and a raw string value. */
juce::MemoryBlock stateWithRawText (const char* nameBytes, const char* valueBytes)
{
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    out.writeString ("DavudavaDuraziv");
    out.writeCompressedInt (2);
    // Written raw, terminator included, so that invalid UTF-8 reaches the reader unchanged.
    out.write (nameBytes, std::strlen (nameBytes) + 1);
    // The two extra bytes are the kind marker and the terminator: the value "x" gives a length of
    // 3.
    out.writeCompressedInt ((int) std::strlen (valueBytes) + 2);
    out.writeByte (5);
    out.write (valueBytes, std::strlen (valueBytes) + 1);
    // A valid property follows the raw one, which shows whether the reader is still aligned after
    // it.
    out.writeString ("mono");
    juce::var (true).writeToStream (out);
    out.flush();
    return data;
}

// Whatever is read must write bytes that read back into a state writing the very same bytes.
TEST (SessionState, WhatIsReadWritesBackAlike)
{
    // Fills the tree with as many unknown names as the reader takes. The writer adds its own keys
    // on top, and the result must still be readable, which ties the number of names kept to that
    // limit.
    juce::ValueTree crowded (type);

    for (int i = 0; i < SessionState::maxProperties; ++i)
        crowded.setProperty ("later" + juce::String (i), i, nullptr);

    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // without the break, the letter after \x9d or \xaf would become part of the escape.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "overlong sequence in a name", stateWithRawText ("\xc0\x9d"
                                                           "andsView",
                                                           "x") },
        { "overlong sequence in a value", stateWithRawText ("laterText", "a\xc0\xaf"
                                                                         "b") },
        { "surrogate in a value", stateWithRawText ("laterText", "\xed\xa0\x80") },
        { "crossovers that round alike", bytesOf (treeWith ({ { "crossovers", "39.04,39.0,500.0,24.96" } })) },
        { "as many unknown names as may be read", bytesOf (crowded) },
    };

    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE (name);
        const auto first = readSessionState (data.getData(), data.getSize());
        ASSERT_TRUE (first.has_value());

        juce::MemoryBlock written;
        writeSessionState (*first, written);
        const auto again = readSessionState (written.getData(), written.getSize());
        ASSERT_TRUE (again.has_value());

        juce::MemoryBlock rewritten;
        writeSessionState (*again, rewritten);
        // Compares the first writing with the second, not with the input, since the first read may
        // drop or round what it was given.
        EXPECT_EQ (written, rewritten);
    }

    const auto rounded = readTree (treeWith ({ { "crossovers", "39.04,39.0,500.0,24.96" } }));
    ASSERT_TRUE (rounded.has_value());
    // Rounding comes before the removal of duplicates: 39.04 and 39.0 both become 39.0 and leave
    // one entry, and 24.96 becomes 25.0. In the other order 39.0 would be written twice and read
    // back once, so the second writing would differ.
    EXPECT_EQ (rounded->view.crossovers, (std::vector<double> { 25.0, 39.0, 500.0 }));

    // Index 1 is the overlong sequence in a value, so the order of the table above matters here.
    const auto text = readSessionState (cases[1].second.getData(), cases[1].second.getSize());
    ASSERT_TRUE (text.has_value());
    EXPECT_TRUE (text->unknownProperties.empty());
    EXPECT_TRUE (text->mono);
}

TEST (SessionState, SixteenMebibytesAreParsedOneMoreByteIsNot)
{
    auto block = rawState ("DavudavaDuraziv", 1, 1);
    const auto used = block.getSize();
    // Pads with zeros after the one real property, so both blocks have the same meaningful content
    // and only their size decides the outcome.
    block.setSize (SessionState::maxDataBytes, true);
    EXPECT_TRUE (readSessionState (block.getData(), block.getSize()).has_value());
    // Makes sure the block really grew, as the test would otherwise say nothing about the limit.
    EXPECT_GT (block.getSize(), used);

    block.setSize (SessionState::maxDataBytes + 1, true);
    EXPECT_FALSE (readSessionState (block.getData(), block.getSize()).has_value());
}

/** The fuzzer's seeds, as writeSessionState writes them today. */
std::vector<std::pair<juce::String, SessionState>> corpusSeeds()
{
    SessionState withUnknown;
    withUnknown.unknownProperties.push_back ({ "laterFeature", "on" });
    withUnknown.view.openFolders = juce::StringArray { "Rock", "Jazz" };
    // The first part of each pair is the file name in the corpus folder. Together the seeds cover
    // a default state, one with closedFolders and a frozen curve, and one with an unknown property
    // and open folders.
    return { { "default.state", SessionState {} }, { "full.state", everythingOffDefault() }, { "unknown.state", withUnknown } };
}

// The committed seeds stay what the writer writes; ZIZIVEDI_WRITE_SESSION_CORPUS=1 rewrites them.
TEST (SessionState, FuzzCorpusIsWhatTheWriterWrites)
{
    const juce::File folder (ZIZIVEDI_TEST_SESSION_CORPUS);
    // Only the exact value 1 turns rewriting on; when the variable is unset, the files are just
    // compared.
    const auto rewrite = juce::SystemStats::getEnvironmentVariable ("ZIZIVEDI_WRITE_SESSION_CORPUS", {}) == "1";

    for (const auto& [name, state] : corpusSeeds())
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock written;
        writeSessionState (state, written);
        const auto file = folder.getChildFile (name);

        if (rewrite)
        {
            folder.createDirectory();
            ASSERT_TRUE (file.replaceWithData (written.getData(), written.getSize()));
        }

        juce::MemoryBlock committed;
        // The file is loaded again even after a rewrite, so the comparison also covers what
        // reached the disk. A missing file ends the test here.
        ASSERT_TRUE (file.loadFileAsData (committed));
        EXPECT_EQ (committed, written);
    }
}

} // namespace
