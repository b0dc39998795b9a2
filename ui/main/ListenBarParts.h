#pragma once

// What the A/B switch, the listen bar's files and the region popover share: a colour and the
// texts that join their labels. Internal to ui/main.

#include <juce_graphics/juce_graphics.h>

namespace zizivedi::listenbar
{

/** Dark ink on light fills: text on a selected B side, on white bubbles, and the edge grip's lines. */
inline const juce::Colour inkOnLight { 0xff14183a };

inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** " · ", between the parts of one label. */
inline const juce::String separator = utf8 (" \xc2\xb7 ");

} // namespace zizivedi::listenbar
