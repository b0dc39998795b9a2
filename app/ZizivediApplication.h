#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

class MainWindow;

/** The companion app: start-up, the main window and shut-down. */
class ZizivediApplication final : public juce::JUCEApplication
{
public:
    ZizivediApplication();
    ~ZizivediApplication() override;

    const juce::String getApplicationName() override { return "Zizivedi App"; }
    const juce::String getApplicationVersion() override { return ZIZIVEDI_VERSION; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace zizivedi::app
