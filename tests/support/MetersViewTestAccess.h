/*
 * Opens a meters view's internals to tests and derives, from plain audio buffers, the kind of data
 * such a view shows. The access struct keeps no state: its functions take the view and read, set
 * or call straight through, so a test can feed readings or a frame time and then inspect the
 * result. The free functions below it work without a view.
 */
#pragma once

#include "analysis/MeterBank.h"
#include "ui/views/MetersView.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zizivedi
{

/** What the tests, the pictures and the bench need to see inside a meters view beyond its public
    interface. */
struct MetersViewTestAccess
{
    // Layout rectangles come back by value, so one taken before a resize still describes the old
    // layout.
    static juce::Rectangle<int> headerArea (const MetersView& v) { return v.headerArea; }
    static juce::Rectangle<int> tilesArea (const MetersView& v) { return v.tilesArea; }
    static juce::Rectangle<int> loudnessRow (const MetersView& v) { return v.loudnessRow; }
    static juce::Rectangle<int> controlRow (const MetersView& v) { return v.controlRow; }
    static juce::Rectangle<int> meterArea (const MetersView& v) { return v.meterArea; }
    static juce::Rectangle<int> stereoHeading (const MetersView& v) { return v.stereoHeading; }
    static juce::Rectangle<int> scopeArea (const MetersView& v) { return v.scopeArea; }
    static juce::Rectangle<int> readoutRow (const MetersView& v) { return v.readoutRow; }
    static juce::Rectangle<int> resetArea (const MetersView& v) { return v.resetArea; }
    static int dividerY (const MetersView& v) { return v.dividerY; }

    // A reference into the view, not a snapshot: copy it before the next frame if a test compares
    // before and after.
    static const MeterReadings& readings (const MetersView& v) { return v.readings; }
    static const MeterReadings& loudnessReadings (const MetersView& v) { return v.loudnessReadings; }
    // The channel is used directly as an index with no range check here, and a negative one turns
    // into a huge size_t.
    static float peakLevel (const MetersView& v, int channel) { return v.peakLevel[(size_t) channel]; }
    static float needle (const MetersView& v, int channel) { return v.needle[(size_t) channel]; }
    // Asks the view to work the value out at the time of the call, while needle reads the stored
    // position.
    static float needleTarget (const MetersView& v, int channel) { return v.needleTarget (channel); }
    static const juce::Image& scopeImage (const MetersView& v) { return v.scopeImage; }
    static float scopeGain (const MetersView& v) { return v.scopeGain; }
    static int scopeFade (const MetersView& v) { return v.scopeFade; }
    static void setScopeFade (MetersView& v, int ticks) { v.scopeFade = ticks; }
    static int staticLayerRenders (const MetersView& v) { return v.staticLayerRenders; }

    /** Forgets the cached static layer, so the next paint renders it again. */
    static void dropStaticLayer (MetersView& v) { v.staticLayer.reset(); }

    // The caller supplies the time, so a test can step the view through chosen moments instead of
    // waiting for real frames.
    static void onFrame (MetersView& v, double t) { v.onFrame (t); }
    static void applyReadings (MetersView& v, const MeterReadings& r) { v.applyReadings (r); }
    static void updateNeedles (MetersView& v, double seconds) { v.updateNeedles (seconds); }
    static juce::PopupMenu scaleMenu (MetersView& v) { return v.scaleMenu(); }
    static juce::PopupMenu optionsMenu (MetersView& v) { return v.optionsMenu(); }

    /** Every repaint the view requests from now on is added to the list. */
    static void watchRepaints (MetersView& v, std::vector<juce::Rectangle<int>>& into)
    {
        // The lambda holds a reference to the list, so the list must outlive the view or the
        // observer. A second call replaces the first list, and nothing here clears old entries.
        v.repaintObserver = [&into] (juce::Rectangle<int> r) { into.push_back (r); };
    }

    static SegmentedControl& viewSelector (MetersView& v) { return v.viewSelector; }
    static SegmentedControl& vuModeSelector (MetersView& v) { return v.vuModeSelector; }
    static juce::TextButton& scaleButton (MetersView& v) { return v.scaleButton; }
    static juce::ToggleButton& showReferenceToggle (MetersView& v) { return v.showReferenceToggle; }
    static MonoButton& monoButton (MetersView& v) { return v.monoButton; }
    static IconButton& collapseButton (MetersView& v) { return v.collapseButton; }
    static IconButton& optionsButton (MetersView& v) { return v.optionsButton; }
    static MetersView::RegionTag& regionTag (MetersView& v) { return v.regionTag; }
};

namespace test
{

/** The readings of a MeterBank at 48 kHz after the whole of a stereo buffer, in 10 ms blocks. */
inline MeterReadings meterReadingsOf (const juce::AudioBuffer<float>& audio)
{
    // A new bank for each call, so no state carries over from an earlier buffer. The rate is
    // fixed: the buffer's samples are taken as 48 kHz.
    MeterBank bank;
    bank.prepare (48000.0);
    const auto* l = audio.getReadPointer (0);
    // A mono buffer feeds channel 0 to both sides; a buffer without channels is not allowed.
    const auto* r = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);

    // 480 samples are 10 ms at 48 kHz. The last block is cut to what remains: 1000 samples run as
    // 480, 480 and 40. An empty buffer skips the loop and yields the readings of a freshly
    // prepared bank.
    for (int i = 0; i < audio.getNumSamples(); i += 480)
        bank.process (l + i, r + i, std::min (480, audio.getNumSamples() - i), {});

    MeterReadings out;
    bank.readings (out);
    return out;
}

/** A scope frame of the last 768 sample pairs of a stereo buffer. */
inline ScopeSnapshot scopeFrameOf (const juce::AudioBuffer<float>& audio, int count = ScopeSnapshot::maxPoints)
{
    ScopeSnapshot frame;
    frame.count = count;
    // The buffer must hold at least count samples, or start goes negative. With 1000 samples and a
    // count of 768 the frame covers samples 232 to 999, oldest first.
    const auto start = audio.getNumSamples() - count;
    const auto* r = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);

    for (int j = 0; j < count; ++j)
    {
        const auto left = audio.getSample (0, start + j), right = r[start + j];
        // Halving keeps both values within the range of the inputs: left 0.8 and right 0.2 give
        // mid 0.5 and side 0.3, and equal channels give side 0.
        frame.mid[(size_t) j] = (left + right) * 0.5f;
        frame.side[(size_t) j] = (left - right) * 0.5f;
    }

    return frame;
}

} // namespace test
} // namespace zizivedi
