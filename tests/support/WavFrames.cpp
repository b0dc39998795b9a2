/*
 * Reads WAV files back by independent routes, raw bytes, JUCE's reader and ffprobe, so that tests
 * can compare what was written with what each of them sees.
 */
#include "support/WavFrames.h"

#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>

namespace zizivedi::test
{

std::vector<float> wavDataOnDisk (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // The chunks start after the 12 bytes of "RIFF", the size and "WAVE".
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return {};

    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();

    for (size_t position = 12; position + 8 <= size;)
    {
        const auto chunkSize = (size_t) juce::ByteOrder::littleEndianInt (data + position + 4);

        if (std::memcmp (data + position, "data", 4) == 0)
        {
            // The chunk's own size is ignored here. The division drops a cut-off last sample: 10
            // bytes left give 2 floats.
            std::vector<float> samples ((size - position - 8) / 4);
            if (! samples.empty())
                std::memcpy (samples.data(), data + position + 8, samples.size() * 4);
            return samples;
        }

        // RIFF pads odd chunks to an even length: a size of 5 advances by 5 + 1 + 8 = 14.
        position += chunkSize + (chunkSize & 1) + 8;
    }

    return {};
}

ReadableFrames readableFrames (const juce::File& file)
{
    ReadableFrames frames;
    juce::WavAudioFormat wav;

    if (const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        reader != nullptr)
        frames.juce = reader->lengthInSamples;

    const auto probe = runCommand ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration_ts", "-of",
                                     "default=nw=1:nk=1", file.getFullPathName() });

    // containsOnly also accepts an empty string, hence the extra check; other text such as "N/A"
    // leaves -1.
    if (probe.exitCode == 0 && probe.output.trim().containsOnly ("0123456789") && probe.output.trim().isNotEmpty())
        frames.ffprobe = probe.output.trim().getLargeIntValue();

    return frames;
}

bool sameBits (const float* a, const float* b, size_t count)
{
    // Bitwise, so 0.0 and -0.0 differ. A count of 0 returns before the pointers are touched.
    return count == 0 || std::memcmp (a, b, count * sizeof (float)) == 0;
}

} // namespace zizivedi::test
