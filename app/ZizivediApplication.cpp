#include "app/ZizivediApplication.h"

#include "app/MainWindow.h"

namespace zizivedi::app
{

ZizivediApplication::ZizivediApplication() = default;
ZizivediApplication::~ZizivediApplication() = default;

void ZizivediApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void ZizivediApplication::shutdown()
{
    mainWindow = nullptr;
}

void ZizivediApplication::systemRequestedQuit()
{
    quit();
}

void ZizivediApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

} // namespace zizivedi::app
