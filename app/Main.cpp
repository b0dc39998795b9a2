/*
 * Reads the arguments first, then either prints text and exits, stops with an error when a window
 * is wanted but no display opens, or hands control to JUCE.
 */
#include "app/DisplayCheck.h"
#include "app/StartMode.h"
#include "app/ZizivediApplication.h"

#include <cstdio>

JUCE_CREATE_APPLICATION_DEFINE (zizivedi::app::ZizivediApplication)

int main (int argc, char* argv[])
{
    const auto mode = zizivedi::app::startModeFor (juce::StringArray (argv + 1, argc - 1));

    if (mode.printsAndExits())
    {
        const auto name = argc > 0 ? juce::File::createFileWithoutCheckingPath (argv[0]).getFileName() : juce::String();
        std::fputs (zizivedi::app::printedText (mode, name.isNotEmpty() ? name : "Zizivedi App").toRawUTF8(), stdout);
        return std::fflush (stdout) == 0 ? 0 : 1;
    }

    // Only the window needs a display; the self-tests run without one.
    if (auto problem = zizivedi::app::displayProblem(); problem.isNotEmpty() && ! mode.isSelfTest())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        return 1;
    }

    // The macro above only defines the factory function; JUCE's main needs it installed here
    // before it can create the application.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
