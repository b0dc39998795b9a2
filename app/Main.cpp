#include "app/DisplayCheck.h"
#include "app/ZizivediApplication.h"

#include <cstdio>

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
