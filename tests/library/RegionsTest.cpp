/*
 * Checks the helpers that fit named regions into a track, keep them in a list ordered by start,
 * and turn times into text. A region is a start with an optional end, and an end of -1 marks a
 * bare start point; clamping, default names and labels all depend on that distinction. Inserting
 * assigns the id, fills in a missing name and returns the position, while finding and removing go
 * by id.
 */
#include "library/Regions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Region = zizivedi::ReferenceCurve::Region;

Region span (double start, double end, const juce::String& name = {}, const juce::String& id = {})
{
    Region r;
    r.id = id;
    r.name = name;
    r.start = start;
    r.end = end;
    return r;
}

struct ClampCase
{
    const char* what;
    double start, end, duration;
    double expectedStart, expectedEnd;
};

// gtest finds this by argument-dependent lookup, so it has to share ClampCase's namespace.
// Failures then show the case's description instead of raw bytes.
void PrintTo (const ClampCase& c, std::ostream* os)
{
    *os << c.what;
}

class ClampRegion : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P (ClampRegion, FitsTheTrack)
{
    const auto& c = GetParam();
    auto input = span (c.start, c.end, "n", "4");
    // Set explicitly so that the check below doesn't rest on the default of the field.
    input.loop = false;

    const auto r = zizivedi::clampRegion (input, c.duration);
    EXPECT_EQ (r.start, c.expectedStart);
    EXPECT_EQ (r.end, c.expectedEnd);
    EXPECT_EQ (r.id, "4");
    EXPECT_FALSE (r.loop);
}

// The start is fitted first, then the end is cut to the duration, and what remains must last at
// least a second or the end becomes -1: 59.5 to 80 in a 60 s track is cut to half a second and
// loses its end. An infinite end means the track's end, but an infinite start counts as 0, like
// NaN. An unusable duration leaves a start point at 0.
INSTANTIATE_TEST_SUITE_P (
    Table, ClampRegion,
    ::testing::Values (ClampCase { "shorter than a second", 10, 10.5, 60, 10, -1 }, ClampCase { "exactly a second", 10, 11, 60, 10, 11 },
                       ClampCase { "end past the track", 50, 80, 60, 50, 60 },
                       ClampCase { "clamped under a second", 59.5, 80, 60, 59.5, -1 }, ClampCase { "negative start", -5, 20, 60, 0, 20 },
                       ClampCase { "NaN start", NAN, -1, 60, 0, -1 }, ClampCase { "infinite start", INFINITY, -1, 60, 0, -1 },
                       ClampCase { "start past the end", 70, -1, 60, 60, -1 }, ClampCase { "zero duration", 5, 30, 0, 0, -1 },
                       ClampCase { "NaN duration", 5, 30, NAN, 0, -1 }, ClampCase { "negative duration", 5, 30, -3, 0, -1 },
                       ClampCase { "start point stays", 12.25, -1, 60, 12.25, -1 }, ClampCase { "end before start", 30, 20, 60, 30, -1 },
                       ClampCase { "NaN end", 30, NAN, 60, 30, -1 }, ClampCase { "infinite end", 30, INFINITY, 60, 30, 60 }));

TEST (ClampRegion, TrimsAndCutsTheName)
{
    const juce::String seventy = juce::String::repeatedString ("abcdefghij", 7);
    EXPECT_EQ (zizivedi::clampRegion (span (0, -1, seventy), 60).name, seventy.substring (0, 64));
    EXPECT_EQ (zizivedi::clampRegion (span (0, -1, "  Chorus \t"), 60).name, "Chorus");
    // Clamping leaves a blank name empty; insertRegion() is what fills in a default.
    EXPECT_EQ (zizivedi::clampRegion (span (0, -1, "   "), 60).name, "");

    // 64 characters, not bytes.
    const auto accented = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 70);
    // Each of these letters takes two bytes in UTF-8, so a cut at 64 bytes would leave 32 of them.
    EXPECT_EQ (zizivedi::clampRegion (span (0, -1, accented), 60).name.length(), 64);
}

TEST (Regions, InsertGivesIdsNamesAndOrder)
{
    std::vector<Region> list;
    EXPECT_EQ (zizivedi::insertRegion (list, span (30, 40), 60), 0);
    EXPECT_EQ (list[0].id, "1");
    EXPECT_EQ (list[0].name, "Region 1");

    list = { span (5, -1, "a", "1"), span (10, 20, "b", "7"), span (40, -1, "c", "x") };
    // The new id is the highest existing number plus one, with "x" counting for nothing: 7 + 1 =
    // 8. The name uses the position in the sorted list, index 2 and so "Region 3", although the
    // list now has four entries.
    EXPECT_EQ (zizivedi::insertRegion (list, span (20, 30), 60), 2);
    EXPECT_EQ (list[2].id, "8");
    EXPECT_EQ (list[2].name, "Region 3");

    zizivedi::removeRegion (list, "7");
    zizivedi::removeRegion (list, "8");
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (zizivedi::insertRegion (list, span (50, -1, "   "), 60), 2);
    // Ids aren't remembered after removal: with 7 and 8 gone, 1 is the highest number left and 2
    // comes next.
    EXPECT_EQ (list[2].id, "2");
    EXPECT_EQ (list[2].name, "Start 3");
}

TEST (Regions, EqualStartsKeepTheirInsertionOrder)
{
    std::vector<Region> list;
    zizivedi::insertRegion (list, span (10, -1, "first"), 60);
    zizivedi::insertRegion (list, span (20, -1, "later"), 60);
    // A new region goes after those with the same start, and its end plays no part in the order.
    zizivedi::insertRegion (list, span (10, 15, "second"), 60);
    zizivedi::insertRegion (list, span (10, -1, "third"), 60);

    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0].name, "first");
    EXPECT_EQ (list[1].name, "second");
    EXPECT_EQ (list[2].name, "third");
    EXPECT_EQ (list[3].name, "later");
}

TEST (Regions, IdsAreReadAsLeadingNumbers)
{
    std::vector<Region> list { span (1, -1, "a", " +12abc"), span (2, -1, "b", "-40"), span (3, -1, "c", "") };
    zizivedi::insertRegion (list, span (4, -1, "d"), 60);
    // Leading space, a plus sign and trailing letters don't stop " +12abc" from reading as 12; the
    // negative and the empty id don't raise the maximum.
    EXPECT_EQ (list.back().id, "13");

    std::vector<Region> huge { span (1, -1, "a", "99999999999999999999999999") };
    zizivedi::insertRegion (huge, span (4, -1, "d"), 60);
    EXPECT_GE (huge.back().id.getLargeIntValue(), 100000000000000000LL); // saturated, no overflow into negatives
}

TEST (Regions, FindAndRemoveCompareIdsAsText)
{
    std::vector<Region> list { span (1, -1, "a", "3"), span (2, -1, "b", "5"), span (3, -1, "c", "3") };
    EXPECT_EQ (zizivedi::findRegion (list, "3"), 0);
    // Unlike the numbering of new ids, the search doesn't read numbers, so "03" isn't "3".
    EXPECT_EQ (zizivedi::findRegion (list, "03"), -1);
    EXPECT_EQ (zizivedi::findRegion (list, "9"), -1);

    zizivedi::removeRegion (list, "9");
    EXPECT_EQ (list.size(), 3u);
    // Removes both regions with this id, whereas findRegion() returns the first match.
    zizivedi::removeRegion (list, "3");
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "5");
}

TEST (Regions, Texts)
{
    struct Case
    {
        double seconds;
        const char* text;
    };

    // Seconds are cut, not rounded, so 3599.99 stays below the hour. Hours appear from 3600 on,
    // with minutes then padded: 3723 = 3600 + 2 x 60 + 3 gives 1:02:03. Negative times and NaN
    // show as zero.
    for (const auto& c :
         { Case { 0, "0:00" }, Case { 59.9, "0:59" }, Case { 185, "3:05" }, Case { 3599.99, "59:59" }, Case { 3600, "1:00:00" },
           Case { 3723, "1:02:03" }, Case { 36000 + 61, "10:01:01" }, Case { -4, "0:00" }, Case { NAN, "0:00" } })
        EXPECT_EQ (zizivedi::formatTime (c.seconds), c.text) << c.seconds;

    // The literal is split after the dash because a hex escape takes in as many hex digits as
    // follow, and the 2 of "2:05" would become part of it.
    EXPECT_EQ (zizivedi::regionTimeLabel (span (65, 125)), juce::String (juce::CharPointer_UTF8 ("1:05\xe2\x80\x93"
                                                                                                 "2:05")));
    EXPECT_EQ (zizivedi::regionTimeLabel (span (65, -1)), "from 1:05");
    // An end that isn't after the start is labelled like a start point.
    EXPECT_EQ (zizivedi::regionTimeLabel (span (65, 65)), "from 1:05");

    EXPECT_EQ (zizivedi::defaultRegionName (span (65, -1), 2), "Start 2");
    EXPECT_EQ (zizivedi::defaultRegionName (span (65, 70), 3), "Region 3");
}

} // namespace
