#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace zizivedi
{

/** Reads MPEG audio (layers 1 to 3) through libmpg123 as a juce::AudioFormatReader of 32-bit
    float samples at the stream's own rate. Decoding is gapless: the encoder delay and padding
    that a LAME/Xing header records are removed, so a file made from another yields exactly that
    file's frames from sample 0. The length is counted from the frames themselves, not estimated
    from the file size.

    One reader is used by one thread at a time; reads in order are cheapest, any other start
    seeks. [any thread] */
class Mp3Reader final : public juce::AudioFormatReader
{
public:
    /** The name getFormatName() returns, as JUCE's own MP3 reader calls itself. */
    static constexpr const char* formatName = "MP3 file";

    /** Opens a stream read from its current position. Returns nullptr when no MPEG audio with a
        usable format and at least one sample is found; the stream is then deleted with it. */
    static std::unique_ptr<Mp3Reader> open (std::unique_ptr<juce::InputStream> stream);

    /** True when the bytes at the stream's position start an ID3v2 tag or a plausible MPEG audio
        frame header. The position is left where it was. */
    static bool looksLikeMpegAudio (juce::InputStream& stream);

    ~Mp3Reader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    struct Decoder;

    explicit Mp3Reader (juce::InputStream* stream);

    std::unique_ptr<Decoder> decoder;
    juce::int64 decodedPosition = 0; ///< the frame the decoder delivers next; -1 when unknown
    juce::int64 streamEnd = -1;      ///< where the frames ran out short of the counted length, once seen
    std::vector<float> interleaved;  ///< decoded frames before they are split into channels

    JUCE_DECLARE_NON_COPYABLE (Mp3Reader)
};

} // namespace zizivedi
