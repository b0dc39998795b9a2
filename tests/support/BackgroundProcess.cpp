/*
 * Starts a child process and follows it by polling waitpid; the exit code, once stored, answers
 * later questions, since a child can be reaped only once.
 */
#include "support/BackgroundProcess.h"

#include <signal.h>
#include <sys/wait.h>

namespace zizivedi::test
{

BackgroundProcess::BackgroundProcess (const juce::StringArray& args)
{
    if (args.isEmpty())
        return;

    if (const auto child = spawnProcess (args, temp / "output.txt", false, 0600); child > 0)
        pid = child;
}

BackgroundProcess::~BackgroundProcess()
{
    // isRunning reaps a finished child first, so the kill cannot reach a stranger that got the
    // same pid.
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        waitForExit (10000);
    }
}

bool BackgroundProcess::isRunning()
{
    return started() && ! waitForExit (0).has_value();
}

void BackgroundProcess::signal (int signalNumber)
{
    if (isRunning())
        ::kill (pid, signalNumber);
}

std::optional<int> BackgroundProcess::waitForExit (int timeoutMs)
{
    if (exitCode.has_value() || ! started())
        return exitCode;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            // Keeps both endings in one number: exit (3) gives 3, SIGKILL (9) gives 137.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitCode;
        }

        // Checked after the poll, so a time-out of 0 still looks once.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return {};

        juce::Thread::sleep (5);
    }
}

juce::String BackgroundProcess::output() const
{
    return (temp / "output.txt").loadFileAsString();
}

} // namespace zizivedi::test
