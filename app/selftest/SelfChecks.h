#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** The capture self-tests run from the command line. Each plays a file through the helper player,
    captures it with the capture session, writes its report ("report.txt") into the output folder
    and returns true when the test passed. Called on a thread of their own. */
bool runCaptureTest (const juce::File& source, const juce::File& outputFolder, bool audible);
bool runCaptureTrimTest (const juce::File& source, const juce::File& outputFolder);
bool runCaptureRobustTest (const juce::String& testName, const juce::File& source, const juce::File& outputFolder);

/** One accuracy test: the capture against the file (trimTest false), or the session's own
    silence handling (trimTest true). The capture is muted on the speakers when muted is set and
    the platform can. */
bool runCaptureAccuracyTest (const juce::File& source, const juce::File& outputFolder, bool muted, bool trimTest);

} // namespace zizivedi::app
