#pragma once

#include "analysis/BandLayout.h"
#include "analysis/SpectralWindows.h"
#include "library/EditorModel.h"
#include "library/ReferenceCurve.h"
#include "ui/common/IconButton.h"
#include "ui/common/LayerImage.h"
#include "ui/common/SegmentedControl.h"
#include "ui/views/CrossoverBands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zizivedi
{

/** The tonal balance of the mix against the selected reference: the Spectrum face (the mix curve
    over the reference's typical range on a 20 Hz to 20.48 kHz axis, with draggable crossover
    lines) or the Bands face (per crossover band, the reference's range and the mix's deviation
    from its median), a strip of band cards under either, and band solo.

    Keeps no setting of its own: every control reads the model's View, changes one field and
    writes the whole View back; solo goes through the model. Its owner feeds it from a 30 Hz
    timer (setSpectrum, updateRange); the view has no timer. Message thread only. */
class TonalView : public juce::Component, public juce::TooltipClient
{
public:
    /** What a cached layer (and the reference display curves) shows; floats compare exactly. */
    struct LayerKey
    {
        juce::Rectangle<int> plotBounds;
        float rangeLow = 0.0f, rangeHigh = 0.0f;
        int channel = -1;
        double tilt = 0.0, smoothingOctaves = 0.0;
        std::vector<double> crossovers;
        bool showReferenceMedian = false, frozen = false;
        const ReferenceCurve* curve = nullptr;
        int dragIndex = -1;

        bool operator== (const LayerKey& other) const noexcept;
        bool operator!= (const LayerKey& other) const noexcept { return ! operator== (other); }
    };

    /** One static layer rendered at the device's physical pixel scale. */
    struct LayerCache
    {
        LayerImage image;
        LayerKey key;
        float scale = 0.0f; ///< physical pixels per logical pixel the image was made for; 0 before the first
        int renders = 0;    ///< times the layer was drawn into the image
    };

    TonalView (MonitorControls& monitorToUse, ViewStore& viewStoreToUse, ReferenceChoice& choiceToUse);
    ~TonalView() override;

    /** Takes a new mix frame (copied). */
    void setSpectrum (const SpectrumSnapshot& frame);

    /** Sets the curve to compare against; an empty pointer clears it. */
    void setReference (std::shared_ptr<const ReferenceCurve> curve);

    /** One step of the automatic dB range (about every 33 ms while visible) and the solo poll.
        Allocates nothing. */
    void updateRange();

    /** "1k", "1.5k", "1.25k", "500"; 20480 Hz and above read as 20k. */
    static juce::String formatHz (double hz);

    /** One decimal with a sign ("+0.0", "−2.3", true minus); "—" for a value that is not finite. */
    static juce::String formatDb (float db);

    /** Text of the region pill; empty for none. The owner writes it and repaints. */
    juce::String regionLabel;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

private:
    using Curve = std::array<float, BandLayout::numBands>;

    friend struct TonalViewTestAccess;

    //==============================================================================================
    void syncControls();
    void applyView (View v);
    void refreshBands();
    void showOptions();
    juce::PopupMenu optionsMenu();
    int bandAt (juce::Point<float> p) const;
    int crossoverAt (juce::Point<float> p) const;
    void repaintPlotAndStrip();
    int shownChannel() const noexcept;
    int crossoverBandCount() const noexcept { return (int) view.crossovers.size() + 1; }
    bool bandHasStats (int band) const noexcept;

    float xForFrequency (double hz) const noexcept;
    double frequencyForX (float x) const noexcept;
    float yForDb (float db) const noexcept;
    void displayCurve (const float* input, float* output) const noexcept;
    juce::Rectangle<float> cardBounds (int i) const noexcept;
    juce::Rectangle<float> soloButtonBounds (int i) const noexcept;

    //==============================================================================================
    void paintSpectrum (juce::Graphics&);
    void paintGridLayer (juce::Graphics&);
    void paintCrossoverLayer (juce::Graphics&);
    void paintHoverReadout (juce::Graphics&, const Curve& mix);
    void paintBands (juce::Graphics&);
    void paintBandStrip (juce::Graphics&);
    void paintRegionPill (juce::Graphics&);
    void drawCachedLayer (juce::Graphics&, LayerCache&, const LayerKey&, juce::Rectangle<int> area,
                          const std::function<void (juce::Graphics&)>& draw);
    juce::Path bandPath (const float* lower, const float* upper) const;
    static juce::Path smoothPath (const std::vector<juce::Point<float>>& points);
    juce::Path curvePath (const float* values) const;
    void drawSoloButton (juce::Graphics&, juce::Rectangle<float> r, bool soloed, bool hovered) const;
    void drawEmptyMessage (juce::Graphics&, const juce::String& text) const;

    /** The range line of a card: "range −1.2 to +1.3", without "range " when that is wider than
        width, and as "−1.2…+1.3" when that still is. */
    static juce::String cardRangeText (float lowDb, float highDb, float width);
    LayerKey currentKey() const;

    //==============================================================================================
    std::vector<juce::Rectangle<float>> soloHitRects;
    int shownSoloBand = -1;
    bool overSoloButton = false;
    LayerCache gridLayer, crossoverLayer;
    LayerKey curveKey;
    Curve referenceLow {}, referenceMedian {}, referenceHigh {};

    MonitorControls& monitor;
    ViewStore& viewStore;
    ReferenceChoice& choice;
    View view;

    SegmentedControl modeControl { { "Spectrum", "Bands" } };
    SegmentedControl tiltControl { { "0", "3", "4.5" } };
    juce::ComboBox channelBox, responseBox;
    IconButton optionsButton;
    juce::TextButton freezeButton { "Freeze" };

    juce::Rectangle<int> headerRow, plotBounds, stripBounds;
    juce::Rectangle<float> curveArea;
    SpectrumSnapshot mixFrame;
    bool hasMix = false;
    std::shared_ptr<const ReferenceCurve> reference;
    std::vector<int> bandIndexMap;
    std::vector<CrossoverBands::BandStats> referenceStats;
    std::vector<float> mixLevels;

    float rangeLow = -60.0f, rangeHigh = -12.0f;
    float targetLow = -60.0f, targetHigh = -12.0f;
    int narrowCountLow = 0, narrowCountHigh = 0;
    bool rangeKeyHasMix = false;
    double rangeKeyTilt = -1.0;
    int rangeKeyChannel = -1;
    const ReferenceCurve* rangeKeyCurve = nullptr;

    int dragIndex = -1;
    float dragStartX = 0.0f;
    double dragStartHz = 0.0;
    juce::Point<float> mousePos;
    bool hovering = false;

    Curve scratch {}; // display curves of updateRange and paint, so neither allocates

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonalView)
};

} // namespace zizivedi
