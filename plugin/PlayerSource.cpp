/*
 * Delivers a file's audio at the output rate from any position. seek() chooses the file position
 * and empties the buffers; read() then has fill() append file frames to left and right, low-passed
 * when the file's rate is the higher, and copies or interpolates them out. In both buffers the
 * unread frames lie from readOffset up to filled. advance() moves only the clock, so a later
 * read() continues from the old file position unless seek() comes first.
 */
#include "plugin/PlayerSource.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{

namespace
{
constexpr int calibrationOutputs = 2048;     // output samples made to measure the interpolator's gain
constexpr double antiAliasCutoff = 0.45;     // pass band edge, × the output rate
constexpr double antiAliasTransition = 0.05; // transition width, × the output rate
constexpr float antiAliasPassbandDb = -0.05f;
constexpr float antiAliasStopbandDb = -70.0f;

/** The group delay in samples of one filter section at 0 Hz. */
double groupDelayAtDc (const juce::dsp::IIR::Coefficients<float>& c)
{
    // A section has order 1 (3 numbers) or 2 (5 numbers), normalised so that a0 = 1.
    const auto* k = c.coefficients.begin();
    const auto order = (int) c.getFilterOrder();
    // At 0 Hz the delay of a coefficient list is its index-weighted sum over its plain sum: { 1, 1
    // } gives 1 / 2 = 0.5 samples.
    const auto delayOf = [] (const float* x, int count)
    {
        double sum = 0.0, moment = 0.0;
        for (int i = 0; i < count; ++i)
        {
            sum += x[i];
            moment += i * (double) x[i];
        }
        return moment / sum;
    };

    float denominator[3] = { 1.0f, 0.0f, 0.0f };
    // The array omits a0, so for order 2 the numerator is k[0] to k[2] and a1, a2 are k[3], k[4].
    for (int i = 0; i < order; ++i)
        denominator[i + 1] = k[order + 1 + i];

    return delayOf (k, order + 1) - delayOf (denominator, order + 1);
}
} // namespace

bool PlayerSource::canPlay (double fileRate, double outputRate) noexcept
{
    // The ratio limit also bounds the input frames that one read() asks of fill().
    return std::isfinite (fileRate) && std::isfinite (outputRate) && fileRate > 0.0 && outputRate > 0.0
           && fileRate <= maxRatio * outputRate;
}

PlayerSource::PlayerSource (juce::AudioFormatReader& r, double rate)
    : reader (&r)
    , ratio (r.sampleRate / rate)
    , direct (std::abs (ratio - 1.0) < 1e-12)
    , outputRate (rate)
    , readBuffer (2, chunkFrames)
    , left ((size_t) bufferFrames, 0.0f)
    , right ((size_t) bufferFrames, 0.0f)
{
    jassert (canPlay (r.sampleRate, rate));
    readBuffer.clear();
    interpolatorLeft.reset();
    interpolatorRight.reset();

    if (direct)
        return;

    // The interpolator's gain varies with the ratio: measure it on a constant and undo it.
    {
        juce::WindowedSincInterpolator probe;
        // At ratio 2 the probe consumes about 4096 ones; the 256 extra keep it from reading past
        // the end.
        std::vector<float> ones ((size_t) std::ceil (calibrationOutputs * ratio) + 256, 1.0f);
        std::vector<float> out ((size_t) calibrationOutputs, 0.0f);
        probe.process (ratio, ones.data(), out.data(), calibrationOutputs);

        double sum = 0.0;
        // The first half is left out because the probe starts with an empty history and its output
        // has yet to settle.
        for (int i = calibrationOutputs / 2; i < calibrationOutputs; ++i)
            sum += out[(size_t) i];

        gain = (float) ((calibrationOutputs / 2) / sum);
    }

    if (ratio > 1.0)
    {
        const auto fileRate = r.sampleRate;
        // Frequencies above half the output rate would fold back when resampled. For 96 kHz to 48
        // kHz the pass band ends at 21600 Hz and the transition is 2400 / 96000 = 0.025 of the
        // file rate.
        auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderEllipticMethod (
            (float) (antiAliasCutoff * outputRate), fileRate, (float) (antiAliasTransition * outputRate / fileRate), antiAliasPassbandDb,
            antiAliasStopbandDb);

        double delay = 0.0;
        for (auto* coefficients : sections)
        {
            antiAliasLeft.emplace_back (coefficients);
            antiAliasRight.emplace_back (coefficients);
            delay += groupDelayAtDc (*coefficients);
        }

        // Read that much later, so that the audio keeps its time through the filter.
        filterDelayFrames = (int) std::lround (delay);
    }
}

void PlayerSource::seek (double seconds) noexcept
{
    interpolatorLeft.reset();
    interpolatorRight.reset();
    readOffset = filled = 0;
    time = seconds;
    primed = direct;

    auto p = (std::int64_t) std::llround (seconds * reader->sampleRate);
    // Starting latencyFrames earlier gives the interpolator real audio from before the seek point
    // as history.
    if (! direct)
        p += filterDelayFrames - latencyFrames;

    // Before the file's start there is only silence: p = -100 queues 100 zeros and reading begins
    // at frame 0.
    if (p < 0)
    {
        const auto k = (int) std::min<std::int64_t> (-p, bufferFrames / 2);
        std::fill_n (left.begin(), k, 0.0f);
        std::fill_n (right.begin(), k, 0.0f);
        filled = k;
        p = 0;
    }

    filePosition = p;
}

void PlayerSource::fill (int needed) noexcept
{
    if (filled - readOffset >= needed)
        return;

    // Moving the unread frames to the front makes room behind them; the copy runs forwards, so
    // overlapping ranges are fine.
    if (readOffset > 0)
    {
        std::copy (left.begin() + readOffset, left.begin() + filled, left.begin());
        std::copy (right.begin() + readOffset, right.begin() + filled, right.begin());
        filled -= readOffset;
        readOffset = 0;
    }

    while (filled < needed && filled < bufferFrames)
    {
        const auto chunk = std::min (bufferFrames - filled, chunkFrames);

        // Past the file's end nothing dirties the buffer again, so it is cleared once and then
        // serves as silence for every further chunk.
        if (! readBufferClear)
        {
            readBuffer.clear();
            readBufferClear = true;
        }

        if (filePosition < reader->lengthInSamples)
        {
            reader->read (&readBuffer, 0, chunk, filePosition, true, true);
            readBufferClear = false;
        }

        const auto* l = readBuffer.getReadPointer (0);
        // A mono file feeds its one channel to both sides.
        const auto* r = readBuffer.getReadPointer (reader->numChannels < 2 ? 0 : 1);
        std::copy_n (l, chunk, left.begin() + filled);
        std::copy_n (r, chunk, right.begin() + filled);

        // The sections run in series and carry state from chunk to chunk, so each frame must pass
        // them exactly once: only the newly appended range is filtered.
        for (auto& filter : antiAliasLeft)
            for (int i = filled; i < filled + chunk; ++i)
                left[(size_t) i] = filter.processSample (left[(size_t) i]);

        for (auto& filter : antiAliasRight)
            for (int i = filled; i < filled + chunk; ++i)
                right[(size_t) i] = filter.processSample (right[(size_t) i]);

        filled += chunk;
        filePosition += chunk;
    }
}

void PlayerSource::read (float* outLeft, float* outRight, int n) noexcept
{
    jassert (n >= 0 && n <= maxFramesPerRead);

    if (direct)
    {
        fill (n);
        std::copy_n (left.begin() + readOffset, n, outLeft);
        std::copy_n (right.begin() + readOffset, n, outRight);
        readOffset += n;
    }
    else
    {
        if (! primed)
        {
            // The window reaches latencyFrames either side of the sample it makes: fill its history
            // with the frames around the seek position before the first output.
            fill (primeFrames);
            // At ratio 1 this consumes exactly primeFrames inputs; the output is discarded, only
            // the history it leaves behind matters.
            interpolatorLeft.process (1.0, left.data() + readOffset, primeScratch.data(), primeFrames);
            interpolatorRight.process (1.0, right.data() + readOffset, primeScratch.data(), primeFrames);
            readOffset += primeFrames;
            primed = true;
        }

        // For ratio 2 and n = 256 this asks for 520 frames; those not consumed stay buffered for
        // the next call.
        fill ((int) std::ceil (ratio * n) + 8);
        // processAdding() adds to what the output holds, so it must start at zero.
        std::fill_n (outLeft, n, 0.0f);
        std::fill_n (outRight, n, 0.0f);
        // Both interpolators are reset and run in step, so the count used on the left holds for
        // the right too.
        const auto used = interpolatorLeft.processAdding (ratio, left.data() + readOffset, outLeft, n, gain);
        interpolatorRight.processAdding (ratio, right.data() + readOffset, outRight, n, gain);
        readOffset += used;
    }

    // Time counts output frames, so it keeps running through the silence after the file's end; 480
    // frames at 48 kHz add 0.01 s.
    time += n / outputRate;
}

void PlayerSource::advance (int n) noexcept
{
    time += n / outputRate;
}

} // namespace zizivedi
