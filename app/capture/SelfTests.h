#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** The capture self-tests run from the command line. Each writes its report into the output
    folder and returns true when the test passed. Called on a thread of their own. */
bool runCaptureTest (const juce::File& source, const juce::File& outputFolder, bool audible);
bool runCaptureTrimTest (const juce::File& source, const juce::File& outputFolder);
bool runCaptureRobustTest (const juce::String& testName, const juce::File& source, const juce::File& outputFolder);

} // namespace zizivedi::app
