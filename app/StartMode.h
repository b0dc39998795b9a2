#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** What the command line asks the app to do: open its window, or run one capture self-test
    without a window and exit with its result. */
struct StartMode
{
    enum class Kind
    {
        normal,
        captureTest,     ///< "--capture-test <source> <folder>", audible with "--audible"
        captureTrimTest, ///< "--capture-trim-test <source> <folder>"
        robustTest       ///< "--capture-robust-test <name> <source> <folder>"
    };

    Kind kind = Kind::normal;
    juce::String testName; ///< robustness test only
    juce::File source;     ///< empty when the argument is missing or empty
    juce::File outputFolder;
    bool audible = false; ///< accuracy test only

    bool isSelfTest() const noexcept { return kind != Kind::normal; }
};

/** Reads the arguments (as JUCE splits them, without the program path). Options match whole
    arguments exactly, letter case included; "--capture-robust-test" wins over the other two, and
    of those the one that comes later wins. An argument past the end reads as empty text. */
StartMode startModeFor (const juce::StringArray& args);

} // namespace zizivedi::app
