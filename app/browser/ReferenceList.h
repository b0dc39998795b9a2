#pragma once

#include "app/browser/LibraryHelpers.h"
#include "library/LibraryService.h"
#include "ui/common/CachedPanelImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zizivedi::app
{

/** The middle column of the library browser: the references of the collection or folder chosen in
    the sidebar (or the search results) in the chosen sort order, below the analyses that were
    saved but still run, each with its progress. Reads the service's library and jobs directly;
    rebuilds at 10 Hz while analyses are pending. Message thread only. */
class ReferenceList : public juce::Component, private juce::Timer
{
public:
    /** One row: a library reference (with an id) or a pending analysis (without). */
    struct Row
    {
        juce::String id;
        double progress = -1.0; ///< 0 … 1 while analysing, else −1
        juce::String name;
        juce::String colour;
        juce::String subtitle;
        double loudness = -std::numeric_limits<double>::infinity();
        double duration = 0.0;
        bool isCapture = false;

        bool isAnalysing() const noexcept { return progress >= 0.0; }
    };

    /** The scrolled rows: 52 px high, 54 px apart, from y 6. */
    class Rows : public juce::Component, public juce::TooltipClient
    {
    public:
        explicit Rows (ReferenceList& owner);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

        /** The index of the row under a point, or −1 (side margins and the gaps between rows). */
        int rowAt (juce::Point<int> position) const;

        /** The picture a dragged reference shows under the pointer. */
        static juce::Image dragImage (const juce::String& name);

        std::vector<TooltipRegion> tooltipRegions;
        std::vector<Row> rows;
        int hoverIndex = -1;
        bool dragStarted = false;

    private:
        ReferenceList& list;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rows)
    };

    explicit ReferenceList (LibraryService& service);
    ~ReferenceList() override;

    /** Shows a collection or folder, or with a search text the matching references of the
        whole library; rebuilds. */
    void setFilter (const juce::String& collectionId, const juce::String& searchText);

    /** Recomputes the rows, the layout and whether the 10 Hz timer runs. */
    void rebuild();

    /** Highlights a reference and scrolls its row into view; notifies nobody. */
    void setSelected (const juce::String& id);

    /** Ids of the listed references that are not being analysed, in row order. */
    juce::StringArray visibleIds() const;

    /** Moves the selection by step over visibleIds() (clamped; with nothing selected Down takes
        the first, Up the last) and announces it, even when it did not change. */
    void selectAdjacent (int step);

    /** The heading: "Search results" while a search text is set, else the collection's label. */
    juce::String titleText() const;

    /** "1 reference" or "n references", pending rows included. */
    juce::String countText() const;

    /** What an empty list says. */
    juce::String emptyText() const;

    /** The second line of an analysing row: "Analyzing… 42%". */
    static juce::String progressText (double progress);

    const juce::String& getSelectedId() const noexcept { return selectedId; }
    const juce::String& getCollectionId() const noexcept { return collectionId; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    SortOrder getSortOrder() const noexcept { return sortOrder; }
    int getRowCount() const noexcept { return rowCount; }
    const std::vector<Row>& getRows() const noexcept { return rows->rows; }
    Rows& getRowsComponent() noexcept { return *rows; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::ComboBox& getSortBox() noexcept { return sortBox; }
    bool isFollowingJobs() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::String&)> onSelectionChanged;
    std::function<void (const juce::String&, juce::Point<int>)> onRowMenu;
    std::function<void (const juce::String&)> onRename;

private:
    void timerCallback() override;

    void paintBackground (juce::Graphics&);

    LibraryService& service;
    CachedPanelImage& cache;
    juce::String collectionId = collectionAll;
    juce::String searchText;
    juce::String selectedId;
    SortOrder sortOrder = SortOrder::recentlyAdded;
    juce::ComboBox sortBox;
    juce::Viewport viewport;
    std::unique_ptr<Rows> rows;
    juce::Rectangle<int> headingArea, columnHeaderArea, dropHintArea;
    int rowCount = 0;
    AddedDateLabels dateLabels;
    EntryKeys keys; ///< of the index of keyedGeneration
    std::uint64_t keyedGeneration = ~(std::uint64_t) 0;
    std::vector<Row> entryRows; ///< each entry's row, seen on entryRowsDay
    LocalDate entryRowsDay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceList)
};

} // namespace zizivedi::app
