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

/** Runs a program with an argument list (never through a shell). */
CommandResult runCommand (const juce::StringArray& args, int timeoutMs = 120000);

/** True when the program can be found on PATH. */
bool haveProgram (const juce::String& name);

/** Writes the audio made by an ffmpeg lavfi source expression (e.g. "sine=frequency=1000")
    to a file whose format follows its extension. Returns false when ffmpeg failed. */
bool makeAudioFile (const juce::File& file, const juce::String& lavfiSource, double seconds, int sampleRate, int channels,
                    const juce::StringArray& extraArgs = {});

} // namespace zizivedi::test
