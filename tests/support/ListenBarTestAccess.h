/*
 * Gives tests a way into a listen bar's internals and builds small references to show in it. The
 * accessors hold no state: they pass on the bar's own members or call its internal functions, for
 * which ListenBar must grant this struct access. region() and listenReference() work together, the
 * first making entries for the second's region list.
 */
#pragma once

#include "ui/compare/ListenBar.h"

#include <functional>
#include <memory>

namespace zizivedi
{

/** What the tests and the pictures need to see inside a listen bar beyond its public interface. */
struct ListenBarTestAccess
{
    // A writable reference: a change lands in the bar directly, without passing through a setter,
    // so nothing here makes the bar update what it derived from the old regions.
    static std::vector<ReferenceCurve::Region>& regions (ListenBar& b) { return b.regions; }
    static const ListenState& listenState (const ListenBar& b) { return b.listenState; }
    static const View& view (const ListenBar& b) { return b.view; }
    static ABSwitch& abSwitch (ListenBar& b) { return b.abSwitch; }
    static SegmentedControl& compareControl (ListenBar& b) { return b.compareControl; }
    // The areas are returned as copies. Read them again after a new layout, as an earlier result
    // does not follow it.
    static juce::Rectangle<float> matchArea (const ListenBar& b) { return b.matchArea; }
    static juce::Rectangle<float> buttonArea (const ListenBar& b) { return b.buttonArea; }
    static juce::Rectangle<int> leftColumn (const ListenBar& b) { return b.leftColumn; }
    static juce::Rectangle<int> middleColumn (const ListenBar& b) { return b.middleColumn; }
    static juce::Rectangle<int> rightColumn (const ListenBar& b) { return b.rightColumn; }
    static juce::Rectangle<int> statusRow (const ListenBar& b) { return b.statusRow; }
    static juce::Rectangle<int> timeRow (const ListenBar& b) { return b.timeRow; }
    static juce::Rectangle<int> waveArea (const ListenBar& b) { return b.waveArea; }
    static juce::Rectangle<int> chipRow (const ListenBar& b) { return b.chipRow; }
    static juce::Rectangle<int> compareRow (const ListenBar& b) { return b.compareRow; }
    // A reference into the bar, so it shows later changes and must not be used after the bar is
    // gone.
    static const juce::String& statusText (const ListenBar& b) { return b.statusText; }
    static const std::vector<float>& levels (const ListenBar& b) { return b.levels; }
    static const juce::Image& waveImage (const ListenBar& b) { return b.waveImage; }
    static const std::vector<TipZone>& tipZones (const ListenBar& b) { return b.tipZones; }
    // Writable, so a test can set a scroll position without simulating the gesture.
    static float& chipScroll (ListenBar& b) { return b.chipScroll; }
    static int dragMode (const ListenBar& b) { return b.dragMode; }
    static bool dragMoved (const ListenBar& b) { return b.dragMoved; }
    static double& pendingRegionStart (ListenBar& b) { return b.pendingRegionStart; }
    static int hoverPart (const ListenBar& b) { return b.hoverPart; }
    static int hoverChip (const ListenBar& b) { return b.hoverChip; }
    static float hoverX (const ListenBar& b) { return b.hoverX; }
    static const juce::String& hoverLabel (const ListenBar& b) { return b.hoverLabel; }

    // Draws into the caller's graphics and area, so a picture of the waveform needs no window.
    static void paintWaveform (const ListenBar& b, juce::Graphics& g, juce::Rectangle<float> area) { b.paintWaveform (g, area); }
    static juce::String tooltipAt (ListenBar& b, juce::Point<float> p) { return b.tooltipAt (p); }
    // Returns the menu as an object, so a test can go through its entries without opening it.
    static juce::PopupMenu regionMenu (ListenBar& b, int index) { return b.buildRegionMenu (index); }
    static juce::PopupMenu addMenu (ListenBar& b) { return b.buildAddMenu(); }
};

namespace test
{

/** A region or, with end -1, a start point. */
inline ReferenceCurve::Region region (const juce::String& id, const juce::String& name, double start, double end = -1.0, bool loop = true)
{
    // The values are matched by position, so this depends on the field order in Region. Swapping
    // start and end there would still compile. region ("a", "Drop", 30.0) gives a start point at
    // 30 s with end -1 and loop true.
    return { id, name, start, end, loop };
}

/** A reference of the given length whose momentary loudness per 100 ms block comes from
    loudnessAt (block index to LUFS; -14 LUFS throughout by default), with these regions. */
inline std::shared_ptr<const ReferenceCurve> listenReference (const juce::String& id, const juce::String& name, double seconds,
                                                              std::vector<ReferenceCurve::Region> regions = {},
                                                              const std::function<float (int)>& loudnessAt = {})
{
    // Just the fields set below are filled in; the rest keep their defaults, so there is no
    // spectrum data from here.
    auto curve = std::make_shared<ReferenceCurve>();
    curve->id = id;
    curve->name = name;
    curve->durationSeconds = seconds;
    // Rounded to whole blocks: at ten a second, 2.04 s gives 20 and 2.06 s gives 21. Zero seconds
    // gives none.
    const auto blocks = (int) std::round (seconds * ReferenceCurve::blocksPerSecond);

    // An empty function tests as false and selects -14. Otherwise it is called once per block, in
    // order from 0.
    for (int i = 0; i < blocks; ++i)
        curve->blocks.momentary.push_back (loudnessAt ? loudnessAt (i) : -14.0f);

    // Taken over as given, neither sorted nor checked against the length.
    curve->regions = std::move (regions);
    return curve;
}

} // namespace test
} // namespace zizivedi
