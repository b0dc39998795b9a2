/*
 * Turns library entries into what a reference list shows: texts for levels, lengths, dates and
 * sources, counts per collection, and sorted index lists, along with a few shared drawing
 * routines. The text and filter functions work from their arguments alone; the one remembered
 * state is the date map in AddedDateLabels. Both sortedEntries overloads end in sortEntries, which
 * filters, gives each chosen entry a numeric key and sorts by key and then by name. The results
 * are positions in the vector passed in, so they hold only while that vector keeps its order.
 * Callers that sort repeatedly can build entryKeys once per library state and pass it along.
 */
#include "app/browser/LibraryHelpers.h"

#include "library/TextMarks.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizivedi::app
{

namespace
{
constexpr double levelFloorDb = -150.0; // below it a level reads as "—"
constexpr juce::int64 dayMs = 86400000;
constexpr juce::int64 recentMs = 14 * dayMs; // how far back Recently added reaches
constexpr juce::int64 clockSkewMs = dayMs;   // creation times this far ahead still count as recent
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

using marks::emDash;
using marks::minusSign;

/** Days since 1970-01-01 of a calendar date (proleptic Gregorian), so that the days between two
    local dates count calendar days: midnight to midnight, whatever the hours of the days between. */
juce::int64 daysFromCivil (LocalDate date)
{
    // Months arrive as 0 … 11 and are counted from 1 here. January and February are then moved to
    // the year before, so that the year begins in March and a leap day falls at its end, where it
    // shifts no other month.
    const juce::int64 m = date.month + 1;
    const juce::int64 y = date.year - (m <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are lowered by 399 first; the era is then
    // rounded down and yearOfEra stays within 0 … 399.
    const auto era = (y >= 0 ? y : y - 399) / 400;
    const auto yearOfEra = y - era * 400;
    // The days before a month, counted from March, come from whole-number arithmetic: March gives
    // (0 + 2) / 5 = 0, and January, ten months on, gives (1530 + 2) / 5 = 306.
    const auto dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const auto dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 moves day zero to 1970-01-01. For that date itself:
    // era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 584388 + 135080 − 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

/** Whether a creation time (ms, 0 when unreadable) lies in Recently added at now (ms). */
bool isRecent (juce::int64 t, juce::int64 n)
{
    // Time 0 stands for a missing or unreadable date and is turned away first. A time ahead of now
    // makes n - t negative, which passes the age test, so the skew limit has to be tested
    // separately.
    return t > 0 && t <= n + clockSkewMs && n - t <= recentMs;
}

/** NaN sorts as −inf: after every measured value, with the names breaking ties. */
double orderedKey (double value)
{
    // A NaN left in place would compare as equivalent to every number, which breaks the strict
    // weak ordering that the standard sorts require.
    return std::isnan (value) ? minusInfinity : value;
}
} // namespace

//==================================================================================================

juce::String formatLevel (double value, int decimals, bool withPlus)
{
    // The floor is tested on the value before rounding, so −150.04 gives the dash even where one
    // decimal would round it to −150.0.
    if (! std::isfinite (value) || value < levelFloorDb)
        return emDash;

    const auto scale = std::pow (10.0, decimals);
    // Rounding comes before the sign is chosen. With one decimal −14.25 becomes −14.3, while −0.04
    // becomes a zero that is not below 0.0 and so prints as "0.0" without a minus.
    const auto rounded = std::round (value * scale) / scale;
    const auto magnitude = std::abs (rounded);
    const auto digits = decimals > 0 ? juce::String (magnitude, decimals) : juce::String ((juce::int64) magnitude);

    if (rounded < 0.0)
        return minusSign + digits;

    if (withPlus && rounded > 0.0)
        return "+" + digits;

    return digits;
}

juce::String formatDuration (double seconds)
{
    // Rounding to whole seconds before splitting lets the carry reach the minutes and hours: 59.6
    // gives 1:00 rather than 0:60, and 3599.5 gives 1:00:00.
    const auto s = std::isfinite (seconds) ? (juce::int64) std::round (juce::jmax (0.0, seconds)) : (juce::int64) 0;
    const auto twoDigits = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };

    if (s < 3600)
        return juce::String (s / 60) + ":" + twoDigits (s % 60);

    return juce::String (s / 3600) + ":" + twoDigits ((s / 60) % 60) + ":" + twoDigits (s % 60);
}

juce::Colour colourFromHex (const juce::String& text)
{
    if (text.isEmpty())
        return Palette::accentLight;

    auto digits = text;

    while (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // The text is read as hexadecimal ARGB, so the leading "ff" supplies full opacity: "#3366cc"
    // is read as "ff3366cc".
    return juce::Colour::fromString ("ff" + digits);
}

juce::String sortOrderLabel (int order)
{
    switch (order)
    {
        case (int) SortOrder::recentlyAdded:
            return "Recently added";
        case (int) SortOrder::name:
            return "Name";
        case (int) SortOrder::loudestFirst:
            return "Loudest first";
        case (int) SortOrder::longestFirst:
            return "Longest first";
        default:
            return {};
    }
}

juce::String collectionLabel (const juce::String& id)
{
    if (id == collectionAll)
        return "All references";

    if (id == collectionRecent)
        return "Recently added";

    if (id == collectionCaptured)
        return "Captured";

    // An id without a slash comes back whole, so a top-level folder is labelled with its own name.
    return id.fromLastOccurrenceOf ("/", false, false);
}

LocalDate localDateOf (juce::Time t)
{
    return { t.getYear(), t.getMonth(), t.getDayOfMonth() };
}

juce::String addedDateLabel (LocalDate created, LocalDate today)
{
    // Differences of calendar days, not of hours: an entry made at 23:59 is already "Yesterday"
    // two minutes later. A creation day after today gives a negative number and falls through to
    // the month and day.
    const auto days = daysFromCivil (today) - daysFromCivil (created);

    if (days == 0)
        return "Today";

    if (days == 1)
        return "Yesterday";

    auto label = juce::Time::getMonthName (created.month, true) + " " + juce::String (created.day);

    // The year is added only when it differs from today's: Dec 30, 2023 seen on Jan 2, 2024 reads
    // "Dec 30, 2023". The day before New Year's Day has already returned as "Yesterday".
    if (created.year != today.year)
        label << ", " << created.year;

    return label;
}

juce::String addedDateLabel (const Library::Entry& entry, juce::Time now)
{
    const auto t = addedTime (entry);
    return t.toMilliseconds() > 0 ? addedDateLabel (localDateOf (t), localDateOf (now)) : juce::String();
}

juce::String AddedDateLabels::operator() (const Library::Entry& entry, LocalDate today)
{
    constexpr size_t maxRemembered = 100000; // far beyond any library; only a bound

    if (days.size() > maxRemembered)
        days.clear();

    // The map keeps the day and not the finished label, because the label depends on today: a
    // remembered day still turns from "Today" into "Yesterday" after midnight.
    auto found = days.find (entry.created);

    if (found == days.end())
    {
        // An unreadable creation text is stored as an empty optional, so it too is parsed only
        // once and gives an empty label from then on.
        const auto t = addedTime (entry);
        found = days.emplace (entry.created, t.toMilliseconds() > 0 ? std::optional<LocalDate> (localDateOf (t)) : std::nullopt).first;
    }

    return found->second.has_value() ? addedDateLabel (*found->second, today) : juce::String();
}

juce::String sourceLabel (const Library::Entry& entry)
{
    if (! isCaptureEntry (entry))
        return "File";

    return entry.sourceApp.isNotEmpty() ? entry.sourceApp : juce::String ("Capture");
}

//==================================================================================================

bool isCaptureEntry (const Library::Entry& entry)
{
    return entry.sourceType == "capture";
}

juce::Time addedTime (const Library::Entry& entry)
{
    return entry.created.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (entry.created);
}

bool matchesCollection (const Library::Entry& entry, const juce::String& collectionId, juce::Time now)
{
    if (collectionId == collectionAll)
        return true;

    if (collectionId == collectionCaptured)
        return isCaptureEntry (entry);

    if (collectionId == collectionRecent)
        return entry.created.isNotEmpty() && isRecent (addedTime (entry).toMilliseconds(), now.toMilliseconds());

    // After the prefix the folder has to end or go on with a slash: "Rock" holds "Rock" and
    // "Rock/Live" but not "Rockabilly". The comparison is case-sensitive.
    return entry.folder.startsWith (collectionId)
           && (entry.folder.length() == collectionId.length() || entry.folder[collectionId.length()] == '/');
}

bool matchesSearch (const Library::Entry& entry, const juce::String& search)
{
    const auto trimmed = search.trim();
    return trimmed.isEmpty() || entry.name.containsIgnoreCase (trimmed);
}

int countInCollection (const std::vector<Library::Entry>& entries, const juce::String& collectionId, juce::Time now)
{
    return (int) std::count_if (entries.begin(), entries.end(),
                                [&] (const Library::Entry& e) { return matchesCollection (e, collectionId, now); });
}

CollectionCounts countCollections (const std::vector<Library::Entry>& entries, juce::Time now)
{
    CollectionCounts counts;
    counts.all = (int) entries.size();

    for (const auto& e : entries)
    {
        counts.recent += matchesCollection (e, collectionRecent, now) ? 1 : 0;
        counts.captured += isCaptureEntry (e) ? 1 : 0;

        // Each entry counts for its own folder and for every folder above it: "Rock/Live" raises
        // "Rock/Live" and then "Rock". This has to agree with the subtree rule in
        // matchesCollection.
        for (auto folder = e.folder; folder.isNotEmpty(); folder = folder.upToLastOccurrenceOf ("/", false, false))
        {
            ++counts.folders[folder];

            // upToLastOccurrenceOf gives back the whole text when there is no slash, so without
            // this break a top-level folder would be counted forever.
            if (! folder.containsChar ('/'))
                break;
        }
    }

    return counts;
}

int CollectionCounts::of (const juce::String& id) const
{
    if (id == collectionAll)
        return all;

    if (id == collectionRecent)
        return recent;

    if (id == collectionCaptured)
        return captured;

    // A lookup with find leaves the map unchanged, so asking for a folder without references adds
    // no entry for it.
    const auto found = folders.find (id);
    return found != folders.end() ? found->second : 0;
}

namespace
{
/** sortedEntries with whatever keys are at hand; every key that is missing is worked out from the
    entry itself. */
std::vector<size_t> sortEntries (const std::vector<Library::Entry>& entries, const juce::String& collectionId, const juce::String& search,
                                 SortOrder order, juce::Time now, const std::vector<int>* ranks, const EntryKeys* keys)
{
    // Only the list sizes are compared. Keys from before a rename or a reordering have the same
    // size and would be used, so the caller has to work them out again after any change to the
    // entries.
    if (keys != nullptr && ! keys->fits (entries))
        keys = nullptr;

    if (keys != nullptr)
        ranks = &keys->ranks;
    else if (ranks != nullptr && ranks->size() != entries.size())
        ranks = nullptr;

    struct Keyed
    {
        double key; // larger comes first
        int rank;   // then the smaller, when ranked
        size_t index;
    };

    const auto trimmed = search.trim();
    const auto folded = trimmed.toUpperCase();
    // This points into folded, which therefore has to stay alive and unmodified until the loop
    // below is done.
    const auto* foldedText = folded.toRawUTF8();
    const auto recent = collectionId == collectionRecent;
    const auto nowMs = now.toMilliseconds();
    std::vector<Keyed> chosen;
    chosen.reserve (entries.size());

    // The lambda copies the keys pointer, so it has to come after the check that may have set it
    // to null.
    const auto addedMs = [keys, &entries] (size_t i)
    { return keys != nullptr ? keys->addedMs[i] : addedTime (entries[i]).toMilliseconds(); };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        bool taken = false;

        // A search that is not blank takes precedence over the collection and looks through the
        // whole library. Both sides of the strstr are upper-cased UTF-8, in which a valid search
        // text can only match at character boundaries, so a byte search is enough.
        if (trimmed.isNotEmpty())
            taken = keys != nullptr ? std::strstr (keys->foldedNames[i].toRawUTF8(), foldedText) != nullptr
                                    : e.name.containsIgnoreCase (trimmed);
        else if (recent && keys != nullptr)
            taken = isRecent (keys->addedMs[i], nowMs);
        else
            taken = matchesCollection (e, collectionId, now);

        if (! taken)
            continue;

        // Name order leaves this at zero for every entry, so that each comparison falls through to
        // the names.
        auto key = 0.0;

        switch (order)
        {
            case SortOrder::recentlyAdded:
                key = (double) addedMs (i);
                break;
            case SortOrder::loudestFirst:
                key = orderedKey (e.integrated);
                break;
            case SortOrder::longestFirst:
                key = orderedKey (e.durationSeconds);
                break;
            case SortOrder::name:
                break;
        }

        chosen.push_back ({ key, ranks != nullptr ? (*ranks)[i] : 0, i });
    }

    if (ranks != nullptr)
    {
        // The index breaks what ties remain: the order is total, so an unstable sort gives the stable one.
        std::sort (chosen.begin(), chosen.end(),
                   [] (const Keyed& a, const Keyed& b)
                   {
                       // For example, loudness −9, NaN and −9 for "Take 10", "A" and "Take 2"
                       // gives the keys −9, −inf and −9: "Take 2" comes first by natural order,
                       // then "Take 10", then "A".
                       if (a.key != b.key)
                           return a.key > b.key;

                       return a.rank != b.rank ? a.rank < b.rank : a.index < b.index;
                   });
    }
    else
    {
        // Without ranks, entries equal in key and name keep the order in which they were chosen,
        // which is library order. That matches nameRanks, which gives equal names ascending places
        // in library order.
        std::stable_sort (chosen.begin(), chosen.end(),
                          [&entries] (const Keyed& a, const Keyed& b)
                          {
                              if (a.key != b.key)
                                  return a.key > b.key;

                              return entries[a.index].name.compareNatural (entries[b.index].name, false) < 0;
                          });
    }

    std::vector<size_t> indices;
    indices.reserve (chosen.size());

    for (const auto& c : chosen)
        indices.push_back (c.index);

    return indices;
}
} // namespace

std::vector<size_t> sortedEntries (const std::vector<Library::Entry>& entries, const juce::String& collectionId, const juce::String& search,
                                   SortOrder order, juce::Time now, const std::vector<int>* ranks)
{
    return sortEntries (entries, collectionId, search, order, now, ranks, nullptr);
}

std::vector<size_t> sortedEntries (const std::vector<Library::Entry>& entries, const juce::String& collectionId, const juce::String& search,
                                   SortOrder order, juce::Time now, const EntryKeys& keys)
{
    return sortEntries (entries, collectionId, search, order, now, nullptr, &keys);
}

EntryKeys entryKeys (const std::vector<Library::Entry>& entries)
{
    EntryKeys keys;
    keys.ranks = nameRanks (entries);
    keys.addedMs.reserve (entries.size());
    keys.foldedNames.reserve (entries.size());

    // The three lists run parallel to entries: position i in each belongs to entries[i]. The names
    // need the same toUpperCase as the search text in sortEntries, or matches would be missed.
    for (const auto& e : entries)
    {
        keys.addedMs.push_back (addedTime (e).toMilliseconds());
        keys.foldedNames.push_back (e.name.toUpperCase());
    }

    return keys;
}

std::vector<int> nameRanks (const std::vector<Library::Entry>& entries)
{
    std::vector<size_t> order (entries.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    std::stable_sort (order.begin(), order.end(),
                      [&entries] (size_t a, size_t b) { return entries[a].name.compareNatural (entries[b].name, false) < 0; });

    std::vector<int> ranks (entries.size());

    // Turns the sorted order into a place per entry: the names c, a, b sort to the indices 1, 2,
    // 0, which gives the ranks 2, 0, 1.
    for (size_t place = 0; place < order.size(); ++place)
        ranks[order[place]] = (int) place;

    return ranks;
}

//==================================================================================================

void drawLevelGridLine (juce::Graphics& g, juce::Rectangle<float> plot, float y, float level)
{
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // Dropping the fraction of y puts the one-pixel line on a whole pixel row, so it is not
    // blurred across two. The label below stays centred on the exact y.
    g.fillRect (plot.getX(), (float) (int) y, plot.getWidth(), 1.0f);
    g.setColour (Palette::textMuted);
    // Zero is written plainly as "0", where formatLevel would give "0.0".
    g.drawText (level == 0.0f ? juce::String ("0") : formatLevel (level, 1, false),
                juce::Rectangle<float> (0.0f, y - 7.0f, juce::jmax (plot.getX() - 6.0f, 0.0f), 14.0f), juce::Justification::centredRight,
                false);
}

void drawSectionHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                         float height)
{
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (height, 700, 0.1f));
    g.drawText (text.toUpperCase(), area, justification, false);
}

juce::Path folderIconPath()
{
    return juce::Drawable::parseSVGPath (
        "M1.8 4.2c0-.7.5-1.2 1.2-1.2h3l1.5 1.6h5.5c.7 0 1.2.5 1.2 1.2v6.2c0 .7-.5 1.2-1.2 1.2H3c-.7 0-1.2-.5-1.2-1.2z");
}

} // namespace zizivedi::app
