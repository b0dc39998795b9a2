#pragma once

#include "library/EditorModel.h"
#include "library/LibraryService.h"
#include "ui/common/FileChooserSeam.h"
#include "ui/common/IconButton.h"
#include "ui/common/TipZone.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zizivedi
{

/** The colour of a reference's colour text: "#" and six hexadecimal digits give that opaque
    colour, anything else Palette::accentLight. */
juce::Colour parseReferenceColour (const juce::String& text);

/** Up to two initials of a name: the first letter or digit of each word (words split at
    spaces, hyphens and underscores), upper-cased; "?" when no word starts with one. */
juce::String referenceInitials (const juce::String& name);

/** The second line of a reference row: "−14.2 LUFS · 3:08", or "− · 3:07" when the loudness is
    not measured; every hyphen is a minus sign. */
juce::String referenceDetails (double integratedLufs, double durationSeconds);

/** The colour text a reference stores for a colour: "#" and six upper-case hexadecimal digits. */
juce::String referenceColourText (juce::Colour colour);

/** The column of references beside the compare view: the library grouped by folder, the active
    reference, analyses in progress, the add and row menus and moving references by dragging.
    Collapsed it is a strip of colour dots.

    It keeps no library state of its own: the rows are rebuilt from the library on every layout,
    and entry indices are positions in Library::entries at that moment. Of the view record it
    writes only referencesCollapsed, openFolders and closedFolders. Its owner calls tick() at
    30 Hz; the panel runs no timer. Message thread only. */
class ReferencesPanel : public juce::Component,
                        public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget,
                        public juce::ChangeListener
{
public:
    enum class RowKind
    {
        folderHeader = 0,
        reference = 1,
        pendingAnalysis = 2,
        missingReference = 3
    };

    /** One laid-out row, in content coordinates. */
    struct Row
    {
        RowKind kind = RowKind::reference;
        int x = 0, y = 0, width = 0, height = 0;
        int entryIndex = -1; ///< into Library::entries for reference rows
        int jobId = 0;       ///< the job of a pending row
        juce::String folder; ///< the folder a row lies in or a header names; empty for the top level

        juce::Rectangle<int> bounds() const noexcept { return { x, y, width, height }; }
    };

    /** The scrolled list: draws the rows and turns the mouse into selection, folder toggling,
        the row menu and drags, all through the panel. Keeps no state of its own. */
    class Content : public juce::Component, public juce::TooltipClient
    {
    public:
        explicit Content (ReferencesPanel& owner)
            : panel (owner)
        {
        }

        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        juce::String getTooltip() override;

    private:
        ReferencesPanel& panel;
    };

    ReferencesPanel (ViewStore& viewStoreToUse, ReferenceChoice& choiceToUse, LibraryService& serviceToUse);
    ~ReferencesPanel() override;

    std::function<void()> onCollapsedChanged;
    std::function<void (std::shared_ptr<const ReferenceCurve>)> onReferenceChosen;
    std::function<void (const juce::File&)> onAnalyseFile;
    std::function<void()> onChooseFile;

    /** The "From library…" import chooser; tests put a launcher in place of the desktop chooser. */
    FileChooserSeam curveChooser;

    void setCollapsed (bool collapsed);
    /** Opens a closed folder or closes an open one (every copy of the name). */
    void toggleFolder (const juce::String& folder);
    /** Follows an analysis job until it is saved, fails or is forgotten. */
    void addPendingJob (int jobId);
    /** Reports the active reference's curve (empty when it is not in the library) and relayouts. */
    void notifyActiveReference();
    /** The periodic work at 30 Hz: the add glow, pending jobs, spinners, highlights, drag scroll.
        Repaints nothing while none of them runs. */
    void tick();
    void startAddPulse();
    /** The menu of one reference row at a point in content coordinates; nothing for a stale index. */
    void showRowMenu (int entryIndex, juce::Point<int> position);

    //==============================================================================================
    // What the menus, dialogs and choosers do with their answers; they call these.

    /** The add menu: "Audio file…", "From library…" and "New folder", with their actions. */
    juce::PopupMenu buildAddMenu();
    /** The row menu of an entry, its actions bound to the entry's id; empty for a stale index. */
    juce::PopupMenu buildRowMenu (int entryIndex);
    /** The row menu's own answer: 1 to 7 recolour the reference, anything else does nothing. */
    void applyRowMenuResult (const juce::String& id, int result);
    void moveReference (const juce::String& id, const juce::String& folder);
    void deleteReference (const juce::String& id);
    /** Shows the reference's curve file in the file manager, off the message thread. */
    void revealReference (const juce::String& id);
    void reanalyseReference (const juce::String& id);
    /** A rename dialog's answer (1 = "Rename") with the typed name. */
    void applyRename (const juce::String& id, int result, const juce::String& typedName);
    /** A new-folder dialog's answer (1 = "Create") with the typed name. */
    void applyNewFolder (int result, const juce::String& typedName);
    /** "From library…": asks for a curve file through the desktop's chooser, then imports it. */
    void chooseCurveFile();
    /** "From library…": imports a chosen curve file into the top level; an empty file does nothing. */
    void importChosenCurveFile (const juce::File& curveFile);

    //==============================================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The folder a drop at a point in panel coordinates goes to: empty for the top level;
        nothing over pending or missing rows and outside the title and the list. */
    std::optional<juce::String> dropFolderAt (juce::Point<int> position);

    //==============================================================================================
    // Read-only views of the state, for the owner's tests and pictures.

    const std::vector<Row>& getRows() const noexcept { return rows; }
    const std::vector<juce::Rectangle<int>>& getGuides() const noexcept { return guides; }
    const std::vector<int>& getPendingJobs() const noexcept { return pendingJobs; }
    const std::map<juce::String, double>& getHighlights() const noexcept { return highlightUntil; }
    const juce::String& getMessage() const noexcept { return message; }
    const std::optional<juce::String>& getDropFolder() const noexcept { return dropFolder; }
    const std::vector<TipZone>& getTipZones() const noexcept { return tipZones; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    int getCursorIndex() const noexcept { return cursorIndex; }
    bool hasDragStarted() const noexcept { return dragStarted; }
    bool isAddPulseActive() const noexcept { return addPulseActive; }
    /** Repaint requests of the panel and its content so far. */
    int getRepaintCount() const noexcept { return repaintCount; }
    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Button& getCollapseButton() noexcept { return collapseButton; }
    juce::Button& getExpandButton() noexcept { return expandButton; }
    juce::Button& getAddButton() noexcept { return addButton; }
    juce::Button& getPlusButton() noexcept { return plusButton; }

private:
    friend class Content;

    struct Area; // the rows' remaining area while they are built

    int buildRows (int width);
    void addFolderRows (Area& area, const juce::String& folder, int indent, int gap);
    void scrollToActiveReference();
    void selectEntry (int entryIndex);
    bool isCollapsed();
    void relayout();
    void repaintAll();
    void repaintArea (juce::Rectangle<int> area);
    juce::Rectangle<int> glowArea() const;
    const Library::Entry* entryAt (int entryIndex) const;
    const Row* rowAt (juce::Point<int> contentPosition) const;

    void paintRows (juce::Graphics&);
    void paintFolderHeader (juce::Graphics&, const Row&, juce::Point<float> mouse, const View&, const juce::String& selectedId);
    void paintReferenceRow (juce::Graphics&, const Row&, juce::Point<float> mouse, const juce::String& selectedId);
    void paintPendingRow (juce::Graphics&, const Row&);
    void paintMissingRow (juce::Graphics&, const Row&);
    void rowMouseDown (const juce::MouseEvent&);
    void handleRowClick (const juce::MouseEvent&);
    void startRowDrag (const juce::MouseEvent&);
    void showAddMenu (juce::Component& button);
    void showNewFolderDialog();
    void renameEntry (int entryIndex);

    ViewStore& viewStore;
    ReferenceChoice& choice;
    LibraryService& service;

    IconButton collapseButton, expandButton;
    juce::TextButton addButton, plusButton;
    std::vector<TipZone> tipZones;
    Content content { *this };
    juce::Viewport viewport;
    juce::String lastScrolledId;
    bool lastCollapsed = false;
    juce::Point<int> dragPosition;
    bool dragOver = false;
    std::vector<Row> rows;
    std::vector<juce::Rectangle<int>> guides;

    struct StringHash
    {
        size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hash(); }
    };

    // While the rows are built: each folder's first and last entry, and each entry's successor in
    // its folder (−1 at the end), reused between layouts.
    std::unordered_map<juce::String, std::pair<int, int>, StringHash> folderEntries;
    std::vector<int> nextInFolder;
    std::vector<int> pendingJobs;
    bool addPulseActive = false;
    float addPulsePhase = 0.0f;
    std::map<juce::String, double> highlightUntil;
    std::optional<juce::String> dropFolder;
    int cursorIndex = -1;
    int pressedIndex = -1;
    bool dragStarted = false;
    float spinnerPhase = 0.0f;
    juce::String message;
    juce::Rectangle<int> headerArea;
    int repaintCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReferencesPanel)
    JUCE_DECLARE_NON_COPYABLE (ReferencesPanel)
};

} // namespace zizivedi
