#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Names the calling thread, as juce::Thread::setCurrentThreadName does. Linux keeps at most 15
    bytes of a thread's name and refuses longer ones, so there the name is cut to fit rather than
    lost. [any thread] */
void nameCurrentThread (const juce::String& name);

} // namespace zizivedi
