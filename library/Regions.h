#pragma once

#include "library/ReferenceCurve.h"

namespace zizivedi
{

/** Helpers that keep a reference's region list consistent and make its texts. Pure functions;
    any thread.

    A record whose start is not before its end is a start point; otherwise it is a span. The list
    stays sorted by start with a stable sort, so equal starts keep their insertion order. */

/** The record fitted to a track of durationSeconds (NaN or negative count as 0): start within
    0..duration (non-finite becomes 0), a span's end within start..duration and at least 1 s after
    the start or else the record becomes a start point (end = -1); the name trimmed and cut to 64
    characters. id and loop pass unchanged. */
ReferenceCurve::Region clampRegion (ReferenceCurve::Region region, double durationSeconds);

/** Index of the first record whose id equals the text exactly, or -1. */
int findRegion (const std::vector<ReferenceCurve::Region>& regions, const juce::String& id);

/** Clamps the record, gives it the highest numeric id in the list plus one, inserts it in start
    order and, when its name is empty, names it "Start n" or "Region n" after its 1-based
    position. Returns its index in the sorted list. */
int insertRegion (std::vector<ReferenceCurve::Region>& regions, ReferenceCurve::Region region, double durationSeconds);

/** Erases every record with that id; the rest keep their order. */
void removeRegion (std::vector<ReferenceCurve::Region>& regions, const juce::String& id);

/** "Start n" for a start point, "Region n" for a span. */
juce::String defaultRegionName (const ReferenceCurve::Region& region, int n);

/** Whole seconds (rounded down, negative as 0) as m:ss below an hour, else h:mm:ss. */
juce::String formatTime (double seconds);

/** "from 1:05" for a start point, "1:05–2:05" (en dash) for a span. */
juce::String regionTimeLabel (const ReferenceCurve::Region& region);

} // namespace zizivedi
