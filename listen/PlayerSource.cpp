#include "listen/PlayerSource.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zizivedi
{

namespace
{
constexpr double antiAliasCutoff = 0.45;     // pass band edge, × the output rate
constexpr double antiAliasTransition = 0.05; // transition width, × the output rate
constexpr float antiAliasPassbandDb = -0.05f;
constexpr float antiAliasStopbandDb = -70.0f;
constexpr double antiAliasSettleOutputs = 200.0; // after a seek the low-pass runs in on this many output frames' worth of earlier audio

/** The group delay in samples of one filter section at 0 Hz. */
double groupDelayAtDc (const juce::dsp::IIR::Coefficients<float>& c)
{
    // A section has order 1 (3 numbers) or 2 (5 numbers), normalised so that a0 = 1.
    const auto* k = c.coefficients.begin();
    const auto order = (int) c.getFilterOrder();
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
    for (int i = 0; i < order; ++i)
        denominator[i + 1] = k[order + 1 + i];

    return delayOf (k, order + 1) - delayOf (denominator, order + 1);
}

/** The filter for a pair of rates, shared with a source still alive that uses the same pair: the
    player makes two sources for every start, the new ones before it lets go of the old. */
std::shared_ptr<const PolyphaseFilter> sharedFilter (double fileRate, double outputRate)
{
    static std::mutex lock;
    static double lastFileRate = 0.0, lastOutputRate = 0.0;
    static std::weak_ptr<const PolyphaseFilter> last;

    const std::scoped_lock guard (lock);

    if (fileRate == lastFileRate && outputRate == lastOutputRate)
        if (auto filter = last.lock())
            return filter;

    auto filter = std::make_shared<PolyphaseFilter>();
    filter->design (fileRate, outputRate);
    lastFileRate = fileRate;
    lastOutputRate = outputRate;
    last = filter;
    return filter;
}
} // namespace

bool PlayerSource::canPlay (double fileRate, double outputRate) noexcept
{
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

    if (direct)
        return;

    polyphase = sharedFilter (r.sampleRate, rate);
    jassert (! polyphase->isBypassed() && polyphase->getTaps() < bufferFrames);

    if (ratio > 1.0)
    {
        const auto fileRate = r.sampleRate;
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
        settleFrames = (int) std::ceil (antiAliasSettleOutputs * ratio);
    }
}

void PlayerSource::seek (double seconds) noexcept
{
    readOffset = filled = settleRemaining = 0;
    time = seconds;

    std::int64_t p;

    if (direct)
    {
        p = (std::int64_t) std::llround (seconds * reader->sampleRate);
    }
    else
    {
        // The first output stands at the output frame nearest to the time; it needs the file
        // frames from halfTaps - 1 before its position on.
        position = polyphase->positionOf ((std::int64_t) std::llround (seconds * outputRate));
        p = position.index - polyphase->getHalfTaps() + 1 + filterDelayFrames;

        if (! antiAliasLeft.empty())
        {
            // The low-pass rings after the jump: let it run in on earlier frames first.
            settleRemaining = settleFrames;
            p -= settleFrames;
        }
    }

    filePosition = p; // frames before the file's start read as silence
}

void PlayerSource::fill (int needed) noexcept
{
    if (filled - readOffset >= needed)
        return;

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

        if (! readBufferClear)
        {
            readBuffer.clear();
            readBufferClear = true;
        }

        if (filePosition < reader->lengthInSamples && filePosition + chunk > 0)
        {
            const auto silence = (int) std::max<std::int64_t> (0, -filePosition);
            reader->read (&readBuffer, silence, chunk - silence, filePosition + silence, true, true);
            readBufferClear = false;
        }

        const auto* l = readBuffer.getReadPointer (0);
        const auto* r = readBuffer.getReadPointer (reader->numChannels < 2 ? 0 : 1);
        std::copy_n (l, chunk, left.begin() + filled);
        std::copy_n (r, chunk, right.begin() + filled);

        float* channels[] = { left.data() + filled, right.data() + filled };

        for (auto* list : { &antiAliasLeft, &antiAliasRight })
        {
            juce::dsp::AudioBlock<float> block (channels + (list == &antiAliasLeft ? 0 : 1), 1, (size_t) chunk);

            for (auto& section : *list)
                section.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        auto kept = chunk;

        if (settleRemaining > 0)
        {
            const auto drop = std::min (settleRemaining, chunk);
            std::copy (left.begin() + filled + drop, left.begin() + filled + chunk, left.begin() + filled);
            std::copy (right.begin() + filled + drop, right.begin() + filled + chunk, right.begin() + filled);
            settleRemaining -= drop;
            kept -= drop;
        }

        filled += kept;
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
        const auto halfTaps = polyphase->getHalfTaps();

        // Frames of left and right are counted on the filter's input clock, which runs
        // filterDelayFrames behind the file; readOffset is the first frame the next output needs.
        for (int done = 0; done < n;)
        {
            fill ((int) std::min<double> (bufferFrames, std::ceil (ratio * (n - done)) + polyphase->getTaps() + 1));
            const auto origin = position.index - halfTaps + 1 - readOffset;
            const auto made = polyphase->render (left.data(), right.data(), origin, origin + filled, position, n - done, outLeft + done,
                                                 outRight + done);
            readOffset = (int) (position.index - halfTaps + 1 - origin);
            done += made;

            if (made == 0) // cannot happen while the filter is shorter than the buffer
            {
                jassertfalse;
                std::fill (outLeft + done, outLeft + n, 0.0f);
                std::fill (outRight + done, outRight + n, 0.0f);
                break;
            }
        }
    }

    time += n / outputRate;
}

void PlayerSource::advance (int n) noexcept
{
    time += n / outputRate;
}

} // namespace zizivedi
