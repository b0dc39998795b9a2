/*
 * Opens the state of a TonalView to tests and picture code through static functions, so the view
 * needs no test-only accessors of its own. Functions that take a const view read a member or
 * forward to one of its methods; those that take a non-const view hand out its controls, build its
 * menu or write its state. Nothing is stored here, so each call sees the view as it stands at that
 * moment. Renaming one of these members in TonalView breaks the build here.
 */
#pragma once

#include "support/MouseEvents.h"

#include "ui/views/TonalView.h"

#include <optional>

namespace zizivedi
{

/** What the tests and the pictures need to see inside a tonal view beyond its public interface. */
struct TonalViewTestAccess
{
    using Curve = TonalView::Curve;

    static juce::Rectangle<int> headerRow (const TonalView& v) { return v.headerRow; }
    static juce::Rectangle<int> plotBounds (const TonalView& v) { return v.plotBounds; }
    static juce::Rectangle<int> stripBounds (const TonalView& v) { return v.stripBounds; }
    static juce::Rectangle<float> curveArea (const TonalView& v) { return v.curveArea; }
    static juce::Rectangle<float> cardBounds (const TonalView& v, int i) { return v.cardBounds (i); }
    static juce::Rectangle<float> soloButtonBounds (const TonalView& v, int i) { return v.soloButtonBounds (i); }
    // A reference into the view: it follows later changes and must not outlive the view, while the
    // rectangles above are copies.
    static const std::vector<juce::Rectangle<float>>& soloHitRects (const TonalView& v) { return v.soloHitRects; }

    static float xForFrequency (const TonalView& v, double hz) { return v.xForFrequency (hz); }
    static double frequencyForX (const TonalView& v, float x) { return v.frequencyForX (x); }
    static float yForDb (const TonalView& v, float db) { return v.yForDb (db); }
    // Both pointers go straight to the view with no length, so the caller must size the buffers as
    // the view expects.
    static void displayCurve (const TonalView& v, const float* in, float* out) { v.displayCurve (in, out); }

    static float rangeLow (const TonalView& v) { return v.rangeLow; }
    static float rangeHigh (const TonalView& v) { return v.rangeHigh; }
    static float targetLow (const TonalView& v) { return v.targetLow; }
    static float targetHigh (const TonalView& v) { return v.targetHigh; }

    /** Puts the range at rest at the given bounds (its key stays). */
    static void setRange (TonalView& v, float low, float high)
    {
        // Current and target bounds are written together; setting one pair alone would leave the
        // range away from its target. No repaint is requested and the cached layers are not
        // dropped here.
        v.rangeLow = v.targetLow = low;
        v.rangeHigh = v.targetHigh = high;
    }

    static int dragIndex (const TonalView& v) { return v.dragIndex; }
    static const std::vector<float>& mixLevels (const TonalView& v) { return v.mixLevels; }
    static const std::vector<CrossoverBands::BandStats>& referenceStats (const TonalView& v) { return v.referenceStats; }
    static const Curve& referenceLow (const TonalView& v) { return v.referenceLow; }
    static const Curve& referenceMedian (const TonalView& v) { return v.referenceMedian; }
    static const Curve& referenceHigh (const TonalView& v) { return v.referenceHigh; }
    static const TonalView::LayerCache& gridLayer (const TonalView& v) { return v.gridLayer; }
    static const TonalView::LayerCache& crossoverLayer (const TonalView& v) { return v.crossoverLayer; }

    static juce::String cardRangeText (float low, float high, float width) { return TonalView::cardRangeText (low, high, width); }
    /** Forgets both cached layers, so the next paint renders them again. */
    static void dropLayers (TonalView& v)
    {
        // Default-constructed caches replace the old ones. No repaint is requested, so the caller
        // has to bring about the next paint.
        v.gridLayer = {};
        v.crossoverLayer = {};
    }

    static juce::PopupMenu optionsMenu (TonalView& v) { return v.optionsMenu(); }

    static SegmentedControl& modeControl (TonalView& v) { return v.modeControl; }
    static SegmentedControl& tiltControl (TonalView& v) { return v.tiltControl; }
    static juce::ComboBox& channelBox (TonalView& v) { return v.channelBox; }
    static juce::ComboBox& responseBox (TonalView& v) { return v.responseBox; }
    static juce::Button& optionsButton (TonalView& v) { return v.optionsButton; }
    static juce::TextButton& freezeButton (TonalView& v) { return v.freezeButton; }
};

} // namespace zizivedi
