#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::test
{

/** A folder of its own under the system temporary folder, deleted with everything in it. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

struct CommandResult
{
    int exitCode = -1;
    bool finished = false;
    juce::String output; ///< stdout and stderr together
};

/** Starts a program found on PATH with an argument list (never through a shell), its standard
    input from /dev/null and its standard output and error both into outputDescriptor. The
    child's process id, or -1 when it did not start. */
int spawnProcess (const juce::StringArray& args, int outputDescriptor);

/** As above, with standard output and error into a file, created with the permissions when it is
    missing, and appended to or emptied first. */
int spawnProcess (const juce::StringArray& args, const juce::File& outputFile, bool append, int permissions);

/** Runs a program with an argument list (never through a shell). */
CommandResult runCommand (const juce::StringArray& args, int timeoutMs = 120000);

/** True when the program can be found on PATH. */
bool haveProgram (const juce::String& name);

/** Writes the audio made by an ffmpeg lavfi source expression (e.g. "sine=frequency=1000")
    to a file whose format follows its extension. Returns false when ffmpeg failed. */
bool makeAudioFile (const juce::File& file, const juce::String& lavfiSource, double seconds, int sampleRate, int channels,
                    const juce::StringArray& extraArgs = {});

} // namespace zizivedi::test
