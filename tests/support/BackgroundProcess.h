#pragma once

#include "support/TestSupport.h"

#include <optional>

namespace zizivedi::test
{

/** A program started with an argument list (never through a shell) that runs beside the test,
    its output gathered in a file. Killed, if still running, when the object goes. */
class BackgroundProcess
{
public:
    explicit BackgroundProcess (const juce::StringArray& args);
    ~BackgroundProcess();

    bool started() const noexcept { return pid > 0; }
    int processId() const noexcept { return pid; }

    /** False once the program has exited (and was reaped here). */
    bool isRunning();

    /** Sends a signal; does nothing once the program has exited. */
    void signal (int signalNumber);

    /** Waits for the exit: the exit code, 128 + the signal for a killed program, or nothing on
        time-out. */
    std::optional<int> waitForExit (int timeoutMs);

    /** What the program wrote to stdout and stderr so far. */
    juce::String output() const;

private:
    TempFolder temp;
    int pid = -1;
    std::optional<int> exitCode;

    JUCE_DECLARE_NON_COPYABLE (BackgroundProcess)
};

} // namespace zizivedi::test
