#pragma once

#include "app/AppCommand.h"
#include "app/AppSettingsSheet.h"
#include "app/ModeSwitch.h"
#include "app/PillButton.h"
#include "app/browser/LibrarySidebar.h"
#include "app/browser/ReferenceDetail.h"
#include "app/browser/ReferenceList.h"
#include "app/captureview/CaptureView.h"
#include "library/AudioFileReader.h"
#include "library/CallbackTimer.h"
#include "library/LibraryService.h"
#include "ui/common/AboutSheet.h"
#include "ui/common/FileChooserSeam.h"
#include "ui/common/HoverTooltip.h"
#include "ui/common/IconButton.h"
#include "ui/common/NewReferenceSheet.h"
#include "ui/common/NoticeDialog.h"
#include "ui/common/TourOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace zizivedi::app
{

/** The whole content of the app's window, always laid out at 1240 × 780: a 52 px header (brand,
    mode switch, search field, "Add reference" and settings) over either the library browser
    (sidebar, list, detail pane) or the capture screen. It owns every panel and sheet, wires them
    together, follows the service's change messages and the analysis jobs whose results it must
    select, shows one status message at a time near the bottom, and highlights the window while
    files are dragged over it. Message thread only. */
class AppView final : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::FileDragAndDropTarget,
                      public juce::ApplicationCommandTarget,
                      public juce::ChangeListener,
                      public juce::Timer
{
public:
    explicit AppView (LibraryService& service);
    ~AppView() override;

    /** 0 shows the library browser, 1 the capture screen; the header stays. */
    void setMode (int m);
    int getMode() const noexcept { return mode; }

    /** Shows text for 24 ticks of the 4 Hz timer (6 s), replacing any earlier message. */
    void setStatus (const juce::String& text);

    /** True while the settings, new-reference or about sheet is visible. */
    bool isSheetOpen() const;

    /** Selects a reference in the list and shows it in the detail pane; empty for none. */
    void selectReference (const juce::String& id);

    /** Follows a change of the library: sidebar, list, detail pane, then the pending jobs. */
    void refreshLibrary();

    /** Refreshes the library when, since the last call, the local day has changed or a reference
        has aged out of Recently added, so that "Today", "Yesterday" and the collection follow the
        clock. A minute's timer calls it with the time. */
    void followClock (juce::Time now);

    /** The about sheet over the whole view. */
    void showAbout();

    /** The settings sheet over the whole view. */
    void showSettings();

    //==============================================================================================
    // The operations on references and folders. Menus, dialogs and choosers return at once; their
    // answers arrive in the handlers below, which tests call directly. Ids the library doesn't
    // hold do nothing.

    /** The "Add reference" pill's menu: an audio file, a capture or a new folder. */
    void showAddMenu();
    /** The audio-file chooser, in the Music folder; a chosen file opens the new-reference sheet. */
    void chooseAudioFile();
    /** The new-reference sheet for an audio file, over the whole view; its saved job is followed. */
    void openNewReference (const juce::File& audio);
    /** The "New folder" dialog. */
    void newFolder();
    /** The "Rename" dialog of a reference. */
    void rename (const juce::String& id);
    /** Moves the reference's curve file to the trash, without a question, and selects its neighbour. */
    void deleteReference (const juce::String& id);
    /** The save chooser for a copy of the reference's curve file. */
    void exportCurve (const juce::String& id);
    /** The chooser for other audio of the reference, which is then analysed in its place. */
    void replaceAudio (const juce::String& id);
    /** Analyses the reference's own audio again. */
    void reanalyzeReference (const juce::String& id);
    /** Shows the reference's curve file in the file manager, off the message thread. */
    void revealReference (const juce::String& id);
    /** The menu of one reference at a screen position. */
    void showRowMenu (const juce::String& id, juce::Point<int> screenPosition);

    juce::PopupMenu buildAddMenu();
    /** The row menu with its actions bound to the id; empty for an id the library doesn't hold. */
    juce::PopupMenu buildRowMenu (const juce::String& id);
    /** The row menu's own answer: 1 to 7 recolour the reference, anything else does nothing. */
    void applyRowMenuResult (const juce::String& id, int result);
    /** A dialog's answer (1 = confirmed) with the typed name. */
    void applyNewFolder (int result, const juce::String& typedName);
    void applyRename (const juce::String& id, int result, const juce::String& typedName);
    /** The audio-file chooser's answer; the empty file (cancelled) does nothing. */
    void handleChosenAudioFile (const juce::File& audio);
    /** The export chooser's answer for a curve file. When the ".zarudor" name differs from the
        chosen one and already exists, the chooser never warned about it: a dialog asks first. */
    void handleExportTarget (const juce::File& curveFile, const juce::File& chosen);
    /** The answer of the export's replace question (1 = "Replace"). */
    void applyExportAnswer (const juce::File& curveFile, const juce::File& target, int result);
    /** The replace-audio chooser's answer. */
    void handleReplacementAudio (const juce::String& id, const juce::File& audio);

    /** The dialogs as the operations show them, not shown yet: for pictures and tests. */
    std::unique_ptr<juce::AlertWindow> makeNewFolderDialog();
    std::unique_ptr<juce::AlertWindow> makeRenameDialog (const juce::String& currentName);
    /** The export's question before it replaces a file the chooser never named. */
    std::unique_ptr<NoticeDialog> makeReplaceQuestion (const juce::File& target);

    /** The chosen export name with the extension ".zarudor" added, or in place of another one. */
    static juce::File exportTargetFor (const juce::File& chosen);

    /** Where the export chooser opens: the folder the last export chose in this session, else
        the desktop folder when it exists, else home. */
    static juce::File exportFolder();
    /** What a delete selects next among the listed ids: the following one, else the one before,
        else none (also when the deleted one was not listed). */
    static juce::String selectionAfterDelete (const juce::StringArray& listed, const juce::String& deleted);
    /** The names of the seven reference colours, in menu order (Palette::referenceColours). */
    static const std::array<const char*, 7> referenceColourNames;
    /** "#RRGGBB" in upper-case digits for colour index 0 to 6. */
    static juce::String referenceColourText (int index);

    //==============================================================================================
    // The first-run tour and the update checks.

    /** The deferred start-up message: tourDue starts the wait for the tour, else the daily
        update check runs. */
    void handleStartUp (bool tourDue);
    /** Starts the tour once the view is on screen with no sheet or modal dialog over it. */
    void maybeStartTour();
    std::vector<TourOverlay::Step> tourSteps();
    bool isWaitingForTour() const noexcept { return tourWait.isRunning(); }

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Up and Down move the selection, Return renames it; none of them while a sheet is open or
        in capture mode. */
    bool keyPressed (const juce::KeyPress&) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    /** The list's selected reference when it is in the library, the view shows the library and
        no sheet is open; the commands on a reference need one. */
    const Library::Entry* activeReference() const;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Counts down the status message and follows the pending jobs; stops itself when neither
        is left. */
    void timerCallback() override;

    //==============================================================================================
    /** The extensions of audio files that drops and choosers accept. */
    static constexpr const char* audioExtensions = AudioFileReader::fileExtensions;

    static constexpr int headerHeight = 52;
    static constexpr int statusTicksShown = 24;
    static constexpr int timerIntervalMs = 250;

    const juce::String& getCollectionId() const noexcept { return collectionId; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    int getStatusTicks() const noexcept { return statusTicks; }
    const std::vector<int>& getPendingJobs() const noexcept { return pendingJobs; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }

    ModeSwitch& getModeSwitch() noexcept { return modeSwitch; }
    juce::TextEditor& getSearchField() noexcept { return search; }
    PillButton& getAddButton() noexcept { return addButton; }
    IconButton& getSettingsButton() noexcept { return settingsButton; }
    LibrarySidebar& getSidebar() noexcept { return sidebar; }
    ReferenceList& getList() noexcept { return list; }
    ReferenceDetail& getDetail() noexcept { return detail; }
    AppSettingsSheet& getSettingsSheet() noexcept { return settingsSheet; }
    NewReferenceSheet& getNewReferenceSheet() noexcept { return newReferenceSheet; }
    CaptureView& getCaptureView() noexcept { return captureView; }
    AboutSheet& getAboutSheet() noexcept { return aboutSheet; }
    TourOverlay& getTourOverlay() noexcept { return tourOverlay; }
    /** Where the view's choosers are launched; tests put their own launcher in. */
    FileChooserSeam& getChooser() noexcept { return chooser; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    juce::Rectangle<int> getSearchArea() const noexcept { return searchArea; }
    juce::Rectangle<int> getAboutArea() const noexcept { return aboutArea; }

private:
    std::unique_ptr<juce::AlertWindow> makeNameDialog (const juce::String& title, const juce::String& message, const juce::String& okText,
                                                       const juce::String& current, const juce::String& placeholder);
    void followJobs();
    void paintSearchFrame (juce::Graphics&);
    void paintStatus (juce::Graphics&);
    void paintDropHighlight (juce::Graphics&);

    LibraryService& service;
    int mode = 0;
    juce::String collectionId;
    ModeSwitch modeSwitch;
    juce::TextEditor search;
    PillButton addButton;
    IconButton settingsButton;
    LibrarySidebar sidebar;
    ReferenceList list;
    ReferenceDetail detail;
    AppSettingsSheet settingsSheet;
    NewReferenceSheet newReferenceSheet;
    CaptureView captureView;
    AboutSheet aboutSheet;
    TourOverlay tourOverlay;
    CallbackTimer tourWait, clockWatch;
    LocalDate shownDay;
    int shownRecent = 0;
    HoverTooltip tooltips;
    FileChooserSeam chooser;
    std::vector<int> pendingJobs;
    bool dropHighlight = false;
    juce::String statusText;
    int statusTicks = 0;
    juce::Rectangle<int> headerArea, searchArea, bodyArea, aboutArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppView)
};

} // namespace zizivedi::app
