#include "support/PrivateDisplay.h"

#include <signal.h>

namespace zizivedi::test
{

PrivateDisplay::PrivateDisplay (int width, int height)
{
    // Parallel tests race for display numbers: Xvfb refuses a taken one, so try the next.
    for (int number = 140 + (int) (juce::Time::getMillisecondCounter() % 200); number < 1000 && server == nullptr; number += 7)
    {
        const auto candidate = ":" + juce::String (number);

        if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            continue;

        auto process = std::make_unique<BackgroundProcess> (juce::StringArray { "Xvfb", candidate, "-screen", "0",
                                                                                juce::String (width) + "x" + juce::String (height) + "x24",
                                                                                "-nolisten", "tcp", "-noreset" });

        for (int attempt = 0; attempt < 100 && process->isRunning(); ++attempt)
        {
            if (runCommand ({ "xwininfo", "-root", "-display", candidate }, 5000).exitCode == 0)
            {
                server = std::move (process);
                displayName = candidate;
                break;
            }

            juce::Thread::sleep (50);
        }
    }

    if (server != nullptr)
        environment.set ("DISPLAY", displayName);
}

PrivateDisplay::~PrivateDisplay()
{
    if (server != nullptr)
    {
        server->signal (SIGTERM);
        server->waitForExit (5000);
    }
}

} // namespace zizivedi::test
