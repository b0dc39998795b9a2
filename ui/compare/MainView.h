#pragma once

#include "ui/common/AboutSheet.h"
#include "ui/common/HoverTooltip.h"
#include "ui/common/NewReferenceSheet.h"
#include "ui/common/TourOverlay.h"
#include "ui/compare/ListenBar.h"
#include "ui/compare/ReferencesPanel.h"
#include "ui/compare/SettingsSheet.h"
#include "ui/compare/Toolbar.h"
#include "ui/compare/TourModel.h"
#include "ui/views/MetersView.h"
#include "ui/views/TonalView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zizivedi
{

/** The whole compare window: the toolbar on top, the references panel on the left, the tonal view
    and the meters in the middle, the listen bar at the bottom, and over them the settings, about
    and new-reference sheets, the tour overlay and a tooltip window.
    The children read the feed and send the listening actions through a TourModel that wraps the
    model given to the constructor, so the first-run tour can show example data. The view lays its children out in fixed logical sizes,
    polls the model at 30 Hz and hands on what it reads, derives the region-only reference curve
    when the user compares against one region, draws the muted-output banner while the protection
    keeps the output muted, and posts the automatic update check. It keeps no copy of the view
    record: the panel flags are read from the model whenever they are needed. Message thread only. */
class MainView : public juce::Component, public juce::DragAndDropContainer, public juce::Timer
{
public:
    static constexpr int toolbarHeight = 44;
    static constexpr int listenBarHeight = 142;
    static constexpr int referencesWidth = 248, collapsedReferencesWidth = 52;
    static constexpr int tonalWidth = 652;
    static constexpr int metersWidth = 320;
    static constexpr int heightWithListenBar = 822, heightWithoutListenBar = 680;
    static constexpr int timerHz = 30;

    /** The version the about sheet shows and the update checks compare with. */
    static constexpr const char* version = ZIZIVEDI_VERSION;

    /** The tour's name, whose seen-marker is ".tour-plugin". */
    static constexpr const char* tourName = "plugin";

    /** @param model  the program's model; it must outlive the view */
    explicit MainView (EditorModel& model);
    ~MainView() override;

    /** After updateWindowSize applied the preferred size. */
    std::function<void()> onSizeChanged;

    /** The settings sheet changed the interface scale. */
    std::function<void()> onScaleChanged;

    /** The references column, the tonal view and the meters as shown: 1220 with all three. */
    int preferredWidth() const;

    /** 822 with the listen bar, 680 without. */
    int preferredHeight() const;

    /** Takes the preferred size, lays out even when it did not change, repaints and fires onSizeChanged. */
    void updateWindowSize();

    /** Derives the comparison curve (the whole reference or one region of it), the tonal view's
        region label and the meters' region tag again; the curve only when its key changed. */
    void refreshReference();

    //==============================================================================================
    // The first-run tour.

    /** Starts the tour once per view, at the first tick that finds it due, no sheet open and no
        modal component active. */
    void maybeStartTour();

    /** Shows the example when asked, then starts the overlay with tourSteps(). */
    void startTour (bool withExample);

    /** Switches the example data on or off in the views and in the tour model. */
    void setTourExample (bool on);

    /** The steps for the panels shown now and the library as it is now. */
    std::vector<TourOverlay::Step> tourSteps();

    //==============================================================================================
    /** The muted-output banner's message for a tripped status, with true minus signs. */
    static juce::String bannerText (const ProtectionStatus& status);

    /** Where the banner lies in a view of the given size for that text. */
    static juce::Rectangle<int> bannerBounds (const juce::String& text, int viewWidth, int viewHeight);

    //==============================================================================================
    // The children, for the editor's and the tests' use.

    TourModel& getTourModel() noexcept { return tourModel; }
    Toolbar& getToolbar() noexcept { return toolbar; }
    ReferencesPanel& getReferencesPanel() noexcept { return referencesPanel; }
    TonalView& getTonalView() noexcept { return tonalView; }
    MetersView& getMetersView() noexcept { return metersView; }
    ListenBar& getListenBar() noexcept { return listenBar; }
    SettingsSheet& getSettingsSheet() noexcept { return settingsSheet; }
    AboutSheet& getAboutSheet() noexcept { return aboutSheet; }
    NewReferenceSheet& getNewReferenceSheet() noexcept { return newReferenceSheet; }
    TourOverlay& getTourOverlay() noexcept { return tourOverlay; }

    const std::shared_ptr<const ReferenceCurve>& getCurrentReference() const noexcept { return currentReference; }
    const std::shared_ptr<const ReferenceCurve>& getCompareReference() const noexcept { return compareReference; }
    bool isTourPending() const noexcept { return tourPending; }
    const ProtectionStatus& getLastProtectionStatus() const noexcept { return lastProtectionStatus; }

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    /** What compareReference was derived from. */
    struct CompareKey
    {
        const ReferenceCurve* curve = nullptr;
        juce::String regionId;
        double start = 0.0, end = 0.0;

        /** Any part differs; a start or end that is not a number always differs. */
        bool differsFrom (const CompareKey& other) const noexcept;
    };

    void referenceChosen (std::shared_ptr<const ReferenceCurve> curve);
    void tourFinished();
    void runDailyUpdateCheck();
    bool libraryIsEmpty();
    bool anySheetVisible() const;

    TourModel tourModel;
    EditorModel& model; // the real one: tourModel wraps its feed and listening actions

    Toolbar toolbar;
    ReferencesPanel referencesPanel;
    TonalView tonalView;
    MetersView metersView;
    ListenBar listenBar;

    std::shared_ptr<const ReferenceCurve> currentReference;
    std::shared_ptr<const ReferenceCurve> compareReference;
    CompareKey compareKey;
    bool compareDirty = false;
    juce::String compareLabel, compareCaption; // the tonal view's label and the region tag's text for compareKey

    SettingsSheet settingsSheet;
    AboutSheet aboutSheet;
    NewReferenceSheet newReferenceSheet;
    TourOverlay tourOverlay;
    bool tourPending = false;
    HoverTooltip tooltips { *this, 600 };

    ProtectionStatus lastProtectionStatus;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};

} // namespace zizivedi
