#include "support/TestSupport.h"

#include <cstdlib>

namespace zizivedi::test
{

TempFolder::TempFolder()
{
    // mkdtemp: tests run as parallel processes, and a "first free name" search would race.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("zizivedi-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

CommandResult runCommand (const juce::StringArray& args, int timeoutMs)
{
    CommandResult result;
    juce::ChildProcess process;

    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // Read while waiting so a chatty child never blocks on a full pipe.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::MemoryOutputStream out;
    char buffer[4096];

    for (;;)
    {
        const auto n = process.readProcessOutput (buffer, sizeof (buffer));

        if (n > 0)
        {
            out.write (buffer, (size_t) n);
            continue;
        }

        if (! process.isRunning())
            break;

        if (juce::Time::getMillisecondCounter() > deadline)
        {
            process.kill();
            result.output = out.toString();
            return result;
        }

        juce::Thread::sleep (5);
    }

    result.finished = true;
    result.exitCode = (int) process.getExitCode();
    result.output = out.toString();
    return result;
}

bool haveProgram (const juce::String& name)
{
    return runCommand ({ "sh", "-c", "command -v \"$0\"", name }, 10000).exitCode == 0;
}

bool makeAudioFile (const juce::File& file, const juce::String& lavfiSource, double seconds,
                    int sampleRate, int channels, const juce::StringArray& extraArgs)
{
    juce::StringArray args { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                             "-f", "lavfi", "-i",
                             lavfiSource + ":sample_rate=" + juce::String (sampleRate) + ":duration=" + juce::String (seconds) };
    args.addArray ({ "-ac", juce::String (channels), "-ar", juce::String (sampleRate) });
    args.addArray (extraArgs);
    args.add (file.getFullPathName());

    const auto result = runCommand (args);
    return result.exitCode == 0 && file.existsAsFile();
}

} // namespace zizivedi::test
