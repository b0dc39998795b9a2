#include "app/capture/CaptureFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zizivedi::app
{

namespace
{
constexpr int repairBufferBytes = 16384;
constexpr int copyBufferBytes = 32768;
constexpr int copyChunkFrames = 65536;

/** The largest RIFF size field: the whole file must stay below 4 GiB. */
constexpr int64_t maxRiffEnd = 4294967295LL;

/** The layout of a RIFF WAVE file as far as its "data" chunk. */
struct DataChunk
{
    int64_t offset = -1;       ///< of the chunk header
    int64_t fileLength = 0;    ///< bytes in the file
    int64_t framesPresent = 0; ///< whole frames on disk after the header, at most what a 32-bit RIFF size describes

    int64_t dataStart() const noexcept { return offset + 8; }
};

uint32_t readLittle32 (const uint8_t* bytes) noexcept
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

/** Finds the "data" chunk header among the first 4096 bytes; false when the file is no RIFF
    WAVE, cannot be read or holds no "data" chunk header there. */
bool findDataChunk (const juce::File& file, DataChunk& chunk)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    uint8_t head[wavHeaderSearchBytes];
    const auto got = (int64_t) in.read (head, wavHeaderSearchBytes);

    if (got < 12 || std::memcmp (head, "RIFF", 4) != 0 || std::memcmp (head + 8, "WAVE", 4) != 0 || got < 20)
        return false;

    for (int64_t position = 12; position + 8 <= got;)
    {
        const auto size = (int64_t) readLittle32 (head + position + 4);

        if (std::memcmp (head + position, "data", 4) == 0)
        {
            chunk.offset = position;
            chunk.fileLength = in.getTotalLength();
            const auto bytesPresent = std::min (chunk.fileLength - chunk.dataStart(), maxRiffEnd - chunk.dataStart());
            chunk.framesPresent = std::max<int64_t> (0, bytesPresent / captureFrameBytes);
            return chunk.fileLength >= chunk.dataStart();
        }

        position += size + (size % 2) + 8;
    }

    return false;
}

/** Writes the sizes of a file whose data chunk holds dataBytes and cuts it after them. */
bool writeSizesAndTruncate (juce::FileOutputStream& out, const DataChunk& chunk, int64_t dataBytes)
{
    const auto end = chunk.dataStart() + dataBytes;

    if (! out.setPosition (4) || ! out.writeInt ((int) (uint32_t) (chunk.offset + dataBytes)))
        return false;

    if (! out.setPosition (chunk.offset + 4) || ! out.writeInt ((int) (uint32_t) dataBytes))
        return false;

    out.flush();

    if (out.getStatus().failed() || ! out.setPosition (end))
        return false;

    return out.truncate().wasOk();
}
} // namespace

bool repairWavHeader (const juce::File& file, int64_t frames)
{
    DataChunk chunk;

    if (! findDataChunk (file, chunk))
        return false;

    const auto kept = std::min (std::max<int64_t> (frames, 0), chunk.framesPresent);
    juce::FileOutputStream out (file, repairBufferBytes);

    return out.openedOk() && writeSizesAndTruncate (out, chunk, kept * captureFrameBytes);
}

bool writeKeptRange (const juce::File& source, const juce::File& target, int64_t start, int64_t end, int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

    if (start >= end || reader == nullptr)
        return false;

    end = std::min (end, (int64_t) reader->lengthInSamples);

    if (start >= end)
        return false;

    target.getParentDirectory().createDirectory();
    const auto part = target.getSiblingFile ("." + target.getFileName() + ".part");
    part.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (part, copyBufferBytes);

    if (! stream->openedOk())
    {
        stream.reset();
        part.deleteFile();
        return false;
    }

    // The writer owns the stream; its status still tells whether the buffered tail reached the disk.
    auto* const output = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (output, reader->sampleRate, 2, bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        stream.reset();
        part.deleteFile();
        return false;
    }

    stream.release();

    const auto fail = [&]
    {
        writer.reset();
        part.deleteFile();
        return false;
    };

    juce::AudioBuffer<float> buffer (2, copyChunkFrames);

    for (auto position = start; position < end; position += copyChunkFrames)
    {
        const auto n = (int) std::min<int64_t> (end - position, copyChunkFrames);

        if (! reader->read (&buffer, 0, n, position, true, true) || ! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return fail();
    }

    // The header and the last buffered bytes go to the disk here, where a failure can still be
    // seen. The stream reports no error for a write the disk took only in part, so the size of the
    // file is compared with the bytes the stream took as well.
    const auto flushed = writer->flush();
    const auto streamBytes = output->getPosition();
    output->flush();

    if (! flushed || output->getStatus().failed() || part.getSize() != streamBytes)
        return fail();

    writer.reset();

    if (! part.replaceFileIn (target))
    {
        part.deleteFile();
        return false;
    }

    return true;
}

bool keepRangeInPlace (const juce::File& file, int64_t start, int64_t end)
{
    DataChunk chunk;

    if (! findDataChunk (file, chunk))
        return false;

    start = std::max<int64_t> (start, 0);
    end = std::min (end, chunk.framesPresent);

    if (start >= end)
        return false;

    juce::FileOutputStream out (file, copyBufferBytes);

    if (! out.openedOk())
        return false;

    if (start > 0)
    {
        // Frames move towards the start, so every block is read before anything is written over it.
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        juce::HeapBlock<char> block ((size_t) copyChunkFrames * captureFrameBytes);

        for (auto frame = start; frame < end; frame += copyChunkFrames)
        {
            const auto bytes = std::min<int64_t> (end - frame, copyChunkFrames) * captureFrameBytes;

            if (! in.setPosition (chunk.dataStart() + frame * captureFrameBytes) || in.read (block.get(), (int) bytes) != (int) bytes)
                return false;

            if (! out.setPosition (chunk.dataStart() + (frame - start) * captureFrameBytes) || ! out.write (block.get(), (size_t) bytes))
                return false;
        }
    }

    return writeSizesAndTruncate (out, chunk, (end - start) * captureFrameBytes);
}

KeptAudio keepCapturedAudio (const juce::File& capture, const juce::File& target, int64_t start, int64_t end, int bitsPerSample)
{
    KeptAudio result;

    if (writeKeptRange (capture, target, start, end, bitsPerSample))
    {
        capture.deleteFile();
        result.file = target;
        result.copied = true;
        return result;
    }

    if (keepRangeInPlace (capture, start, end))
    {
        result.file = capture;
        result.keptInPlace = true;
    }

    return result;
}

} // namespace zizivedi::app
