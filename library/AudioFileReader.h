#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zizivedi
{

/** Opens audio files for reading, every format behind one juce::AudioFormatReader: WAV, AIFF,
    FLAC and Ogg Vorbis through JUCE's readers, MP3 (MPEG layers 1 to 3) through libmpg123,
    gapless (Mp3Reader), AAC in MP4 or ADTS and ALAC in MP4 through FFmpeg, gapless (AacReader).
    The reader's metadata starts with the file's tags as readAudioTags gives them ("TITLE",
    "ARTIST" ...), followed by whatever else the format's reader found. Other formats are not
    read.

    The format is found from the content, not the name. After JUCE's readers, AAC is tried on
    content that starts an MP4 file or (after any ID3v2 tag) an ADTS stream; then MP3, for a
    file named .mp3, .mp2 or .mp1 or one that starts with an ID3v2 tag or an MPEG frame header;
    last AAC again, for a file named .m4a, .mp4, .m4b or .aac.
    A WAV or AIFF file reads as if it ended before a metadata chunk that claims more bytes than
    follow it (JUCE's readers would allocate that claim). [any thread] */
class AudioFileReader
{
public:
    /** The extensions of the files read, as the file choosers and drops take them. */
    static constexpr const char* fileExtensions = "wav;aif;aiff;flac;mp3;m4a;mp4;m4b;aac";

    /** A reader for a regular file, or nullptr when it is missing, is not a regular file (a
        folder, a pipe or a device is never opened for reading, so nothing blocks), or holds no
        audio that can be decoded: a reader always has a sample rate above 0, at least one
        channel and at least one sample. */
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file);

    /** A reader for a stream of a whole file, read from its start, or nullptr (the stream is
        then deleted). The extension, with or without its dot, only decides whether MP3 or AAC
        is tried on content that does not announce itself. */
    static std::unique_ptr<juce::AudioFormatReader> open (std::unique_ptr<juce::InputStream> stream, const juce::String& fileExtension);

    AudioFileReader() = delete;
};

} // namespace zizivedi
