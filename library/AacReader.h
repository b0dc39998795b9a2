#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zizivedi
{

/** Reads AAC, in an MP4 file (.m4a, .mp4, .m4b) or as an ADTS stream (.aac, which may start with
    an ID3v2 tag), and ALAC in MP4, through FFmpeg's libavformat and its native decoders, as a
    juce::AudioFormatReader at the decoder's output rate: 32-bit float samples for AAC, integer
    samples of the file's bit depth for ALAC.

    Decoding is gapless: frame 0 is the first frame the MP4 edit list keeps (or, for a file
    without one, the first after the priming that an iTunSMPB tag records), and the length ends
    where the edit list, or the tag, ends the audio. An ADTS stream holds no such record: it
    reads as FFmpeg's decoder gives it, every frame. The length is counted from the packets
    themselves at opening; what a damaged stream fails to decode reads as silence, and a
    truncated file ends with its last whole packet.

    A read that does not follow the previous one seeks and decodes from a few frames before its
    start, so it gives the frames a read in order gives. One reader is used by one thread at a
    time; reading allocates only what FFmpeg needs for a packet. [any thread] */
class AacReader final : public juce::AudioFormatReader
{
public:
    /** The names getFormatName() returns. */
    static constexpr const char* aacFormatName = "AAC file";
    static constexpr const char* alacFormatName = "ALAC file";

    /** Opens a stream of a whole file. Returns nullptr when it holds no AAC or ALAC track that
        decodes to at least one sample; the stream is then deleted with it. */
    static std::unique_ptr<AacReader> open (std::unique_ptr<juce::InputStream> stream);

    /** True when the stream starts an MP4 file (an "ftyp" box first) or, after any ID3v2 tag,
        an ADTS frame header. The position is left where it was. */
    static bool looksLikeAac (juce::InputStream& stream);

    ~AacReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    struct Decoder;

    AacReader (juce::InputStream* stream, const char* name);

    std::unique_ptr<Decoder> decoder;

    JUCE_DECLARE_NON_COPYABLE (AacReader)
};

} // namespace zizivedi
