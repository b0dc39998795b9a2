/*
 * Turns the argument list into a StartMode and builds the text for the modes that only print.
 * startModeFor tries the option groups by precedence and returns at the first match, so fields
 * that the chosen option does not set keep their defaults. Values are read by their distance from
 * the winning option.
 */
#include "app/StartMode.h"

#include "app/AppConstants.h"

namespace zizivedi::app
{

namespace
{
juce::String argumentAt (const juce::StringArray& args, int index)
{
    // Callers add offsets to an option's position without looking at the length, so an index past
    // the end is normal here.
    return juce::isPositiveAndBelow (index, args.size()) ? args[index] : juce::String();
}

/** An empty text gives the empty file rather than a path relative to the working folder. */
juce::File fileAt (const juce::StringArray& args, int index)
{
    const auto text = argumentAt (args, index);

    if (text.isEmpty())
        return {};

    // getChildFile keeps an absolute path as it is and joins only a relative one to the working
    // folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

StartMode startModeFor (const juce::StringArray& args)
{
    StartMode mode;

    // Walking the arguments in order lets the first of these options win. Values are not skipped:
    // "--capture-test --help" gives help.
    for (const auto& arg : args)
    {
        if (arg == "--help" || arg == "-h" || arg == "--version")
        {
            mode.kind = arg == "--version" ? StartMode::Kind::version : StartMode::Kind::help;
            return mode;
        }
    }

    if (const auto robust = args.indexOf ("--capture-robust-test"); robust >= 0)
    {
        mode.kind = StartMode::Kind::robustTest;
        // The name is taken as typed; startModeFor does not check it against the known tests.
        mode.testName = argumentAt (args, robust + 1);
        mode.source = fileAt (args, robust + 2);
        mode.outputFolder = fileAt (args, robust + 3);
        return mode;
    }

    // indexOf finds the first occurrence; the later of the two options wins.
    const auto trim = args.indexOf ("--capture-trim-test");
    const auto accuracy = args.indexOf ("--capture-test");
    // indexOf gives −1 for an absent option, so the larger index belongs to the one present or,
    // with both, to the later one: trim at 0 and accuracy at 3 give 3, the accuracy test. Only
    // when both are absent is the result negative.
    const auto at = juce::jmax (trim, accuracy);

    if (at < 0)
        return mode;

    mode.kind = at == trim ? StartMode::Kind::captureTrimTest : StartMode::Kind::captureTest;
    mode.source = fileAt (args, at + 1);
    mode.outputFolder = fileAt (args, at + 2);
    // "--audible" counts wherever it stands, even before the test option; for the trim test
    // audible stays false.
    mode.audible = mode.kind == StartMode::Kind::captureTest && args.contains ("--audible");
    return mode;
}

juce::String printedText (const StartMode& mode, const juce::String& programName)
{
    if (mode.kind == StartMode::Kind::version)
        return "Zizivedi App " + appVersion + "\n";

    if (mode.kind != StartMode::Kind::help)
        return {};

    // The default name holds a blank, so its usage line begins: Usage: "Zizivedi App" [option].
    const auto name = programName.containsAnyOf (" \t\"'") ? programName.quoted() : programName;

    return "Usage: " + name
           + " [option]\n"
             "\n"
             "Zizivedi App "
           + appVersion
           + " analyses audio files, and the audio that other apps play, into the reference curves\n"
             "of the Zizivedi plug-in. Without an option it opens its window; a second start brings the open window\n"
             "to the front.\n"
             "\n"
             "Options:\n"
             "  -h, --help                                print this help and exit\n"
             "  --version                                 print the version and exit\n"
             "  --capture-test SOURCE FOLDER [--audible]  play SOURCE through ZizivediPlayer, capture it and compare\n"
             "                                            the capture with the file (--audible: not muted on the\n"
             "                                            speakers)\n"
             "  --capture-trim-test SOURCE FOLDER         the same capture, testing the trimming of silence and the\n"
             "                                            stop after 5 s of silence\n"
             "  --capture-robust-test TEST SOURCE FOLDER  a robustness test: \"long\" (20 minutes of audio) or \"quit\"\n"
             "                                            (the player quits during the capture)\n"
             "\n"
             "The self-tests need no display, write their report into FOLDER (report.txt) and exit with 0 when they\n"
             "pass, 1 when they fail.\n";
}

} // namespace zizivedi::app
