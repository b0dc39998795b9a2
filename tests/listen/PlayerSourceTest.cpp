/*
 * Checks PlayerSource against signals whose right output can be worked out: ramps that name their
 * frames, a constant, sines, a click and noise. The fixture's tests have ffmpeg write float WAV
 * files into a temporary folder, open them with AudioFileReader, give the reader to a PlayerSource
 * with an output rate of 48000 Hz, seek, and pull samples through readFrames. Output frame j then
 * stands for the file time of the seek plus j / 48000 s. The last test needs no file, as it only
 * asks which pairs of rates can be played.
 */
#include "listen/PlayerSource.h"
#include "library/AudioFileReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using zizivedi::AudioFileReader;
using zizivedi::PlayerSource;
using namespace zizivedi::test;

// A power of two (2^-20), so scaling a frame index only changes the float's exponent. Indexes up
// to 2^24 stay exact, and the tests may compare with == instead of a tolerance.
constexpr double rampScale = 1.0 / 1048576.0; // a ramp sample is its frame index times this

/** A 32-bit float WAV that ffmpeg computes from one aevalsrc expression per channel. */
juce::File makeFloatFile (const TempFolder& folder, const juce::String& name, const juce::String& expressions, double seconds, int rate,
                          int channels)
{
    const auto file = folder / name;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the file.
    EXPECT_TRUE (makeAudioFile (file, "aevalsrc=exprs='" + expressions + "'", seconds, rate, channels, { "-c:a", "pcm_f32le" }));
    return file;
}

struct Output
{
    std::vector<float> left, right;
};

/** Reads frames output frames from the source in blocks of up to blockSize. */
Output readFrames (PlayerSource& source, int frames, int blockSize = 256)
{
    Output out;
    out.left.resize ((size_t) frames);
    out.right.resize ((size_t) frames);
    for (int done = 0; done < frames;)
    {
        // The last block is shortened to what is left: 20000 frames in blocks of 77 are 259 full
        // blocks and one of 57.
        const auto n = std::min (blockSize, frames - done);
        source.read (out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

// Root mean square of x from index from to its end. from must be below x.size(), or the division
// is by zero.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (auto i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

class PlayerSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (haveProgram ("ffmpeg")); }

    // Several cases of one test write the same file name, such as click.wav. Their readers are
    // local to the case, so the old one is closed before the file is written again.
    TempFolder folder;
};

TEST_F (PlayerSourceTest, SameRateIsTheFileBitForBitFromAnySeek)
{
    struct Case
    {
        int channels;
        double seekSeconds;
        int blockSize;
    };
    // The seeks cover whole frames and one between frames (0.7001 s is frame 33604.8). From 2.99 s
    // only 480 of the file's 144000 frames are left, so that case also reads beyond the end. The
    // odd block sizes shift where the source has to refill.
    const Case cases[] = { { 2, 0.0, 256 }, { 2, 0.5, 1 }, { 2, 1.2345, 77 }, { 2, 2.99, 256 }, { 1, 0.0, 256 }, { 1, 0.7001, 129 } };

    const auto stereo = makeFloatFile (folder, "ramp2.wav", "n/1048576|-n/1048576", 3.0, 48000, 2);
    const auto mono = makeFloatFile (folder, "ramp1.wav", "n/1048576", 3.0, 48000, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels from " + juce::String (c.seekSeconds) + " s");
        auto reader = AudioFileReader::open (c.channels == 2 ? stereo : mono);
        ASSERT_NE (reader, nullptr);
        PlayerSource source (*reader, 48000.0);
        EXPECT_TRUE (source.isDirect());
        EXPECT_EQ (source.getNumAntiAliasSections(), 0);

        source.seek (c.seekSeconds);
        // A seek between two frames starts at the nearer one: 0.7001 s gives frame 33605.
        const auto first = (std::int64_t) std::llround (c.seekSeconds * 48000.0);
        const int frames = 20000;
        const auto out = readFrames (source, frames, c.blockSize);
        // The time counts on from the seconds that were asked for, not from the rounded frame;
        // 1e-9 s is far less than the 4 microseconds between the two at 0.7001 s.
        EXPECT_NEAR (source.getTime(), c.seekSeconds + frames / 48000.0, 1e-9);

        // Mismatches are counted and checked once, so a shifted output gives one failure and not
        // 20000.
        int mismatches = 0;
        for (int i = 0; i < frames; ++i)
        {
            const auto frame = first + i;
            // Beyond the last file frame the source has to deliver silence.
            const auto expected = frame < reader->lengthInSamples ? (float) (frame * rampScale) : 0.0f;
            // A mono file has to come out alike on both sides, while the stereo ramp has its right
            // channel negated.
            const auto expectedRight = c.channels == 2 ? -expected : expected;
            if (out.left[(size_t) i] != expected || out.right[(size_t) i] != expectedRight)
                ++mismatches;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST_F (PlayerSourceTest, ResamplingPassesAConstantAtUnity)
{
    // One rate below the output rate and one above it, since only the second needs the anti-alias
    // filter.
    for (const int rate : { 44100, 96000 })
    {
        SCOPED_TRACE (rate);
        auto reader = AudioFileReader::open (makeFloatFile (folder, "dc" + juce::String (rate) + ".wav", "0.5", 3.0, rate, 1));
        ASSERT_NE (reader, nullptr);
        PlayerSource source (*reader, 48000.0);
        EXPECT_FALSE (source.isDirect());
        EXPECT_EQ (source.getNumAntiAliasSections() > 0, rate > 48000);

        source.seek (1.0);
        // 0.2 s from the middle of a 3 s file, so that the file's start and end have no part in
        // the result.
        const auto out = readFrames (source, 9600);
        float worstDb = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            worstDb = std::max (worstDb, std::abs (20.0f * std::log10 (out.left[i] / 0.5f)));
        // The elliptic low-pass ripples by up to 0.05 dB in its pass band, also at DC.
        EXPECT_LT (worstDb, rate > 48000 ? 0.05f : 0.001f);
    }
}

TEST_F (PlayerSourceTest, ResampledSineMatchesTheAnalyticSignal)
{
    struct Case
    {
        double frequency;
        double maxErrorDb;
    };
    // The limit is looser at 18 kHz, which lies much closer to the file's Nyquist frequency of
    // 22050 Hz.
    for (const auto& c : { Case { 1000.0, -100.0 }, Case { 18000.0, -80.0 } })
    {
        SCOPED_TRACE (c.frequency);
        const auto expression = "0.5*sin(2*PI*" + juce::String (c.frequency) + "*t)";
        auto reader = AudioFileReader::open (makeFloatFile (folder, "sine.wav", expression, 3.0, 44100, 1));
        ASSERT_NE (reader, nullptr);
        PlayerSource source (*reader, 48000.0);

        const double seekSeconds = 1.0;
        source.seek (seekSeconds);
        const auto out = readFrames (source, 48000, 200);

        double error = 0.0, signal = 0.0;
        for (size_t j = 0; j < out.left.size(); ++j)
        {
            // No delay is allowed for, so latency in the source would count as error. One output
            // frame of shift at 1 kHz is 0.13 rad, which alone gives about -18 dB.
            const auto t = seekSeconds + (double) j / 48000.0;
            const auto expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * t);
            error += (out.left[j] - expected) * (out.left[j] - expected);
            signal += expected * expected;
            // The file is mono, so both outputs must be identical and the error of the left one
            // speaks for both.
            ASSERT_EQ (out.left[j], out.right[j]);
        }
        // Error energy relative to signal energy, in dB; both sums run over the same frames, so
        // their number cancels out.
        EXPECT_LT (10.0 * std::log10 (error / signal), c.maxErrorDb);
    }
}

TEST_F (PlayerSourceTest, AClickComesOutAtItsFileTime)
{
    struct Case
    {
        int fileRate;
        double clickSeconds, seekSeconds;
    };
    const Case cases[] = { { 48000, 1.5, 0.5 },  { 44100, 1.5, 0.5 },  { 44100, 0.25, 0.0 }, { 96000, 1.5, 0.5 },
                           { 96000, 0.25, 0.0 }, { 44100, 2.0, 1.37 }, { 88200, 1.1, 0.3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz, click at " + juce::String (c.clickSeconds) + " s after a seek to "
                      + juce::String (c.seekSeconds) + " s");
        // The click is a single file frame of value 1, for example frame 97020 for 1.1 s at 88200
        // Hz.
        const auto clickFrame = (int) std::lround (c.clickSeconds * c.fileRate);
        auto reader = AudioFileReader::open (
            makeFloatFile (folder, "click.wav", "eq(n\\," + juce::String (clickFrame) + ")", 3.0, c.fileRate, 1));
        ASSERT_NE (reader, nullptr);
        PlayerSource source (*reader, 48000.0);
        source.seek (c.seekSeconds);
        // Two seconds are enough for the click, which comes at most 1 s after the seek.
        const auto out = readFrames (source, 96000);

        // Resampling spreads the click over neighbouring frames, so the largest magnitude marks
        // its time.
        size_t peak = 0;
        for (size_t i = 0; i < out.left.size(); ++i)
            if (std::abs (out.left[i]) > std::abs (out.left[peak]))
                peak = i;

        // For example, a click at 2.0 s after a seek to 1.37 s belongs at output frame 0.63 *
        // 48000 = 30240, whatever the file's rate.
        EXPECT_NEAR ((double) peak, (c.clickSeconds - c.seekSeconds) * 48000.0, 1.0);
    }
}

TEST_F (PlayerSourceTest, DownsamplingRemovesContentAboveTheOutputNyquist)
{
    // Returns the output level of a tone in a 96 kHz file, leaving out the first 4800 frames (0.1
    // s) so that a filter settling after the seek does not count.
    const auto level = [this] (double frequency)
    {
        const auto expression = "0.5*sin(2*PI*" + juce::String (frequency) + "*t)";
        auto reader = AudioFileReader::open (makeFloatFile (folder, "tone.wav", expression, 2.0, 96000, 1));
        EXPECT_NE (reader, nullptr);
        PlayerSource source (*reader, 48000.0);
        source.seek (0.5);
        return rms (readFrames (source, 48000).left, 4800);
    };

    const auto inBand = level (1000.0);
    const auto aliased = level (30000.0); // would fold to 18 kHz
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2), about 0.354. This shows that the
    // reference level for the next check is itself right.
    EXPECT_NEAR (20.0 * std::log10 (inBand / (0.5 / std::sqrt (2.0))), 0.0, 0.05);
    EXPECT_LT (20.0 * std::log10 (aliased / inBand), -60.0);
}

TEST_F (PlayerSourceTest, ASeekGivesTheSamplesOfAnUninterruptedRead)
{
    // Noise, so that every output depends on every tap and on the exact position.
    auto reader = AudioFileReader::open (makeFloatFile (folder, "noise.wav", "random(0)-0.5|random(1)-0.5", 4.0, 44100, 2));
    ASSERT_NE (reader, nullptr);
    PlayerSource source (*reader, 48000.0);
    source.seek (0.0);
    // Read in blocks of 97 here and of 256 below, so the samples must not depend on the block size
    // either.
    const auto whole = readFrames (source, 4 * 48000, 97);

    for (const double seekSeconds : { 0.001, 1.0, 2.345 })
    {
        SCOPED_TRACE (seekSeconds);
        source.seek (seekSeconds);
        // 0.001 s is output frame 48 but file frame 44.1, so the seek has to restore the fraction
        // too.
        const auto from = (size_t) std::llround (seekSeconds * 48000.0);
        const auto part = readFrames (source, 60000, 256);
        // Keeps std::equal inside whole. The latest part starts at 112560 and ends at 172560 of
        // 192000 frames.
        ASSERT_LE (from + part.left.size(), whole.left.size());
        EXPECT_TRUE (std::equal (part.left.begin(), part.left.end(), whole.left.begin() + (std::ptrdiff_t) from));
        EXPECT_TRUE (std::equal (part.right.begin(), part.right.end(), whole.right.begin() + (std::ptrdiff_t) from));
    }
}

// At 127 times the output rate a read of 256 frames needs more file frames than the source
// buffers at once.
TEST_F (PlayerSourceTest, TheHighestPlayableRateStillPlaysTheFile)
{
    // 127 file frames per output frame, so a block of 256 takes 32512 file frames.
    const int rate = 127 * 48000;
    auto reader = AudioFileReader::open (makeFloatFile (folder, "fast.wav", "0.5*sin(2*PI*1000*t)", 0.4, rate, 1));
    ASSERT_NE (reader, nullptr);
    PlayerSource source (*reader, 48000.0);
    source.seek (0.1);
    const auto out = readFrames (source, 9600);

    double error = 0.0, signal = 0.0;
    for (size_t j = 0; j < out.left.size(); ++j)
    {
        const auto expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (0.1 + (double) j / 48000.0));
        error += (out.left[j] - expected) * (out.left[j] - expected);
        signal += expected * expected;
    }
    EXPECT_LT (10.0 * std::log10 (error / signal), -50.0);
    // The seek to 0.1 s plus 9600 / 48000 s.
    EXPECT_NEAR (source.getTime(), 0.3, 1e-9);
}

TEST (PlayerSource, PlaysOnlyFiniteRatesUpTo127TimesTheOutput)
{
    struct Case
    {
        double fileRate, outputRate;
        bool playable;
    };
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The limit is a ratio and is inclusive: 38100 / 300 is just 127 and plays, 48000 / 300 is 160
    // and does not. Zero, negative, infinite and NaN rates must be refused, whichever side they
    // come from where they are tried.
    const Case cases[] = { { 44100, 48000, true },
                           { 127 * 48000.0, 48000, true },
                           { 127 * 48000.0 + 1, 48000, false },
                           { 8000, 192000, true },
                           { 0, 48000, false },
                           { -44100, 48000, false },
                           { inf, 48000, false },
                           { nan, 48000, false },
                           { 48000, 0, false },
                           { 48000, nan, false },
                           { 48000, 300, false },
                           { 38100, 300, true } };
    for (const auto& c : cases)
        EXPECT_EQ (PlayerSource::canPlay (c.fileRate, c.outputRate), c.playable) << c.fileRate << " at " << c.outputRate;
}

} // namespace
