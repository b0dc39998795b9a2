#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zizivedi
{

/** Opens audio files for reading, every format behind one juce::AudioFormatReader: WAV, AIFF,
    FLAC and Ogg Vorbis through JUCE's readers, MP3 (MPEG layers 1 to 3) through libmpg123,
    gapless (Mp3Reader). The reader's metadata starts with the file's tags as readAudioTags gives
    them ("TITLE", "ARTIST" ...), followed by whatever else the format's reader found. AAC and
    every other format are not read.

    The format is found from the content, not the name; MP3 is tried last, and only for a file
    named .mp3, .mp2 or .mp1 or one that starts with an ID3v2 tag or an MPEG frame header.
    A WAV or AIFF file reads as if it ended before a metadata chunk that claims more bytes than
    follow it (JUCE's readers would allocate that claim). [any thread] */
class AudioFileReader
{
public:
    /** A reader for a regular file, or nullptr when it is missing, is not a regular file (a
        folder, a pipe or a device is never opened for reading, so nothing blocks), or holds no
        audio that can be decoded: a reader always has a sample rate above 0, at least one
        channel and at least one sample. */
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file);

    /** A reader for a stream of a whole file, read from its start, or nullptr (the stream is
        then deleted). The extension, with or without its dot, only decides whether MP3 is tried
        on content that does not announce itself. */
    static std::unique_ptr<juce::AudioFormatReader> open (std::unique_ptr<juce::InputStream> stream, const juce::String& fileExtension);

    AudioFileReader() = delete;
};

} // namespace zizivedi
