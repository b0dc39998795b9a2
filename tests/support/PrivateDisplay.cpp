#include "support/PrivateDisplay.h"

#include <signal.h>
#include <unistd.h>

namespace zizivedi::test
{

PrivateDisplay::PrivateDisplay (int width, int height)
{
    // Parallel tests race for display numbers: Xvfb refuses a taken one, so try the next. The
    // server that answers must be ours: one started a moment earlier by another test answers
    // while ours is still on its way to refusing the number.
    for (int number = 140 + (int) ((juce::Time::getMillisecondCounter() + (juce::uint32)::getpid() * 7919u) % 200);
         number < 1000 && server == nullptr; number += 7)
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
                const auto lock = juce::File ("/tmp/.X" + juce::String (number) + "-lock").loadFileAsString().trim().getIntValue();

                if (lock == process->processId())
                {
                    server = std::move (process);
                    displayName = candidate;
                }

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
