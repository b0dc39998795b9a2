#include "app/MainWindow.h"

namespace zizivedi::app
{

namespace
{
constexpr int logicalWidth = 1240;
constexpr int logicalHeight = 780;
} // namespace

MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xff16181d), juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    centreWithSize (logicalWidth, logicalHeight);
    setVisible (true);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

} // namespace zizivedi::app
