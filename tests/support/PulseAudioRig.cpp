/*
 * Runs child processes by pid and, on top of that, a private PulseAudio server with one null sink.
 * A process object owns at most one child: start stores its pid, and waitForExit is the single
 * place that collects the exit and clears the pid, which isRunning and stop both rely on. The rig
 * sets the environment, launches the server and polls it through pactl until it answers; on
 * failure it keeps the log as the error and stops the server.
 */
#include "support/PulseAudioRig.h"

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>

namespace zizivedi::test
{

bool SpawnedProcess::start (const juce::StringArray& args, const juce::File& log)
{
    // An earlier child is ended first, as overwriting its pid would leave it running with no
    // owner.
    stop();

    if (args.isEmpty())
        return false;

    const auto pid = spawnProcess (args, log == juce::File() ? juce::File ("/dev/null") : log, true, 0644);

    if (pid < 0)
        return false;

    processId = pid;
    exitStatus = -1;
    return true;
}

int SpawnedProcess::waitForExit (int timeoutMs)
{
    // Never started or already collected: the stored status is returned, so repeated calls agree.
    if (processId <= 0)
        return exitStatus;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        int status = 0;

        if (::waitpid (processId, &status, WNOHANG) == processId)
        {
            // Once collected, the pid may be reused by the system, so it is dropped before a later
            // kill could reach another process.
            processId = 0;
            // An exit code of 3 gives 3, and death by SIGKILL gives 128 + 9 = 137, so -1 stays
            // free to mean still running.
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitStatus;
        }

        // Tested after waitpid, so a timeout of 0 still polls once, as isRunning needs.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return -1;

        juce::Thread::sleep (5);
    }
}

bool SpawnedProcess::isRunning()
{
    // Also collects a child that has ended, which changes the stored pid and status.
    return processId > 0 && waitForExit (0) == -1;
}

void SpawnedProcess::stop (int timeoutMs)
{
    if (processId <= 0)
        return;

    ::kill (processId, SIGTERM);

    if (waitForExit (timeoutMs) == -1)
    {
        ::kill (processId, SIGKILL);
        // A killed child stays a zombie until it is waited for. In the worst case stop takes twice
        // the timeout.
        waitForExit (timeoutMs);
    }
}

//==================================================================================================
PulseAudioRig::PulseAudioRig (int sinkRate)
{
    const auto home = temp.get().getChildFile ("home");
    const auto runtime = temp.get().getChildFile ("runtime");
    home.getChildFile (".config").createDirectory();
    runtime.createDirectory();
    folder().createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    environment.set ("HOME", home.getFullPathName());
    environment.set ("XDG_RUNTIME_DIR", runtime.getFullPathName());
    environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
    environment.set ("PULSE_SERVER", std::nullopt);
    environment.set ("PULSE_RUNTIME_PATH", std::nullopt);
    environment.set ("DBUS_SESSION_BUS_ADDRESS", std::nullopt); // no media player of the desktop's in the tests

    // With -n only the two modules named here are loaded. Staying in the foreground keeps the
    // stored pid that of the server, and the idle time of -1 keeps it alive without clients.
    if (! server.start ({ "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false",
                          "--resample-method=soxr-vhq", "--log-target=stderr",
                          "--load=module-null-sink sink_name=rig rate=" + juce::String (sinkRate) + " format=float32le channels=2",
                          "--load=module-native-protocol-unix" },
                        temp.get().getChildFile ("pulseaudio.log")))
    {
        startError = "pulseaudio cannot be started";
        return;
    }

    // Up once a client gets an answer.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        if (pactl ({ "info" }).exitCode == 0)
            return;

        // A server that has exited will never answer, so the remaining attempts are skipped.
        if (! server.isRunning())
            break;

        juce::Thread::sleep (25);
    }

    startError = "pulseaudio did not come up: " + temp.get().getChildFile ("pulseaudio.log").loadFileAsString();
    server.stop();
}

PulseAudioRig::~PulseAudioRig()
{
    server.stop();
}

CommandResult PulseAudioRig::pactl (const juce::StringArray& args) const
{
    juce::StringArray command { "pactl" };
    command.addArray (args);
    return runCommand (command, 10000);
}

juce::Array<int> PulseAudioRig::sinkInputsOf (pid_t pid) const
{
    juce::Array<int> inputs;
    // -1 means no sink input seen yet; 0 is a valid index.
    int current = -1;

    for (const auto& line : juce::StringArray::fromLines (pactl ({ "list", "sink-inputs" }).output))
    {
        // A "Sink Input #42" line sets current to 42, and a later matching process id line adds
        // 42. The quotes around the pid keep 123 from matching 1234. A process with two streams
        // yields two entries.
        if (line.startsWith ("Sink Input #"))
            current = line.fromFirstOccurrenceOf ("#", false, false).getIntValue();
        else if (current >= 0 && line.contains ("application.process.id = \"" + juce::String ((int) pid) + "\""))
            inputs.add (current);
    }

    return inputs;
}

} // namespace zizivedi::test
