/*
 * Keeps a list of regions ordered by start and turns regions into display text. insertRegion is
 * the main path: it clamps the record, numbers it, appends and sorts, then looks it up again by id
 * to learn where it landed. The functions hold no state between calls; the caller owns the vector,
 * and an insertion or removal can shift indices, so the id is the lasting handle.
 */
#include "library/Regions.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

namespace
{
constexpr int maxNameLength = 64;
constexpr double shortestSpanSeconds = 1.0;
constexpr double noEnd = -1.0;

/** The number an id starts with: white space, an optional sign, then decimal digits up to the
    first other character; 0 when there are none. Saturates instead of overflowing. */
juce::int64 leadingNumber (const juce::String& text)
{
    // "12-3" gives 12, "-5" gives -5 and "x7" gives 0.
    auto p = text.getCharPointer();

    while (! p.isEmpty() && p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    // The margin leaves room for one more digit below the limit and for the + 1 that insertRegion
    // adds.
    constexpr auto limit = std::numeric_limits<juce::int64>::max() / 10 - 10;
    juce::int64 value = 0;

    while (*p >= '0' && *p <= '9')
    {
        if (value < limit)
            value = value * 10 + (juce::int64) (*p - '0');

        ++p;
    }

    return negative ? -value : value;
}

void sortByStart (std::vector<ReferenceCurve::Region>& regions)
{
    std::stable_sort (regions.begin(), regions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
}
} // namespace

ReferenceCurve::Region clampRegion (ReferenceCurve::Region region, double durationSeconds)
{
    // NaN is tested first because std::max (NaN, 0.0) would return NaN.
    const auto duration = std::isnan (durationSeconds) ? 0.0 : std::max (durationSeconds, 0.0);

    auto start = std::isfinite (region.start) ? region.start : 0.0;
    start = start > duration ? duration : (start < 0.0 ? 0.0 : start);
    region.start = start;

    // Compared with the clamped start: in a 100 s track, 98 to 120 becomes 98 to 100, while 99.5
    // to 120 leaves only 0.5 s and turns into a start point.
    if (region.end > start)
    {
        const auto end = region.end > duration ? duration : (region.end < 0.0 ? 0.0 : region.end);
        region.end = end - start < shortestSpanSeconds ? noEnd : end;
    }

    // isStartPoint() is false for a NaN end, so without this step such a record would pass as a
    // span.
    if (! (region.end > region.start)) // a NaN end too: nothing but a start point
        region.end = noEnd;

    region.name = region.name.trim().substring (0, maxNameLength);
    return region;
}

int findRegion (const std::vector<ReferenceCurve::Region>& regions, const juce::String& id)
{
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].id == id)
            return (int) i;

    return -1;
}

int insertRegion (std::vector<ReferenceCurve::Region>& regions, ReferenceCurve::Region region, double durationSeconds)
{
    auto added = clampRegion (std::move (region), durationSeconds);

    // Ids "2", "7" and "x" give 8; an empty list gives 1. Once the highest id is removed, its
    // number can be given out again.
    juce::int64 nextId = 1;

    for (const auto& r : regions)
        nextId = std::max (nextId, leadingNumber (r.id) + 1);

    added.id = juce::String (nextId);
    const auto id = added.id;

    regions.push_back (std::move (added));
    // The newcomer was appended last, so the stable sort puts it after regions with an equal
    // start.
    sortByStart (regions);

    const auto index = findRegion (regions, id);
    auto& inserted = regions[(size_t) index];

    // Named only after sorting, since the number is the position; names already given to later
    // regions are not renumbered.
    if (inserted.name.isEmpty())
        inserted.name = defaultRegionName (inserted, index + 1);

    return index;
}

void removeRegion (std::vector<ReferenceCurve::Region>& regions, const juce::String& id)
{
    regions.erase (std::remove_if (regions.begin(), regions.end(), [&id] (const auto& r) { return r.id == id; }), regions.end());
}

juce::String defaultRegionName (const ReferenceCurve::Region& region, int n)
{
    return (region.isStartPoint() ? "Start " : "Region ") + juce::String (n);
}

juce::String formatTime (double seconds)
{
    // Beyond ~30 million years the text stops growing; NaN reads as 0.
    const auto t = seconds > 0.0 ? (juce::int64) std::floor (std::min (seconds, 1.0e15)) : (juce::int64) 0;
    // 3725 s splits into 1, 2 and 5, shown as 1:02:05.
    const auto h = t / 3600, m = (t / 60) % 60, s = t % 60;

    if (h == 0)
        return juce::String (m) + ":" + juce::String (s).paddedLeft ('0', 2);

    return juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) + ":" + juce::String (s).paddedLeft ('0', 2);
}

juce::String regionTimeLabel (const ReferenceCurve::Region& region)
{
    if (region.isStartPoint())
        return "from " + formatTime (region.start);

    return formatTime (region.start) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + formatTime (region.end);
}

} // namespace zizivedi
