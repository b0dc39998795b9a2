#pragma once

#include "app/browser/CurvePlot.h"
#include "app/browser/LibraryHelpers.h"
#include "app/browser/LoudnessGraph.h"
#include "library/LibraryService.h"
#include "ui/common/CachedPanelImage.h"
#include "ui/common/IconButton.h"
#include "ui/common/SegmentedControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zizivedi::app
{

/** The right-hand pane of the library browser: for the selected reference a header (colour,
    title, folder, source facts), the tonal curve with a comparison and a tilt choice, six
    loudness statistics and the loudness over time; a hint when there is nothing to show.

    The tilt starts from the shared display defaults; a tilt the user picks is written back into
    them (the service saves them 400 ms later), every other view key kept. Message thread only. */
class ReferenceDetail : public juce::Component, public juce::TooltipClient
{
public:
    /** One statistics tile as shown. */
    struct Tile
    {
        juce::String label, value, unit;
        juce::Colour colour;
    };

    explicit ReferenceDetail (LibraryService& service);
    ~ReferenceDetail() override;

    /** Shows a reference (empty for none); a different one than before resets the comparison. */
    void setReference (const juce::String& id);

    /** Reloads the curve and the compare choices, lays out and repaints. A reference whose curve
        cannot be read is dropped, as if none were selected. */
    void refresh();

    /** Called with the screen point below the More actions button when it is clicked. */
    std::function<void (juce::Point<int>)> onMoreActions;

    /** Called with a sentence for the owner's notice when "Show in file manager" could not show
        the file. */
    std::function<void (const juce::String&)> onNotice;

    /** The display defaults' tilt snapped to a choice: below 1.5 gives 0, below 3.75 gives 3,
        else 4.5 (dB per octave). */
    static double snappedTilt (double tilt);

    /** The comparison line's colour: the stored colour, or amber where it would be hard to tell
        from the plot's band (a hue within 0.06 of it). */
    static juce::Colour comparisonColour (const juce::String& colourText);

    /** The header's facts: source, rate, channels, length and when it was added, " · " between. */
    static juce::String factsLine (const Library::Entry& entry, const ReferenceCurve& curve, juce::Time now);

    /** The six statistics tiles, left to right; values that are not finite read "—". */
    static std::array<Tile, 6> tiles (const ReferenceCurve& curve);

    const juce::String& getReferenceId() const noexcept { return referenceId; }
    const juce::String& getCompareId() const noexcept { return compareId; }
    double getTilt() const noexcept { return tilt; }
    juce::ComboBox& getCompareBox() noexcept { return compareBox; }
    SegmentedControl& getTiltControl() noexcept { return tiltControl; }
    CurvePlot& getCurvePlot() noexcept { return curvePlot; }
    LoudnessGraph& getLoudnessGraph() noexcept { return loudnessGraph; }
    juce::TextButton& getShowButton() noexcept { return showButton; }
    juce::Button& getMoreActionsButton() noexcept { return moreActionsButton; }
    const juce::StringArray& getCompareIds() const noexcept { return compareIds; }

    void resized() override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    void applyComparison();
    void chooseComparison();
    void chooseTilt (int segment);
    void revealFile();
    const Library::Entry* shownEntry() const;
    void paintBackground (juce::Graphics&, bool showsReference, bool withBackdrop);
    void paintHeader (juce::Graphics&, const Library::Entry&);
    juce::Rectangle<float> tileBounds (size_t index) const;
    void paintTileFrames (juce::Graphics&);
    void paintTileValues (juce::Graphics&);
    void paintLoudnessHeading (juce::Graphics&);

    LibraryService& service;
    CachedPanelImage& cache;
    bool backgroundShowsReference = false; // what the cached background was drawn for
    bool backgroundHasBackdrop = false;    // it holds the curve plot's backdrop, for backdropRange
    bool backdropDrawn = false;            // this paint is over a background with the backdrop
    CurvePlot::LevelRange backdropRange;
    std::vector<TooltipRegion> tooltipRegions;
    juce::String referenceId, compareId;
    std::shared_ptr<const ReferenceCurve> curve;
    double tilt = 4.5;
    juce::TextButton showButton { "Show in file manager" };
    IconButton moreActionsButton;
    juce::ComboBox compareBox;
    SegmentedControl tiltControl { juce::StringArray { "0", "3", "4.5" } };
    CurvePlot curvePlot;
    LoudnessGraph loudnessGraph;
    juce::StringArray compareIds;
    juce::Rectangle<int> headerArea, curveSection, statsArea, loudnessSection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceDetail)
};

} // namespace zizivedi::app
