#pragma once

#include "library/EditorModel.h"
#include "library/ReferenceCurve.h"
#include "ui/common/FileChooserSeam.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/TipZone.h"
#include "ui/compare/ABSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zizivedi
{

class RegionPopover;

/** The bar along the bottom of the compare window for listening to the selected reference: the
    large A/B switch with "Match level", the reference's name, the playback status and the
    "Restart" / "Locate file…" button, the waveform with its regions, start points and playhead,
    and, from 900 px wide, the region chips and the "COMPARE TO" control.

    The bar works on a copy of the reference's regions and hands every change to the model as a
    whole list; the model answers with a new curve that the owner passes back through
    setReference. Its owner calls updateStatus about 30 times a second while the bar shows; the
    bar runs no timer of its own. Message thread only. */
class ListenBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The models outlive the bar. */
    ListenBar (ListenActions& listeningToUse, ViewStore& viewStoreToUse);
    ~ListenBar() override;

    /** Fired after the selected region, the region list or the compare mode may have changed. */
    std::function<void()> onChange;

    /** Shows a reference (empty for none). The working regions are replaced unless a gesture or
        a popover is active; another reference cancels a pending region start and drops an open
        popover without storing its edits. */
    void setReference (std::shared_ptr<const ReferenceCurve> curve);

    /** Re-reads the listen state and the view; repaints the whole bar on a change of what it
        shows, or only the strip around the old and new playhead when just the position moved. */
    void updateStatus();

    /** Recomputes the waveform levels (ten per second, 0.04..1) and redraws the cached picture. */
    void rebuildWaveform();

    juce::String getTooltip() override;

    //==============================================================================================
    /** What the waveform shows at an x position. */
    struct RegionHit
    {
        int index = -1; ///< region index, -1 for nothing
        int part = 0;   ///< -1 the start edge or a start point, 0 the body of a span, 1 the end edge
    };

    /** Edges first (within 5 px, later regions winning), then the body of the last span holding
        the time at x. Only meaningful while the reference has a duration. */
    RegionHit hitTestRegion (float x) const;

    /** Selects a region through the model (empty = whole track); a lost selection also ends the
        region-only comparison. */
    void selectRegion (const juce::String& regionId);

    /** Moves B's play position through the model, then reads the selection back. */
    void seekTo (double seconds);

    /** Compares against the selected region only (when one is selected), or the whole track. */
    void setRegionOnly (bool on);

    /** Sorts the working regions by start (stable) and hands them to the model. */
    void storeRegions();

    /** Inserts, stores and selects a new region or start point; returns its index. */
    int addRegion (ReferenceCurve::Region region, bool openPopover);

    /** Opens the popover for one region above its place on the waveform, replacing an open one.
        Ignored for an index outside the list or while the bar has no parent. */
    void openRegionPopover (int index, bool isNew);

    //==============================================================================================
    double duration() const noexcept;
    bool isReady() const noexcept { return listenState.state == ListenState::ready; }

    /** The waveform area less its 13 px label lane. */
    juce::Rectangle<float> plotArea() const noexcept;

    /** Seconds at x, clamped to the track. */
    double timeAtX (float x) const noexcept;
    float xForTime (double seconds) const noexcept;

    /** Index of the view's listenRegion in the working list, -1 when none. */
    int selectedRegionIndex() const;
    juce::String selectedRegionId() const;

    /** Chip i of n + 1 (the last is "Add"), in bar coordinates. */
    juce::Rectangle<float> chipBounds (int index) const noexcept;

    /** The chip at a point of the chip row, -1 for none. */
    int chipAt (juce::Point<float> position) const noexcept;

    /** A pill: filled and outlined with corner radius h / 2, either skipped when transparent. */
    static void drawPill (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour outline);

    /** The open popover, or null. */
    RegionPopover* getPopover() const noexcept { return popover.get(); }

    /** The "Locate" dialog; tests put a launcher in place of the desktop chooser. */
    FileChooserSeam fileChooser;

    //==============================================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    friend class RegionPopover;
    friend struct ListenBarTestAccess;

    // Drawing (ListenBarPainting.cpp).
    void paintWaveform (juce::Graphics&, juce::Rectangle<float> area) const;
    void paintMatchControl (juce::Graphics&) const;
    void paintStatusRow (juce::Graphics&);
    void paintRegionLabels (juce::Graphics&);
    void paintOverlays (juce::Graphics&) const;
    void paintTimeRow (juce::Graphics&) const;
    void paintChips (juce::Graphics&);
    void paintTimeBubbles (juce::Graphics&) const;
    void drawTimeBubble (juce::Graphics&, const juce::String& text, float centreX, float base, float left, float widthLimit,
                         bool emphasised) const;

    // Reading the model back after it may have dropped or changed the selection.
    void readSelectionBack();

    /** The text of the tip zone at a position, else the bar's own tooltip string. */
    juce::String tooltipAt (juce::Point<float> position);

    /** The hover label over the waveform at x; empty without a reference of some duration. */
    juce::String waveformLabelAt (float x) const;

    // Menus (ListenBarGestures.cpp); every action finds its region again by id.
    juce::PopupMenu buildRegionMenu (int index);
    juce::PopupMenu buildAddMenu();
    void showRegionMenu (int index, juce::Point<int> position);
    void showAddMenu();
    void renameRegion (const juce::String& regionId);
    void toggleRegionLoop (const juce::String& regionId);
    void toggleRegionForCurve (const juce::String& regionId);
    void setRegionStartTo (const juce::String& regionId, double seconds);
    void setRegionEndTo (const juce::String& regionId, double seconds);
    void deleteRegion (const juce::String& regionId);
    void addStartPointAt (double seconds);
    void beginRegionAt (double seconds);

    void toggleMatchLevel();
    void showLocateDialog();

    ListenActions& listening;
    ViewStore& viewStore;
    std::shared_ptr<const ReferenceCurve> reference;
    std::vector<ReferenceCurve::Region> regions;
    ListenState listenState;
    View view;
    ABSwitch abSwitch { true };
    SegmentedControl compareControl { juce::StringArray { "Whole track", "Region" } };
    juce::Rectangle<float> matchArea, buttonArea;
    int hoverPart = 0; ///< 0 nothing, 1 Match level, 2 the button, 3 the waveform, 4 a chip
    int hoverChip = -1;
    std::unique_ptr<RegionPopover> popover; ///< a child of the bar's parent
    std::vector<TipZone> tipZones;
    juce::Rectangle<int> leftColumn, middleColumn, rightColumn;
    juce::Rectangle<int> statusRow, timeRow, waveArea, chipRow, compareRow;
    juce::String statusText;
    std::vector<float> levels;
    juce::Image waveImage;
    float chipScroll = 0.0f;
    int dragMode = 0; ///< 0 none, 1 drawing a region, 2 moving an edge or start point, 3 moving a region
    int dragIndex = -1;
    int dragEdge = 0; ///< -1 start, 1 end
    float downX = 0.0f;
    double anchorTime = 0.0;
    double dragStartTime = 0.0, dragCurrentTime = 0.0;
    double grabStart = 0.0, grabEnd = 0.0;
    bool dragMoved = false;
    double pendingRegionStart = -1.0;

    /** While a region start is pending, Esc cancels it wherever the focus is in the bar's window
        (the bar itself never takes the focus): a listener on the top-level component, which
        every key the focused component leaves unused reaches. */
    struct EscapeListener final : juce::KeyListener
    {
        explicit EscapeListener (ListenBar& b)
            : bar (b)
        {
        }
        ~EscapeListener() override { detach(); }
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        void attach();
        void detach();

        ListenBar& bar;
        juce::Component::SafePointer<juce::Component> top;
    };
    EscapeListener escapeListener { *this };

    float hoverX = -1.0f;
    juce::String hoverLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenBar)
};

} // namespace zizivedi
