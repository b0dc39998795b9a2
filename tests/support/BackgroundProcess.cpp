#include "support/BackgroundProcess.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zizivedi::test
{

BackgroundProcess::BackgroundProcess (const juce::StringArray& args)
{
    if (args.isEmpty())
        return;

    const auto log = (temp / "output.txt").getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<std::string> strings;
    std::vector<char*> argv;

    for (const auto& arg : args)
        strings.push_back (arg.toStdString());

    for (auto& string : strings)
        argv.push_back (string.data());

    argv.push_back (nullptr);

    pid_t child = 0;

    if (::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        pid = child;

    ::posix_spawn_file_actions_destroy (&actions);
}

BackgroundProcess::~BackgroundProcess()
{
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
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitCode;
        }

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
