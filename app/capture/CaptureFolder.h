#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zizivedi::app
{

/** The folder of the capture screen's temporary files: $XDG_CACHE_HOME (when absolute, else
    ~/.cache) / "Vantrell" / "Zizivedi" / "Capture". Private to the user: never the shared /tmp. */
juce::File captureFolder();

/** Whether the folder may be used: a real folder (not a symbolic link), owned by this user, with
    no access for anyone else. */
bool isPrivateFolder (const juce::File& folder);

/** Creates the folder (and its parents) with mode 0700 when missing; a real folder of ours that
    others may enter is narrowed to 0700. False when it cannot be created, is a link or belongs to
    someone else. */
bool prepareCaptureFolder (const juce::File& folder);

/** Deletes the folder with everything in it (links inside are removed, not followed), but only
    when it is a real folder of ours: a symbolic link or someone else's folder is left alone. True
    when nothing of it remains. */
bool removeCaptureFolder (const juce::File& folder);

/** Creates a new empty file base + extension in the folder, or base + " (2)" + extension and so
    on when taken, exclusively and without following links (mode 0600). A non-existent file when
    none could be made. */
juce::File createUniqueFile (const juce::File& folder, const juce::String& base, const juce::String& extension);

/** The peak resident set of this process in bytes (VmHWM), 0 when it cannot be read. */
int64_t peakResidentBytes();

/** The resident set of this process in bytes (VmRSS), 0 when it cannot be read. */
int64_t residentBytes();

} // namespace zizivedi::app
