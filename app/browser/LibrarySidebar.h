#pragma once

#include "app/browser/LibraryHelpers.h"
#include "library/LibraryService.h"
#include "ui/common/CachedPanelImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace zizivedi::app
{

/** One row of the sidebar, built on demand from the library. */
struct SidebarItem
{
    juce::String id; ///< collection id, folder path, or empty for the New folder row
    juce::String label;
    int depth = 0; ///< "/" characters in a folder path; 0 for the other rows
    bool isFolder = false;
    bool isNewFolder = false;
    juce::Rectangle<int> bounds;
};

/** The left column of the library browser: the three collections, the library's folders as an
    indented tree and a New folder row, each with its count. A click selects a collection; a
    right click on a folder offers to show it in the file manager; a reference dragged from the
    list moves into the folder it is dropped on. Keeps no copy of the library: the rows are built
    from the service whenever they are painted or hit. Message thread only. */
class LibrarySidebar : public juce::Component, public juce::DragAndDropTarget, public juce::TooltipClient
{
public:
    explicit LibrarySidebar (LibraryService& service);
    ~LibrarySidebar() override;

    /** The rows in display order: collections at y 44, 80 and 116, folders from y 182 every
        36 px, New folder last; 32 px high, from x 10, width − 20 wide. */
    std::vector<SidebarItem> buildItems() const;

    /** The first row whose bounds contain the point. */
    std::optional<SidebarItem> itemAt (juce::Point<int> position) const;

    /** Where a row's 15 px icon box and its text (count, then label) go: indented 14 px per
        folder level. */
    struct RowLayout
    {
        juce::Rectangle<float> icon;
        juce::Rectangle<int> text;
    };

    static RowLayout layoutOf (const SidebarItem& item);

    /** The menu a right click on a folder opens. */
    juce::PopupMenu folderMenu (const juce::String& folder);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    juce::String getTooltip() override;

    std::function<void (const juce::String&)> onSelectionChanged;
    std::function<void()> onNewFolder;

    /** Called with a sentence for the owner's notice when "Show in file manager" could not show
        the folder. */
    std::function<void (const juce::String&)> onNotice;

    juce::String selectedId = collectionAll; ///< the owner may assign it, then repaint
    juce::String hoverId;                    ///< "+" for the New folder row
    juce::String dropTargetId;

private:
    void paintBackground (juce::Graphics&);

    LibraryService& service;
    CachedPanelImage& cache;
    std::vector<TooltipRegion> tooltipRegions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibrarySidebar)
};

} // namespace zizivedi::app
