/*
 * Remembers the chosen application and mute setting until start() hands both to the capture.
 */
#include "app/capture/LoopbackSource.h"

namespace zizivedi::app
{

void LoopbackSource::setTarget (const AudioAppInfo& app, bool mute)
{
    target = app;
    muteTarget = mute;
}

bool LoopbackSource::start (juce::String& error)
{
    return capture.start (target, muteTarget, error);
}

} // namespace zizivedi::app
