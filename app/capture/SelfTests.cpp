#include "app/capture/SelfTests.h"

namespace zizivedi::app
{

// The capture path is not built yet: every self-test fails.
bool runCaptureTest (const juce::File&, const juce::File&, bool)
{
    return false;
}

bool runCaptureTrimTest (const juce::File&, const juce::File&)
{
    return false;
}

bool runCaptureRobustTest (const juce::String&, const juce::File&, const juce::File&)
{
    return false;
}

} // namespace zizivedi::app
