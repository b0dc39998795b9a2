#pragma once

// What the A/B switch, the listen bar's files and the region popover share: a colour and the
// texts that join their labels. Internal to ui/compare.

#include "library/TextMarks.h"

#include <juce_graphics/juce_graphics.h>

namespace zizivedi::listenbar
{

/** Dark ink on light fills: text on a selected B side, on white bubbles, and the edge grip's lines. */
inline const juce::Colour inkOnLight { 0xff14183a };

/** " · ", between the parts of one label. */
using marks::separator;

} // namespace zizivedi::listenbar
