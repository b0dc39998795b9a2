#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi::app
{

/** Finds an icon by name (or takes an absolute path) in the icon themes of $XDG_DATA_HOME and
    $XDG_DATA_DIRS (hicolor, then pixmaps) and draws it at 64 x 64 as PNG; empty when none is
    found, the file is damaged or IconImage refuses it. The theme's PNG and SVG files; a path
    may also name a JPEG. */
juce::MemoryBlock makeAppIcon (const juce::String& iconName);

/** The same for a given image file: a regular file of at most 4 MiB, read without blocking (a
    named pipe or a device gives no icon). */
juce::MemoryBlock renderIconFile (const juce::File& file);

} // namespace zizivedi::app
