#include "library/AudioFileReader.h"

#include "library/AudioTags.h"
#include "library/Mp3Reader.h"
#include "library/platform/RegularFileInputStream.h"

#include <cmath>

namespace zizivedi
{
namespace
{
// JUCE 7's WAV and AIFF readers copy samples through a buffer of this many bytes, a whole number
// of frames at a time: a read of larger frames (a header claiming thousands of channels) never
// ends.
constexpr juce::uint64 maxFrameBytes = 480 * 3 * 4;

bool namedAsMpegAudio (const juce::String& extension)
{
    const auto e = extension.trimCharactersAtStart (".").toLowerCase();
    return e == "mp3" || e == "mp2" || e == "mp1";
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

    std::unique_ptr<juce::AudioFormatReader> reader = openWithJuce (*stream);

    if (reader != nullptr)
        stream.release(); // the reader owns it now
    else if (namedAsMpegAudio (fileExtension) || Mp3Reader::looksLikeMpegAudio (*stream))
        reader = Mp3Reader::open (std::move (stream));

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
