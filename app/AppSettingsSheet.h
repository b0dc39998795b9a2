#pragma once

#include "library/LibraryService.h"
#include "ui/common/FileChooserSeam.h"
#include "ui/common/IconButton.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/SheetFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi::app
{

/** The app's settings card, 520 × 330, centred over a dimmed backdrop that covers the whole app
    view: the library folder (change it, show it in the file manager), the silence threshold for
    trimming captures and the streaming-normalisation reminder. Every change is saved at once
    through the service; there is no cancel. The owner sizes it, calls open() and hides it in
    onClose. Message thread only. */
class AppSettingsSheet final : public juce::Component
{
public:
    explicit AppSettingsSheet (LibraryService& service);
    ~AppSettingsSheet() override;

    /** Clears the error, reads the settings again and shows the sheet in front with the focus. */
    void open();
    /** Sets the toggle and the threshold segment from the current settings. */
    void refreshFromSettings();
    /** Applies a change to a copy of the current settings, saves it and refreshes. */
    void updateSettings (const std::function<void (Settings&)>& change);
    /** The folder chooser, starting at the library's root (or its parent when that is missing). */
    void chooseLibraryFolder();
    /** The folder chooser's answer: the empty file does nothing; a folder that is missing and
        can't be created shows "Couldn't use that folder: " and the reason; otherwise the library moves there. */
    void handleChosenFolder (const juce::File& folder);
    /** Creates the library's root when it is missing and, when it then is a folder, opens it in
        the file manager off the message thread. Anything else (a file there, a failure) stays
        silent and starts nothing. */
    void showLibraryFolder();

    /** The threshold segment for a setting in dBFS: (value + 70) / 10 rounded, within 0 … 2. */
    static int thresholdIndexFor (double dBFS);
    /** The root path as the sheet shows it: the home folder's path replaced by "~". */
    static juce::String displayedPath (const juce::File& folder);

    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;
    /** Esc and Return close the sheet as Done does; every other key stays with the sheet. */
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onClose;

    static constexpr int cardWidth = 520, cardHeight = 330;

    const juce::String& getErrorText() const noexcept { return errorText; }
    juce::Rectangle<int> getCard() const noexcept { return card; }
    juce::Rectangle<int> getFolderBox() const noexcept { return folderBox; }
    IconButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getChangeButton() noexcept { return changeButton; }
    juce::TextButton& getShowButton() noexcept { return showButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    juce::ToggleButton& getReminderToggle() noexcept { return reminderToggle; }
    SegmentedControl& getThreshold() noexcept { return threshold; }
    FileChooserSeam& getChooser() noexcept { return chooser; }

private:
    void paintRowHeading (juce::Graphics&, juce::Rectangle<int> row, const juce::String& text);

    LibraryService& service;
    IconButton closeButton;
    juce::TextButton changeButton { "Change..." }, showButton { "Show folder" }, doneButton { "Done" };
    juce::ToggleButton reminderToggle { "Remind me about streaming normalization" };
    SegmentedControl threshold;
    FileChooserSeam chooser;
    juce::Rectangle<int> card, libraryHeading, folderBox, noteRow, captureHeading, thresholdRow, thresholdLabel;
    juce::String errorText;
    SheetFocus focus { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppSettingsSheet)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSettingsSheet)
};

} // namespace zizivedi::app
