#include "library/Mp3Reader.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

namespace zizivedi
{
namespace
{
constexpr int decodeChunkFrames = 4608; // four MPEG-1 layer 3 frames
constexpr int maxIdleReads = 64;        // mpg123_read calls that may yield nothing in a row
constexpr long seekPreFrames = 4;       // layer 3 frames decoded before a seek target to refill the bit reservoir

//==================================================================================================
// libmpg123 reads through these, from the juce::InputStream that the reader owns.

mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    const auto wanted = (int) std::min (bytes, (size_t) std::numeric_limits<int>::max());
    return (mpg123_ssize_t) std::max (0, stream->read (buffer, wanted));
}

off_t seekInStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;

    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = stream->getTotalLength();

        if (total < 0)
            return -1;

        target += total;
    }

    if (target < 0 || ! stream->setPosition (target))
        return -1;

    return (off_t) stream->getPosition();
}

struct HandleDeleter
{
    void operator() (mpg123_handle* h) const noexcept { mpg123_delete (h); }
};

using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

/** A decoder that yields 32-bit floats at the stream's own rate and channel count, gapless,
    and ends a stream whose format changes midway rather than follow it. */
Handle makeHandle()
{
    static const bool initialised = mpg123_init() == MPG123_OK; // a no-op in current libmpg123

    if (! initialised)
        return {};

    int error = MPG123_OK;
    Handle h (mpg123_new (nullptr, &error));

    if (h == nullptr || error != MPG123_OK)
        return {};

    // ID3v2 tags are skipped unparsed (TagLib reads them): parsing would allocate whatever size
    // a tag's header claims, up to 256 MiB.
    constexpr long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_FRANKENSTEIN | MPG123_SKIP_ID3V2;

    if (mpg123_param (h.get(), MPG123_ADD_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_param (h.get(), MPG123_PREFRAMES, seekPreFrames, 0.0) != MPG123_OK || mpg123_format_none (h.get()) != MPG123_OK)
        return {};

    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);

    for (size_t i = 0; i < rateCount; ++i)
        if (mpg123_format (h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return {};

    return h;
}
} // namespace

//==================================================================================================
struct Mp3Reader::Decoder
{
    Handle handle;
    long rate = 0;
    int channels = 0;
};

Mp3Reader::Mp3Reader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, formatName)
    , decoder (std::make_unique<Decoder>())
{
}

Mp3Reader::~Mp3Reader()
{
    // Closing may still call back into the stream, which the base class deletes after this.
    decoder.reset();
}

bool Mp3Reader::looksLikeMpegAudio (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    unsigned char head[4] = {};
    const auto got = stream.read (head, (int) sizeof (head));
    stream.setPosition (start);

    if (got < 3)
        return false;

    if (std::memcmp (head, "ID3", 3) == 0)
        return true;

    if (got < 4)
        return false;

    // Eleven sync bits, then a version other than "reserved" (01), a layer other than
    // "reserved" (00: ADTS AAC has it), a bitrate index other than "bad" (1111) and a sample
    // rate index other than "reserved" (11).
    const bool sync = head[0] == 0xff && (head[1] & 0xe0) == 0xe0;
    const auto version = (head[1] >> 3) & 3;
    const auto layer = (head[1] >> 1) & 3;
    const auto bitrate = (head[2] >> 4) & 15;
    const auto rateIndex = (head[2] >> 2) & 3;
    return sync && version != 1 && layer != 0 && bitrate != 15 && rateIndex != 3;
}

std::unique_ptr<Mp3Reader> Mp3Reader::open (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    auto handle = makeHandle();

    if (handle == nullptr || mpg123_replace_reader_handle (handle.get(), readFromStream, seekInStream, nullptr) != MPG123_OK
        || mpg123_open_handle (handle.get(), stream.get()) != MPG123_OK)
        return {};

    long rate = 0;
    int channels = 0, encoding = 0;

    // A full scan of the frame headers gives the exact length (a LAME/Xing header's count, less
    // delay and padding, or the sum of the frames) instead of an estimate from the file size.
    if (mpg123_getformat (handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2
        || encoding != MPG123_ENC_FLOAT_32 || mpg123_scan (handle.get()) != MPG123_OK)
        return {};

    const auto length = (juce::int64) mpg123_length (handle.get());

    if (length < 1)
        return {};

    std::unique_ptr<Mp3Reader> reader (new Mp3Reader (stream.release()));
    reader->sampleRate = (double) rate;
    reader->numChannels = (unsigned int) channels;
    reader->lengthInSamples = length;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    reader->decoder->handle = std::move (handle);
    reader->decoder->rate = rate;
    reader->decoder->channels = channels;
    reader->interleaved.resize ((size_t) (decodeChunkFrames * channels));
    return reader;
}

bool Mp3Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                             int numSamples)
{
    auto* h = decoder->handle.get();
    const auto channels = decoder->channels;

    if (startSampleInFile != decodedPosition)
    {
        if (startSampleInFile >= lengthInSamples || (streamEnd >= 0 && startSampleInFile >= streamEnd))
        {
            decodedPosition = -1; // forces a seek on the next read
        }
        else
        {
            const auto at = (juce::int64) mpg123_seek (h, (off_t) startSampleInFile, SEEK_SET);

            if (at != startSampleInFile)
                return false;

            decodedPosition = at;
        }
    }

    int done = 0;
    int idleReads = 0;

    while (done < numSamples && decodedPosition >= 0 && decodedPosition < lengthInSamples)
    {
        const auto wanted = (int) std::min (
            { (juce::int64) (numSamples - done), (juce::int64) decodeChunkFrames, lengthInSamples - decodedPosition });
        size_t bytes = 0;
        const auto status = mpg123_read (h, interleaved.data(), (size_t) wanted * (size_t) channels * sizeof (float), &bytes);
        const auto frames = (int) (bytes / (sizeof (float) * (size_t) channels));

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done;
            const auto source = std::min (ch, channels - 1);

            for (int i = 0; i < frames; ++i)
                dest[i] = interleaved[(size_t) (i * channels + source)];
        }

        done += frames;
        decodedPosition += frames;

        if (status == MPG123_DONE)
        {
            streamEnd = decodedPosition;
            break;
        }

        if (status == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int newChannels = 0, encoding = 0;

            if (mpg123_getformat (h, &rate, &newChannels, &encoding) != MPG123_OK || rate != decoder->rate || newChannels != channels
                || encoding != MPG123_ENC_FLOAT_32)
                return false;
        }
        else if (status != MPG123_OK)
        {
            return false;
        }

        idleReads = frames > 0 ? 0 : idleReads + 1;

        if (idleReads > maxIdleReads)
            return false;
    }

    // Whatever the stream holds short of its counted length reads as silence.
    for (int ch = 0; ch < numDestChannels; ++ch)
        if (destChannels[ch] != nullptr)
            std::fill_n (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done, numSamples - done, 0.0f);

    return true;
}

} // namespace zizivedi
