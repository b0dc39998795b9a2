#include "app/StartMode.h"

namespace zizivedi::app
{

namespace
{
juce::String argumentAt (const juce::StringArray& args, int index)
{
    return juce::isPositiveAndBelow (index, args.size()) ? args[index] : juce::String();
}

/** An empty text gives the empty file rather than a path relative to the working folder. */
juce::File fileAt (const juce::StringArray& args, int index)
{
    const auto text = argumentAt (args, index);

    if (text.isEmpty())
        return {};

    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

StartMode startModeFor (const juce::StringArray& args)
{
    StartMode mode;

    if (const auto robust = args.indexOf ("--capture-robust-test"); robust >= 0)
    {
        mode.kind = StartMode::Kind::robustTest;
        mode.testName = argumentAt (args, robust + 1);
        mode.source = fileAt (args, robust + 2);
        mode.outputFolder = fileAt (args, robust + 3);
        return mode;
    }

    // indexOf finds the first occurrence; the later of the two options wins.
    const auto trim = args.indexOf ("--capture-trim-test");
    const auto accuracy = args.indexOf ("--capture-test");
    const auto at = juce::jmax (trim, accuracy);

    if (at < 0)
        return mode;

    mode.kind = at == trim ? StartMode::Kind::captureTrimTest : StartMode::Kind::captureTest;
    mode.source = fileAt (args, at + 1);
    mode.outputFolder = fileAt (args, at + 2);
    mode.audible = mode.kind == StartMode::Kind::captureTest && args.contains ("--audible");
    return mode;
}

} // namespace zizivedi::app
