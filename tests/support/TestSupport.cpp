#include "support/TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zizivedi::test
{

TempFolder::TempFolder()
{
    // mkdtemp: tests run as parallel processes, and a "first free name" search would race.
    auto pattern =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zizivedi-test-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

namespace
{
/** posix_spawnp with standard input from /dev/null; setUpOutput adds the file actions that give
    the child its standard output, which standard error then shares. */
template <typename SetUpOutput>
int spawnWith (const juce::StringArray& args, SetUpOutput&& setUpOutput)
{
    if (args.isEmpty())
        return -1;

    std::vector<std::string> strings;
    std::vector<char*> argv;

    for (const auto& arg : args)
        strings.push_back (arg.toStdString());

    for (auto& string : strings)
        argv.push_back (string.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    setUpOutput (actions);
    ::posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    pid_t pid = 0;
    const auto spawned = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    return spawned == 0 ? (int) pid : -1;
}
} // namespace

int spawnProcess (const juce::StringArray& args, int outputDescriptor)
{
    return spawnWith (args, [&] (posix_spawn_file_actions_t& actions)
                      { ::posix_spawn_file_actions_adddup2 (&actions, outputDescriptor, STDOUT_FILENO); });
}

int spawnProcess (const juce::StringArray& args, const juce::File& outputFile, bool append, int permissions)
{
    const auto path = outputFile.getFullPathName().toStdString();
    const auto flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);

    return spawnWith (args, [&] (posix_spawn_file_actions_t& actions)
                      { ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, path.c_str(), flags, (mode_t) permissions); });
}

CommandResult runCommand (const juce::StringArray& args, int timeoutMs)
{
    // posix_spawn rather than juce::ChildProcess: JUCE 7 closes the output pipe twice when the
    // process object goes, and in a process with other threads the second close can hit a file
    // that another thread has just opened under the same number.
    CommandResult result;

    if (args.isEmpty())
        return result;

    int pipeEnds[2];

    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return result;

    const auto pid = spawnProcess (args, pipeEnds[1]);
    ::close (pipeEnds[1]);

    if (pid < 0)
    {
        ::close (pipeEnds[0]);
        return result;
    }

    // Read while waiting so a chatty child never blocks on a full pipe; stop once the child has
    // exited, even when something it started in the background still holds the pipe.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::MemoryOutputStream out;
    char buffer[4096];
    int status = 0;
    bool exited = false;

    const auto drain = [&]
    {
        for (;;)
        {
            const auto n = ::read (pipeEnds[0], buffer, sizeof (buffer));

            if (n > 0)
                out.write (buffer, (size_t) n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                return n == 0; // true at the end of the output
        }
    };

    for (;;)
    {
        const auto ended = drain();
        exited = ::waitpid (pid, &status, WNOHANG) == pid;

        if (exited)
        {
            drain();
            break;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }

        if (ended)
            juce::Thread::sleep (5); // the child closed its output but has not exited yet
        else
        {
            pollfd readable { pipeEnds[0], POLLIN, 0 };
            ::poll (&readable, 1, 5);
        }
    }

    ::close (pipeEnds[0]);
    result.output = out.toString();

    if (! exited)
        return result;

    result.finished = true;
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return result;
}

bool haveProgram (const juce::String& name)
{
    return runCommand ({ "sh", "-c", "command -v \"$0\"", name }, 10000).exitCode == 0;
}

bool makeAudioFile (const juce::File& file, const juce::String& lavfiSource, double seconds, int sampleRate, int channels,
                    const juce::StringArray& extraArgs)
{
    juce::StringArray args {
        "ffmpeg",       "-nostdin",
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "lavfi",
        "-i",           lavfiSource + ":sample_rate=" + juce::String (sampleRate) + ":duration=" + juce::String (seconds)
    };
    args.addArray ({ "-ac", juce::String (channels), "-ar", juce::String (sampleRate) });
    args.addArray (extraArgs);
    args.add (file.getFullPathName());

    const auto result = runCommand (args);
    return result.exitCode == 0 && file.existsAsFile();
}

} // namespace zizivedi::test
