/*
 * Audio file helpers for the self-tests, plus a comparison of two analyses. Files are read whole
 * into stereo buffers by readStereo, then resampled or trimmed in memory and written back through
 * writeFloatWav. Failures come back as false or -1, with no message, so the caller does the
 * reporting. The curve comparison works on finished analyses and touches no file.
 */
#include "app/selftest/SelfCheckAudio.h"

#include "analysis/BandLayout.h"
#include "analysis/Resampler.h"
#include "app/selftest/SelfCheckReport.h"
#include "library/AudioFileReader.h"

#include <cmath>

namespace zizivedi::app
{

bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& buffer, int start, int count, double sampleRate)
{
    // The output stream would append to an existing file, leaving the old WAV in front of the new
    // one.
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return false;

    // Released only once a writer exists: when createWriterFor returns null it has not taken the
    // stream, and the unique_ptr must still delete it.
    stream.release(); // the writer owns it now
    const auto ok = writer->writeFromAudioSampleBuffer (buffer, start, count);
    // Destroying the writer completes the WAV header and closes the stream, so the file can be
    // read as soon as this function returns.
    writer.reset();
    return ok;
}

bool readStereo (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
{
    const auto reader = AudioFileReader::open (file);

    // AudioBuffer counts frames in int, so a longer file is refused before the cast below could
    // overflow.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    const auto frames = (int) reader->lengthInSamples;
    out.setSize (2, frames);
    rate = reader->sampleRate;

    if (! reader->read (&out, 0, frames, 0, true, true))
        return false;

    // The right channel is filled from the left here, so callers can rely on two channels.
    if (reader->numChannels == 1)
        out.copyFrom (1, 0, out, 0, 0, frames);

    return true;
}

bool convertFileToRate (const juce::File& source, double targetRate, const juce::File& target)
{
    juce::AudioBuffer<float> input;
    double sourceRate = 0.0;

    if (! readStereo (source, input, sourceRate) || input.getNumSamples() < 1 || sourceRate <= 0.0)
        return false;

    const auto n = input.getNumSamples();
    Resampler resampler;
    resampler.prepare (sourceRate, targetRate);

    const auto pad = (int) sourceRate;
    // Sized for both process calls together, the source and the second of zeros, since they write
    // into the same buffer one after the other.
    juce::AudioBuffer<float> output (2, resampler.maxOutput (n + pad) + 16);
    auto produced = resampler.process (input.getReadPointer (0), input.getReadPointer (1), n, output.getWritePointer (0),
                                       output.getWritePointer (1));

    juce::AudioBuffer<float> zeros (2, pad);
    zeros.clear();
    // Continues where the first call stopped writing. The zeros push out the frames the resampler
    // still holds; without them the end of the source would be missing.
    produced += resampler.process (zeros.getReadPointer (0), zeros.getReadPointer (1), pad, output.getWritePointer (0, produced),
                                   output.getWritePointer (1, produced));

    // Cuts the surplus the zeros produced. For example, 88200 frames at 44100 Hz converted to
    // 48000 Hz give 96000 frames, 2 s in both cases.
    const auto expected = (int) std::llround ((double) n * targetRate / sourceRate);
    return writeFloatWav (target, output, 0, std::min (produced, expected), targetRate);
}

bool findAudible (const juce::AudioBuffer<float>& buffer, float threshold, int& first, int& last)
{
    const auto loud = [&] (int i)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (std::abs (buffer.getSample (c, i)) > threshold)
                return true;
        return false;
    };

    // Both stay -1 when no frame is loud enough, and a buffer without frames ends the same way.
    first = last = -1;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (loud (i))
        {
            first = i;
            break;
        }

    if (first < 0)
        return false;

    // Searches backwards and needs no failure case: frame first is known to be loud, so the loop
    // stops there at the latest. With a single loud frame, first and last are equal.
    for (int i = buffer.getNumSamples() - 1; i >= first; --i)
        if (loud (i))
        {
            last = i;
            break;
        }

    return true;
}

double trimFileToSound (const juce::File& input, const juce::File& output)
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int first = 0, last = 0;

    if (! readStereo (input, audio, rate) || audio.getNumSamples() < 1 || rate <= 0.0 || ! findAudible (audio, 1.0e-7f, first, last))
        return -1.0;

    // Both ends are included, hence the + 1: first 100 and last 199 keep 100 frames.
    if (! writeFloatWav (output, audio, first, last - first + 1, rate))
        return -1.0;

    return (double) (last - first + 1) / rate;
}

MedianDifference compareCurveMedians (const ReferenceCurve& a, const ReferenceCurve& b)
{
    constexpr int bands = ReferenceCurve::numBands;
    std::array<float, bands> rawA {}, rawB {}, smoothA {}, smoothB {};

    for (int i = 0; i < bands; ++i)
    {
        rawA[(size_t) i] = a.curves[(size_t) ReferenceCurve::curveIndex (0, 1, i)];
        rawB[(size_t) i] = b.curves[(size_t) ReferenceCurve::curveIndex (0, 1, i)];
    }

    // Smoothing runs over all bands before the frequency limits apply, so bands near 30 Hz and 16
    // kHz are still smoothed with neighbours outside that range.
    smoothCurve (rawA.data(), smoothA.data(), 1.0 / 3.0, bands);
    smoothCurve (rawB.data(), smoothB.data(), 1.0 / 3.0, bands);

    MedianDifference result;
    double sum = 0.0;
    int count = 0;

    for (int i = 0; i < bands; ++i)
    {
        const auto hz = BandLayout::centreHz (i);

        if (hz < 30.0 || hz > 16000.0)
            continue;

        const auto d = rawB[(size_t) i] - rawA[(size_t) i];
        sum += d;
        ++count;

        // The strict comparison keeps the earlier band when a later one differs by the same
        // amount.
        if (std::abs (d) > result.maxAbs)
        {
            result.maxAbs = std::abs (d);
            result.atHz = hz;
        }

        result.maxAbsDisplayed = std::max (result.maxAbsDisplayed, std::abs (smoothB[(size_t) i] - smoothA[(size_t) i]));
    }

    // The divisor is at least 1, so no band in range gives a mean of 0 instead of a division by
    // zero.
    result.mean = (float) (sum / (count < 2 ? 1 : count));
    return result;
}

juce::String describeMedianDifference (const MedianDifference& d)
{
    return "max " + formatFixed (d.maxAbs, 3) + " dB at " + formatPlain (d.atHz) + " Hz, mean " + formatFixed (d.mean, 3)
           + " dB; as displayed (1/3 octave) max " + formatFixed (d.maxAbsDisplayed, 3) + " dB";
}

} // namespace zizivedi::app
