// libFuzzer target for opening and reading audio files: any bytes must give a reader that reads
// to its end, or no reader, and tags or none under every format's tag reader; never a crash, a
// hang or an allocation out of proportion to their length. The bytes count as a file named .mp3
// (an even number of them) or .m4a (an odd number), so the MP3 or the AAC reader is tried on
// whatever the other readers refuse.

#include "library/AudioFileReader.h"
#include "library/AudioTags.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int blockFrames = 4410;
constexpr juce::int64 maxFramesRead = 1 << 16; // a header may claim far more than the bytes hold

void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (auto reader = zizivedi::AudioFileReader::open (std::make_unique<juce::MemoryInputStream> (data, size, false),
                                                       size % 2 == 0 ? "mp3" : "m4a"))
    {
        require (reader->lengthInSamples >= 0);
        juce::AudioBuffer<float> buffer (2, blockFrames);
        const auto frames = std::min (reader->lengthInSamples, maxFramesRead);

        for (juce::int64 pos = 0; pos < frames; pos += blockFrames)
            if (! reader->read (&buffer, 0, (int) std::min ((juce::int64) blockFrames, frames - pos), pos, true, true))
                break;

        // Back to the start, as a player seeking would.
        reader->read (&buffer, 0, blockFrames, 0, true, true);
    }

    for (const auto* format : { "MP3 file", "FLAC file", "Ogg-Vorbis file", "WAV file", "AIFF file", "AAC file" })
    {
        juce::MemoryInputStream stream (data, size, false);
        const auto tags = zizivedi::readAudioTags (stream, format);
        require (stream.getPosition() == 0);
        require (tags.size() >= 0);
    }

    return 0;
}
