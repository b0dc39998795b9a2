#include "library/AacReader.h"
#include "library/Mp4SampleTables.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace zizivedi
{
namespace
{
constexpr int ioBufferBytes = 32768;
constexpr juce::int64 prerollFrames = 4096;                 // decoded before a seek target: four AAC frames, two HE-AAC frames
constexpr juce::int64 readAheadFrames = 48000;              // a read at most this far past the decoded frames decodes on rather than seek
constexpr int maxFruitlessPackets = 256;                    // packets in a row that may give no frame before the stream counts as ended
constexpr juce::uint32 maxAlacFrameLength = 65536;          // ALAC's decoder allocates its buffers at the length a header claims
constexpr juce::int64 maxTimestamp = (juce::int64) 1 << 52; // beyond any real position, and far from overflow

//==================================================================================================
/** The bytes of an ID3v2 tag (header, body and any footer) at the stream's position, 0 when
    there is none. The position is left where it was. */
juce::int64 id3v2Length (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    unsigned char h[10] = {};
    const auto got = stream.read (h, (int) sizeof (h));
    stream.setPosition (start);

    if (got < 10 || std::memcmp (h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
        return 0;

    const auto body = ((juce::int64) h[6] << 21) | ((juce::int64) h[7] << 14) | ((juce::int64) h[8] << 7) | (juce::int64) h[9];
    return 10 + body + ((h[5] & 0x10) != 0 ? 10 : 0);
}

/** Twelve sync bits, layer 00, and a sampling-frequency index that names a rate. */
bool isAdtsHeader (const unsigned char* h)
{
    return h[0] == 0xff && (h[1] & 0xf6) == 0xf0 && ((h[2] >> 2) & 0x0f) < 13;
}

bool isMp4Start (const unsigned char* h)
{
    const auto size = ((juce::uint32) h[0] << 24) | ((juce::uint32) h[1] << 16) | ((juce::uint32) h[2] << 8) | h[3];
    return std::memcmp (h + 4, "ftyp", 4) == 0 && size >= 8;
}

void silenceFfmpeg()
{
    // Damaged input is expected here; FFmpeg would report every fault on stderr.
    static const bool silenced = (av_log_set_level (AV_LOG_QUIET), true);
    juce::ignoreUnused (silenced);
}

//==================================================================================================
// libavformat reads through these, from a range of the juce::InputStream that the reader owns.

struct StreamRange
{
    juce::InputStream* stream = nullptr;
    juce::int64 start = 0;  ///< where the range starts in the stream (after an ID3v2 tag before ADTS)
    juce::int64 length = 0; ///< bytes from there to the stream's end
};

int readFromStream (void* opaque, std::uint8_t* buffer, int size)
{
    const auto& range = *static_cast<StreamRange*> (opaque);
    const auto position = range.stream->getPosition() - range.start;
    const auto wanted = (int) std::min<juce::int64> (size, range.length - position);

    if (wanted <= 0)
        return AVERROR_EOF;

    const auto got = range.stream->read (buffer, wanted);
    return got > 0 ? got : AVERROR_EOF;
}

std::int64_t seekInStream (void* opaque, std::int64_t offset, int whence)
{
    const auto& range = *static_cast<StreamRange*> (opaque);

    if ((whence & AVSEEK_SIZE) != 0)
        return range.length;

    juce::int64 target = offset;

    switch (whence & ~AVSEEK_FORCE)
    {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target += range.stream->getPosition() - range.start;
            break;
        case SEEK_END:
            target += range.length;
            break;
        default:
            return -1;
    }

    if (target < 0 || target > range.length || ! range.stream->setPosition (range.start + target))
        return -1;

    return target;
}

/** Other files (MP4 data references, say) are never opened. */
int refuseToOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}

bool isSupportedSampleFormat (int format)
{
    switch (format)
    {
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_S16P:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32P:
        case AV_SAMPLE_FMT_S32:
            return true;
        default:
            return false;
    }
}

/** The encoder delay that an iTunSMPB tag records (its second field) and the frames it says
    follow it (its fourth), or { -1, -1 } when the text is not such a record. */
std::pair<juce::int64, juce::int64> iTunesGaplessInfo (const char* text)
{
    juce::StringArray fields;
    fields.addTokens (juce::String (text).trim(), " ", {});
    fields.removeEmptyStrings();

    if (fields.size() < 4 || fields[1].length() > 8 || fields[3].length() > 16 || ! fields[1].containsOnly ("0123456789abcdefABCDEF")
        || ! fields[3].containsOnly ("0123456789abcdefABCDEF"))
        return { -1, -1 };

    return { fields[1].getHexValue64(), fields[3].getHexValue64() };
}
} // namespace

//==================================================================================================
struct AacReader::Decoder
{
    ~Decoder() { close(); }

    void close()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);

        if (io != nullptr)
            av_freep (&io->buffer);

        avio_context_free (&io);
        streamIndex = -1;
    }

    /** Opens the container and the decoder of its first AAC or ALAC track. */
    bool open (const char* demuxerName)
    {
        demuxer = demuxerName;

        if (! range.stream->setPosition (range.start))
            return false;

        auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferBytes));

        if (buffer == nullptr)
            return false;

        io = avio_alloc_context (buffer, ioBufferBytes, 0, &range, readFromStream, nullptr, seekInStream);

        if (io == nullptr)
        {
            av_free (buffer);
            return false;
        }

        format = avformat_alloc_context();

        if (format == nullptr)
            return false;

        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->io_open = refuseToOpen;

        AVDictionary* options = nullptr;
        av_dict_set (&options, "codec_whitelist", "aac,alac", 0);
        const auto opened = avformat_open_input (&format, nullptr, av_find_input_format (demuxer), &options);
        av_dict_free (&options);

        if (opened < 0)
            return false; // the context is freed

        // ADTS frames carry no timestamps: with the stream's rate and frame length known, the
        // demuxer counts them, and indexes them for seeking.
        if (std::strcmp (demuxer, "aac") == 0 && avformat_find_stream_info (format, nullptr) < 0)
            return false;

        for (unsigned int i = 0; i < format->nb_streams; ++i)
        {
            const auto* par = format->streams[i]->codecpar;

            if (streamIndex < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO
                && (par->codec_id == AV_CODEC_ID_AAC || par->codec_id == AV_CODEC_ID_ALAC))
                streamIndex = (int) i;
            else
                format->streams[i]->discard = AVDISCARD_ALL;
        }

        if (streamIndex < 0)
            return false;

        const auto* stream = format->streams[streamIndex];
        const auto* par = stream->codecpar;
        isAlac = par->codec_id == AV_CODEC_ID_ALAC;

        // The ALAC magic cookie: size, "alac", version, then the frame length.
        if (isAlac && (par->extradata_size < 16 || (juce::uint32) juce::ByteOrder::bigEndianInt (par->extradata + 12) > maxAlacFrameLength))
            return false;

        const auto* native = avcodec_find_decoder_by_name (isAlac ? "alac" : "aac");
        codec = avcodec_alloc_context3 (native);
        packet = av_packet_alloc();
        frame = av_frame_alloc();

        if (native == nullptr || codec == nullptr || packet == nullptr || frame == nullptr
            || avcodec_parameters_to_context (codec, par) < 0)
            return false;

        timeBase = stream->time_base;
        codec->pkt_timebase = timeBase;
        codec->thread_count = 1;
        return timeBase.num > 0 && timeBase.den > 0 && avcodec_open2 (codec, native, nullptr) == 0;
    }

    /** Reads every packet without decoding: where the first starts and the last ends, in stream
        timestamps, up to the first packet that is cut short. Returns false when none is whole. */
    bool scanPackets()
    {
        const auto fallbackDuration = av_rescale_q (
            1024, AVRational { 1, std::max (1, format->streams[streamIndex]->codecpar->sample_rate) }, timeBase);
        bool any = false;

        while (av_read_frame (format, packet) >= 0)
        {
            const auto whole = packet->stream_index == streamIndex && packet->size > 0 && (packet->flags & AV_PKT_FLAG_CORRUPT) == 0;

            if (packet->stream_index == streamIndex && ! whole)
            {
                av_packet_unref (packet);
                break;
            }

            if (whole)
            {
                const auto pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : (any ? lastPts : 0);
                const auto duration = packet->duration > 0 ? packet->duration : fallbackDuration;

                if (pts < -maxTimestamp || pts > maxTimestamp || duration > maxTimestamp)
                {
                    av_packet_unref (packet);
                    break;
                }

                if (! any)
                {
                    firstPts = pts;
                    startTrimmed = pts < 0 || av_packet_get_side_data (packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr) != nullptr;
                }

                firstPts = std::min (firstPts, pts);
                lastPts = pts;
                endPts = any ? std::max (endPts, pts + duration) : pts + duration;
                any = true;
            }

            av_packet_unref (packet);
        }

        return any;
    }

    juce::int64 toFrames (std::int64_t pts) const
    {
        if (rate == 0)
            return 0;

        return (juce::int64) av_rescale_q_rnd (pts, timeBase, AVRational { 1, rate }, AV_ROUND_NEAR_INF) - origin;
    }

    /** Decodes the next frame into `frame`, its position in frameStart. False at the end of the
        stream, or where its rate, channels or sample format change. */
    bool nextFrame()
    {
        hasFrame = false;
        av_frame_unref (frame);

        for (int fruitless = 0; fruitless <= maxFruitlessPackets && ! ended;)
        {
            const auto received = avcodec_receive_frame (codec, frame);

            if (received == 0)
            {
                if (frame->nb_samples <= 0)
                {
                    av_frame_unref (frame);
                    continue;
                }

                if (rate != 0 && (frame->sample_rate != rate || frame->ch_layout.nb_channels != channels || frame->format != sampleFormat))
                {
                    av_frame_unref (frame);
                    ended = true;
                    return false;
                }

                const auto pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
                framePts = pts >= -maxTimestamp && pts <= maxTimestamp ? pts : AV_NOPTS_VALUE;

                if (rate != 0)
                    placeFrame();

                hasFrame = true;
                return true;
            }

            if (received == AVERROR_EOF)
                break;

            if (received != AVERROR (EAGAIN))
                continue; // a damaged packet: the decoder waits for the next

            if (flushed)
                break;

            if (av_read_frame (format, packet) < 0)
            {
                avcodec_send_packet (codec, nullptr); // drains what the decoder holds
                flushed = true;
                continue;
            }

            if (packet->stream_index == streamIndex && packet->size > 0)
                avcodec_send_packet (codec, packet);

            av_packet_unref (packet);
            ++fruitless;
        }

        ended = true;
        return false;
    }

    /** Sets frameStart from the frame's timestamp, or after the frame before. */
    void placeFrame()
    {
        frameStart = framePts != AV_NOPTS_VALUE ? toFrames (framePts) : nextStart;
        nextStart = frameStart + frame->nb_samples;
    }

    juce::int64 frameEnd() const { return hasFrame ? frameStart + frame->nb_samples : nextStart; }

    /** Opens the file afresh and decodes its first frame: the decoder's state then is that of
        the first read, which a flush does not restore (the AAC decoder keeps the window shape
        of the last frame it decoded). False when it no longer opens. */
    bool rewind()
    {
        close();

        if (! open (demuxer))
            return false;

        flushed = ended = false;
        positioned = true;
        nextStart = toFrames (firstPts);
        nextFrame();
        return true;
    }

    /** Leaves the decoder on the frame that holds target, or on the first after it when the
        stream has none there, after decoding at least prerollFrames before it where the stream
        has them. False when the container cannot seek. */
    bool seekTo (juce::int64 target)
    {
        for (auto preroll = prerollFrames;; preroll *= 8)
        {
            const auto from = std::max<juce::int64> (0, target - preroll);
            const auto fromStart = from == 0 || preroll > target;

            if (fromStart)
            {
                if (! rewind())
                    return false;
            }
            else
            {
                if (av_seek_frame (format, streamIndex, av_rescale_q (from + origin, AVRational { 1, rate }, timeBase),
                                   AVSEEK_FLAG_BACKWARD)
                    < 0)
                    return false;

                avcodec_flush_buffers (codec);
                flushed = ended = false;
                positioned = true;
                nextStart = from;
                nextFrame();
            }

            if (! hasFrame)
                return true;

            // Without timestamps only a decode from the start counts frames.
            if (framePts == AV_NOPTS_VALUE && ! fromStart)
                continue;

            if (fromStart || frameStart <= target - std::min (target, prerollFrames / 2))
                break;
        }

        while (hasFrame && frameEnd() <= target)
            nextFrame();

        return true;
    }

    /** Copies count frames from offset `from` of the decoded frame into the destinations. */
    void copyFrame (int* const* destChannels, int numDestChannels, int destOffset, int from, int count) const
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;

            // Floats as they are; integers (ALAC) left-aligned in 32 bits, as JUCE's readers give them.
            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + destOffset;
            auto* whole = destChannels[ch] + destOffset;
            const auto source = std::min (ch, channels - 1);
            const auto* planar = frame->extended_data[source];
            const auto* packed = frame->extended_data[0];

            switch (sampleFormat)
            {
                case AV_SAMPLE_FMT_FLTP:
                    std::memcpy (dest, reinterpret_cast<const float*> (planar) + from, (size_t) count * sizeof (float));
                    break;
                case AV_SAMPLE_FMT_FLT:
                    for (int i = 0; i < count; ++i)
                        dest[i] = reinterpret_cast<const float*> (packed)[(from + i) * channels + source];
                    break;
                case AV_SAMPLE_FMT_S16P:
                    for (int i = 0; i < count; ++i)
                        whole[i] = (int) reinterpret_cast<const std::int16_t*> (planar)[from + i] * 65536;
                    break;
                case AV_SAMPLE_FMT_S16:
                    for (int i = 0; i < count; ++i)
                        whole[i] = (int) reinterpret_cast<const std::int16_t*> (packed)[(from + i) * channels + source] * 65536;
                    break;
                case AV_SAMPLE_FMT_S32P:
                    std::memcpy (whole, reinterpret_cast<const std::int32_t*> (planar) + from, (size_t) count * sizeof (int));
                    break;
                case AV_SAMPLE_FMT_S32:
                    for (int i = 0; i < count; ++i)
                        whole[i] = reinterpret_cast<const std::int32_t*> (packed)[(from + i) * channels + source];
                    break;
                default:
                    std::fill_n (dest, count, 0.0f);
                    break;
            }
        }
    }

    StreamRange range;
    const char* demuxer = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    bool isAlac = false;
    AVRational timeBase { 0, 1 };

    int rate = 0; ///< of the first frame; 0 until it is decoded
    int channels = 0;
    int sampleFormat = AV_SAMPLE_FMT_NONE;
    juce::int64 origin = 0; ///< the position of stream timestamp 0: the priming an iTunSMPB tag records, else 0

    std::int64_t firstPts = 0, lastPts = 0, endPts = 0; ///< of the packets, from the scan
    bool startTrimmed = false;                          ///< the container already drops the priming

    bool hasFrame = false; ///< `frame` holds decoded samples
    std::int64_t framePts = AV_NOPTS_VALUE;
    juce::int64 frameStart = 0;          ///< the position of the frame's first sample
    juce::int64 nextStart = 0;           ///< where a frame without a timestamp starts
    bool positioned = false;             ///< the decoder has been placed by a seek
    bool flushed = false, ended = false; ///< the demuxer has run out; the decoder has too
};

//==================================================================================================
AacReader::AacReader (juce::InputStream* stream, const char* name)
    : juce::AudioFormatReader (stream, name)
{
}

AacReader::~AacReader()
{
    // Closing may still read the stream, which the base class deletes after this.
    decoder.reset();
}

bool AacReader::looksLikeAac (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto tag = id3v2Length (stream);
    unsigned char head[8] = {};
    const auto got = stream.setPosition (start + tag) ? stream.read (head, (int) sizeof (head)) : 0;
    stream.setPosition (start);

    return got == (int) sizeof (head) && (isAdtsHeader (head) || (tag == 0 && isMp4Start (head)));
}

std::unique_ptr<AacReader> AacReader::open (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || ! stream->setPosition (0))
        return {};

    silenceFfmpeg();
    const auto total = stream->getTotalLength();
    const auto tag = id3v2Length (*stream);
    unsigned char head[8] = {};

    if (total < 0 || ! stream->setPosition (tag) || stream->read (head, (int) sizeof (head)) != (int) sizeof (head))
        return {};

    // An ID3v2 tag before ADTS is skipped unparsed (TagLib reads it): FFmpeg would allocate
    // whatever size its frames claim.
    const auto adts = isAdtsHeader (head);

    if (! adts && ! mp4SampleTablesFitTheirBoxes (*stream))
        return {};

    auto d = std::make_unique<Decoder>();
    d->range = { stream.get(), adts ? tag : 0, adts ? total - tag : total };

    // The packets are counted first; the decoder then starts afresh from the first.
    if (! d->open (adts ? "aac" : "mp4") || ! d->scanPackets() || ! d->rewind() || ! d->hasFrame)
        return {};

    d->rate = d->frame->sample_rate;
    d->channels = d->frame->ch_layout.nb_channels;
    d->sampleFormat = d->frame->format;

    if (d->rate <= 0 || d->channels < 1 || ! isSupportedSampleFormat (d->sampleFormat))
        return {};

    juce::int64 taggedLength = -1;

    if (! adts && ! d->startTrimmed)
    {
        const auto* smpb = av_dict_get (d->format->metadata, "iTunSMPB", nullptr, 0);

        if (smpb == nullptr)
            smpb = av_dict_get (d->format->streams[d->streamIndex]->metadata, "iTunSMPB", nullptr, 0);

        if (smpb != nullptr)
        {
            const auto [priming, frames] = iTunesGaplessInfo (smpb->value);

            if (priming >= 0 && frames > 0)
            {
                d->origin = priming;
                taggedLength = frames;
            }
        }
    }

    auto length = d->toFrames (d->endPts);

    if (taggedLength > 0)
        length = std::min (length, taggedLength);

    if (length < 1)
        return {};

    d->nextStart = d->toFrames (d->firstPts);
    d->placeFrame();
    d->positioned = true;

    std::unique_ptr<AacReader> reader (new AacReader (stream.release(), d->isAlac ? alacFormatName : aacFormatName));
    reader->sampleRate = (double) d->rate;
    reader->numChannels = (unsigned int) d->channels;
    reader->lengthInSamples = length;
    const auto* par = d->format->streams[d->streamIndex]->codecpar;
    const auto integers = av_get_packed_sample_fmt ((AVSampleFormat) d->sampleFormat) != AV_SAMPLE_FMT_FLT;
    const auto rawBits = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
    reader->usesFloatingPointData = ! integers;
    reader->bitsPerSample = integers && rawBits >= 8 && rawBits <= 32 ? (unsigned int) rawBits : 32;
    reader->decoder = std::move (d);
    return reader;
}

bool AacReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                             int numSamples)
{
    auto& d = *decoder;
    auto position = startSampleInFile;
    int done = 0;
    bool ok = true;

    const auto fillSilence = [&] (int count)
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::fill_n (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done, count, 0.0f);

        done += count;
        position += count;
    };

    // Silence where the stream holds nothing before the next frame, up to the end of this read.
    const auto fillGap = [&]
    {
        if (d.hasFrame && d.frameStart > position)
            fillSilence ((int) std::min<juce::int64> ({ d.frameStart - position, numSamples - done, lengthInSamples - position }));
    };

    while (done < numSamples && position >= 0 && position < lengthInSamples)
    {
        if (d.hasFrame && position >= d.frameStart && position < d.frameEnd())
        {
            const auto from = (int) (position - d.frameStart);
            const auto count = (int) std::min<juce::int64> ({ d.frameEnd() - position, numSamples - done, lengthInSamples - position });
            d.copyFrame (destChannels, numDestChannels, startOffsetInDestBuffer + done, from, count);
            done += count;
            position += count;
            continue;
        }

        if (d.positioned && position >= d.frameEnd() && position - d.frameEnd() < readAheadFrames)
        {
            if (d.ended || ! d.nextFrame())
                break;
        }
        else if (! d.seekTo (position))
        {
            d.positioned = d.hasFrame = false;
            ok = false;
            break;
        }
        else if (! d.hasFrame)
        {
            break;
        }

        fillGap();
    }

    // Whatever the stream holds short of its counted length reads as silence.
    if (done < numSamples)
        fillSilence (numSamples - done);

    return ok;
}

} // namespace zizivedi
