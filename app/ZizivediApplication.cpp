#include "app/ZizivediApplication.h"

#include "app/DisplayCheck.h"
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

JUCE_CREATE_APPLICATION_DEFINE (zizivedi::app::ZizivediApplication)

int main (int argc, char* argv[])
{
    if (auto problem = zizivedi::app::displayProblem(); problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
