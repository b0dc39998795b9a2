#include "library/AudioFileReader.h"
#include "library/AudioTags.h"
#include "library/TrackAnalyser.h"
#include "support/AllocationCounter.h"
#include "support/CurveDifference.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <random>

namespace
{
using zizivedi::AudioFileReader;
using zizivedi::LibraryService;
using zizivedi::ReferenceCurve;
using zizivedi::TrackAnalyser;
using namespace zizivedi::test;

const juce::String unreadable ("This file can't be read as audio. Pick a WAV, AIFF, FLAC, MP3 or AAC file.");

/** Runs ffmpeg quietly with these arguments after its own. */
bool ffmpeg (const juce::StringArray& args)
{
    juce::StringArray all { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    all.addArray (args);
    return runCommand (all).exitCode == 0;
}

/** Every sample of a reader, channel by channel. */
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&audio, 0, audio.getNumSamples(), 0, true, true));
    return audio;
}

/** The normalised cross-correlation of two channels at a lag (b shifted later by lag), over
    the samples from first to last of a. */
double correlationAt (const float* a, const float* b, int length, int lag, int first, int last)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (int i = std::max (first, -lag); i < std::min (last, length - lag); ++i)
    {
        ab += (double) a[i] * b[i + lag];
        aa += (double) a[i] * a[i];
        bb += (double) b[i + lag] * b[i + lag];
    }

    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

//==================================================================================================
struct Mp3Case
{
    int rate;
    const char* encoderArgs;
};

void PrintTo (const Mp3Case& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.encoderArgs;
}

class Mp3FromFlac : public ::testing::TestWithParam<Mp3Case>
{
};

TEST_P (Mp3FromFlac, DecodesToTheFlacsFramesAlignedAndItsCurve)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    const auto& c = GetParam();
    TempFolder temp;
    const auto flac = temp / "source.flac";
    const auto mp3 = temp / "encoded.mp3";

    // Pink noise, different left and right, under a slow swell: broadband like music, with no
    // period that could align at a wrong lag.
    const auto rate = juce::String (c.rate);
    ASSERT_TRUE (ffmpeg ({ "-filter_complex",
                           "anoisesrc=color=pink:seed=11:amplitude=0.5:sample_rate=" + rate
                               + "[a];"
                                 "anoisesrc=color=pink:seed=23:amplitude=0.5:sample_rate="
                               + rate
                               + "[b];"
                                 "[a][b]amerge=inputs=2,volume='0.6+0.3*sin(2*PI*t/7)':eval=frame,atrim=duration=30",
                           "-ar", rate, "-c:a", "flac", flac.getFullPathName() }));
    juce::StringArray encode { "-i", flac.getFullPathName(), "-c:a", "libmp3lame" };
    encode.addTokens (c.encoderArgs, " ", "");
    encode.add (mp3.getFullPathName());
    ASSERT_TRUE (ffmpeg (encode));

    const auto flacReader = AudioFileReader::open (flac);
    const auto mp3Reader = AudioFileReader::open (mp3);
    ASSERT_NE (flacReader, nullptr);
    ASSERT_NE (mp3Reader, nullptr);

    EXPECT_EQ (mp3Reader->getFormatName(), "MP3 file");
    EXPECT_EQ (mp3Reader->sampleRate, (double) c.rate);
    EXPECT_EQ (mp3Reader->numChannels, 2u);
    ASSERT_EQ (mp3Reader->lengthInSamples, flacReader->lengthInSamples) << "the encoder delay and padding are removed";

    const auto original = readAll (*flacReader);
    const auto decoded = readAll (*mp3Reader);
    const auto length = original.getNumSamples();

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto* a = original.getReadPointer (ch);
        const auto* b = decoded.getReadPointer (ch);

        // Over one second from the tenth: pink noise correlates with itself at neighbouring
        // lags too, but most at 0. The range holds the 1105 frames a decoder without gapless
        // support adds at the start.
        const auto searchFrom = 10 * c.rate;
        auto bestLag = 0;
        auto best = -1.0;

        for (int lag = -1200; lag <= 1200; ++lag)
        {
            const auto r = correlationAt (a, b, length, lag, searchFrom, searchFrom + c.rate);

            if (r > best)
            {
                best = r;
                bestLag = lag;
            }
        }

        EXPECT_EQ (bestLag, 0);
        EXPECT_GT (best, 0.97);
        EXPECT_GT (correlationAt (a, b, length, 0, 0, length), 0.97) << "the whole file";

        // From the very first frame: no leading silence or start-up transient.
        EXPECT_GT (correlationAt (a, b, length, 0, 0, 1152), 0.9);
        EXPECT_GT (correlationAt (a, b, length, 0, length - 1152, length), 0.9);
    }

    // The analysed median curves of the two agree within the codec's error where it keeps the
    // signal.
    const auto fromFlac = TrackAnalyser::analyseFile (flac, {});
    const auto fromMp3 = TrackAnalyser::analyseFile (mp3, {});
    ASSERT_EQ (fromFlac.error, 0);
    ASSERT_EQ (fromMp3.error, 0);
    EXPECT_EQ (fromMp3.curve->windowLoudness.size(), fromFlac.curve->windowLoudness.size());

    const auto worst = medianCurveDifference (*fromMp3.curve, *fromFlac.curve);
    EXPECT_LT (worst.worstDb, 0.3) << "at " << worst.atHz << " Hz";
    EXPECT_NEAR (fromMp3.curve->integrated, fromFlac.curve->integrated, 0.2);
}

INSTANTIATE_TEST_SUITE_P (Encoders, Mp3FromFlac, ::testing::Values (Mp3Case { 44100, "-b:a 320k" }, Mp3Case { 48000, "-q:a 0" }),
                          [] (const auto& testInfo)
                          { return std::to_string (testInfo.param.rate) + (testInfo.index == 0 ? "Cbr" : "Vbr"); });

//==================================================================================================
struct TagCase
{
    const char* name;
    const char* extension;
    const char* args; ///< codec and metadata arguments; "|" separates them, so values may hold spaces
    const char* title;
    const char* artist;
};

void PrintTo (const TagCase& c, std::ostream* os)
{
    *os << c.name;
}

class TitleTags : public ::testing::TestWithParam<TagCase>
{
};

TEST_P (TitleTags, NameTheReference)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp / (juce::String ("file name.") + c.extension);

    juce::StringArray args;
    args.addTokens (juce::String::fromUTF8 (c.args), "|", "");
    ASSERT_TRUE (makeAudioFile (file, "sine=frequency=997", 12.0, 44100, 2, args));

    const auto title = juce::String::fromUTF8 (c.title);
    const auto reader = AudioFileReader::open (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (zizivedi::titleFromMetadata (reader->metadataValues), title);
    EXPECT_EQ (reader->metadataValues.getAllKeys()[0], "TITLE") << "tags come first";
    EXPECT_EQ (reader->metadataValues["ARTIST"], juce::String::fromUTF8 (c.artist));

    const auto result = TrackAnalyser::analyseFile (file, {});
    ASSERT_EQ (result.error, 0);
    EXPECT_EQ (result.curve->name, title);

    ServiceSandbox box;
    const LibraryService service;
    const auto info = service.describeAudioFile (file);
    EXPECT_EQ (info.title, title);
    EXPECT_EQ (info.error, "");
}

#define ZZ_TAGS "|-metadata|title=  Ünïcode — Title  |-metadata|artist=Ärtist Name"

INSTANTIATE_TEST_SUITE_P (
    Formats, TitleTags,
    ::testing::Values (TagCase { "Flac", "flac", "-c:a|flac" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "Mp3", "mp3", "-c:a|libmp3lame" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "Mp3Id3v23", "mp3", "-c:a|libmp3lame|-id3v2_version|3" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "Ogg", "ogg", "-c:a|libvorbis" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "M4a", "m4a", "-c:a|aac" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "Mp4", "mp4", "-c:a|aac" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "M4aAlac", "m4a", "-c:a|alac" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "AdtsId3", "aac", "-c:a|aac|-write_id3v2|1" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "Wav", "wav", "-c:a|pcm_s16le" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       TagCase { "AiffId3", "aiff", "-c:a|pcm_s16be|-write_id3v2|1" ZZ_TAGS, "Ünïcode — Title", "Ärtist Name" },
                       // Without an ID3 chunk the AIFF muxer writes NAME and AUTH chunks.
                       TagCase { "AiffTextChunks", "aiff", "-c:a|pcm_s16be|-metadata|title=Plain Title|-metadata|author=Author Name",
                                 "Plain Title", "Author Name" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

#undef ZZ_TAGS

TEST (AudioFileReader, AFileWithoutTagsIsNamedAfterItself)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;

    for (const auto* name : { "Bare.mp3", "Bare.flac", "Bare.ogg", "Bare.m4a" })
    {
        SCOPED_TRACE (name);
        const auto file = temp / name;
        ASSERT_TRUE (makeAudioFile (file, "sine=frequency=997", 12.0, 44100, 2, { "-map_metadata", "-1", "-fflags", "+bitexact" }));
        const auto result = TrackAnalyser::analyseFile (file, {});
        ASSERT_EQ (result.error, 0);
        EXPECT_EQ (result.curve->name, "Bare");
    }
}

//==================================================================================================
/** A copy of a file's bytes with some changed. */
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    juce::MemoryBlock data (size);

    for (size_t i = 0; i < size; ++i)
        data[i] = (char) (random() & 0xff);

    return data;
}

/** An ID3v2.4 header claiming a tag of the given size (syncsafe), then the body. */
juce::MemoryBlock withId3Header (juce::uint32 claimedSize, const juce::MemoryBlock& body)
{
    juce::MemoryBlock data;
    const char header[10] = { 'I',
                              'D',
                              '3',
                              4,
                              0,
                              0,
                              (char) ((claimedSize >> 21) & 0x7f),
                              (char) ((claimedSize >> 14) & 0x7f),
                              (char) ((claimedSize >> 7) & 0x7f),
                              (char) (claimedSize & 0x7f) };
    data.append (header, sizeof (header));
    data.append (body.getData(), body.getSize());
    return data;
}

/** A 16-byte PCM format chunk and a data chunk of zeros in a RIFF WAVE file. */
juce::MemoryBlock wavHeaderWith (int channels, int bits, int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt ((int) ((juce::int64) 44100 * channels * bits / 8));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    return out.getMemoryBlock();
}

TEST (AudioFileReader, DamagedFilesCannotBeReadAndNeverCrash)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto good = temp / "good.mp3";
    ASSERT_TRUE (makeAudioFile (good, "sine=frequency=997", 12.0, 44100, 2,
                                { "-c:a", "libmp3lame", "-id3v2_version", "4", "-metadata", "title=Good" }));
    const auto mp3 = bytesOf (good);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    juce::MemoryBlock justHeader;
    justHeader.append (mp3.begin(), 400); // the tag and the info frame, no audio frame

    const Case cases[] {
        { "noise.mp3", randomBytes (65536, 1) },
        { "noise-after-a-tag.mp3", withId3Header (200, randomBytes (65536, 2)) },
        { "tag-claims-more-than-the-file.mp3", withId3Header (0x0fffffff, mp3) },
        { "tag-and-nothing-else.mp3", withId3Header (100, juce::MemoryBlock (100, true)) },
        { "header-only.mp3", justHeader },
        { "noise-named-flac.flac", randomBytes (65536, 3) },
        // 8000-byte frames: JUCE's reader would loop for ever on the first read.
        { "two-thousand-channels.wav", wavHeaderWith (2000, 32, 80000) },
        // 4-bit mono: frames of 0 whole bytes, which JUCE's reader would divide by.
        { "four-bit-mono.wav", wavHeaderWith (1, 4, 1000) },
    };

    ServiceSandbox box;
    const LibraryService service;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / c.name;
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        EXPECT_EQ (AudioFileReader::open (file), nullptr);
        EXPECT_EQ (TrackAnalyser::analyseFile (file, {}).error, zizivedi::AnalysisResult::undecodable);
        EXPECT_EQ (service.describeAudioFile (file).error, unreadable);
    }
}

TEST (AudioFileReader, DamagedTagsOrAudioLeaveWhatIsIntactReadable)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto good = temp / "good.mp3";
    ASSERT_TRUE (makeAudioFile (good, "sine=frequency=997", 20.0, 44100, 2,
                                { "-c:a", "libmp3lame", "-id3v2_version", "4", "-metadata", "title=Good", "-metadata", "artist=Someone" }));
    const auto mp3 = bytesOf (good);
    const auto intact = readAll (*AudioFileReader::open (good));

    // The tag's frames scrambled behind its intact 10-byte header: the audio is all there.
    auto badTag = mp3;
    const auto scrambled = randomBytes (40, 4);
    badTag.copyFrom (scrambled.getData(), 20, scrambled.getSize());

    // 4 KiB of junk halfway: the frames before it are read, and the stream ends there rather
    // than carry on in whatever format the junk seems to announce. The stream then no longer
    // matches its gapless header, so the encoder delay stays in (as a decoder without gapless
    // support reads it).
    auto badAudio = mp3;
    const auto junk = randomBytes (4096, 5);
    badAudio.copyFrom (junk.getData(), (int) mp3.getSize() / 2, junk.getSize());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        double least, most; ///< fraction of the intact length read
        bool sameSamples;
    };

    for (const auto& c : { Case { "bad-tag.mp3", badTag, 1.0, 1.0, true }, Case { "bad-audio.mp3", badAudio, 0.45, 0.55, false } })
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / c.name;
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto reader = AudioFileReader::open (file);
        ASSERT_NE (reader, nullptr);
        const auto audio = readAll (*reader);
        const auto fraction = audio.getNumSamples() / (double) intact.getNumSamples();
        EXPECT_GE (fraction, c.least);
        EXPECT_LE (fraction, c.most);

        if (c.sameSamples)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (audio.getSample (ch, i), intact.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }

        EXPECT_EQ (TrackAnalyser::analyseFile (file, {}).error, 0);
    }
}

/** Four stereo frames in a 16-bit file written by JUCE's writer of the format, then a chunk that
    claims 0xfffffff0 bytes and holds 8; the outer FORM or RIFF size counts it. */
juce::MemoryBlock withOversizedChunk (juce::AudioFormat& format, const juce::AudioBuffer<float>& frames, const char* chunkId)
{
    const auto bigEndian = format.getFormatName() == "AIFF file";
    juce::MemoryBlock data;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (data, false), 44100.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (frames, 0, frames.getNumSamples());
    }

    {
        juce::MemoryOutputStream tail (data, true);
        tail.write (chunkId, 4);
        bigEndian ? tail.writeIntBigEndian ((int) 0xfffffff0) : tail.writeInt ((int) 0xfffffff0);
        tail.writeRepeatedByte (0, 8);
    }

    const auto outer = (juce::uint32) data.getSize() - 8;
    const auto size = bigEndian ? juce::ByteOrder::swapIfLittleEndian (outer) : juce::ByteOrder::swapIfBigEndian (outer);
    data.copyFrom (&size, 4, 4);
    return data;
}

// JUCE's readers would allocate these chunks at the 4 GiB they claim; the file ends before them.
TEST (AudioFileReader, AChunkClaimingMoreThanTheFileHoldsIsNotAllocated)
{
    juce::AudioBuffer<float> frames (2, 4);

    for (int i = 0; i < 4; ++i)
        frames.setSample (0, i, 0.125f * (float) (i + 1)), frames.setSample (1, i, -0.25f * (float) (i + 1));

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const std::pair<juce::AudioFormat*, const char*> cases[] {
        { &wav, "bext" }, { &wav, "smpl" }, { &wav, "inst" }, { &wav, "INST" }, { &wav, "cue " }, { &aiff, "INST" },
    };

    for (const auto& [format, chunk] : cases)
    {
        SCOPED_TRACE (format->getFormatName() + " \"" + chunk + "\"");
        const auto bytes = withOversizedChunk (*format, frames, chunk);

        AllocationCounter counter;
        const auto reader = AudioFileReader::open (std::make_unique<juce::MemoryInputStream> (bytes, false), ".wav");
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), format->getFormatName());

        if (AllocationCounter::countsMalloc())
        {
            EXPECT_LT (counter.largestAllocation(), (size_t) 1 << 20);
        }

        ASSERT_EQ (reader->lengthInSamples, 4);
        const auto audio = readAll (*reader);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR (audio.getSample (ch, i), frames.getSample (ch, i), 1.0e-4) << "channel " << ch << " frame " << i;
    }
}

TEST (AudioFileReader, SpecialFilesAreNeverOpened)
{
    TempFolder temp;
    const auto fifo = temp / "pipe.mp3";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = temp / "folder.flac";
    ASSERT_TRUE (folder.createDirectory());

    ServiceSandbox box;
    const LibraryService service;

    // Opening the pipe for reading would wait for a writer that never comes.
    for (const auto& file : { fifo, folder, temp / "missing.wav", juce::File ("/dev/zero") })
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (AudioFileReader::open (file), nullptr);
        EXPECT_EQ (TrackAnalyser::analyseFile (file, {}).error, zizivedi::AnalysisResult::undecodable);
        EXPECT_EQ (service.describeAudioFile (file).error, unreadable);
    }
}

TEST (AudioFileReader, FormatsAreFoundByContent)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;

    struct Case
    {
        const char* file;
        const char* codec;
        const char* format;
        int lengthTolerance; ///< frames the length may differ from the source's: what the codec's frames round it to
    };

    const Case cases[] {
        { "wav-named.mp3", "pcm_s16le|-f|wav", "WAV file", 0 },
        { "flac-named.wav", "flac|-f|flac", "FLAC file", 0 },
        { "mp3-named.dat", "libmp3lame|-f|mp3", "MP3 file", 1152 * 2 },
        { "mp3-without-tag.bin", "libmp3lame|-f|mp3|-write_xing|0|-id3v2_version|0", "MP3 file", 1152 * 2 },
        { "ogg-named.aiff", "libvorbis|-f|ogg", "Ogg-Vorbis file", 0 },
        // ADTS records no encoder delay: the priming stays in, the last frame is whole.
        { "adts.aac", "aac|-f|adts", "AAC file", 2048 },
        { "adts-named.mp3", "aac|-f|adts", "AAC file", 2048 },
        { "adts-after-a-tag.bin", "aac|-f|adts|-write_id3v2|1|-metadata|title=Tagged", "AAC file", 2048 },
        { "mp4.m4a", "aac|-f|ipod", "AAC file", 0 },
        { "mp4-named.wav", "aac|-f|mp4", "AAC file", 0 },
        { "alac.dat", "alac|-f|ipod", "ALAC file", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = temp / c.file;
        juce::StringArray args { "-c:a" };
        args.addTokens (c.codec, "|", "");
        ASSERT_TRUE (makeAudioFile (file, "sine=frequency=997", 3.0, 44100, 2, args));

        const auto reader = AudioFileReader::open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.format);
        EXPECT_NEAR ((double) reader->lengthInSamples, 3.0 * 44100, c.lengthTolerance);
    }

    // Formats that are still not read, MP4 files of other codecs among them.
    for (const auto* codec : { "libopus|-f|ogg", "libmp3lame|-f|mp4", "libopus|-f|mp4" })
    {
        SCOPED_TRACE (codec);
        const auto file = temp / "other.m4a";
        juce::StringArray args { "-c:a" };
        args.addTokens (codec, "|", "");
        ASSERT_TRUE (makeAudioFile (file, "sine=frequency=997", 3.0, 48000, 2, args));
        EXPECT_EQ (AudioFileReader::open (file), nullptr);
    }
}

TEST (AudioFileReader, ReadsInAnyOrderAsInSequence)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;
    const auto file = temp / "tone.mp3";
    ASSERT_TRUE (makeAudioFile (file, "anoisesrc=color=pink:seed=5:amplitude=0.5", 6.0, 44100, 1, { "-c:a", "libmp3lame" }));

    const auto reader = AudioFileReader::open (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    const auto whole = readAll (*reader);

    // Jumps back and forth, odd lengths, reads running past the end.
    struct Read
    {
        juce::int64 start;
        int count;
    };

    for (const auto& r : { Read { 100000, 777 }, Read { 3, 1 }, Read { 250000, 2000 }, Read { 0, 4097 },
                           Read { reader->lengthInSamples - 500, 1000 }, Read { 131071, 5000 } })
    {
        SCOPED_TRACE (r.start);
        juce::AudioBuffer<float> part (2, r.count);
        ASSERT_TRUE (reader->read (&part, 0, r.count, r.start, true, true));

        // A seek decodes from a few frames before its target, which leaves the decoder's state
        // a rounding error away from that of a read in order.
        auto worst = 0.0f;

        for (int i = 0; i < r.count; ++i)
        {
            const auto index = r.start + i;
            const auto expected = index < whole.getNumSamples() ? whole.getSample (0, (int) index) : 0.0f;
            worst = std::max (worst, std::abs (part.getSample (0, i) - expected));
            ASSERT_EQ (part.getSample (1, i), part.getSample (0, i)) << "mono is read into both channels";
        }

        EXPECT_LT (worst, 1.0e-6f);
    }
}

TEST (AudioFileReader, TagsOfOtherFormatsOrGarbageAreEmpty)
{
    const auto garbage = randomBytes (4096, 6);

    for (const auto* format :
         { "MP3 file", "FLAC file", "Ogg-Vorbis file", "WAV file", "AIFF file", "AAC file", "ALAC file", "CoreAudio file" })
    {
        SCOPED_TRACE (format);
        juce::MemoryInputStream stream (garbage, false);
        stream.setPosition (123);
        const auto tags = zizivedi::readAudioTags (stream, format);
        EXPECT_EQ (zizivedi::titleFromMetadata (tags), "");
        EXPECT_EQ (stream.getPosition(), 123) << "the position is kept";
    }
}

} // namespace
