#include "library/AudioFileReader.h"

#include "library/AacReader.h"
#include "library/AudioTags.h"
#include "library/Mp3Reader.h"
#include "library/platform/RegularFileInputStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizivedi
{
namespace
{
// JUCE 7's WAV and AIFF readers copy samples through a buffer of this many bytes, a whole number
// of frames at a time: a read of larger frames (a header claiming thousands of channels) never
// ends.
constexpr juce::uint64 maxFrameBytes = 480 * 3 * 4;

/** JUCE 7's WAV reader allocates its "bext", "smpl", "inst", "INST" and "cue " chunks, and its
    AIFF reader its "INST" chunk, whole at the size the chunk's header claims (up to 4 GiB) before
    it reads them. The length of the stream up to the first such chunk that claims more bytes than
    follow it, where nothing of the file can lie anyway; the whole length for any other stream. */
juce::int64 lengthBeforeOversizedChunk (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    char header[12] = {};

    if (total < 12 || stream.read (header, 12) != 12)
        return total;

    const auto isRiff = (std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0)
                        && std::memcmp (header + 8, "WAVE", 4) == 0;
    const auto isAiff = std::memcmp (header, "FORM", 4) == 0
                        && (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);

    if (! isRiff && ! isAiff)
        return total;

    static constexpr const char* wavChunks[] { "bext", "smpl", "inst", "INST", "cue " };
    static constexpr const char* aiffChunks[] { "INST" };

    const auto allocatedWhole = [isRiff] (const char* id)
    {
        const auto matches = [id] (const char* tag) { return std::memcmp (id, tag, 4) == 0; };
        return isRiff ? std::any_of (std::begin (wavChunks), std::end (wavChunks), matches)
                      : std::any_of (std::begin (aiffChunks), std::end (aiffChunks), matches);
    };

    for (juce::int64 chunk = 12; chunk + 8 <= total && stream.setPosition (chunk);)
    {
        char id[4] = {};

        if (stream.read (id, 4) != 4)
            break;

        const auto size = (juce::int64) (juce::uint32) (isRiff ? stream.readInt() : stream.readIntBigEndian());
        const auto end = chunk + 8 + size;

        if (end > total && allocatedWhole (id))
            return chunk;

        // Padded to an even length in WAV files, to an even position in AIFF files (as JUCE reads them).
        chunk = isRiff ? end + (size & 1) : end + (end & 1);
    }

    return total;
}

bool namedAsMpegAudio (const juce::String& extension)
{
    const auto e = extension.trimCharactersAtStart (".").toLowerCase();
    return e == "mp3" || e == "mp2" || e == "mp1";
}

bool namedAsAac (const juce::String& extension)
{
    const auto e = extension.trimCharactersAtStart (".").toLowerCase();
    return e == "m4a" || e == "mp4" || e == "m4b" || e == "aac";
}

/** JUCE's readers of the formats read here, in the order they are tried; its MP3 reader is left
    out (Mp3Reader reads MP3). */
std::unique_ptr<juce::AudioFormatReader> openWithJuce (juce::InputStream& stream)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto start = stream.getPosition();

    for (juce::AudioFormat* format :
         { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff, (juce::AudioFormat*) &flac, (juce::AudioFormat*) &ogg })
    {
        if (auto* reader = format->createReaderFor (&stream, false))
            return std::unique_ptr<juce::AudioFormatReader> (reader);

        stream.setPosition (start);
    }

    return {};
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> AudioFileReader::open (const juce::File& file)
{
    return open (openRegularFile (file), file.getFileExtension());
}

std::unique_ptr<juce::AudioFormatReader> AudioFileReader::open (std::unique_ptr<juce::InputStream> stream,
                                                                const juce::String& fileExtension)
{
    if (stream == nullptr || ! stream->setPosition (0))
        return {};

    // The readers see the file end before a chunk they would allocate at a size it does not have.
    if (const auto length = lengthBeforeOversizedChunk (*stream); length < stream->getTotalLength())
        stream = std::make_unique<juce::SubregionStream> (stream.release(), 0, length, true);
    else if (! stream->setPosition (0))
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader = openWithJuce (*stream);

    if (reader != nullptr)
        stream.release(); // the reader owns it now
    else if (AacReader::looksLikeAac (*stream))
        reader = AacReader::open (std::move (stream));
    else if (namedAsMpegAudio (fileExtension) || Mp3Reader::looksLikeMpegAudio (*stream))
        reader = Mp3Reader::open (std::move (stream));
    else if (namedAsAac (fileExtension))
        reader = AacReader::open (std::move (stream));

    if (reader == nullptr)
        return {};

    // A damaged header can give a negative length (a frame count past 2^31 read as an int), no
    // channels, a rate of 0, samples under 8 bits (frames of 0 bytes, which JUCE's WAV and AIFF
    // readers divide by) or frames too large to read.
    const auto frameBytes = (juce::uint64) reader->numChannels * (juce::uint64) reader->bitsPerSample / 8;

    if (reader->lengthInSamples < 1 || reader->numChannels < 1 || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate)
        || reader->bitsPerSample < 8 || frameBytes > maxFrameBytes)
        return {};

    // Tags first, so that a title tag wins over any title-like key a reader found.
    auto metadata = readAudioTags (*reader->input, reader->getFormatName());
    const auto& keys = reader->metadataValues.getAllKeys();
    const auto& values = reader->metadataValues.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
        if (! metadata.containsKey (keys[i]))
            metadata.set (keys[i], values[i]);

    reader->metadataValues = metadata;
    return reader;
}

} // namespace zizivedi
