#pragma once

#include "library/LibraryService.h"
#include "ui/common/FileChooserSeam.h"
#include "ui/common/IconButton.h"
#include "ui/common/SheetFocus.h"
#include "ui/common/TipZone.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zizivedi
{

/** The sheet through which an audio file becomes a reference of the library, in the plug-in and
    in the app: a dimmed layer over the owner's whole area with a 440 px card showing the file,
    the analysis as it runs (progress and partial curve) and the name, folder, colour and owner's
    option the reference is saved with.

    The analysis starts when the sheet opens and the sheet never waits for it: the commit button
    hands the choices to the job and closes at once; the service saves when the analysis ends.
    The owner sets the bounds to its whole area before each open. Message thread only. */
class NewReferenceSheet : public juce::Component, public juce::TooltipClient, public juce::Timer
{
public:
    /** What a finished capture hands to the sheet. */
    struct CaptureDetails
    {
        juce::String sourceApp;           ///< display name of the captured application
        juce::Image icon;                 ///< its icon; may be invalid
        double keptSeconds = 0.0;         ///< length of the kept part
        double trimmedStartSeconds = 0.0; ///< silence trimmed at the start; 0 when trimming was off
        double trimmedEndSeconds = 0.0;   ///< silence trimmed at the end
        juce::String name;                ///< the proposed reference name
        juce::String note;                ///< why the capture stopped early, or empty
    };

    /** @param optionText  the wording of the on/off option (activate or select when ready) */
    NewReferenceSheet (LibraryService& service, const juce::String& optionText);
    ~NewReferenceSheet() override;

    /** Opens, or opens again, for an audio file: cancels an earlier uncommitted job, describes
        the file and starts its analysis when it can be used. */
    void openForFile (const juce::File& audio);

    /** The capture variant for the kept audio of a capture. */
    void openForCapture (const juce::File& keptAudio, const CaptureDetails& details);

    /** Launches the file chooser; a chosen file opens the sheet. */
    void chooseFile();

    /** Fired with the job id after the commit was handed to the job. */
    std::function<void (int)> onCommitted;
    /** Fired whenever the sheet closes. */
    std::function<void()> onClosed;
    /** Capture variant: called with the commit just before it goes to the job. */
    std::function<void (LibraryService::Commit&)> onPrepareCommit;
    /** Capture variant: fired when the user cancels. */
    std::function<void()> onCancelled;

    /** The seam the file chooser runs through; tests inject the chosen file. */
    FileChooserSeam chooser;

    //==============================================================================================
    int getJobId() const noexcept { return jobId; }
    const juce::String& getFileError() const noexcept { return fileError; }
    const juce::String& getColour() const noexcept { return colour; }
    bool isCaptureVariant() const noexcept { return captureDetails.has_value(); }
    const std::optional<CaptureDetails>& getCaptureDetails() const noexcept { return captureDetails; }
    bool isNewFolderMode() const noexcept { return newFolderMode; }
    bool isReplacingExisting() const noexcept { return replaceExisting; }
    const std::vector<TipZone>& getTooltipAreas() const noexcept { return tooltipAreas; }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    juce::Rectangle<int> getSwatchBounds (int index) const { return swatchBounds[(size_t) index]; }
    juce::Rectangle<int> getFooterBounds() const noexcept { return footerBounds; }
    juce::Rectangle<int> getProgressBounds() const noexcept { return progressBounds; }

    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getChangeButton() noexcept { return changeButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getReplaceLink() noexcept { return replaceLink; }
    juce::TextEditor& getTitleEditor() noexcept { return titleEditor; }
    juce::TextEditor& getFolderNameEditor() noexcept { return folderNameEditor; }
    juce::ComboBox& getFolderBox() noexcept { return folderBox; }

    /** The folder the reference goes to: the new folder's name ("New folder" when empty), the
        chosen folder, or empty for the top level. */
    juce::String folderName() const;

    /** Test hook: stops the poll and shows info as if it had been polled (pictures of each state). */
    void showJobInfoForTesting (std::optional<LibraryService::JobInfo> info);

    /** Polls the job: its state, the buttons, a repaint. */
    void timerCallback() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    /** Esc closes the sheet as Cancel does, Return adds the reference when it can be added; every
        key stays with the sheet, none reaches what lies behind it. */
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr int cardWidth = 440;
    static constexpr int newFolderId = 999;
    static constexpr int pollIntervalMs = 50;

private:
    void commit();
    void dismiss();
    void updateButtons();
    void preselectColour();
    void refillFolders();
    bool sourceAlreadyInLibrary() const;

    /** The capture variant's line under "Captured from": the kept time, the trims and the note. */
    juce::String captureLineText() const;
    /** The lines that text takes beside the icon, 1 to 3; the file row grows by 13 px for each
        line past the first. */
    int captureLineCount() const;
    /** The error box's text: the error and what the user can do about it in this variant. */
    juce::String statusErrorText (const juce::String& error) const;

    void paintFileRow (juce::Graphics&);
    void paintStatus (juce::Graphics&);
    void paintPartialCurve (juce::Graphics&, const ReferenceCurve&);
    void paintPlaceholder (juce::Graphics&);
    void paintFooter (juce::Graphics&);

    std::vector<TipZone> tooltipAreas;
    LibraryService& service;
    int jobId = 0;
    juce::File file;
    juce::String fileError, fileDescription, suggestedName, sourceHash;
    juce::int64 sourceSize = 0;
    juce::String colour;
    bool activateWhenReady = true;
    bool replaceExisting = false;
    bool newFolderMode = false;

    IconButton closeButton;
    juce::TextButton changeButton { "Change..." }, cancelButton { "Cancel" }, addButton { "Add reference" };
    juce::TextButton replaceLink { "replace the existing one" };
    juce::TextEditor titleEditor, folderNameEditor;
    juce::ComboBox folderBox;
    juce::ToggleButton optionToggle;

    std::array<juce::Rectangle<int>, 7> swatchBounds;
    juce::Rectangle<int> cardBounds, fileRowBounds, progressBounds, plotBounds, errorBounds, nameRowBounds, noticeBounds, folderRowBounds,
        newFolderRowBounds, colourRowBounds, footerBounds;

    std::optional<LibraryService::JobInfo> lastJobInfo;
    std::optional<CaptureDetails> captureDetails;
    SheetFocus focus { *this, [this]() -> juce::Component* { return newFolderMode ? &folderNameEditor : &titleEditor; } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (NewReferenceSheet)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewReferenceSheet)
};

/** path with every occurrence of the home folder's path, as whole folders, written as "~"
    (/home/al/Music -> ~/Music, /mnt/home/al/x -> /mnt/~/x, /home/alice stays). */
juce::String abbreviateHomePath (const juce::String& path, const juce::String& home);

} // namespace zizivedi
