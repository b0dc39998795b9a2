#pragma once

#include "app/AppConstants.h"
#include "library/Library.h"
#include "ui/common/TipZone.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zizivedi::app
{

// The collection ids and the drag prefix of a reference are in AppConstants.h.

/** The reference list's orders; the sort box stores the value plus one as item id. */
enum class SortOrder : int
{
    recentlyAdded = 0,
    name = 1,
    loudestFirst = 2,
    longestFirst = 3
};

/** A truncated text's area and the full text to show there as tooltip. */
using TooltipRegion = TipZone;

using zizivedi::drawTextWithTooltip;
using zizivedi::findTip;

/** True-peak levels above this (dBTP) are overs: shown in red and marked on the loudness graph. */
constexpr float truePeakOverDbtp = -1.0f;

//==================================================================================================
// Texts

/** A level with the given decimals, rounded half away from zero: "—" below −150 or when not
    finite, the true minus sign (U+2212) for negative values, "+" for positive ones when withPlus;
    a value that rounds to zero has no sign. */
juce::String formatLevel (double value, int decimals, bool withPlus);

/** A plot's level grid line at y across the plot, with its label right-aligned in the margin
    to the plot's left (the font is the caller's). */
void drawLevelGridLine (juce::Graphics&, juce::Rectangle<float> plot, float y, float level);

/** m:ss below an hour, h:mm:ss from an hour on, rounded to whole seconds; negative, NaN and
    infinite values give 0:00. */
juce::String formatDuration (double seconds);

/** A stored "#RRGGBB" colour as opaque ARGB; the empty text gives Palette::accentLight. Not
    validated further: characters that are not hexadecimal digits are skipped. */
juce::Colour colourFromHex (const juce::String& text);

/** The label of a sort order; empty outside 0 … 3. */
juce::String sortOrderLabel (int order);

/** "All references", "Recently added", "Captured", or a folder's last level ("Rock/Live" → "Live"). */
juce::String collectionLabel (const juce::String& id);

/** "Today", "Yesterday", "Mar 5" or "Mar 5, 2024" by local calendar days between the entry's
    creation and now; empty without a readable creation time. */
juce::String addedDateLabel (const Library::Entry& entry, juce::Time now);

/** A day of the local calendar; month 0 … 11. */
struct LocalDate
{
    int year = 0, month = 0, day = 0;

    bool operator== (const LocalDate& other) const noexcept { return year == other.year && month == other.month && day == other.day; }
};

LocalDate localDateOf (juce::Time t);

/** The added-date label of an entry created on a day, seen on today. */
juce::String addedDateLabel (LocalDate created, LocalDate today);

/** addedDateLabel for whole lists: remembers the local day of every creation text it has read,
    so a rebuild reads the clock's calendar once per entry text, not once per row and pass. */
class AddedDateLabels
{
public:
    juce::String operator() (const Library::Entry& entry, LocalDate today);

private:
    std::unordered_map<juce::String, std::optional<LocalDate>, std::hash<juce::String>> days;
};

/** "File", or for a capture its application's name ("Capture" when that is empty). */
juce::String sourceLabel (const Library::Entry& entry);

//==================================================================================================
// Collections, search and order

/** sourceType is exactly "capture". */
bool isCaptureEntry (const Library::Entry& entry);

/** The entry's creation time; time 0 when it is empty or unreadable. */
juce::Time addedTime (const Library::Entry& entry);

/** Whether a collection or folder holds the entry: Recently added holds the last 14 days
    (inclusive) and tolerates clocks up to 24 h ahead; a folder holds its whole subtree. */
bool matchesCollection (const Library::Entry& entry, const juce::String& collectionId, juce::Time now);

/** The name contains the trimmed search, ignoring case; a blank search matches everything. */
bool matchesSearch (const Library::Entry& entry, const juce::String& search);

int countInCollection (const std::vector<Library::Entry>& entries, const juce::String& collectionId, juce::Time now);

/** countInCollection of every collection and folder at once, in one pass over the entries. */
struct CollectionCounts
{
    int all = 0, recent = 0, captured = 0;
    std::map<juce::String, int> folders; ///< subtree counts of the folders that hold references

    /** The count of a collection or folder id; 0 for a folder without references. */
    int of (const juce::String& id) const;
};

CollectionCounts countCollections (const std::vector<Library::Entry>& entries, juce::Time now);

/** Indices into entries of what the list shows, in order: the collection's entries, or with a
    search text that is not blank every entry of the library whose name matches. Stable:
    newest first, loudest first or longest first with names (natural order, ignoring case)
    breaking ties, or by name alone. Missing times sort last, as do loudness and lengths that
    are unmeasured (−inf) or not a number, which sort as −inf. The keys are worked out once. */
std::vector<size_t> sortedEntries (const std::vector<Library::Entry>& entries, const juce::String& collectionId, const juce::String& search,
                                   SortOrder order, juce::Time now, const std::vector<int>* nameRanks = nullptr);

/** Each entry's place in name order (natural, ignoring case; equal names in library order):
    given to sortedEntries, names compare as these numbers, for a library that did not change
    since they were worked out. */
std::vector<int> nameRanks (const std::vector<Library::Entry>& entries);

/** What sortedEntries reads of every entry, worked out once for a library that does not change
    meanwhile, so that a rebuild or a keystroke parses, compares and folds no name or time. */
struct EntryKeys
{
    std::vector<int> ranks;                ///< nameRanks
    std::vector<juce::int64> addedMs;      ///< addedTime in ms
    std::vector<juce::String> foldedNames; ///< the names in upper case, as containsIgnoreCase compares them

    /** True when the keys were worked out for a list of this many entries. */
    bool fits (const std::vector<Library::Entry>& entries) const noexcept
    {
        return ranks.size() == entries.size() && addedMs.size() == entries.size() && foldedNames.size() == entries.size();
    }
};

EntryKeys entryKeys (const std::vector<Library::Entry>& entries);

/** sortedEntries over the keys of the same entries; what it gives is the same. Keys that do not
    fit the entries are not used. */
std::vector<size_t> sortedEntries (const std::vector<Library::Entry>& entries, const juce::String& collectionId, const juce::String& search,
                                   SortOrder order, juce::Time now, const EntryKeys& keys);

//==================================================================================================
// Drawing

/** An upper-case section heading in Palette::textMuted, bold and tracked, without ellipsis. */
void drawSectionHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                         float height);

/** The svg path data of the folder icon, in a 16-unit box. */
juce::Path folderIconPath();

} // namespace zizivedi::app
