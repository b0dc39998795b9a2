#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Whether every sample table of an MP4 file holds the entries its count claims: a chunk-offset,
    size, time-to-sample, sample-to-chunk, sync or edit table whose count is more than its box can
    hold, or a fragment's run that claims more samples than the file has bytes, is damage. FFmpeg
    allocates what the count claims before it reads the entries (hundreds of megabytes for a file of
    a few kilobytes), so such a file is refused before FFmpeg sees it. Reads box headers and counts
    only; the stream's position is left where it was. */
bool mp4SampleTablesFitTheirBoxes (juce::InputStream& stream);

} // namespace zizivedi
