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
        robustTest,      ///< "--capture-robust-test <name> <source> <folder>"
        help,            ///< "--help" or "-h": print the options and exit
        version          ///< "--version": print the version and exit
    };

    Kind kind = Kind::normal;
    juce::String testName; ///< robustness test only
    juce::File source;     ///< empty when the argument is missing or empty
    juce::File outputFolder;
    bool audible = false; ///< accuracy test only

    bool isSelfTest() const noexcept { return kind == Kind::captureTest || kind == Kind::captureTrimTest || kind == Kind::robustTest; }

    /** --help and --version: a line or two on the standard output, no window, exit code 0. */
    bool printsAndExits() const noexcept { return kind == Kind::help || kind == Kind::version; }
};

/** Reads the arguments (as JUCE splits them, without the program path). Options match whole
    arguments exactly, letter case included. "--help" (or "-h") and "--version" win over every
    other option, the one that comes first of them; then "--capture-robust-test" wins over the
    other two self-tests, and of those the one that comes later wins. An argument past the end
    reads as empty text. */
StartMode startModeFor (const juce::StringArray& args);

/** What --help or --version prints, ending with a newline; empty for the other modes. The help's
    usage line names the program as started (quoted when the name holds a blank or a quote). */
juce::String printedText (const StartMode& mode, const juce::String& programName = "Zizivedi App");

} // namespace zizivedi::app
