#pragma once

#include "library/LibraryService.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

class AppView;

/** The app's one window: the scaled app view under the native title bar, resizable at the
    1240:780 ratio between 930 × 585 and 2480 × 1560. It opens where the window-state file says
    it was left (else centred at initialContentSize) and writes its state there as it closes. */
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow (LibraryService& service, juce::ApplicationCommandManager& commands, juce::PropertiesFile& windowState);

    /** Stores "windowState" and saves the file. */
    ~MainWindow() override;

    void closeButtonPressed() override;

    AppView& getAppView() noexcept;

    /** The key of the window-state file holding getWindowStateAsString(). */
    static constexpr const char* windowStateKey = "windowState";

    /** The size the content starts at when no state was restored, for a display's user area:
        the logical size scaled by min ((W − 40) / 1240, (H − 60) / 780, 1), rounded. */
    static juce::Point<int> initialContentSize (juce::Rectangle<int> userArea);

    static constexpr int minimumWidth = 930, minimumHeight = 585;
    static constexpr int maximumWidth = 2480, maximumHeight = 1560;

private:
    juce::PropertiesFile& windowStateFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace zizivedi::app
