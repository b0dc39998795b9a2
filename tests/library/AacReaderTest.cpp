/*
 * Encodes generated pink noise with the ffmpeg program and holds what AudioFileReader gives for
 * the result against independent measures: FFmpeg's own decode, the FLAC source, and libebur128's
 * loudness. Most tests take the same path: make a source in a temporary folder, encode it, open it
 * through the reader, then compare frame by frame. Others damage real files byte by byte and check
 * that they are refused or read shorter, without large allocations. The ffmpeg program must be on
 * the machine, so each test that encodes asserts this first.
 */
#include "library/AacReader.h"
#include "library/AudioFileReader.h"
#include "library/TrackAnalyser.h"
#include "support/AllocationCounter.h"
#include "support/CurveDifference.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using zizivedi::AacReader;
using zizivedi::AudioFileReader;
using zizivedi::LibraryService;
using zizivedi::ReferenceCurve;
using zizivedi::TrackAnalyser;
using namespace zizivedi::test;

// Compared word for word with the error of describeAudioFile, so a change to the message has to be
// made here too.
const juce::String unreadable ("This file can't be read as audio. Pick a WAV, AIFF, FLAC, MP3 or AAC file.");

// Gives true when ffmpeg ends with exit code 0. The leading options keep it from waiting on a
// terminal: -nostdin stops it reading input, and -y overwrites an existing output without asking.
bool ffmpeg (const juce::StringArray& args)
{
    juce::StringArray all { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    all.addArray (args);
    return runCommand (all).exitCode == 0;
}

/** 30 s of pink noise, different left and right, under a slow swell, as FLAC at the rate. */
bool makeSource (const juce::File& flac, int rate, double seconds = 30.0)
{
    // The seeds are fixed, so each run gets the same noise, and they differ (11 and 23), so
    // swapped or duplicated channels show up in a comparison. The gain moves between 0.3 and 0.9
    // over 7 s. It needs eval=frame, since the volume filter otherwise works out its expression
    // once at the start and the level would stay constant.
    const auto r = juce::String (rate);
    return ffmpeg ({ "-filter_complex",
                     "anoisesrc=color=pink:seed=11:amplitude=0.5:sample_rate=" + r
                         + "[a];anoisesrc=color=pink:seed=23:amplitude=0.5:sample_rate=" + r
                         + "[b];[a][b]amerge=inputs=2,volume='0.6+0.3*sin(2*PI*t/7)':eval=frame,atrim=duration=" + juce::String (seconds),
                     "-ar", r, "-c:a", "flac", flac.getFullPathName() });
}

/** FFmpeg's own decode of a file: interleaved 32-bit floats, as `ffmpeg -i FILE -f f32le -` gives them. */
std::vector<float> ffmpegDecode (const juce::File& file, const juce::File& scratch)
{
    // A failed decode gives an empty vector rather than a test failure, so the caller has to check
    // that it got frames.
    if (! ffmpeg ({ "-i", file.getFullPathName(), "-f", "f32le", scratch.getFullPathName() }))
        return {};

    juce::MemoryBlock bytes;
    scratch.loadFileAsData (bytes);
    // Bytes after the last whole float are dropped by the division. The copy takes the bytes as
    // they are, which relies on a little-endian machine, as f32le is little-endian.
    std::vector<float> samples (bytes.getSize() / sizeof (float));
    std::memcpy (samples.data(), bytes.getData(), samples.size() * sizeof (float));
    return samples;
}

// Reads the whole file in one call. The buffer counts frames as int, so this suits test files of
// less than 2^31 frames. A failed read is recorded as a test failure, but the buffer is still
// returned and the caller goes on.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&audio, 0, audio.getNumSamples(), 0, true, true));
    return audio;
}

// An independent loudness figure to hold the analyser's against. EBUR128_MODE_I is the mode that
// the global loudness call needs. The library counts frames, not samples: 30 s of stereo at 44100
// Hz are 2646000 floats, passed as 1323000 frames.
double libebur128Integrated (const std::vector<float>& interleaved, int channels, int rate)
{
    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) rate, EBUR128_MODE_I);
    ebur128_add_frames_float (state, interleaved.data(), interleaved.size() / (size_t) channels);
    double integrated = 0.0;
    ebur128_loudness_global (state, &integrated);
    ebur128_destroy (&state);
    return integrated;
}

// The C++ standard fixes the sequence mt19937 gives for a seed, so the same seed makes the same
// junk on every machine and a failure can be repeated.
juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    juce::MemoryBlock data (size);

    for (size_t i = 0; i < size; ++i)
        data[i] = (char) (random() & 0xff);

    return data;
}

//==================================================================================================
struct EncodedCase
{
    const char* name;
    int rate;
    // The extension matters: ffmpeg picks the container by it unless the encoder arguments name
    // one with -f.
    const char* file;
    // Split at spaces into separate arguments, so no single argument may contain a space.
    const char* encoderArgs;
    const char* format;
    bool trimmedToSource; ///< the container records the source's length (an MP4 edit list)
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo (const EncodedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AacFromFlac : public ::testing::TestWithParam<EncodedCase>
{
};

// One encoded file goes through four comparisons: its length and samples against FFmpeg's decode,
// its samples against the source if the codec is lossless, its curve against the FLAC's, and its
// loudness against libebur128. The early ones are exact or nearly so and point at the decoder; the
// later ones show whether the analysis built on it agrees.
TEST_P (AacFromFlac, DecodesAsFfmpegDoesToTheFlacsCurveAndLoudness)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    const auto& c = GetParam();
    TempFolder temp;
    const auto flac = temp / "source.flac";
    const auto encoded = temp / c.file;
    ASSERT_TRUE (makeSource (flac, c.rate));
    juce::StringArray encode { "-i", flac.getFullPathName() };
    encode.addTokens (c.encoderArgs, " ", "");
    encode.add (encoded.getFullPathName());
    ASSERT_TRUE (ffmpeg (encode));

    const auto flacReader = AudioFileReader::open (flac);
    const auto reader = AudioFileReader::open (encoded);
    ASSERT_NE (flacReader, nullptr);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), c.format);
    EXPECT_EQ (reader->sampleRate, (double) c.rate);
    EXPECT_EQ (reader->numChannels, 2u);

    // FFmpeg's decode, frame for frame. It keeps the padding after the end the edit list
    // records; the reader ends there, at the source's own last frame.
    const auto reference = ffmpegDecode (encoded, temp / "decoded.raw");
    const auto referenceFrames = (juce::int64) reference.size() / 2;
    // Catches a failed decode, which arrives here as an empty vector.
    ASSERT_GT (referenceFrames, 0);

    if (c.trimmedToSource)
    {
        EXPECT_EQ (reader->lengthInSamples, flacReader->lengthInSamples);
        EXPECT_GE (referenceFrames, reader->lengthInSamples);
        // The surplus must stay below two AAC packets of 1024 frames. More would mean that the
        // reader cut off audio, not just padding.
        EXPECT_LT (referenceFrames, reader->lengthInSamples + 2048);
    }
    else
    {
        // Without a recorded length nothing tells padding from audio, so both decodes must end at
        // the same frame.
        EXPECT_EQ (reader->lengthInSamples, referenceFrames);
    }

    const auto decoded = readAll (*reader);
    // Integers read as JUCE scales them (by 1 / (2^31 - 1)), a rounding away from FFmpeg's 1 / 2^31.
    const auto tolerance = reader->usesFloatingPointData ? 0.0f : 1.0e-7f;

    // The reference is interleaved and the buffer is not: frame 10 of the right channel is
    // reference[21].
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < decoded.getNumSamples(); ++i)
            ASSERT_NEAR (decoded.getSample (ch, i), reference[(size_t) (i * 2 + ch)], tolerance) << "channel " << ch << " frame " << i;

    // Lossless: the source's samples themselves.
    if (juce::String (c.format) == AacReader::alacFormatName)
    {
        // Compared for equality, with no tolerance, so a different scaling of integers in the two
        // readers would fail here just as a wrong sample would.
        const auto original = readAll (*flacReader);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < original.getNumSamples(); ++i)
                ASSERT_EQ (decoded.getSample (ch, i), original.getSample (ch, i)) << "channel " << ch << " frame " << i;
    }

    const auto fromFlac = TrackAnalyser::analyseFile (flac, {});
    const auto fromAac = TrackAnalyser::analyseFile (encoded, {});
    ASSERT_EQ (fromFlac.error, 0);
    ASSERT_EQ (fromAac.error, 0);

    // Lossy coding changes the samples but should hardly move the curve, so even the frequency
    // where the two curves are furthest apart must agree within 0.3 dB.
    const auto worst = medianCurveDifference (*fromAac.curve, *fromFlac.curve);
    EXPECT_LT (worst.worstDb, 0.3) << "at " << worst.atHz << " Hz";

    // libebur128 on FFmpeg's decode, over the frames the reader gives.
    std::vector<float> kept (reference.begin(), reference.begin() + (std::ptrdiff_t) (decoded.getNumSamples() * 2));
    // The padding is left out of the reference first, as both figures must cover the same frames
    // to be comparable. They may differ by 0.05 LU at most.
    EXPECT_NEAR (fromAac.curve->integrated, libebur128Integrated (kept, 2, c.rate), 0.05);
}

// The two ADTS rows have false as their last value, because a bare ADTS stream has no edit list to
// record the source's length. The names become part of the test names, where GoogleTest accepts no
// spaces and no duplicates.
INSTANTIATE_TEST_SUITE_P (
    Containers, AacFromFlac,
    ::testing::Values (EncodedCase { "Mp4At44k", 44100, "encoded.m4a", "-c:a aac -b:a 256k", AacReader::aacFormatName, true },
                       EncodedCase { "Mp4At48k", 48000, "encoded.mp4", "-c:a aac -b:a 320k", AacReader::aacFormatName, true },
                       EncodedCase { "M4bAt44k", 44100, "encoded.m4b", "-c:a aac -b:a 256k -f ipod", AacReader::aacFormatName, true },
                       EncodedCase { "AdtsAt44k", 44100, "encoded.aac", "-c:a aac -b:a 256k", AacReader::aacFormatName, false },
                       EncodedCase { "AdtsAt48k", 48000, "encoded.aac", "-c:a aac -b:a 320k -aac_pns 0", AacReader::aacFormatName, false },
                       EncodedCase { "AlacInMp4", 44100, "encoded.m4a", "-c:a alac", AacReader::alacFormatName, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==================================================================================================
class AacSeeking : public ::testing::TestWithParam<const char*>
{
};

// A loop or a jump in the reference player lands on the frame a read in order gives there.
TEST_P (AacSeeking, ReadsInAnyOrderGiveTheFramesOfAReadInOrder)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto flac = temp / "source.flac";
    // The parameter is the extension, and so the container: "m4a" has an index of its packets,
    // while "aac" is a bare stream without one. Seeking has to land on the right frame in both.
    const auto file = temp / (juce::String ("encoded.") + GetParam());
    // 12 s are 529200 frames, so the furthest fixed read below, which ends at frame 430000, still
    // lies inside the file.
    ASSERT_TRUE (makeSource (flac, 44100, 12.0));
    // Without noise substitution, whose noise comes from a generator that runs on through the
    // whole stream: after a seek it differs, as it may between any two decoders.
    ASSERT_TRUE (ffmpeg ({ "-i", flac.getFullPathName(), "-c:a", "aac", "-b:a", "128k", "-aac_pns", "0", file.getFullPathName() }));

    const auto reader = AudioFileReader::open (file);
    ASSERT_NE (reader, nullptr);
    // The same reader serves this read in order and the jumps after it, so decoder state left over
    // from one read would show as wrong samples in the next.
    const auto whole = readAll (*reader);
    const auto length = reader->lengthInSamples;

    struct Read
    {
        juce::int64 start;
        int count;
    };

    // Back and forth, across frame edges, odd lengths, from the first and to past the last frame.
    for (const auto& r : { Read { 300000, 777 }, Read { 3, 1 }, Read { 250000, 2000 }, Read { 0, 4097 }, Read { 1023, 2 },
                           Read { length - 500, 1000 }, Read { 131071, 5000 }, Read { 131072 + 1024 * 9, 1 }, Read { 2048, 50000 },
                           Read { 100, 100 }, Read { 200, 100 }, Read { 400000, 30000 } })
    {
        // The start names the failing read. Among the reads, 1023 with 2 frames takes one frame on
        // each side of a multiple of 1024, and 200 follows directly on the read of 100 frames at
        // 100, so going on without a jump is covered as well.
        SCOPED_TRACE (r.start);
        // The constructor does not clear the samples, so zeros after the end of the file have to
        // be written by the read itself.
        juce::AudioBuffer<float> part (2, r.count);
        ASSERT_TRUE (reader->read (&part, 0, r.count, r.start, true, true));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < r.count; ++i)
            {
                const auto index = r.start + i;
                // Past the end the reader must give silence and still succeed: the read at length
                // - 500 gets 500 frames of audio, then 500 zeros.
                const auto expected = index < length ? whole.getSample (ch, (int) index) : 0.0f;
                ASSERT_EQ (part.getSample (ch, i), expected) << "channel " << ch << " frame " << index;
            }
    }
}

INSTANTIATE_TEST_SUITE_P (Containers, AacSeeking, ::testing::Values ("m4a", "aac"),
                          [] (const auto& testInfo) { return std::string (testInfo.param); });

// Reads allocate no more than a packet needs: nothing that grows with the file.
TEST (AacReader, ReadingAllocatesOnlyWhatAPacketNeeds)
{
    // Without a count of malloc calls the limit at the end would pass whatever the reader did, so
    // the test is skipped rather than passed.
    if (! AllocationCounter::countsMalloc())
        GTEST_SKIP() << "allocations by malloc are not counted in this build";

    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto file = temp / "tone.m4a";
    ASSERT_TRUE (makeAudioFile (file, "anoisesrc=color=pink:seed=5:amplitude=0.5", 20.0, 48000, 2, { "-c:a", "aac" }));
    const auto reader = AudioFileReader::open (file);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> block (2, 4800);

    // Made after the reader and the block, so that what those allocate stays out of the
    // measurement.
    AllocationCounter counter;

    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += 4800)
        reader->read (&block, 0, 4800, pos, true, true);

    reader->read (&block, 0, 4800, 480000, true, true); // a seek

    // The limit is far below the decoded file: 20 s of stereo floats at 48 kHz are 7680000 bytes,
    // so a reader that held all of it would fail.
    EXPECT_LT (counter.largestAllocation(), (size_t) 256 * 1024);
}

//==================================================================================================
// An MP4 file without an edit list, with the iTunes tag that records the encoder's priming and
// the source's length instead (2112 frames here, as Apple's encoders prime).
TEST (AacReader, AnITunesGaplessTagTrimsAFileWithoutEditList)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto flac = temp / "source.flac";
    const auto plain = temp / "plain.m4a";
    const auto tagged = temp / "tagged.m4a";
    ASSERT_TRUE (makeSource (flac, 44100, 12.0));
    // With -use_editlist 0 the muxer writes no edit list, so this file says nothing about its
    // priming and the reader has nothing to trim by.
    ASSERT_TRUE (ffmpeg ({ "-i", flac.getFullPathName(), "-c:a", "aac", "-use_editlist", "0", plain.getFullPathName() }));

    const auto untrimmed = AudioFileReader::open (plain);
    ASSERT_NE (untrimmed, nullptr);
    const auto sourceFrames = AudioFileReader::open (flac)->lengthInSamples;
    ASSERT_GT (untrimmed->lengthInSamples, sourceFrames) << "the priming and padding stay in without a record of them";

    // FFmpeg primes with 1024 frames; the tag says so, and where the source ends.
    const auto smpb = juce::String::formatted (" 00000000 %08X %08X %016llX", 1024,
                                               (int) (untrimmed->lengthInSamples - 1024 - sourceFrames), (unsigned long long) sourceFrames);
    // Copying the packets keeps the coded audio identical, so both files decode to the same frames
    // and differ just in what is trimmed. The edit list has to be turned off again for the new
    // file, and use_metadata_tags lets the muxer write a key it doesn't know. The tag's numbers
    // are hexadecimal: 1024 is 00000400, and 529200 source frames end in 81330.
    ASSERT_TRUE (ffmpeg ({ "-i", plain.getFullPathName(), "-c", "copy", "-use_editlist", "0", "-movflags", "+use_metadata_tags",
                           "-metadata", "iTunSMPB=" + smpb, tagged.getFullPathName() }));

    const auto trimmed = AudioFileReader::open (tagged);
    ASSERT_NE (trimmed, nullptr);
    ASSERT_EQ (trimmed->lengthInSamples, sourceFrames);

    const auto all = readAll (*untrimmed);
    const auto kept = readAll (*trimmed);

    // Trimming must shift the audio by exactly the priming: frame 0 of the trimmed file is frame
    // 1024 of the other.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kept.getNumSamples(); ++i)
            ASSERT_EQ (kept.getSample (ch, i), all.getSample (ch, i + 1024)) << "channel " << ch << " frame " << i;
}

//==================================================================================================
TEST (AacReader, DamagedOrTruncatedFilesGiveTheErrorOrAShorterCurve)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto atFront = temp / "front.m4a";
    const auto atEnd = temp / "end.m4a";
    const auto adts = temp / "stream.aac";
    const auto source = "anoisesrc=color=pink:seed=7:amplitude=0.5";
    // faststart moves the index in front of the audio, while the muxer's default leaves it at the
    // end. The same cut therefore costs one file its index and the other just its later packets.
    ASSERT_TRUE (makeAudioFile (atFront, source, 30.0, 44100, 2, { "-c:a", "aac", "-movflags", "+faststart" }));
    ASSERT_TRUE (makeAudioFile (atEnd, source, 30.0, 44100, 2, { "-c:a", "aac" }));
    ASSERT_TRUE (makeAudioFile (adts, source, 30.0, 44100, 2, { "-c:a", "aac" }));

    juce::MemoryBlock front, end, stream;
    atFront.loadFileAsData (front);
    atEnd.loadFileAsData (end);
    adts.loadFileAsData (stream);
    // The three files encode the same 30 s, so this one length can be the denominator for every
    // case.
    const auto fullLength = AudioFileReader::open (atFront)->lengthInSamples;

    const auto part = [] (const juce::MemoryBlock& data, double fraction)
    { return juce::MemoryBlock (data.getData(), (size_t) ((double) data.getSize() * fraction)); };

    auto scrambled = front;
    const auto junk = randomBytes (4096, 9);
    // Overwrites 4096 bytes in the middle and leaves the size unchanged, so the packet positions
    // in the index still hold and just the packets under the junk are hurt.
    scrambled.copyFrom (junk.getData(), (int) front.getSize() / 2, junk.getSize());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        double least, most; ///< fraction of the whole length read; 0 and 0: unreadable
    };

    // The range for the halved file with its index first reaches down to 0.4 because the index
    // takes up some of the bytes that are kept, which leaves a little less than half of the audio.
    const Case cases[] {
        { "noise.m4a", randomBytes (65536, 1), 0, 0 },
        { "noise.aac", randomBytes (65536, 2), 0, 0 },
        { "boxes-begun.m4a", juce::MemoryBlock (front.getData(), 200), 0, 0 },
        // The index (moov) after the audio: cut off with the end.
        { "cut-before-its-index.m4a", part (end, 0.6), 0, 0 },
        // The index first: what the cut keeps reads, to its last whole packet.
        { "cut-after-its-index.m4a", part (front, 0.5), 0.4, 0.55 },
        { "cut.aac", part (stream, 0.5), 0.45, 0.55 },
        // Junk in the audio: the packets it hits read as silence, the rest as before.
        { "junk-inside.m4a", scrambled, 1.0, 1.0 },
    };

    // Declared before the service, so that the sandbox is in place when the service starts and is
    // still there when it is destroyed.
    ServiceSandbox box;
    const LibraryService service;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / c.name;
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        AllocationCounter counter;
        const auto reader = AudioFileReader::open (file);

        if (AllocationCounter::countsMalloc())
        {
            // Opening a damaged file may allocate less than 4 MiB at a time, whatever sizes the
            // damaged bytes claim.
            EXPECT_LT (counter.largestAllocation(), (size_t) 4 << 20);
        }

        if (c.most == 0)
        {
            // An unreadable file has to be refused in the same way at three levels: the reader,
            // the analyser and the description shown to the user.
            EXPECT_EQ (reader, nullptr);
            EXPECT_EQ (TrackAnalyser::analyseFile (file, {}).error, zizivedi::AnalysisResult::undecodable);
            EXPECT_EQ (service.describeAudioFile (file).error, unreadable);
            continue;
        }

        ASSERT_NE (reader, nullptr);
        const auto fraction = (double) reader->lengthInSamples / (double) fullLength;
        EXPECT_GE (fraction, c.least);
        EXPECT_LE (fraction, c.most);
        // The read itself must succeed over damaged packets too; readAll records a failure if it
        // doesn't.
        readAll (*reader);
        EXPECT_EQ (TrackAnalyser::analyseFile (file, {}).error, 0);
    }
}

TEST (AacReader, TheDescriptionNamesTheFormat)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    ServiceSandbox box;
    const LibraryService service;

    for (const auto& [name, codec, summary] :
         { std::tuple { "song.m4a", "aac", "AAC | 48 kHz | 32-bit float | stereo | 0:15" },
           std::tuple { "song.aac", "aac", "AAC | 48 kHz | 32-bit float | stereo | 0:15" },
           std::tuple { "song-lossless.m4a", "alac|-sample_fmt|s16p", "ALAC | 48 kHz | 16-bit | stereo | 0:15" },
           std::tuple { "song-24-bit.m4a", "alac|-sample_fmt|s32p", "ALAC | 48 kHz | 24-bit | stereo | 0:15" } })
    {
        SCOPED_TRACE (name);
        const auto file = temp / name;
        juce::StringArray args { "-c:a" };
        // The codec text carries further options after it: "alac|-sample_fmt|s16p" becomes the
        // arguments alac, -sample_fmt and s16p, which sets the bit depth that the summary must
        // show.
        args.addTokens (codec, "|", "");
        ASSERT_TRUE (makeAudioFile (file, "sine=frequency=997", 15.0, 48000, 2, args));
        const auto info = service.describeAudioFile (file);
        EXPECT_EQ (info.error, "");
        // The summary separates its parts with a middle dot, the UTF-8 bytes C2 B7. It is turned
        // into a bar so that the expected texts can be plain ASCII.
        EXPECT_EQ (info.summary.replace (juce::CharPointer_UTF8 (" \xc2\xb7 "), " | "), summary);
    }
}

} // namespace

//==================================================================================================
// A sample table whose count claims more entries than its box holds had FFmpeg allocate what the
// count claims (128 MB for a file of 1.8 KB, up to 2 GB) before it read the entries: such a file
// is refused as damaged. Each case sets one table's count in a real file.
TEST (AacReader, TablesThatClaimMoreThanTheirBoxesHoldAreRefused)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto flac = temp / "source.flac";
    const auto plain = temp / "plain.m4a";
    const auto fragmented = temp / "fragmented.m4a";
    ASSERT_TRUE (makeSource (flac, 44100, 3.0));
    ASSERT_TRUE (ffmpeg ({ "-i", flac.getFullPathName(), "-c:a", "aac", plain.getFullPathName() }));
    // With empty_moov the index at the front lists no samples. They are listed in the trun box of
    // each fragment instead, here about every half second, which gives the last case its table.
    ASSERT_TRUE (ffmpeg ({ "-i", flac.getFullPathName(), "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000",
                           fragmented.getFullPathName() }));

    struct Case
    {
        const juce::File* file;
        const char* box;
        // After the 4 bytes of the type come 4 bytes of version and flags, so the count is at 8.
        // In stsz a 4-byte sample size comes before the count, which puts it at 12.
        int countOffset; ///< from the box's type
    };

    for (const auto& c : { Case { &plain, "stco", 8 }, Case { &plain, "stsz", 12 }, Case { &plain, "stts", 8 }, Case { &plain, "stsc", 8 },
                           Case { &fragmented, "trun", 8 } })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (c.file->loadFileAsData (bytes));
        // The unchanged bytes must open first, so that the refusal further down can be put down to
        // the count alone.
        ASSERT_NE (AudioFileReader::open (std::make_unique<juce::MemoryInputStream> (bytes, true), "m4a"), nullptr) << c.box;

        auto* data = static_cast<char*> (bytes.getData());
        auto* const end = data + bytes.getSize();
        auto* const type = std::search (data, end, c.box, c.box + 4);
        // Also fails if the box was not found, since the search then gives the end of the data.
        ASSERT_LT (type + c.countOffset + 4, end) << c.box;
        const juce::uint32 claimed = 0x01000003; // 16.7 million entries

        // MP4 stores numbers with the high byte first: the shifts by 24, 16, 8 and 0 write 01 00
        // 00 03.
        for (int i = 0; i < 4; ++i)
            type[c.countOffset + i] = (char) (claimed >> (24 - 8 * i));

        AllocationCounter counter;
        EXPECT_EQ (AudioFileReader::open (std::make_unique<juce::MemoryInputStream> (bytes, true), "m4a"), nullptr) << c.box;

        // In stco alone, 16777219 entries of 4 bytes would take about 67 MB, so trusting the count
        // would go well past this limit.
        if (AllocationCounter::countsMalloc())
            EXPECT_LT (counter.largestAllocation(), (size_t) 4 << 20) << c.box << ": " << bytes.getSize() << " bytes of file";
    }
}
