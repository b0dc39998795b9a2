/*
 * Encodes one known two-tone signal with ffmpeg in several formats, reads each file back through
 * AudioFileReader and compares the samples with a formula. Each CodecCase supplies a file
 * extension, encoder arguments and the kind of comparison. Lossless cases are checked sample by
 * sample and return early; lossy ones must first align best at lag 0 and then pass a
 * signal-to-noise limit.
 */
#include "library/AudioFileReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{

using namespace zizivedi::test;

struct CodecCase
{
    const char* extension;
    const char* codecArgs;
    bool exact; ///< lossless: sample values must match the 16-bit source
};

constexpr double testSeconds = 1.0;
constexpr int testRate = 44100;
constexpr int maxLag = 200; ///< samples either way searched for a lossy codec's alignment

/** The test signal: a 1 kHz sine on the left and 0.5 of a 330 Hz sine on the right, in
    16-bit steps so that lossless formats must reproduce it exactly. */
float expectedSample (int channel, int index)
{
    const auto t = index / (double) testRate;
    const auto v = channel == 0 ? 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)
                                : 0.25 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t);
    return (float) (std::round (v * 32767.0) / 32768.0);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CodecCase.
void PrintTo (const CodecCase& c, std::ostream* os)
{
    *os << c.extension;
}

class AudioCodecs : public ::testing::TestWithParam<CodecCase>
{
};

TEST_P (AudioCodecs, ReadBackThroughTheAudioFileReader)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));

    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp / (juce::String ("tone.") + c.extension);

    juce::StringArray args;
    // Splits at spaces with no quote characters, so a single argument in codecArgs can't contain a
    // space.
    args.addTokens (c.codecArgs, " ", "");
    args.removeEmptyStrings();

    // Must stay the same formula as expectedSample(); the bar separates the left expression from
    // the right.
    const juce::String source = "aevalsrc=exprs='0.5*sin(2*PI*1000*t)|0.25*sin(2*PI*330*t)'";
    ASSERT_TRUE (makeAudioFile (file, source, testSeconds, testRate, 2, args));

    const auto reader = zizivedi::AudioFileReader::open (file);
    ASSERT_NE (reader, nullptr) << "no reader for " << c.extension;

    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, testRate);

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, frames);
    ASSERT_TRUE (reader->read (&audio, 0, frames, 0, true, true));

    const auto expectedFrames = (int) (testSeconds * testRate);

    if (c.exact)
    {
        ASSERT_EQ (frames, expectedFrames);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR (audio.getSample (ch, i), expectedSample (ch, i), 1.0f / 32768.0f)
                    << c.extension << " channel " << ch << " sample " << i;
        return;
    }

    // Lossy: gapless decoding gives the source's frames, aligned at sample 0. Among small lags
    // the error is least at none.
    ASSERT_EQ (frames, expectedFrames);

    auto bestOffset = 0;
    auto bestError = std::numeric_limits<double>::max();

    // With i from 2000 to 5999, the lags reach samples 1800 to 6199, inside the 44100 frames. A
    // larger maxLag must stay below 2000. At lag 44 the left tone, whose period is 44.1 samples,
    // nearly matches again, but the right tone is a third of its 133.6-sample period off.
    for (int offset = -maxLag; offset <= maxLag; ++offset)
    {
        double error = 0.0;

        // Both channels: the left tone alone repeats every 882 samples.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2000; i < 6000; ++i)
                error += std::pow (audio.getSample (ch, offset + i) - expectedSample (ch, i), 2.0);

        if (error < bestError)
        {
            bestError = error;
            bestOffset = offset;
        }
    }

    EXPECT_EQ (bestOffset, 0);

    double signal = 0.0, noise = 0.0;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Leaves out 4000 frames at each end, so errors at the file's edges don't count towards
        // the ratio.
        for (int i = 4000; i < expectedFrames - 4000; ++i)
        {
            const auto e = expectedSample (ch, i);
            signal += e * e;
            noise += std::pow (audio.getSample (ch, bestOffset + i) - e, 2.0);
        }
    }

    // 30 dB means the error's energy is below a thousandth of the signal's, summed over both
    // channels.
    EXPECT_GT (10.0 * std::log10 (signal / noise), 30.0) << "offset " << bestOffset;
}

// The extension becomes the test's name suffix, so it must be unique among the cases and purely
// alphanumeric.
INSTANTIATE_TEST_SUITE_P (Formats, AudioCodecs,
                          ::testing::Values (CodecCase { "wav", "-c:a pcm_s16le", true }, CodecCase { "aiff", "-c:a pcm_s16be", true },
                                             CodecCase { "flac", "-c:a flac -sample_fmt s16", true },
                                             CodecCase { "mp3", "-c:a libmp3lame -b:a 192k", false },
                                             CodecCase { "ogg", "-c:a libvorbis -q:a 6", false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.extension); });

} // namespace
