/*
 * Checks the functions behind the library browser: the texts it shows, which entries a collection
 * or search lets through, their order, and the tooltips of cut-off names. Entries are made in
 * memory, sortedEntries filters and orders them into indices, and namesOf turns those back into
 * names to compare. The current time is passed in as an argument, so a test can fix it. Where a
 * precomputed form exists (name ranks, entry keys, remembered date labels), its answers are held
 * against those of the plain call.
 */
#include "app/browser/LibraryHelpers.h"
#include "support/ScopedEnvironment.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <time.h>

namespace zizivedi::app
{
namespace
{

const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr juce::int64 hourMs = 3600 * 1000;
constexpr juce::int64 dayMs = 24 * hourMs;

Library::Entry entry (const juce::String& name, const juce::String& folder = {}, const juce::String& created = {})
{
    Library::Entry e;
    // The id comes from the name, so entries with equal names share it.
    e.id = "id-" + name;
    e.name = name;
    e.folder = folder;
    e.created = created;
    e.sourceType = "file";
    return e;
}

juce::String iso (juce::Time t)
{
    // The text keeps milliseconds, which the edge cases one millisecond apart depend on.
    return t.toISO8601 (true);
}

juce::StringArray namesOf (const std::vector<Library::Entry>& entries, const std::vector<size_t>& indices)
{
    juce::StringArray names;

    for (const auto i : indices)
        names.add (entries[i].name);

    return names;
}

/** TZ set for the process's local-time functions, restored afterwards. */
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        environment.emplace();
        environment->set ("TZ", juce::String (zone));
        // The local-time functions may go on using the old zone until tzset reads TZ again.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // The old TZ has to be back before tzset reads it, hence the optional, which can be ended
        // here. Left to ordinary member destruction, TZ would come back after this body had run,
        // and the process could stay in the test's zone.
        environment.reset();
        tzset();
    }

private:
    std::optional<test::ScopedEnvironment> environment;
};

//==================================================================================================

TEST (LibraryBrowserHelpers, FormatLevel)
{
    struct Case
    {
        double value;
        int decimals;
        bool plus;
        juce::String expected;
    };

    // The sign is chosen after rounding, so 0.04 and -0.04 both give 0.0 without one, even when a
    // plus is asked for. Exact halves go away from zero: 3.25 gives 3.3 and 2.5 gives 3. A dash
    // stands for values below -150, which itself still prints, and for anything not finite.
    const Case cases[] = {
        { -150.0, 1, false, minus + "150.0" },
        { -150.01, 1, false, dash },
        { -inf, 1, false, dash },
        { inf, 1, true, dash },
        { nan, 1, false, dash },
        { 0.04, 1, true, "0.0" },
        { -0.04, 1, false, "0.0" },
        { 3.25, 1, true, "+3.3" },
        { -14.2, 1, false, minus + "14.2" },
        { -14.25, 1, false, minus + "14.3" },
        { 2.5, 0, true, "+3" },
        { -123456.0, 0, false, dash },
        { -12.0, 0, false, minus + "12" },
        { 7.0, 2, false, "7.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatLevel (c.value, c.decimals, c.plus), c.expected) << c.value << " / " << c.decimals;
}

TEST (LibraryBrowserHelpers, FormatDuration)
{
    // Seconds are rounded before they are split, so 3599.5 becomes 3600 and shows hours, while
    // 3599.4 stays at 59:59. With hours the minutes get two digits. Negative and non-finite input
    // counts as zero.
    const std::pair<double, const char*> cases[] = {
        { 75.4, "1:15" },        { 0.0, "0:00" },  { 59.5, "1:00" }, { 3599.4, "59:59" }, { 3599.5, "1:00:00" }, { 3725.0, "1:02:05" },
        { 36000.0, "10:00:00" }, { -5.0, "0:00" }, { nan, "0:00" },  { inf, "0:00" },     { -inf, "0:00" },
    };

    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ (formatDuration (seconds), expected) << seconds;
}

TEST (LibraryBrowserHelpers, ColourFromHex)
{
    // The rows with text agree with dropping what is not a hex digit, putting ff in front and
    // keeping the low 32 bits. So six digits come out opaque, 123 reads as ff123 with an alpha of
    // 0, and of ten digits the last eight remain, giving an alpha of 0x34. Empty text gives a
    // default colour.
    const std::pair<const char*, juce::uint32> cases[] = {
        { "", 0xff7d86ff },          { "#5FC8B5", 0xff5fc8b5 }, { "7d9cff", 0xff7d9cff },      { "##e48fd6", 0xffe48fd6 },
        { "#5f-c8 b5", 0xff5fc8b5 }, { "#123", 0x000ff123 },    { "#1234567890", 0x34567890 },
    };

    for (const auto& [text, argb] : cases)
        EXPECT_EQ (colourFromHex (text).getARGB(), argb) << text;
}

TEST (LibraryBrowserHelpers, LabelsOfOrdersCollectionsAndSources)
{
    EXPECT_EQ (sortOrderLabel (0), "Recently added");
    EXPECT_EQ (sortOrderLabel (1), "Name");
    EXPECT_EQ (sortOrderLabel (2), "Loudest first");
    EXPECT_EQ (sortOrderLabel (3), "Longest first");
    EXPECT_EQ (sortOrderLabel (4), "");
    EXPECT_EQ (sortOrderLabel (-1), "");

    // One character of code 1 and then the word: a folder called "all" is therefore a different
    // string from this built-in collection.
    EXPECT_EQ (collectionAll.length(), 4);
    EXPECT_EQ ((int) collectionAll[0], 1);
    EXPECT_EQ (collectionAll.substring (1), "all");
    EXPECT_EQ (collectionRecent.substring (1), "recent");
    EXPECT_EQ (collectionCaptured.substring (1), "captured");
    EXPECT_EQ (referenceDragPrefix, "qlref:");

    EXPECT_EQ (collectionLabel (collectionAll), "All references");
    EXPECT_EQ (collectionLabel (collectionRecent), "Recently added");
    EXPECT_EQ (collectionLabel (collectionCaptured), "Captured");
    EXPECT_EQ (collectionLabel ("Rock/Live"), "Live");
    EXPECT_EQ (collectionLabel ("Rock"), "Rock");

    auto capture = entry ("c");
    capture.sourceType = "capture";
    EXPECT_EQ (sourceLabel (capture), "Capture");
    capture.sourceApp = "Radio Player";
    EXPECT_EQ (sourceLabel (capture), "Radio Player");
    EXPECT_TRUE (isCaptureEntry (capture));
    capture.sourceType = "Capture";
    EXPECT_FALSE (isCaptureEntry (capture)) << "case-sensitive";
    EXPECT_EQ (sourceLabel (capture), "File");
}

TEST (LibraryBrowserHelpers, RecentlyAddedReachesFourteenDaysBackAndADayAhead)
{
    const auto now = juce::Time::getCurrentTime();
    const std::pair<juce::int64, bool> cases[] = {
        { -14 * dayMs, true }, { -14 * dayMs - 1000, false }, { 23 * hourMs, true }, { 25 * hourMs, false }, { 0, true }, { -dayMs, true },
    };

    for (const auto& [offset, recent] : cases)
    {
        const auto e = entry ("x", {}, iso (now + juce::RelativeTime::milliseconds (offset)));
        EXPECT_EQ (matchesCollection (e, collectionRecent, now), recent) << offset / 1000 << " s";
        EXPECT_TRUE (matchesCollection (e, collectionAll, now));
    }

    // Missing and malformed dates both become time zero, the same value as a real epoch date, so
    // none of the three can fall into the recent window.
    EXPECT_FALSE (matchesCollection (entry ("none"), collectionRecent, now));
    EXPECT_FALSE (matchesCollection (entry ("junk", {}, "yesterday"), collectionRecent, now));
    EXPECT_FALSE (matchesCollection (entry ("epoch", {}, "1970-01-01T00:00:00Z"), collectionRecent, now));
    EXPECT_EQ (addedTime (entry ("none")).toMilliseconds(), 0);
    EXPECT_EQ (addedTime (entry ("junk", {}, "yesterday")).toMilliseconds(), 0);
}

TEST (LibraryBrowserHelpers, AFolderHoldsItsSubtreeOnly)
{
    const auto now = juce::Time::getCurrentTime();
    // Rock must take in its own entries and those under Rock/, but not Rockabilly, which merely
    // starts with the same letters, nor rock in another case.
    const std::vector<Library::Entry> entries { entry ("a", "Rock"), entry ("b", "Rock/Live"), entry ("c", "Rockabilly"), entry ("d"),
                                                entry ("e", "rock") };
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "Rock", { "a", "b" } }, { "Rock/Live", { "b" } }, { "Rockabilly", { "c" } }, { "Roc", {} }, { "Rock/", {} },
    };

    for (const auto& [folder, names] : cases)
    {
        EXPECT_EQ (namesOf (entries, sortedEntries (entries, folder, {}, SortOrder::name, now)), names) << folder;
        EXPECT_EQ (countInCollection (entries, folder, now), names.size()) << folder;
    }

    EXPECT_EQ (countInCollection (entries, collectionAll, now), 5);
    EXPECT_EQ (countInCollection (entries, collectionCaptured, now), 0);
}

TEST (LibraryBrowserHelpers, ASearchLooksThroughTheWholeLibraryAndSpacesAreNoSearch)
{
    const auto now = juce::Time::getCurrentTime();
    auto captured = entry ("Live capture", "Radio");
    captured.sourceType = "capture";
    const std::vector<Library::Entry> entries { entry ("Alive", "Rock"), captured, entry ("Studio"), entry ("LIVE at home") };

    // One entry is a capture, yet three come back: a search text sets the chosen collection aside.
    // Matching ignores case and finds parts of words, as in Alive.
    EXPECT_EQ (namesOf (entries, sortedEntries (entries, collectionCaptured, "live", SortOrder::name, now)),
               juce::StringArray ({ "Alive", "LIVE at home", "Live capture" }));
    EXPECT_EQ (namesOf (entries, sortedEntries (entries, collectionCaptured, "  live ", SortOrder::name, now)).size(), 3) << "trimmed";
    EXPECT_EQ (namesOf (entries, sortedEntries (entries, collectionCaptured, "   ", SortOrder::name, now)),
               juce::StringArray ({ "Live capture" }));
    EXPECT_TRUE (matchesSearch (entries[2], "  "));
    EXPECT_FALSE (matchesSearch (entries[2], "live"));
}

TEST (LibraryBrowserHelpers, OrdersWithNamesBreakingTies)
{
    const auto now = juce::Time::fromISO8601 ("2026-06-01T12:00:00Z");
    std::vector<Library::Entry> entries {
        entry ("Track 10", {}, "2026-05-01T10:00:00Z"),
        entry ("track 2", {}, "2026-05-03T10:00:00Z"),
        entry ("Beta", {}, ""),
        entry ("alpha", {}, "2026-05-01T10:00:00Z"),
        entry ("Gamma", {}, "garbage"),
    };
    entries[0].integrated = -9.0, entries[0].durationSeconds = 100.0;
    entries[1].integrated = -inf, entries[1].durationSeconds = 300.0;
    entries[2].integrated = -8.0, entries[2].durationSeconds = 100.0;
    entries[3].integrated = -9.0, entries[3].durationSeconds = 50.0;
    entries[4].integrated = -inf, entries[4].durationSeconds = 0.0;

    const auto ranks = nameRanks (entries);
    // The number at index i is the place of entry i in name order, not the entry found at place i:
    // alpha, Beta, Gamma, track 2 and Track 10 have the places 0 to 4. Case is ignored and numbers
    // compare by value, which puts 2 before 10.
    EXPECT_EQ (ranks, (std::vector<int> { 4, 3, 1, 0, 2 }));
    const auto order = [&] (SortOrder o)
    {
        const auto names = namesOf (entries, sortedEntries (entries, collectionAll, {}, o, now));
        EXPECT_EQ (namesOf (entries, sortedEntries (entries, collectionAll, {}, o, now, &ranks)), names) << "ranked names order alike";
        return names;
    };
    EXPECT_EQ (order (SortOrder::name), juce::StringArray ({ "alpha", "Beta", "Gamma", "track 2", "Track 10" }));
    // alpha and Track 10 share a date and fall back to the name. Beta and Gamma have no readable
    // date and go last, again by name.
    EXPECT_EQ (order (SortOrder::recentlyAdded), juce::StringArray ({ "track 2", "alpha", "Track 10", "Beta", "Gamma" }));
    // An integrated level of -inf ranks below the measured ones, so Gamma and track 2 close the
    // list.
    EXPECT_EQ (order (SortOrder::loudestFirst), juce::StringArray ({ "Beta", "alpha", "Track 10", "Gamma", "track 2" }));
    EXPECT_EQ (order (SortOrder::longestFirst), juce::StringArray ({ "track 2", "Beta", "Track 10", "alpha", "Gamma" }));
}

// The keys worked out once give every collection, search and order exactly what the entries
// themselves give: case folded as containsIgnoreCase folds it (whatever it makes of letters beyond
// ASCII), equal names in library order, Recently added at its edges, and keys of another list
// ignored.
TEST (LibraryBrowserHelpers, EntryKeysGiveWhatTheEntriesGive)
{
    const auto now = juce::Time::fromISO8601 ("2026-06-01T12:00:00Z");
    const auto ago = [&] (juce::int64 ms) { return iso (juce::Time (now.toMilliseconds() - ms)); };
    // Two pairs straddle the edges of Recently added by one millisecond: 14 days back with and
    // without 1 ms more, and one day ahead likewise.
    std::vector<Library::Entry> entries {
        entry ("Track 10", "Rock", ago (2 * dayMs)),
        entry ("track 2", "Rock/Live", ago (14 * dayMs)),
        entry ("Beta", {}, ""),
        entry (juce::CharPointer_UTF8 ("\xc3\x84rger im Stra\xc3\x9f"
                                       "enverkehr"),
               "Rock", ago (14 * dayMs + 1)),
        entry ("alpha", "Rockabilly", ago (-dayMs)),
        entry ("Gamma", {}, "garbage"),
        entry ("Alpha", "Rock", ago (-dayMs - 1)),
        entry ("alpha", {}, ago (3 * hourMs)),
        entry (juce::CharPointer_UTF8 ("\xc3\xa4rger live"), "Radio", ago (hourMs)),
    };
    entries[0].integrated = -9.0, entries[0].durationSeconds = 100.0;
    entries[2].integrated = -8.0, entries[2].durationSeconds = 100.0;
    entries[3].integrated = nan, entries[3].durationSeconds = nan;
    entries[4].integrated = -9.0, entries[4].durationSeconds = 50.0;
    entries[8].sourceType = "capture";

    const auto keys = entryKeys (entries);
    // Built from three entries, so the count does not match the nine in the library; sortedEntries
    // must then work from the entries themselves.
    const auto otherKeys = entryKeys ({ entries.begin(), entries.begin() + 3 });
    const juce::String collections[] = { collectionAll, collectionRecent, collectionCaptured, "Rock", "Rock/Live", "Radio" };
    const juce::String searches[] = { {},
                                      "  ",
                                      "a",
                                      "ALPHA",
                                      " track ",
                                      juce::CharPointer_UTF8 ("\xc3\x84R"),
                                      juce::CharPointer_UTF8 ("\xc3\xa4rger"),
                                      juce::CharPointer_UTF8 ("STRA\xc3\x9f"),
                                      "zz" };

    for (const auto& collection : collections)
        for (const auto& search : searches)
            for (int o = 0; o < 4; ++o)
            {
                const auto order = (SortOrder) o;
                // The call without keys is the yardstick. Results are compared as indices, not
                // names, so a swap of the two entries named alpha would show.
                const auto expected = sortedEntries (entries, collection, search, order, now);
                EXPECT_EQ (sortedEntries (entries, collection, search, order, now, keys), expected)
                    << collection << " / " << search << " / " << o;
                EXPECT_EQ (sortedEntries (entries, collection, search, order, now, otherKeys), expected) << "keys that do not fit";
            }

    EXPECT_EQ (namesOf (entries, sortedEntries (entries, collectionAll, "TRACK", SortOrder::name, now, keys)),
               juce::StringArray ({ "track 2", "Track 10" }));
    // The three sit at indices 4, 6 and 7, and the capital one staying in the middle shows that
    // names differing in case count as equal.
    EXPECT_EQ (namesOf (entries, sortedEntries (entries, collectionAll, "alpha", SortOrder::name, now, keys)),
               juce::StringArray ({ "alpha", "Alpha", "alpha" }))
        << "equal names in library order";
}

TEST (LibraryBrowserHelpers, NotANumberSortsAsUnmeasuredWhereverItStands)
{
    // NaN is no ordering of its own: wherever it stands in the library, it sorts like −inf, after
    // every measured value, names breaking ties; the result never depends on the library order.
    const auto now = juce::Time::getCurrentTime();
    const std::vector<std::pair<const char*, double>> values {
        { "n1", nan }, { "m10", -10.0 }, { "inf", -inf }, { "m8", -8.0 }, { "n0", nan }, { "m12", -12.0 }, { "m9", -9.0 }, { "a", nan },
    };
    const juce::StringArray expected { "m8", "m9", "m10", "m12", "a", "inf", "n0", "n1" };

    // A plain less-than with NaN breaks the strict weak ordering std::sort needs, and the result
    // could then depend on where the NaN stands. Eight rotations, each also reversed, put it in
    // varied places.
    for (size_t rotation = 0; rotation < values.size(); ++rotation)
    {
        for (const auto reversed : { false, true })
        {
            std::vector<Library::Entry> loud, longest;

            for (size_t i = 0; i < values.size(); ++i)
            {
                auto [name, value] = values[(i + rotation) % values.size()];
                auto e = entry (name);
                e.integrated = value;
                // The same value serves as duration, so one expected list covers both orders.
                e.durationSeconds = value;
                loud.push_back (e);
            }

            if (reversed)
                std::reverse (loud.begin(), loud.end());

            EXPECT_EQ (namesOf (loud, sortedEntries (loud, collectionAll, {}, SortOrder::loudestFirst, now)), expected) << rotation;
            EXPECT_EQ (namesOf (loud, sortedEntries (loud, collectionAll, {}, SortOrder::longestFirst, now)), expected) << rotation;
        }
    }
}

TEST (LibraryBrowserHelpers, AddedDateLabelsCountLocalCalendarDays)
{
    // Berlin: 29 March 2026 has 23 hours, 25 October 2026 has 25.
    ScopedTimeZone berlin ("Europe/Berlin");
    // juce::Time counts months from 0, hence m - 1; the last argument asks for local time.
    const auto local = [] (int y, int m, int d, int h, int min) { return juce::Time (y, m - 1, d, h, min, 0, 0, true); };

    // Without the zone's rules the cases below would prove nothing about short and long days, so
    // the test stops here.
    ASSERT_EQ ((local (2026, 3, 30, 0, 0) - local (2026, 3, 29, 0, 0)).inHours(), 23.0) << "the zone is in force";
    ASSERT_EQ ((local (2026, 10, 26, 0, 0) - local (2026, 10, 25, 0, 0)).inHours(), 25.0);

    struct Case
    {
        juce::Time created, now;
        const char* expected;
    };

    // What counts is the number of midnights between, not the hours. Two minutes across midnight
    // are Yesterday; 29 March 0:30 to 30 March 23:30 is 46 real hours and also Yesterday; 28 to 30
    // March at noon is 47 hours, under two full days, yet shows the date. The year appears when it
    // differs from that of now, and days ahead get a plain date.
    const Case cases[] = {
        { local (2026, 5, 11, 23, 59), local (2026, 5, 12, 0, 1), "Yesterday" },
        { local (2026, 5, 12, 0, 0), local (2026, 5, 12, 23, 59), "Today" },
        { local (2026, 3, 28, 23, 59), local (2026, 3, 29, 0, 1), "Yesterday" },
        { local (2026, 3, 29, 0, 30), local (2026, 3, 30, 23, 30), "Yesterday" },
        { local (2026, 3, 28, 12, 0), local (2026, 3, 30, 12, 0), "Mar 28" },
        { local (2026, 10, 25, 0, 5), local (2026, 10, 25, 23, 55), "Today" },
        { local (2026, 10, 25, 23, 0), local (2026, 10, 26, 0, 30), "Yesterday" },
        { local (2026, 10, 24, 12, 0), local (2026, 10, 26, 12, 0), "Oct 24" },
        { local (2025, 12, 31, 18, 0), local (2026, 1, 3, 9, 0), "Dec 31, 2025" },
        { local (2026, 1, 1, 0, 0), local (2026, 1, 3, 9, 0), "Jan 1" },
        { local (2026, 3, 5, 10, 0), local (2026, 3, 3, 10, 0), "Mar 5" },
        { local (2026, 1, 1, 0, 30), local (2025, 12, 31, 23, 30), "Jan 1, 2026" },
    };

    // One object serves the whole loop: the entry's id and name stay the same while its date and
    // the current day change, so a label kept from an earlier row must not come back.
    AddedDateLabels remembered;

    for (const auto& c : cases)
    {
        const auto e = entry ("x", {}, iso (c.created));
        EXPECT_EQ (addedDateLabel (e, c.now), c.expected) << iso (c.created) << " at " << iso (c.now);
        EXPECT_EQ (remembered (e, localDateOf (c.now)), c.expected) << "remembered: " << iso (c.created);
        EXPECT_EQ (remembered (e, localDateOf (c.now)), c.expected) << "asked again";
    }

    EXPECT_EQ (remembered (entry ("junk", {}, "soon"), localDateOf (juce::Time::getCurrentTime())), "");

    EXPECT_EQ (addedDateLabel (entry ("none"), juce::Time::getCurrentTime()), "");
    EXPECT_EQ (addedDateLabel (entry ("junk", {}, "soon"), juce::Time::getCurrentTime()), "");
}

TEST (LibraryBrowserHelpers, TruncatedTextsLeaveTooltipRegionsTheLastDrawnWinning)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    g.setFont (Fonts::get (12.0f, 600));
    std::vector<TooltipRegion> regions;

    drawTextWithTooltip (regions, g, "Short", { 0, 0, 200, 20 }, juce::Justification::centredLeft);
    EXPECT_TRUE (regions.empty());
    drawTextWithTooltip (regions, g, "A name far too long for forty pixels", { 0, 0, 40, 20 }, juce::Justification::centredLeft);
    ASSERT_EQ (regions.size(), 1u);
    // The last argument replaces the full text as the tip. This area spans x 20 to 60 and overlaps
    // the first between 20 and 40, where the point at 30 falls.
    drawTextWithTooltip (regions, g, "Another long text that does not fit", { 20, 0, 40, 20 }, juce::Justification::centredLeft, "Tip");
    ASSERT_EQ (regions.size(), 2u);

    EXPECT_EQ (findTip (regions, { 10, 5 }), "A name far too long for forty pixels");
    EXPECT_EQ (findTip (regions, { 30, 5 }), "Tip") << "the later region wins";
    EXPECT_EQ (findTip (regions, { 60, 5 }), "") << "right edge exclusive";
    EXPECT_EQ (findTip (regions, { 30, 20 }), "") << "bottom edge exclusive";
    // The text cannot fit, but an area without height can't be pointed at and adds no region.
    drawTextWithTooltip (regions, g, "Long text in an area without height", { 0, 0, 40, 0 }, juce::Justification::centredLeft);
    EXPECT_EQ (regions.size(), 2u);
}

} // namespace
} // namespace zizivedi::app
