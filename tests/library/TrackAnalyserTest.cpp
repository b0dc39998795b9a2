/*
 * Tests the analysis of a track into a reference curve, from decoding and loudness to stereo
 * statistics, spectrum windows, progress reports and cancellation. Synthetic signals go through an
 * in-memory reader into analyseReader, where the expected numbers can be worked out by hand or
 * block by block. Audio files made with ffmpeg go through analyseFile, and their results are
 * compared with libebur128 and with ffmpeg's own meter. Several tests count reads and cancellation
 * polls, relying on one poll before each block and one read per block. The tests that need ffmpeg,
 * sha256sum or dd fail when the program is absent.
 */
#include "library/TrackAnalyser.h"
#include "library/AudioFileReader.h"
#include "library/HalfFloat.h"
#include "support/TestSupport.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <regex>
#include <thread>

namespace
{
using zizivedi::AnalysisResult;
using zizivedi::ReferenceCurve;
using zizivedi::TrackAnalyser;
using namespace zizivedi::test;

constexpr double twoPi = 6.283185307179586476925286766559;

//==================================================================================================
/** An in-memory reader of a signal given as a function of channel and sample index. */
class SignalReader : public juce::AudioFormatReader
{
public:
    using Signal = std::function<float (int channel, juce::int64 index)>;

    // The base class gets no stream to parse, so the constructor fills in the format fields
    // itself. Nothing is validated here: the failure tests deliberately pass a zero or negative
    // rate, no samples or no channels.
    SignalReader (double rate, juce::int64 length, int channelCount, Signal signalToRead)
        : juce::AudioFormatReader (nullptr, "signal")
        , signal (std::move (signalToRead))
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = (unsigned int) channelCount;
        bitsPerSample = 32;
        // Tells JUCE that the int pointers handed to readSamples really point at floats, which the
        // cast in readSamples depends on. Without it the float bits would be taken for 32-bit
        // integers.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        // Counted before the failure check, so a failing call is included. With failAfterReads at
        // 50, calls 1 to 50 succeed and call 51 returns false.
        ++reads;

        if (failAfterReads >= 0 && reads > failAfterReads)
            return false;

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            // JUCE allows null entries for channels the caller does not want. A caller can
            // therefore pick two channels out of thousands without providing memory for the
            // others.
            if (destChannels[ch] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                // Samples past the end are written as silence, so the part of the destination
                // behind a short last block never keeps old data. The signal function is not asked
                // for an index at or beyond the length.
                dest[i] = index < lengthInSamples ? signal (ch, index) : 0.0f;
            }
        }

        return true;
    }

    Signal signal;
    // Number of readSamples calls so far; tests use it to tell how many blocks were fetched, or
    // that none was.
    int reads = 0;
    // Number of calls that succeed before the reader starts to fail; a negative value means it
    // never fails.
    int failAfterReads = -1;
};

// The phase is computed from the absolute index in double precision, so blocks join without a jump
// and the same index gives the same sample however the reading is split. Channel 0 gets the left
// amplitude and any other channel the right one; a negative amplitude inverts the polarity.
SignalReader::Signal sine (double frequency, double rate, float amplitudeLeft, float amplitudeRight)
{
    return [=] (int channel, juce::int64 index)
    { return (channel == 0 ? amplitudeLeft : amplitudeRight) * (float) std::sin (twoPi * frequency * (double) index / rate); };
}

/** A tone and noise in each channel, different left and right, in three 10-second sections at
    0, -6 and -3 dB (a loudness range both reference meters resolve alike), low-passed at 12 kHz so
    that the true peak, above the sample peak, does not hang on content at Nyquist. */
const juce::String musicLikeSource = "aevalsrc=exprs='if(lt(t,10),0.7,if(lt(t,20),0.35,0.5))*(0.6*sin(2*PI*220*t)+0.3*(random(0)-0.5))"
                                     "|if(lt(t,10),0.7,if(lt(t,20),0.35,0.5))*(0.5*sin(2*PI*330*t+1)+0.35*(random(1)-0.5))'";
constexpr double musicSeconds = 30.0;
const juce::StringArray musicFilter { "-af", "lowpass=f=12000" };

//==================================================================================================
// Reference measurements: libebur128 on the samples the file's reader decodes, and ffmpeg on the file.

struct Loudness
{
    double integrated = 0, range = 0, truePeakDb = 0, samplePeakDb = 0;
};

// Feeds the file to libebur128 through the same AudioFileReader that a track is decoded with, so
// decoder differences can't hide or cause a deviation. Returns nothing if the file can't be
// opened. At most two channels fit, because the buffer has two.
std::optional<Loudness> libebur128Of (const juce::File& file, bool dualMono)
{
    const auto reader = zizivedi::AudioFileReader::open (file);

    if (reader == nullptr)
        return std::nullopt;

    // A lone channel measured as left and right has twice the summed power, which reads 10 * log10
    // (2), about 3 dB, louder than a single channel. The reference must therefore count two
    // channels for mono files as well.
    const auto channels = dualMono ? 2 : (int) reader->numChannels;
    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) reader->sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    constexpr int chunk = 4096;
    juce::AudioBuffer<float> buffer (2, chunk);
    std::vector<float> interleaved ((size_t) chunk * 2);

    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += chunk)
    {
        const auto n = (int) std::min ((juce::int64) chunk, reader->lengthInSamples - pos);
        // With both sides requested, JUCE copies the only channel of a mono source into the second
        // buffer channel, which gives the dual mono case its identical right channel.
        reader->read (&buffer, 0, n, pos, true, true);

        // libebur128 takes interleaved frames, so sample i of channel ch goes to i * channels +
        // ch. In stereo, frame 3 fills elements 6 and 7; the spacing follows the measured channel
        // count and not the buffer's two.
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = buffer.getSample (ch, i);

        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    Loudness l;
    double truePeak = 0, samplePeak = 0;

    // Both peaks are kept per channel as linear values. The loudest channel decides, and the
    // conversion to dB happens once after the loop.
    for (unsigned int ch = 0; ch < (unsigned int) channels; ++ch)
    {
        double v = 0;
        ebur128_true_peak (state, ch, &v);
        truePeak = std::max (truePeak, v);
        ebur128_sample_peak (state, ch, &v);
        samplePeak = std::max (samplePeak, v);
    }

    ebur128_loudness_global (state, &l.integrated);
    ebur128_loudness_range (state, &l.range);
    l.truePeakDb = 20.0 * std::log10 (truePeak);
    l.samplePeakDb = 20.0 * std::log10 (samplePeak);
    ebur128_destroy (&state);
    return l;
}

// Runs ffmpeg's ebur128 filter over the whole file and lets ametadata print the running values of
// each frame into metadataFile, which is then parsed. The audio itself is discarded by the null
// output. Returns nothing if ffmpeg exits with an error.
std::optional<Loudness> ffmpegOf (const juce::File& file, const juce::File& metadataFile, bool dualMono)
{
    const auto filter = juce::String ("ebur128=peak=true+sample:metadata=1") + (dualMono ? ":dualmono=true" : "")
                        + ",ametadata=mode=print:file=" + metadataFile.getFullPathName();
    const auto run = runCommand (
        { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", file.getFullPathName(), "-af", filter, "-f", "null", "-" });

    if (run.exitCode != 0)
        return std::nullopt;

    // The values attached to the last frame are those of the whole file.
    juce::StringPairArray last;

    // Setting a key again replaces its value, so after the loop each key holds what the last frame
    // reported. A line "lavfi.r128.LRA=5.2" is stored as key "LRA" with value "5.2".
    for (const auto& line : juce::StringArray::fromLines (metadataFile.loadFileAsString()))
        if (line.startsWith ("lavfi.r128."))
            last.set (line.fromFirstOccurrenceOf ("lavfi.r128.", false, false).upToFirstOccurrenceOf ("=", false, false),
                      line.fromFirstOccurrenceOf ("=", false, false));

    Loudness l;
    l.integrated = last["I"].getDoubleValue();
    l.range = last["LRA"].getDoubleValue();
    // A key that was not printed reads as an empty string and so as 0, which becomes minus
    // infinity here and makes the comparison in the test fail rather than pass unnoticed.
    l.truePeakDb = 20.0 * std::log10 (last["true_peak"].getDoubleValue());
    l.samplePeakDb = 20.0 * std::log10 (last["sample_peak"].getDoubleValue());
    return l;
}

//==================================================================================================
struct FormatCase
{
    const char* extension;
    int sampleRate;
    int channels;
    const char* codecArgs;
    // The tolerance in dB. Three decimals round by up to 0.0005, which at a peak near 0.5 is about
    // 0.009 dB, so 0.01 is enough for the lossless formats.
    double samplePeakToFfmpegDb; ///< ffmpeg prints linear peaks with three decimals; MP3 decoders differ a little more
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter in its
// output; without it a failing case would be shown as raw bytes.
void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.extension << " " << c.sampleRate << " Hz, " << c.channels << " ch";
}

class TrackAnalyserFormats : public ::testing::TestWithParam<FormatCase>
{
};

// Encodes the same material into one format, analyses it and compares the result with two
// independent meters. The tolerances are wider where the implementations may differ, as with the
// oversampling for true peaks and the percentiles behind the loudness range, and tight for sample
// peaks.
TEST_P (TrackAnalyserFormats, AgreeWithLibebur128AndFfmpeg)
{
    const auto& c = GetParam();
    ASSERT_TRUE (haveProgram ("ffmpeg"));

    TempFolder temp;
    const auto file = temp / (juce::String ("music.") + c.extension);
    // A copy of the shared filter arguments, extended by the codec arguments of this case. An
    // empty codec string, as for two of the FLAC cases, must not leave an empty argument on
    // ffmpeg's command line.
    auto args = musicFilter;
    args.addTokens (c.codecArgs, " ", "");
    args.removeEmptyStrings();
    ASSERT_TRUE (makeAudioFile (file, musicLikeSource, musicSeconds, c.sampleRate, c.channels, args));

    const auto result = TrackAnalyser::analyseFile (file, {});
    ASSERT_EQ (result.error, 0) << TrackAnalyser::errorText (result.error);
    ASSERT_TRUE (result.curve.has_value());
    const auto& curve = *result.curve;

    const bool dualMono = c.channels == 1; // a mono file counts its channel as left and right
    const auto lib = libebur128Of (file, dualMono);
    const auto ff = ffmpegOf (file, temp / "ebur128.txt", dualMono);
    ASSERT_TRUE (lib.has_value());
    ASSERT_TRUE (ff.has_value());

    EXPECT_NEAR (curve.integrated, lib->integrated, 0.1);
    EXPECT_NEAR (curve.integrated, ff->integrated, 0.1);
    EXPECT_NEAR (curve.truePeakMax, lib->truePeakDb, 0.2);
    EXPECT_NEAR (curve.truePeakMax, ff->truePeakDb, 0.2);
    EXPECT_NEAR (curve.samplePeakMax, lib->samplePeakDb, 1.0e-4); // the same decoded samples
    EXPECT_NEAR (curve.samplePeakMax, ff->samplePeakDb, c.samplePeakToFfmpegDb);
    EXPECT_NEAR (curve.lra, lib->range, 1.0);
    EXPECT_NEAR (curve.lra, ff->range, 1.0);
    // The sections differ by up to 20 * log10 (0.35 / 0.7), about 6 dB, so a range of 4 or less
    // would mean that the level changes were missed. Agreement between the meters alone would not
    // show that.
    EXPECT_GT (curve.lra, 4.0); // the sections are measured at all

    EXPECT_EQ (curve.sampleRate, c.sampleRate);
    EXPECT_EQ (curve.channels, c.channels);
    EXPECT_EQ (curve.analysisVersion, 2);
    EXPECT_NEAR (curve.plr, curve.truePeakMax - curve.integrated, 1e-12);

    // One window per second of 48 kHz audio whose 3 s end within the file.
    EXPECT_GE (curve.windowLoudness.size(), (size_t) std::floor (curve.durationSeconds - 3.0 - 1.2));
    // For exactly 30 s the two bounds are 25 and 28 windows. The slack leaves room for the delay
    // before a window completes and for lossy files whose decoded length is not exactly 30 s.
    EXPECT_LE (curve.windowLoudness.size(), (size_t) std::floor (curve.durationSeconds - 3.0) + 1);
    EXPECT_EQ (curve.windowBins.size(), curve.windowLoudness.size());
    // The per-block data and the time series must stay parallel, one entry per block in both.
    EXPECT_EQ (curve.blocks.momentary.size(), curve.timeSeries.momentary.size());
}

INSTANTIATE_TEST_SUITE_P (
    Files, TrackAnalyserFormats,
    ::testing::Values (FormatCase { "wav", 44100, 2, "-c:a pcm_s16le", 0.01 }, FormatCase { "wav", 48000, 2, "-c:a pcm_f32le", 0.01 },
                       FormatCase { "wav", 96000, 2, "-c:a pcm_s24le", 0.01 }, FormatCase { "wav", 44100, 1, "-c:a pcm_s16le", 0.01 },
                       FormatCase { "aiff", 44100, 2, "-c:a pcm_s16be", 0.01 }, FormatCase { "aiff", 48000, 2, "-c:a pcm_s24be", 0.01 },
                       FormatCase { "aiff", 96000, 2, "-c:a pcm_s16be", 0.01 }, FormatCase { "flac", 44100, 2, "", 0.01 },
                       FormatCase { "flac", 48000, 2, "-sample_fmt s32", 0.01 }, FormatCase { "flac", 96000, 2, "", 0.01 },
                       // MP3 has no 96 kHz.
                       FormatCase { "mp3", 44100, 2, "-c:a libmp3lame -b:a 256k", 0.05 },
                       FormatCase { "mp3", 48000, 2, "-c:a libmp3lame -b:a 320k", 0.05 },
                       FormatCase { "m4a", 44100, 2, "-c:a aac -b:a 256k", 0.05 },
                       FormatCase { "m4a", 48000, 1, "-c:a aac -b:a 128k", 0.05 },
                       FormatCase { "aac", 48000, 2, "-c:a aac -b:a 256k", 0.05 }));

//==================================================================================================
TEST (TrackAnalyser, ErrorTexts)
{
    EXPECT_EQ (TrackAnalyser::errorText (0), "");
    EXPECT_EQ (TrackAnalyser::errorText (1), "This file can't be decoded.");
    EXPECT_EQ (TrackAnalyser::errorText (2), "This file is shorter than 10 seconds.");
    EXPECT_EQ (TrackAnalyser::errorText (3), "This file is mostly silent.");
    EXPECT_EQ (TrackAnalyser::errorText (4), "Cancelled.");
    EXPECT_EQ (TrackAnalyser::errorText (5), "");
    EXPECT_EQ (TrackAnalyser::errorText (-1), "");
}

// Each case creates its own bad file, or none at all for the missing one, and expects the matching
// error without a curve. Partial reports are allowed before the failure shows, but a fraction of
// 1.0 stands for success and must not appear.
TEST (TrackAnalyser, FailuresOfFiles)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        int code;
    };

    const Case cases[] = {
        { "short.wav", [] (const juce::File& f) { return makeAudioFile (f, "sine=frequency=1000", 9.99, 48000, 2); },
          AnalysisResult::tooShort },
        { "silence.flac", [] (const juce::File& f) { return makeAudioFile (f, "aevalsrc=exprs=0", 20.0, 44100, 2); },
          AnalysisResult::mostlySilent },
        { "garbage.wav", [] (const juce::File& f) { return f.replaceWithText ("RIFF but nothing a reader could use"); },
          AnalysisResult::undecodable },
        { "missing.mp3", [] (const juce::File&) { return true; }, AnalysisResult::undecodable },
    };

    for (const auto& c : cases)
    {
        const auto file = temp / c.name;
        ASSERT_TRUE (c.make (file)) << c.name;

        int finalReports = 0;
        const auto result = TrackAnalyser::analyseFile (
            file, {}, [&] (double fraction, const ReferenceCurve&) { finalReports += fraction == 1.0 ? 1 : 0; });
        EXPECT_EQ (result.error, c.code) << c.name;
        EXPECT_FALSE (result.curve.has_value()) << c.name;
        EXPECT_EQ (finalReports, 0) << c.name << ": no final report for a failure";
        EXPECT_EQ (TrackAnalyser::errorText (result.error).isEmpty(), false);
    }
}

TEST (TrackAnalyser, FailuresOfReaders)
{
    const auto tone = sine (1000.0, 48000.0, 0.5f, 0.5f);

    struct Case
    {
        double rate;
        juce::int64 length;
        int channels;
        int code;
    };

    // Codes 1 and 2 are undecodable and too short. The last two cases lie one sample below ten
    // seconds: 479999 of 480000 at 48 kHz and 440999 of 441000 at 44.1 kHz, so the limit is
    // checked in samples at the file's own rate.
    for (const auto& c : { Case { 0.0, 480000, 2, 1 }, Case { -48000.0, 480000, 2, 1 }, Case { 48000.0, 0, 2, 1 },
                           Case { 48000.0, 480000, 0, 1 }, Case { 48000.0, 479999, 2, 2 }, Case { 44100.0, 440999, 1, 2 } })
    {
        SignalReader reader (c.rate, c.length, c.channels, tone);
        const auto result = TrackAnalyser::analyseReader (reader, {});
        EXPECT_EQ (result.error, c.code) << c.rate << " Hz, " << c.length << " samples, " << c.channels << " channels";
        EXPECT_EQ (reader.reads, 0); // decided before anything is read
    }

    // A reader that fails in the middle.
    SignalReader failing (48000.0, 48000 * 20, 2, tone);
    // The 20 s hold 200 blocks of 0.1 s, so the failure comes a quarter of the way in, long after
    // the up-front checks have passed. It must end the analysis with an error and not with a
    // result from the part already read.
    failing.failAfterReads = 50;
    EXPECT_EQ (TrackAnalyser::analyseReader (failing, {}).error, AnalysisResult::undecodable);
}

TEST (TrackAnalyser, ALengthClaimedByADamagedHeaderAllocatesNothingUpFront)
{
    // A damaged 64-bit length field can claim an absurd length: the analysis must neither throw
    // nor reserve memory for it, and stays cancellable while it reads what is really there.
    SignalReader reader (48000.0, (juce::int64) 1 << 60, 2, sine (1000.0, 48000.0, 0.5f, 0.5f));
    int polls = 0;
    AnalysisResult result;
    // The first three polls return false and let one block through each; the fourth cancels. That
    // gives exactly the three reads expected below and shows that the claimed length is not worked
    // through first.
    EXPECT_NO_THROW (result = TrackAnalyser::analyseReader (reader, {}, {}, [&] { return ++polls > 3; }));
    EXPECT_EQ (result.error, AnalysisResult::cancelled);
    EXPECT_EQ (reader.reads, 3);
}

TEST (TrackAnalyser, TenSecondsAt48kHz)
{
    SignalReader reader (48000.0, 480000, 2, sine (1000.0, 48000.0, 0.5f, 0.5f));
    const auto result = TrackAnalyser::analyseReader (reader, {});
    ASSERT_EQ (result.error, 0);
    const auto& c = *result.curve;

    EXPECT_EQ (c.durationSeconds, 10.0);
    // A window starting at 7 s would end exactly with the file, but a window completes only about
    // 0.2 s after its last second, so it is not counted.
    EXPECT_EQ (c.windowLoudness.size(), 7u); // windows starting at 0 .. 6 s
    EXPECT_EQ (c.blocks.momentary.size(), 100u);
    EXPECT_EQ (c.timeSeries.truePeak.size(), 100u);

    // The source facts belong to analyseFile.
    EXPECT_TRUE (c.id.isEmpty());
    EXPECT_TRUE (c.name.isEmpty());
    EXPECT_TRUE (c.sourceHash.isEmpty());
    EXPECT_EQ (c.sourceType, "file");

    // A 1 kHz sine at half scale in both channels: a mean square of 0.125 per channel, summed;
    // the K-weighting's gain at 1 kHz cancels the -0.691 of the loudness scale.
    EXPECT_NEAR (c.integrated, 10.0 * std::log10 (0.25), 0.05);
    EXPECT_NEAR (c.samplePeakMax, 20.0 * std::log10 (0.5), 0.01);
    // One period at 1 kHz is 48 samples, so a sample falls exactly on the crest. Sample peak and
    // true peak are therefore both 0.5, about -6.02 dB.
    EXPECT_NEAR (c.truePeakMax, 20.0 * std::log10 (0.5), 0.05);

    // The sine's band holds the window's whole power: about 0 dB relative to the loudness; the
    // side group is silent.
    const auto band = (int) std::floor (24.0 * std::log2 (1000.0 / 20.0));
    const auto level = std::max (c.windowBin (3, 0, band), c.windowBin (3, 0, band + 1));
    EXPECT_NEAR (level, 0.0, 0.8);
    // 24 bands lower is one octave down, at 500 Hz, where the tone must hardly leak.
    EXPECT_LT (c.windowBin (3, 0, band - 24), level - 60.0f);
    // Exactly -150 is the value stored for a band without power. Identical channels cancel
    // completely in the side signal, so no tolerance is needed.
    EXPECT_EQ (c.windowBin (3, 2, band), -150.0f);
}

// Only whole blocks count: 441000 + 4409 samples leave a rest one short of a block and give 100,
// while one sample more gives 101. At 11025 Hz, ten seconds are 110250 samples, of which 99 blocks
// of 1103 use 109197; the remaining 1053 are too few for another.
TEST (TrackAnalyser, BlockLengthFollowsTheRate)
{
    struct Case
    {
        double rate;
        juce::int64 length;
        size_t blocks;
    };

    // 44.1 kHz: 4410 samples a block; 11025 Hz: 1103 (1102.5 rounded up). The last, shorter block
    // is not in the series.
    for (const auto& c : { Case { 44100.0, 441000 + 4409, 100 }, Case { 44100.0, 441000 + 4410, 101 }, Case { 11025.0, 110250, 99 },
                           Case { 11025.0, 1103 * 100, 100 } })
    {
        SignalReader reader (c.rate, c.length, 2, sine (440.0, c.rate, 0.3f, 0.2f));
        const auto result = TrackAnalyser::analyseReader (reader, {});
        ASSERT_EQ (result.error, 0);
        EXPECT_EQ (result.curve->blocks.momentary.size(), c.blocks) << c.rate << " Hz, " << c.length;
        EXPECT_EQ (result.curve->blocks.leftRightMean.size(), c.blocks);
        EXPECT_EQ (result.curve->timeSeries.shortTerm.size(), c.blocks);
    }
}

TEST (TrackAnalyser, StereoStatisticsOfAnalyticSignals)
{
    // Left a sine, right the same sine at half the amplitude: correlation 1, balance
    // (0.25 - 1) / 1.25, width sqrt ((1.25 - 1) / (1.25 + 1)), RMS of the mean square per channel.
    SignalReader reader (48000.0, 48000 * 15, 2, sine (500.0, 48000.0, 0.5f, 0.25f));
    const auto result = TrackAnalyser::analyseReader (reader, {});
    ASSERT_EQ (result.error, 0);
    const auto& c = *result.curve;

    EXPECT_NEAR (c.correlation.p10, 1.0, 1e-4);
    EXPECT_NEAR (c.correlation.p90, 1.0, 1e-4);
    // Negative balance means left is louder: (0.03125 - 0.125) / 0.15625 is -0.6.
    EXPECT_NEAR (c.balance.p50, -0.6, 1e-4);
    EXPECT_NEAR (c.width.p50, std::sqrt (0.25 / 2.25), 1e-4);
    EXPECT_NEAR (c.rms.p50, 10.0 * std::log10 ((0.125 + 0.03125) / 2.0), 1e-3);

    // Opposite polarity: correlation -1.
    SignalReader inverted (48000.0, 48000 * 15, 2, sine (500.0, 48000.0, 0.5f, -0.5f));
    const auto opposite = TrackAnalyser::analyseReader (inverted, {});
    ASSERT_EQ (opposite.error, 0);
    EXPECT_NEAR (opposite.curve->correlation.p50, -1.0, 1e-4);
    // Squaring removes the sign, so inverting one channel leaves the balance at zero although the
    // correlation turns to -1.
    EXPECT_NEAR (opposite.curve->balance.p50, 0.0, 1e-4);
}

TEST (TrackAnalyser, MonoIsMeasuredAsIdenticalLeftAndRight)
{
    SignalReader mono (44100.0, 44100 * 12, 1,
                       [] (int, juce::int64 i)
                       {
                           return 0.3f * (float) std::sin (twoPi * 300.0 * (double) i / 44100.0)
                                  + 0.1f * (float) std::sin (twoPi * 5000.0 * (double) i / 44100.0);
                       });
    const auto result = TrackAnalyser::analyseReader (mono, {});
    ASSERT_EQ (result.error, 0);
    const auto& c = *result.curve;

    EXPECT_EQ (c.channels, 1);
    EXPECT_NEAR (c.correlation.p10, 1.0, 1e-5);
    EXPECT_NEAR (c.width.p90, 0.0, 1e-3);
    EXPECT_NEAR (c.balance.p50, 0.0, 1e-6);

    for (size_t w = 0; w < c.windowBins.size(); ++w)
        for (int b = 0; b < 240; ++b)
            ASSERT_EQ (c.windowBin (w, 2, b), -150.0f) << "window " << w << " band " << b;

    // Compared for exact equality over all blocks, since both sides come from the same samples.
    EXPECT_EQ (c.blocks.leftMeanSquare, c.blocks.rightMeanSquare);
}

TEST (TrackAnalyser, MostlySilentEvenWithThreeLoudWindows)
{
    // 40 s of which only the first 6 s are loud: 4 loud windows of 37 pass the gates, fewer than
    // a quarter are above -70 LUFS.
    SignalReader reader (48000.0, 48000 * 40, 2,
                         [] (int, juce::int64 i)
                         { return i < 48000 * 6 ? 0.5f * (float) std::sin (twoPi * 1000.0 * (double) i / 48000.0) : 0.0f; });
    // A window starting at 4 or 5 s still contains some of the tone, so 6 of the 37 windows are
    // above the limit. That is about 16 %, below the required quarter.
    EXPECT_EQ (TrackAnalyser::analyseReader (reader, {}).error, AnalysisResult::mostlySilent);

    // The same with the loud part over a third of the file is analysed.
    SignalReader louder (48000.0, 48000 * 40, 2,
                         [] (int, juce::int64 i)
                         { return i < 48000 * 14 ? 0.5f * (float) std::sin (twoPi * 1000.0 * (double) i / 48000.0) : 0.0f; });
    // Windows starting at 0 to 13 s contain some of the tone: 14 of 37, about 38 %.
    EXPECT_EQ (TrackAnalyser::analyseReader (louder, {}).error, 0);
}

// One NaN in the right channel at 5 s must spoil neither the gated loudness, the stereo statistics
// nor any window. It stays visible in the true peak, which is reported as infinite.
TEST (TrackAnalyser, NonFiniteSamplesDoNotPoisonTheAnalysis)
{
    SignalReader reader (48000.0, 48000 * 12, 2,
                         [] (int ch, juce::int64 i)
                         {
                             if (ch == 1 && i == 48000 * 5)
                                 return std::numeric_limits<float>::quiet_NaN();

                             return 0.5f * (float) std::sin (twoPi * 1000.0 * (double) i / 48000.0);
                         });
    const auto result = TrackAnalyser::analyseReader (reader, {});
    ASSERT_EQ (result.error, 0);
    const auto& c = *result.curve;

    EXPECT_TRUE (std::isfinite (c.integrated));
    EXPECT_EQ (c.truePeakMax, INFINITY); // the engine's sign of a broken sample
    EXPECT_TRUE (std::isfinite (c.correlation.p50));

    for (auto l : c.windowLoudness)
        EXPECT_TRUE (std::isfinite (l));
}

TEST (TrackAnalyser, ProgressReportsAndCancellation)
{
    SignalReader reader (44100.0, 44100 * 20, 2, sine (440.0, 44100.0, 0.4f, 0.3f));

    TrackAnalyser::Options everyBlock;
    // A pacing of zero removes the wall-clock limit, so a report follows each block once enough
    // windows exist. This makes the number of reports independent of the machine's speed.
    everyBlock.progressSeconds = 0.0;
    std::vector<double> fractions;
    std::vector<size_t> windows;

    const auto result = TrackAnalyser::analyseReader (
        reader, everyBlock,
        [&] (double f, const ReferenceCurve& partial)
        {
            fractions.push_back (f);
            windows.push_back (partial.windowLoudness.size());

            if (f < 1.0)
            {
                EXPECT_TRUE (std::isfinite (partial.integrated));
                EXPECT_FALSE (std::isnan (partial.curves[(size_t) ReferenceCurve::curveIndex (0, 1, 100)]));
            }
        });

    ASSERT_EQ (result.error, 0);
    // The 20 s are 200 blocks. Two windows exist after a little over 4 s, which leaves more than
    // 150 blocks that can report.
    ASSERT_GT (fractions.size(), 100u);
    EXPECT_EQ (fractions.back(), 1.0);
    EXPECT_EQ (windows.back(), result.curve->windowLoudness.size());
    EXPECT_GE (windows.front(), 2u); // nothing is reported before two windows exist
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    // Together with the sorted order this proves that 1.0 is reported exactly once, at the end.
    EXPECT_LT (fractions[fractions.size() - 2], 1.0);

    // Default pacing: reports at most every half second of wall-clock time, plus the final one.
    int reports = 0;
    // Taken before the analysis starts, so the elapsed time is never shorter than the analysis and
    // the bound also holds on a slow machine. The reader can be used again because it keeps no
    // position.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ (TrackAnalyser::analyseReader (reader, {}, [&] (double, const ReferenceCurve&) { ++reports; }).error, 0);
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    EXPECT_LE (reports, 1 + (int) std::floor (elapsedSeconds / 0.5));

    // Cancel before the first block: nothing is read.
    SignalReader first (44100.0, 44100 * 20, 2, sine (440.0, 44100.0, 0.4f, 0.3f));
    const auto cancelled = TrackAnalyser::analyseReader (first, {}, {}, [] { return true; });
    EXPECT_EQ (cancelled.error, AnalysisResult::cancelled);
    EXPECT_FALSE (cancelled.curve.has_value());
    EXPECT_EQ (first.reads, 0);

    // Cancel later: honoured before the next block.
    SignalReader later (44100.0, 44100 * 20, 2, sine (440.0, 44100.0, 0.4f, 0.3f));
    int polls = 0;
    int laterReports = 0;
    const auto stopped = TrackAnalyser::analyseReader (
        later, everyBlock, [&] (double, const ReferenceCurve&) { ++laterReports; }, [&] { return ++polls > 60; });
    EXPECT_EQ (stopped.error, AnalysisResult::cancelled);
    // Polls 1 to 60 let one block each through and poll 61 cancels. Those 60 blocks are 6 s of
    // audio, enough for the two windows a report needs, so some reports must have arrived.
    EXPECT_EQ (later.reads, 60);
    EXPECT_GT (laterReports, 0);
}

//==================================================================================================
TEST (TrackAnalyser, FileFactsAndTitle)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    TempFolder temp;

    const auto titled = temp / "with title.wav";
    ASSERT_TRUE (makeAudioFile (titled, "sine=frequency=440", 12.0, 44100, 2, { "-metadata", "title=  A Title  " }));
    // Stripping the metadata leaves no title, so the name has to fall back to the file name
    // without its extension.
    const auto untitled = temp / "No Tags.flac";
    ASSERT_TRUE (makeAudioFile (untitled, "sine=frequency=440", 12.0, 44100, 2, { "-map_metadata", "-1" }));

    const auto a = TrackAnalyser::analyseFile (titled, {});
    ASSERT_EQ (a.error, 0);
    EXPECT_EQ (a.curve->name, "A Title");
    EXPECT_EQ (a.curve->sourcePath, titled.getFullPathName());
    EXPECT_EQ (a.curve->sourceSize, titled.getSize());
    EXPECT_EQ (a.curve->sourceHash, zizivedi::hashSourceFile (titled));
    EXPECT_EQ (a.curve->colour, "#7D86FF");
    EXPECT_EQ (a.curve->sourceType, "file");
    EXPECT_TRUE (std::regex_match (a.curve->id.toStdString(), std::regex ("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << a.curve->id;
    EXPECT_TRUE (
        std::regex_match (a.curve->created.toStdString(), std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z))")))
        << a.curve->created;

    const auto b = TrackAnalyser::analyseFile (untitled, {});
    ASSERT_EQ (b.error, 0);
    EXPECT_EQ (b.curve->name, "No Tags");
    EXPECT_NE (b.curve->id, a.curve->id);
}

TEST (TrackAnalyser, TitleFromMetadata)
{
    const juce::String copyrightNam (juce::CharPointer_UTF8 ("\xc2\xa9NAM"));

    struct Case
    {
        std::vector<std::pair<juce::String, juce::String>> pairs;
        const char* title;
    };

    // The cases show the rules: keys match regardless of case, values are trimmed, a blank title
    // is passed over in favour of the next match, and a key may merely end in "title". "titles"
    // and "name" do not match, and without any match the result is empty.
    const Case cases[] = {
        { { { "artist", "X" }, { "TITLE", "  Song  " } }, "Song" },
        { { { "INAM", "Info name" } }, "Info name" },
        { { { copyrightNam, "Atom name" } }, "Atom name" },
        { { { "TrackTitle", "Ends in title" } }, "Ends in title" },
        { { { "title", "   " }, { "subtitle", "Second" } }, "Second" },
        { { { "titles", "no" }, { "name", "no" } }, "" },
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        juce::StringPairArray metadata;

        for (const auto& [key, value] : c.pairs)
            metadata.set (key, value);

        EXPECT_EQ (zizivedi::titleFromMetadata (metadata), c.title);
    }
}

TEST (TrackAnalyser, HashOfTheFirstMebibyteMatchesSha256sum)
{
    ASSERT_TRUE (haveProgram ("sha256sum"));
    ASSERT_TRUE (haveProgram ("dd"));
    TempFolder temp;
    juce::Random random (3);

    const auto sha256sum = [] (const juce::File& f) {
        return runCommand ({ "sha256sum", "-b", f.getFullPathName() }).output.upToFirstOccurrenceOf (" ", false, false);
    };

    // The sizes surround the 1 MiB limit: empty, well below, exactly at it, one byte above and far
    // above. For the last two the bytes behind the limit must not change the hash.
    for (const auto size : { 0, 1000, 1048576, 1048577, 3 * 1048576 + 17 })
    {
        const auto file = temp / ("data-" + juce::String (size));
        juce::MemoryBlock data ((size_t) size);

        for (size_t i = 0; i < data.getSize(); ++i)
            data[i] = (char) random.nextInt (256);

        // JUCE's replaceWithData deletes the file when it is given no bytes, so the empty file has
        // to be created explicitly.
        if (size == 0)
        {
            ASSERT_TRUE (file.create());
        }
        else
        {
            ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        }

        const auto head = temp / ("head-" + juce::String (size));
        // One block of 1048576 bytes copies at most the first mebibyte, and a smaller file
        // completely. Hashing this copy with sha256sum gives an independent reference.
        ASSERT_EQ (runCommand ({ "dd", "if=" + file.getFullPathName(), "of=" + head.getFullPathName(), "bs=1048576", "count=1" }).exitCode,
                   0);

        const auto hash = zizivedi::hashSourceFile (file);
        EXPECT_EQ (hash.length(), 64);
        EXPECT_EQ (hash, sha256sum (head)) << size;
        EXPECT_EQ (hash, hash.toLowerCase());
    }

    // A missing file and a folder both yield an empty string instead of the hash of no data.
    EXPECT_EQ (zizivedi::hashSourceFile (temp / "missing"), "");
    EXPECT_EQ (zizivedi::hashSourceFile (temp.get()), "");
}

TEST (TrackAnalyser, PercentilesOf)
{
    // The values are sorted and interpolated linearly at position p * (n - 1). For 1, 2, 3, 4 the
    // tenth percentile is at 0.3, giving 1.3, the median at 1.5, giving 2.5, and the ninetieth at
    // 2.7, giving 3.7. No values give NaN.
    const auto p = zizivedi::percentilesOf ({ 4.0f, 1.0f, 3.0f, 2.0f });
    EXPECT_FLOAT_EQ (p.p10, 1.3f);
    EXPECT_FLOAT_EQ (p.p50, 2.5f);
    EXPECT_FLOAT_EQ (p.p90, 3.7f);

    const auto none = zizivedi::percentilesOf ({});
    EXPECT_TRUE (std::isnan (none.p10) && std::isnan (none.p50) && std::isnan (none.p90));
}

TEST (TrackAnalyser, ResultRoundTripsThroughTheCurveFile)
{
    SignalReader reader (44100.0, 44100 * 12, 2, sine (440.0, 44100.0, 0.4f, 0.3f));
    const auto result = TrackAnalyser::analyseReader (reader, {});
    ASSERT_EQ (result.error, 0);

    // The curves a reader rebuilds from the stored windows equal those of the analysis.
    auto rebuilt = *result.curve;
    rebuilt.rebuildCurves (rebuilt.absoluteGate, rebuilt.relativeGate);
    // Compares the bits, which is stricter than a tolerance and also lets identical NaN entries
    // match, where a floating-point comparison would not.
    EXPECT_EQ (std::memcmp (rebuilt.curves.data(), result.curve->curves.data(), sizeof (rebuilt.curves)), 0);
}

} // namespace

namespace
{
// Runs the same analysis in parallel and expects results identical to a single run, so state
// shared between analyses would show as a difference.
TEST (TrackAnalyserThreaded, AnalysesOnSeveralThreadsAtOnceMatchOneAlone)
{
    const auto signal = [] (int ch, juce::int64 i)
    {
        const auto t = (double) i / 44100.0;
        return (ch == 0 ? 0.4f : 0.3f) * (float) std::sin (twoPi * (ch == 0 ? 440.0 : 660.0) * t) * (float) (0.6 + 0.4 * std::sin (t));
    };

    SignalReader alone (44100.0, 44100 * 12, 2, signal);
    const auto expected = TrackAnalyser::analyseReader (alone, {});
    ASSERT_EQ (expected.error, 0);

    constexpr int threads = 3;
    // Sized before the threads start and not resized afterwards, so each worker can write its own
    // element without a lock. The elements are read only after the joins.
    std::vector<AnalysisResult> results (threads);
    std::vector<std::thread> workers;
    std::atomic<int> reports { 0 };

    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back (
            [&, t]
            {
                SignalReader reader (44100.0, 44100 * 12, 2, signal);
                TrackAnalyser::Options options;
                options.progressSeconds = 0.0;
                results[(size_t) t] = TrackAnalyser::analyseReader (reader, options, [&] (double, const ReferenceCurve&) { ++reports; });
            });
    }

    for (auto& w : workers)
        w.join();

    EXPECT_GT (reports.load(), threads);

    for (const auto& r : results)
    {
        ASSERT_EQ (r.error, 0);
        EXPECT_EQ (r.curve->integrated, expected.curve->integrated);
        EXPECT_EQ (r.curve->windowBins, expected.curve->windowBins);
        EXPECT_EQ (std::memcmp (r.curve->curves.data(), expected.curve->curves.data(), sizeof (r.curve->curves)), 0);
    }
}
} // namespace

TEST (TrackAnalyser, AHeaderClaimingThousandsOfChannelsReadsOnlyTheTwoItMeasures)
{
    // 65535 channels at a rate of 400 MHz: a block buffer for every channel would need 10 TB.
    SignalReader reader (4.0e8, (juce::int64) 4.0e9, 65535, sine (1000.0, 48000.0, 0.5f, 0.5f));
    AnalysisResult result;
    int polls = 0;
    // The length is ten seconds at this rate, so the header passes the length check. One poll lets
    // a block of 40 million samples through before the second cancels; two float channels of it
    // take 320 MB.
    EXPECT_NO_THROW (result = TrackAnalyser::analyseReader (reader, {}, {}, [&] { return ++polls > 1; }));
    EXPECT_EQ (result.error, AnalysisResult::cancelled);
}

namespace
{
// The spectrum runs on a thread of its own: a progress report still holds exactly the windows of
// the audio read so far (window i completes once about i + 3.2 s are in), as the final curve has
// them.
TEST (TrackAnalyserThreaded, PartialCurvesHoldTheWindowsOfAllTheAudioRead)
{
    SignalReader reader (44100.0, 44100 * 15, 2, sine (440.0, 44100.0, 0.4f, 0.3f));
    TrackAnalyser::Options everyBlock;
    everyBlock.progressSeconds = 0.0;
    std::vector<std::pair<double, std::vector<float>>> reports;

    const auto result = TrackAnalyser::analyseReader (
        reader, everyBlock, [&] (double f, const ReferenceCurve& partial) { reports.emplace_back (f, partial.windowLoudness); });
    ASSERT_EQ (result.error, 0);
    ASSERT_GT (reports.size(), 100u);
    EXPECT_EQ (reports.back().second, result.curve->windowLoudness);

    for (const auto& [fraction, windows] : reports)
    {
        // With 10.0 s read, the bounds below allow 7 or 8 windows. A report needs two windows, so
        // more than 3.35 s have been read and the subtraction can't turn negative before the cast.
        const auto readSeconds = fraction * 15.0 + 0.1; // a report follows the block at the fraction
        ASSERT_GE (windows.size(), (size_t) std::floor (readSeconds - 3.35) + 1) << readSeconds;
        ASSERT_LE (windows.size(), (size_t) std::floor (readSeconds - 3.0) + 1) << readSeconds;
        // Windows already reported must equal the start of the final list bit for bit; later audio
        // may add windows but not alter earlier ones.
        ASSERT_TRUE (std::equal (windows.begin(), windows.end(), result.curve->windowLoudness.begin())) << readSeconds;
    }
}
} // namespace
