#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zizivedi::test
{

/** The samples of a stereo 32-bit float WAV as they lie on disk: the bytes after the header of
    its "data" chunk up to the end of the file (whatever the header claims), interleaved. Found by
    walking the RIFF chunks, not through JUCE's reader. Empty when there is no "data" chunk. */
std::vector<float> wavDataOnDisk (const juce::File& file);

/** The frames that JUCE's WAV reader and ffprobe each see in the file; -1 when one cannot read
    it. */
struct ReadableFrames
{
    int64_t juce = -1;
    int64_t ffprobe = -1;
};

ReadableFrames readableFrames (const juce::File& file);

/** True when the two sample runs hold the same bits (NaNs compare by their bits). */
bool sameBits (const float* a, const float* b, size_t count);

} // namespace zizivedi::test
