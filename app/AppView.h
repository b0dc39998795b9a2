#pragma once

#include "app/ModeSwitch.h"
#include "app/PendingPanels.h"
#include "app/PillButton.h"
#include "library/CallbackTimer.h"
#include "library/LibraryService.h"
#include "ui/common/AboutSheet.h"
#include "ui/common/IconButton.h"
#include "ui/common/TourOverlay.h"
#include "ui/main/NewReferenceSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** The about sheet over the whole view. */
    void showAbout();

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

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
    static constexpr const char* audioExtensions = "wav;aif;aiff;flac;mp3";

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
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    juce::Rectangle<int> getSearchArea() const noexcept { return searchArea; }
    juce::Rectangle<int> getBodyArea() const noexcept { return bodyArea; }
    juce::Rectangle<int> getAboutArea() const noexcept { return aboutArea; }

private:
    /** The message the constructor posts once the window can show: tourDue says the app's tour
        was never seen. */
    void handleStartUp (bool tourDue);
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
    CallbackTimer tourWait;
    juce::TooltipWindow tooltipWindow;
    std::unique_ptr<juce::FileChooser> chooser;
    std::vector<int> pendingJobs;
    bool dropHighlight = false;
    juce::String statusText;
    int statusTicks = 0;
    juce::Rectangle<int> headerArea, searchArea, bodyArea, aboutArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppView)
};

} // namespace zizivedi::app
