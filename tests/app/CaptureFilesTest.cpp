/*
 * Checks the header repair, range copy and in-place trim of captured stereo float WAV files by
 * what they leave on disk. A test writes a capture whose samples are a formula of frame and
 * channel, runs one of the operations under test, then recomputes the formula to prove which
 * frames survived and in what order. Header repair is also run on hand-built byte layouts no
 * normal writer gives. Failing disks are imitated with a cut file, a file size limit and finally a
 * small mounted disk, for which the test program starts itself again. A frame is 8 bytes
 * throughout: two channels of 4-byte floats.
 */
#include "app/capture/CaptureFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestSupport.h"
#include "support/WavFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zizivedi::app
{
namespace
{

using test::TempFolder;

/** Where JUCE's stereo float WAV writer puts the "data" chunk: after RIFF, JUNK (36) and fmt (48). */
constexpr int64_t juceDataOffset = 96;
// The chunk's 4-byte id and 4-byte size come before the samples, so frame n of such a capture
// starts at byte 104 + 8n.
constexpr int64_t juceDataStart = juceDataOffset + 8;

/** A sample no other frame or channel of a short test file repeats. */
float sampleAt (int64_t frame, int channel)
{
    // 7919 is odd, so within one channel 65536 frames in a row all get different values. The
    // results are multiples of 1/32768, which a float holds exactly, so tests may compare with ==
    // after a float round trip. Frame 0 of channel 0 gives -32768 / 32768 = -1, frame 1 gives
    // (7919 - 32768) / 32768, about -0.758.
    return (float) (((frame * 7919 + channel * 104729) % 65536) - 32768) / 32768.0f;
}

/** A capture file as the session writes it: JUCE's WAV writer, stereo 32-bit float, in writes of
    `chunk` frames; returns the frames the writer accepted before a write failed. */
int64_t writeCapture (const juce::File& file, int64_t frames, int chunk = 480, double rate = 48000.0)
{
    // FileOutputStream opens an existing file at its end, so a capture left from an earlier case
    // would otherwise stay in front of the new one.
    file.deleteFile();
    auto* stream = new juce::FileOutputStream (file, 32768);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, rate, 2, 32, {}, 0));

    if (writer == nullptr)
    {
        // The writer owns the stream only once it has been created; when creation fails the stream
        // still belongs to this function.
        delete stream;
        return 0;
    }

    std::vector<float> left ((size_t) chunk), right ((size_t) chunk);
    const float* channels[] = { left.data(), right.data() };
    int64_t written = 0;

    while (written < frames)
    {
        // The last write is shortened to what is left: 1000 frames in chunks of 480 go out as 480,
        // 480 and 40.
        const auto n = (int) std::min<int64_t> (chunk, frames - written);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = sampleAt (written + i, 0);
            right[(size_t) i] = sampleAt (written + i, 1);
        }

        // A refused chunk is not counted, but an accepted one may still sit in the stream's
        // 32768-byte buffer. On a full disk the returned count can therefore be higher than the
        // number of frames in the file.
        if (! writer->writeFromFloatArrays (channels, 2, n))
            break;

        written += n;
    }

    return written;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // A file that cannot be read gives an empty block, not a failure.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Reads a little-endian size field. The offset is not checked, so callers first make sure that
// four bytes are there; memcpy is used because the field need not be aligned.
uint32_t le32 (const juce::MemoryBlock& bytes, int64_t offset)
{
    uint32_t value = 0;
    std::memcpy (&value, static_cast<const char*> (bytes.getData()) + offset, 4);
    return juce::ByteOrder::swapIfBigEndian (value);
}

/** Checks that the file holds exactly the frames [first, first + count) of sampleAt, and that
    JUCE and ffprobe both read that many frames. */
void expectFrames (const juce::File& file, int64_t first, int64_t count)
{
    // The samples are taken from the bytes on disk first, so a wrong size or shifted data shows up
    // apart from how a reader understands the header. An ASSERT here leaves only this helper; the
    // calling test goes on.
    const auto samples = test::wavDataOnDisk (file);
    ASSERT_EQ ((int64_t) samples.size(), count * 2);

    for (int64_t i = 0; i < count; ++i)
    {
        // `first` shifts the formula, not the file: frame 0 of a kept range that began at 1000
        // must equal sampleAt (1000, channel).
        ASSERT_EQ (samples[(size_t) (2 * i)], sampleAt (first + i, 0)) << "frame " << i;
        ASSERT_EQ (samples[(size_t) (2 * i + 1)], sampleAt (first + i, 1)) << "frame " << i;
    }

    const auto readable = test::readableFrames (file);
    EXPECT_EQ (readable.juce, count);
    EXPECT_EQ (readable.ffprobe, count);
}

//==================================================================================================
// Crafted headers

void appendText (juce::MemoryOutputStream& out, const char* id)
{
    // Writes four bytes and no terminator, so the id must have at least four characters.
    out.write (id, 4);
}

// The declared size and the number of payload bytes are separate, which lets a case build a header
// that disagrees with its contents or add a pad byte the size leaves out.
void appendChunk (juce::MemoryOutputStream& out, const char* id, uint32_t size, int payloadBytes)
{
    appendText (out, id);
    out.writeInt ((int) size);
    out.writeRepeatedByte (0x5a, (size_t) payloadBytes);
}

// One header layout with the outcome expected of it. The cases fill the members by position, so
// their order matters; a case that stops after `frames` expects a refusal and an untouched file.
struct CraftedCase
{
    const char* name;
    // An empty function leaves just the 12-byte head.
    std::function<void (juce::MemoryOutputStream&)> body; ///< everything after the 12-byte RIFF WAVE head
    const char* riff = "RIFF";
    const char* wave = "WAVE";
    // The frame count handed to the repair as the writer's own, which may be above, below or
    // unrelated to what the payload holds.
    int64_t frames = 0;
    bool repaired = false;
    int64_t dataOffset = 0; ///< when repaired
    uint32_t dataBytes = 0; ///< when repaired
};

juce::MemoryBlock craft (const CraftedCase& c)
{
    juce::MemoryOutputStream out;
    appendText (out, c.riff);
    // A RIFF size that fits none of the cases, so a repaired file can only pass if this field was
    // really rewritten.
    out.writeInt (12345);
    appendText (out, c.wave);

    if (c.body)
        c.body (out);

    return out.getMemoryBlock();
}

TEST (CaptureFiles, RepairWavHeaderOnCraftedFiles)
{
    const auto fmt = [] (juce::MemoryOutputStream& out) { appendChunk (out, "fmt ", 16, 16); };

    const CraftedCase cases[] = {
        { "not RIFF",
          [&] (auto& out)
          {
              fmt (out);
              appendChunk (out, "data", 80, 80);
          },
          "RIFX", "WAVE", 10 },
        { "no WAVE",
          [&] (auto& out)
          {
              fmt (out);
              appendChunk (out, "data", 80, 80);
          },
          "RIFF", "AVI ", 10 },
        { "shorter than 20 bytes", [] (auto& out) { out.writeInt (0); }, "RIFF", "WAVE", 10 },
        { "no data chunk",
          [&] (auto& out)
          {
              fmt (out);
              appendChunk (out, "LIST", 4, 4);
          },
          "RIFF", "WAVE", 10 },
        { "data header past 4096 bytes",
          [&] (auto& out)
          {
              // Puts the data header at 12 + 8 + 4100 = 4120, wholly beyond the first 4096 bytes.
              appendChunk (out, "JUNK", 4100, 4100);
              appendChunk (out, "data", 80, 80);
          },
          "RIFF", "WAVE", 10 },
        { "data header across byte 4096",
          [&] (auto& out)
          {
              appendChunk (out, "JUNK", 4092 - 20, 4092 - 20); // the data header starts at 4092
              appendChunk (out, "data", 80, 80);
          },
          "RIFF", "WAVE", 10 },
        { "odd chunk before data, padded",
          [&] (auto& out)
          {
              // The chunk says 3 bytes but takes 4, because RIFF pads odd chunks to an even
              // length. The data chunk is thus at 12 + 8 + 4 = 24; stepping by the declared size
              // alone would look for it at 23. There is no fmt chunk here, and the repair is still
              // expected to work.
              appendChunk (out, "LIST", 3, 4);
              appendChunk (out, "data", 0, 80);
          },
          "RIFF", "WAVE", 10, true, 24, 80 },
        { "the writer counted frames that never reached the disk",
          [&] (auto& out)
          {
              fmt (out);
              // The data chunk is at 12 + 24 = 36. Its 85 payload bytes hold 85 / 8 = 10 whole
              // frames, fewer than the 1000 counted, so 80 bytes stay and the file ends at 36 + 8
              // + 80 = 124.
              appendChunk (out, "data", 8000, 80 + 5); // ten whole frames and a part of one
          },
          "RIFF", "WAVE", 1000, true, 36, 80 },
        { "fewer frames written than present",
          [&] (auto& out)
          {
              fmt (out);
              // Here the count is the smaller of the two: 4 frames of the 10 present, so 32 bytes
              // stay.
              appendChunk (out, "data", 0, 80);
          },
          "RIFF", "WAVE", 4, true, 36, 32 },
        { "a negative count keeps no frame",
          [&] (auto& out)
          {
              fmt (out);
              appendChunk (out, "data", 80, 80);
          },
          "RIFF", "WAVE", -3, true, 36, 0 },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / "crafted.wav";
        const auto before = craft (c);
        ASSERT_TRUE (file.replaceWithData (before.getData(), before.getSize()));

        EXPECT_EQ (repairWavHeader (file, c.frames), c.repaired);
        const auto after = bytesOf (file);

        if (! c.repaired)
        {
            // A refusal must leave the file byte for byte as it was, its wrong RIFF size included.
            EXPECT_EQ (after, before);
            continue;
        }

        // Must stop the test on failure, since the reads below rely on the file being long enough
        // to hold both size fields.
        ASSERT_EQ ((int64_t) after.getSize(), c.dataOffset + 8 + c.dataBytes);
        // The RIFF size leaves out its own 8-byte id and size, so it is the file length less 8:
        // 116 for a file of 124 bytes.
        EXPECT_EQ (le32 (after, 4), (uint32_t) (c.dataOffset + c.dataBytes));
        EXPECT_EQ (le32 (after, c.dataOffset + 4), c.dataBytes);
        EXPECT_EQ (std::memcmp (after.getData(), before.getData(), 4), 0);
        // Compares from the WAVE tag at byte 8 up to and including the data id. With the data
        // chunk at 36 that is 32 bytes, 8 to 39, ending just before the rewritten data size.
        EXPECT_EQ (std::memcmp (static_cast<const char*> (after.getData()) + 8, static_cast<const char*> (before.getData()) + 8,
                                (size_t) c.dataOffset + 4 - 8),
                   0)
            << "the bytes between the two size fields stay";
    }

    EXPECT_FALSE (repairWavHeader (temp / "missing.wav", 10));
}

TEST (CaptureFiles, RepairKeepsTheWholeFramesOnDiskOfACutCapture)
{
    // A disk that filled while the writer still held frames in its buffer: the file ends in the
    // middle of a frame, and the writer counted frames that are not there.
    TempFolder temp;
    const auto file = temp / "capture.wav";
    ASSERT_EQ (writeCapture (file, 10000), 10000);

    {
        juce::FileOutputStream cut (file);
        // Cuts at 104 + 40000 + 3 = 40107 bytes: 5000 whole frames and 3 bytes of the next, which
        // the repair has to drop.
        ASSERT_TRUE (cut.setPosition (juceDataStart + 5000 * 8 + 3));
        ASSERT_TRUE (cut.truncate().wasOk());
    }

    ASSERT_TRUE (repairWavHeader (file, 10000));
    expectFrames (file, 0, 5000);

    // Repairing again with the writer's count changes nothing; with fewer frames it cuts them.
    ASSERT_TRUE (repairWavHeader (file, 10000));
    expectFrames (file, 0, 5000);
    ASSERT_TRUE (repairWavHeader (file, 1234));
    expectFrames (file, 0, 1234);
}

TEST (CaptureFiles, RepairOfASparseFilePast4GiBStaysBelowTheRiffLimit)
{
    TempFolder temp;
    const auto file = temp / "long.wav";
    ASSERT_EQ (writeCapture (file, 10), 10);

    {
        juce::FileOutputStream grow (file);
        ASSERT_TRUE (grow.setPosition (5LL << 30)); // 5 GiB, a hole after the ten frames
        ASSERT_TRUE (grow.truncate().wasOk());
    }

    // Asks for 2^30 frames, or 8 GiB. That is more than the 5 GiB in the file and more than a
    // 32-bit size can say, so the RIFF limit decides the result.
    ASSERT_TRUE (repairWavHeader (file, 1LL << 30));

    // The most whole frames that keep the entire file below 2^32 bytes: 4294967287 - 96 =
    // 4294967191, rounded down to 4294967184 data bytes. The file is then 4294967288 bytes long
    // and its RIFF size is 4294967280.
    const auto dataBytes = (4294967287LL - juceDataOffset) / 8 * 8;
    EXPECT_EQ (file.getSize(), juceDataStart + dataBytes);

    juce::FileInputStream in (file);
    uint8_t head[juceDataStart];
    // Only the first 104 bytes are read, as loading the whole file would take about 4 GiB of
    // memory.
    ASSERT_EQ (in.read (head, (int) juceDataStart), (int) juceDataStart);
    juce::MemoryBlock block (head, sizeof (head));
    EXPECT_EQ (le32 (block, 4), (uint32_t) (juceDataOffset + dataBytes));
    EXPECT_EQ (le32 (block, juceDataOffset + 4), (uint32_t) dataBytes);

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, dataBytes / 8);
}

//==================================================================================================
// The kept range

TEST (CaptureFiles, WriteKeptRangeCopiesTheRangeAndClampsItsEnd)
{
    TempFolder temp;
    const auto source = temp / "capture.wav";
    ASSERT_EQ (writeCapture (source, 30000), 30000);

    const auto target = (temp / "kept").getChildFile ("capture-kept.wav");
    // The `kept` folder does not exist yet, so the call has to make it. The end is clamped to the
    // source's 30000 frames, which leaves 30000 - 1000 = 29000.
    ASSERT_TRUE (writeKeptRange (source, target, 1000, 70000, 32)); // end beyond the source
    expectFrames (target, 1000, 29000);
    EXPECT_FALSE (target.getSiblingFile (".capture-kept.wav.part").exists());

    // Over an existing target, which it replaces.
    ASSERT_TRUE (writeKeptRange (source, target, 0, 100, 32));
    // Exactly 100 frames also proves that nothing of the longer earlier target is left behind.
    expectFrames (target, 0, 100);
}

TEST (CaptureFiles, WriteKeptRangeAt24Bits)
{
    TempFolder temp;
    const auto source = temp / "capture.wav";
    ASSERT_EQ (writeCapture (source, 2000), 2000);

    const auto target = temp / "kept.wav";
    // The end is exclusive: 500 to 1500 is 1000 frames, the duration ffprobe must report below.
    ASSERT_TRUE (writeKeptRange (source, target, 500, 1500, 24));

    ASSERT_TRUE (test::haveProgram ("ffprobe"));
    const auto probe = test::runCommand ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                           "stream=codec_name,duration_ts,channels,sample_rate", "-of", "default=nw=1",
                                           target.getFullPathName() });
    EXPECT_TRUE (probe.output.contains ("codec_name=pcm_s24le")) << probe.output;
    EXPECT_TRUE (probe.output.contains ("duration_ts=1000")) << probe.output;
    EXPECT_TRUE (probe.output.contains ("channels=2")) << probe.output;
    EXPECT_TRUE (probe.output.contains ("sample_rate=48000")) << probe.output;

    // Each sample within one 24-bit step of the source (read back through sox, not JUCE).
    const auto raw = temp / "kept.f32";
    ASSERT_EQ (test::runCommand ({ "sox", target.getFullPathName(), "-t", "f32", "-e", "floating-point", raw.getFullPathName() }).exitCode,
               0);
    const auto bytes = bytesOf (raw);
    // The raw file has no header, so its size is just 1000 frames of 8 bytes.
    ASSERT_EQ (bytes.getSize(), (size_t) 1000 * 8);
    const auto* samples = static_cast<const float*> (bytes.getData());

    for (int i = 0; i < 1000; ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_NEAR (samples[2 * i + channel], sampleAt (500 + i, channel), 1.0 / 8388608.0) << "frame " << i;
}

TEST (CaptureFiles, WriteKeptRangeRefusesWhatItCannotCopy)
{
    TempFolder temp;
    const auto source = temp / "capture.wav";
    ASSERT_EQ (writeCapture (source, 1000), 1000);
    const auto target = temp / "kept.wav";

    struct Case
    {
        const char* name;
        juce::File from;
        int64_t start, end;
    };

    const Case cases[] = {
        { "empty range", source, 500, 500 },          { "reversed range", source, 600, 500 },
        { "range past the end", source, 1000, 2000 }, { "missing source", temp / "missing.wav", 0, 100 },
        { "not audio", temp / "text.wav", 0, 100 },
    };

    // The table above holds only paths, so this file may be made after it, as long as it exists
    // before the loop.
    ASSERT_TRUE ((temp / "text.wav").replaceWithText ("not audio"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The range past the end starts at 1000, the source's frame count. Once its end is clamped
        // nothing is left, so it is refused like an empty range.
        EXPECT_FALSE (writeKeptRange (c.from, target, c.start, c.end, 32));
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE ((temp / ".kept.wav.part").exists());
    }
}

TEST (CaptureFiles, WriteKeptRangeLeavesNothingAfterAFailedWrite)
{
    TempFolder temp;
    const auto source = temp / "capture.wav";
    ASSERT_EQ (writeCapture (source, 100000), 100000); // 800 kB

    const auto target = temp / "kept.wav";

    // The copy goes in chunks of 65536 frames; its last 1000 frames stay in the stream's buffer
    // until the end. The disk fills once at the first chunk, once only at that buffered tail.
    constexpr int64_t frames = 65536 + 1000;

    // The first limit, 65536 bytes, lies inside the first chunk of 524288 bytes. The second is 104
    // + 532288 - 100 = 532292: the whole first chunk fits, and only the last 100 bytes of the
    // buffered tail do not. That failure appears only at the final flush, so a copy that checked
    // its chunk writes alone would report success.
    for (const auto limit : { (int64_t) 65536, juceDataStart + frames * 8 - 100 })
    {
        SCOPED_TRACE (limit);
        bool copied = true;

        {
            // The limit holds for this block only. The source, larger than both limits, is written
            // before it, and the results are checked after it has ended.
            test::ScopedFileSizeLimit full (limit);
            ASSERT_TRUE (full.isActive());
            copied = writeKeptRange (source, target, 0, frames, 32);
        }

        EXPECT_FALSE (copied);
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE ((temp / ".kept.wav.part").exists());
    }
}

// Moving a range towards the start overlaps itself when the range is longer than the shift. The
// case starting at frame 1 is the extreme: 199999 frames move by 8 bytes, so frames overwritten
// before they were read would show up as wrong samples.
TEST (CaptureFiles, KeepRangeInPlaceMovesTheRangeToTheStart)
{
    struct Case
    {
        const char* name;
        int64_t start, end;
        int64_t keptFirst, keptCount;
    };

    const Case cases[] = {
        { "middle", 12345, 150000, 12345, 150000 - 12345 }, // more than one move buffer
        { "from the start", 0, 777, 0, 777 },
        { "end past the frames", 199000, 500000, 199000, 1000 },
        { "to the end exactly", 1, 200000, 1, 199999 },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / "capture.wav";
        // Written anew for each case, because the previous one has cut the file.
        ASSERT_EQ (writeCapture (file, 200000), 200000);

        ASSERT_TRUE (keepRangeInPlace (file, c.start, c.end));
        expectFrames (file, c.keptFirst, c.keptCount);
    }
}

TEST (CaptureFiles, KeepRangeInPlaceRefusesAndLeavesTheFile)
{
    TempFolder temp;
    const auto file = temp / "capture.wav";
    ASSERT_EQ (writeCapture (file, 1000), 1000);
    const auto before = bytesOf (file);

    EXPECT_FALSE (keepRangeInPlace (file, 500, 500));
    EXPECT_FALSE (keepRangeInPlace (file, 1000, 1200));
    EXPECT_FALSE (keepRangeInPlace (temp / "missing.wav", 0, 10));
    EXPECT_EQ (bytesOf (file), before);

    const auto text = temp / "text.wav";
    // Begins with RIFF and is 21 bytes long but has no WAVE tag at byte 8, so matching the first
    // four bytes is not enough to be taken as a capture.
    ASSERT_TRUE (text.replaceWithText ("RIFF but nothing more"));
    EXPECT_FALSE (keepRangeInPlace (text, 0, 10));
    EXPECT_EQ (text.loadFileAsString(), "RIFF but nothing more");
}

// Goes through the three outcomes in order: a good copy, after which the capture is deleted; a
// failed copy, after which the capture itself is trimmed; and neither, after which the capture
// stays. The later steps use the files the earlier ones left.
TEST (CaptureFiles, KeepCapturedAudioCopiesOrKeepsInPlace)
{
    TempFolder temp;
    const auto capture = temp / "capture.wav";
    const auto target = temp / "capture-kept.wav";

    ASSERT_EQ (writeCapture (capture, 50000), 50000);
    auto kept = keepCapturedAudio (capture, target, 100, 40100, 32);
    EXPECT_TRUE (kept.copied);
    EXPECT_FALSE (kept.keptInPlace);
    EXPECT_EQ (kept.file, target);
    EXPECT_FALSE (capture.exists()) << "the capture goes after a good copy";
    expectFrames (target, 100, 40000);

    // A copy that cannot be written (its folder cannot be made): the capture itself keeps the range.
    ASSERT_EQ (writeCapture (capture, 50000), 50000);
    const auto blocked = temp / "blocked";
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder would be"));
    const auto unreachable = blocked.getChildFile ("capture-kept.wav");
    kept = keepCapturedAudio (capture, unreachable, 100, 40100, 32);

    EXPECT_FALSE (kept.copied);
    EXPECT_TRUE (kept.keptInPlace);
    EXPECT_EQ (kept.file, capture);
    EXPECT_FALSE (unreachable.exists());
    expectFrames (capture, 100, 40000);

    // Nothing can be kept: nothing is deleted.
    kept = keepCapturedAudio (capture, unreachable, 50000, 60000, 32);
    EXPECT_FALSE (kept.copied || kept.keptInPlace);
    EXPECT_FALSE (kept.file.exists());
    EXPECT_TRUE (capture.existsAsFile());
}

//==================================================================================================
// A real full disk: a small tmpfs, mounted in a mount namespace of a child copy of this test.

constexpr const char* fullDiskVariable = "ZIZIVEDI_TEST_FULL_DISK";

// Runs only in the child process, with `disk` being the mounted 4 MiB file system.
void fillTheDiskAndKeep (const juce::File& disk)
{
    const auto capture = disk.getChildFile ("capture.wav");
    const auto target = disk.getChildFile ("capture-kept.wav");

    // Written as the capture worker writes: 10 ms at a time until the disk is full.
    const auto framesWritten = writeCapture (capture, 1 << 24);
    ASSERT_LT (framesWritten, 1 << 24) << "the disk never filled";
    ASSERT_TRUE (repairWavHeader (capture, framesWritten));

    // Taken after the repair, which has cut any partial frame, so the division leaves no
    // remainder.
    const auto present = (capture.getSize() - juceDataStart) / 8;
    EXPECT_LT (present, framesWritten) << "the writer's buffered frames never reached the disk";
    expectFrames (capture, 0, present);

    // The middle half is too large to copy onto the disk the capture has just filled, which forces
    // the fallback to trimming in place.
    const auto kept = keepCapturedAudio (capture, target, present / 4, present * 3 / 4, 32);
    EXPECT_FALSE (kept.copied);
    ASSERT_TRUE (kept.keptInPlace);
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (disk.getChildFile (".capture-kept.wav.part").exists());
    // The count is the difference of the two rounded bounds, not present / 2: for 7 frames the
    // range is 1 to 5, which is 4 frames and not 3.
    expectFrames (capture, present / 4, present * 3 / 4 - present / 4);
}

TEST (CaptureFiles, AFullDiskKeepsTheCaptureInPlace)
{
    // This one test plays two parts. With the variable set it is the child and does the real work;
    // without it, it is the parent that mounts the disk and starts the child.
    if (const auto disk = juce::SystemStats::getEnvironmentVariable (fullDiskVariable, {}); disk.isNotEmpty())
    {
        fillTheDiskAndKeep (juce::File (disk));
        return;
    }

    if (! test::haveProgram ("unshare"))
        GTEST_SKIP() << "unshare is not installed";

    TempFolder mountPoint;
    test::ScopedEnvironment environment;
    // Set before the child starts, so that it inherits the value. Without it the child would take
    // the parent's part and start yet another child.
    environment.set (fullDiskVariable, mountPoint.get().getFullPathName());

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // A trial mount, which goes away with its namespace when the shell ends. It tells a machine
    // that does not allow such mounts, where the test is skipped, from a real failure in the
    // child.
    const auto probe = test::runCommand (
        { "unshare", "-Urm", "/bin/sh", "-c", "mount -t tmpfs -o size=4m zizivedi-full \"$0\"", mountPoint.get().getFullPathName() });

    if (probe.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << probe.output;

    // The mount is visible only inside this namespace, so the same shell has to mount the disk and
    // run the test. After -c the next two arguments become $0, the mount point, and $1, this
    // program. exec replaces the shell, so the exit code is the test program's own.
    const auto child = test::runCommand (
        { "unshare", "-Urm", "/bin/sh", "-c",
          "mount -t tmpfs -o size=4m zizivedi-full \"$0\" && exec \"$1\" --gtest_filter=CaptureFiles.AFullDiskKeepsTheCaptureInPlace",
          mountPoint.get().getFullPathName(), self });
    EXPECT_EQ (child.exitCode, 0) << child.output;
    // A zero exit code is not enough: a filter that matches no test, or a skipped test, also exits
    // with 0 but reports 0 tests passed.
    EXPECT_TRUE (child.output.contains ("[  PASSED  ] 1 test")) << child.output;
}

} // namespace
} // namespace zizivedi::app
