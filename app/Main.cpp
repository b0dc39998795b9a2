#include "app/DisplayCheck.h"
#include "app/StartMode.h"
#include "app/ZizivediApplication.h"

#include <cstdio>

JUCE_CREATE_APPLICATION_DEFINE (zizivedi::app::ZizivediApplication)

int main (int argc, char* argv[])
{
    // Only the window needs a display; the self-tests run without one.
    const auto selfTest = zizivedi::app::startModeFor (juce::StringArray (argv + 1, argc - 1)).isSelfTest();

    if (auto problem = zizivedi::app::displayProblem(); problem.isNotEmpty() && ! selfTest)
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
