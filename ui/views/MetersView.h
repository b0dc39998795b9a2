#pragma once

#include "analysis/MeterReadings.h"
#include "analysis/SpectrumWorker.h"
#include "library/EditorModel.h"
#include "library/ReferenceCurve.h"
#include "ui/common/IconButton.h"
#include "ui/common/LayerImage.h"
#include "ui/common/SegmentedControl.h"
#include "ui/views/MeterDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace zizivedi
{

/** The pill that sums the plug-in's output to mono; toggles on click. */
class MonoButton : public juce::TextButton
{
public:
    MonoButton();
    ~MonoButton() override;

    /** Width of its text plus 40 px, rounded. */
    static int preferredWidth();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoButton)
};

/** The meters column: four loudness tiles with the LRA and a status line, peak and RMS bars or
    two VU needles, and a stereo section with vectorscope, correlation, width and balance, each
    beside the selected reference's statistics; a row of controls for bars or VU, the scale, the
    options and mono.

    Readings come at the display rate through a VBlankAttachment (at most 66 per second in VU
    view, 33 in bar view); the owner's 30 Hz timer calls pollIfIdle, pushScope and tick. What
    depends only on size, options, scale, calibration and reference is rendered once into an image
    at the physical pixel scale; the live values are drawn over it, and only the sections whose
    readings changed are repainted. Keeps no setting of its own: every option goes back through
    the model's View. Message thread only. */
class MetersView : public juce::Component
{
public:
    /** One entry of the scale menu. Floats are NaN where they do not apply. */
    struct ScaleChoice
    {
        juce::String name, group, description;
        float kZero = std::numeric_limits<float>::quiet_NaN();          ///< dBFS that a K-System scale calls 0
        float targetLoudness = std::numeric_limits<float>::quiet_NaN(); ///< LUFS of a streaming target
        float targetTruePeak = std::numeric_limits<float>::quiet_NaN(); ///< its ceiling, dBTP
    };

    /** The inputs of the cached static layer; two NaN floats count as equal. */
    struct StaticLayerKey
    {
        juce::Rectangle<int> bounds;
        bool vuView = false, combinedBars = false, vuPeakMode = false, vuLongTerm = false, stereoCollapsed = false;
        int meterScale = 0;
        float viewCalibrationDb = 0.0f, settingsCalibrationDb = 0.0f, rmsOffset = 0.0f;
        bool referenceShown = false;
        const ReferenceCurve* curve = nullptr;

        bool operator== (const StaticLayerKey& other) const noexcept;
        bool operator!= (const StaticLayerKey& other) const noexcept { return ! operator== (other); }
    };

    /** The small outlined tag naming the selected region; its tooltip holds the name. */
    class RegionTag : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        RegionTag();
        ~RegionTag() override;

        void paint (juce::Graphics&) override;

        juce::String caption { "Region" };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionTag)
    };

    /** The models must outlive the view. */
    MetersView (LiveFeed& feedToUse, MonitorControls& monitorToUse, ViewStore& viewStoreToUse, HostServices& hostToUse);
    ~MetersView() override;

    /** Seconds of a steady clock; every time the view reads comes from here (frame times, the
        idle fallback, the loudness limit). Defaults to Time::getMillisecondCounterHiRes. */
    std::function<double()> clock;

    /** The selected reference; the owner assigns it, repaints, then calls setRegionTag. */
    std::shared_ptr<const ReferenceCurve> reference;

    /** The tag shows caption, with name as its tooltip; visible while name is not empty and the
        reference is set and shown. */
    void setRegionTag (const juce::String& name, const juce::String& caption);

    /** Reads the model when no display frame came for 0.25 s, and parks the needles. */
    void pollIfIdle();

    /** Adds a vectorscope frame to the persistence image. */
    void pushScope (const ScopeSnapshot& frame);

    /** One owner tick (the owner passes 1/30): falling peaks, mono state, layout check, scope fade. */
    void tick (double seconds);

    /** The scale list: dBFS, K-20, K-14, K-12, then one entry per streaming target of the settings. */
    std::vector<ScaleChoice> scaleChoices() const;

    /** The entry at the View's meterScale, clamped to the list. */
    ScaleChoice currentScale() const;

    /** 3.0103 dB with the settings' AES17 RMS convention, else 0. */
    float rmsOffset() const;

    /** dBFS that reads 0 VU: the View's calibration when finite, else the settings'. */
    float vuCalibration() const;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct MetersViewTestAccess;

    //==============================================================================================
    void syncControls();
    void applyView (const View& v);
    juce::PopupMenu scaleMenu();
    juce::PopupMenu optionsMenu();
    void showScaleMenu();
    void showOptions();
    void onFrame (double timeStamp);
    bool isShowingCheaply();
    void applyReadings (const MeterReadings& r);
    void updateNeedles (double seconds);
    float needleTarget (int channel) const;
    void updateRegionTagVisibility();
    bool referenceShown() const noexcept { return reference != nullptr && view.showReference; }
    StaticLayerKey currentKey() const;
    void repaintArea (juce::Rectangle<int> area);

    //==============================================================================================
    void paintPanels (juce::Graphics&);
    void paintHeader (juce::Graphics&);
    void paintLoudness (juce::Graphics&);
    void paintBars (juce::Graphics&, juce::Rectangle<float> area);
    void paintVu (juce::Graphics&, juce::Rectangle<float> area);
    void paintStereo (juce::Graphics&);
    void paintCorrelationBar (juce::Graphics&);

    //==============================================================================================
    LiveFeed& feed;
    MonitorControls& monitor;
    ViewStore& viewStore;
    HostServices& host;
    View view;
    MeterReadings readings {};
    MeterReadings loudnessReadings {};
    double lastLoudnessRepaint = 0.0;
    double lastFrameTime = -1.0;
    double lastAcceptedFrame = -1.0;
    double lastFrameWallClock = -1.0;
    const juce::ComponentPeer* minimisedPeer = nullptr; // the window whose minimised state is kept
    bool minimised = false;
    double minimisedCheckedAt = 0.0;

    juce::ToggleButton showReferenceToggle { "Show reference" };
    RegionTag regionTag;
    juce::String regionName;
    SegmentedControl viewSelector { { "Bars", "VU" } };
    SegmentedControl vuModeSelector { { "RMS", "Peak" } };
    juce::TextButton scaleButton { "Scale: dBFS" };
    MonoButton monoButton;
    IconButton optionsButton;
    IconButton collapseButton;

    int dividerY = 0;
    juce::Rectangle<int> headerArea, tilesArea, loudnessRow, controlRow, meterArea, stereoHeading, scopeArea, readoutRow;
    juce::Rectangle<int> resetArea;

    LayerImage staticLayer;
    StaticLayerKey staticLayerKey;
    juce::String staticLayerScaleName;
    float staticLayerPixelScale = 0.0f;
    int staticLayerRenders = 0;

    juce::TextLayout loudnessLayout;
    juce::String loudnessLayoutKey;
    bool paintingStaticLayer = false;

    std::array<float, 2> peakLevel { -150.0f, -150.0f };
    std::array<float, 2> needle { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    bool needleModePeak = false;

    juce::VBlankAttachment vblank;
    juce::Image scopeImage;
    float scopeGain = MeterDrawing::scopeStartGain;
    int scopeFade = 0;

    // A silent input draws the same dots at the centre over the same fade every tick: once a tick
    // of it leaves the image as the last one did, the image is settled and neither is drawn again
    // until a frame with sound comes.
    juce::Image scopeLastSilentTick;
    bool scopePushedSilent = false, scopeSettled = false;

    std::function<void (juce::Rectangle<int>)> repaintObserver; // a seam for tests: sees every repaint request

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersView)
};

} // namespace zizivedi
