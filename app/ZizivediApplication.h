#pragma once

#include "app/SelfCheckLaunch.h"
#include "library/LibraryService.h"
#include "library/platform/InstanceChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zizivedi::app
{

class MainWindow;

/** The companion app: reads the command line, then either runs one capture self-test without a
    window and exits with its result, or opens the one main window of this user's session (a
    second start raises the window already open and ends). */
class ZizivediApplication final : public juce::JUCEApplication
{
public:
    /** @param entries  the self-tests a self-test start runs */
    explicit ZizivediApplication (SelfCheckEntries entries = SelfCheckEntries::standard());
    ~ZizivediApplication() override;

    const juce::String getApplicationName() override { return "Zizivedi"; }
    const juce::String getApplicationVersion() override;

    /** JUCE's own check only locks a file on Linux and never tells the running instance: the
        app answers true and keeps one instance through its InstanceChannel (self-tests skip it). */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The window-state file: "Zizivedi App.settings" beside "settings.json". */
    static juce::File windowStateFileLocation();

private:
    void startNormally();

    const SelfCheckEntries selfTests;
    std::unique_ptr<InstanceChannel> instanceChannel; ///< stopped first in shutdown
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<juce::PropertiesFile> windowStateFile;
    std::shared_ptr<LibraryService> service;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE (ZizivediApplication)
};

} // namespace zizivedi::app
