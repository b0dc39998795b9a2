#pragma once

// Signals the tests synthesise: sines, seeded noise, tone sequences in the manner of the loudness
// test tables (levels in dBFS of the sine's peak), a noise-shaped, music-like stereo programme,
// and a writer of WAV files.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zizivedi::test
{

constexpr double twoPi = 6.283185307179586476925286766559;

/** Deterministic white noise, uniform in [-amplitude, amplitude). */
inline std::vector<float> whiteNoise (size_t length, double amplitude, uint32_t seed)
{
    std::vector<float> s (length);

    for (auto& v : s)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (amplitude * (2.0 * ((double) seed / 4294967296.0) - 1.0));
    }

    return s;
}

/** Noise from juce::Random with the seed, uniform in [-amplitude, amplitude). */
inline std::vector<float> randomNoise (int length, int seed, float amplitude)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);

    for (auto& x : v)
        x = random.nextFloat() * (2.0f * amplitude) - amplitude;

    return v;
}

inline std::vector<float> sineWave (double frequency, double rate, size_t length, double amplitude, double phase = 0.0)
{
    std::vector<float> s (length);

    for (size_t i = 0; i < length; ++i)
        s[i] = (float) (amplitude * std::sin (twoPi * frequency * (double) i / rate + phase));

    return s;
}

/** a + b, sample by sample. */
inline std::vector<float> mix (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];

    return a;
}

/** Writes the audio as a WAV file of the bits (16, 24, or 32 for float), replacing the file;
    false when it could not be written. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

struct StereoSignal
{
    std::vector<float> left, right;

    int size() const noexcept { return (int) left.size(); }

    void append (float l, float r)
    {
        left.push_back (l);
        right.push_back (r);
    }
};

/** One stretch of a tone sequence: a sine of the given peak level in dBFS (or silence when the
    level is -inf) lasting the given seconds. */
struct ToneSegment
{
    double levelDbfs;
    double seconds;
};

constexpr double silenceDbfs = -HUGE_VAL;

/** A continuous-phase 1 kHz (or other) sine sequence, identical in both channels unless
    rightGain says otherwise. */
inline StereoSignal makeToneSequence (const std::vector<ToneSegment>& segments, double sampleRate, double frequency = 1000.0,
                                      double rightGain = 1.0)
{
    StereoSignal signal;
    double totalSeconds = 0.0;

    for (const auto& s : segments)
        totalSeconds += s.seconds;

    const auto total = (size_t) std::llround (totalSeconds * sampleRate);
    signal.left.reserve (total);
    signal.right.reserve (total);

    const auto phaseStep = 2.0 * M_PI * frequency / sampleRate;
    std::int64_t index = 0;
    double end = 0.0;

    for (const auto& s : segments)
    {
        end += s.seconds;
        const auto amplitude = std::isfinite (s.levelDbfs) ? std::pow (10.0, s.levelDbfs / 20.0) : 0.0;
        const auto last = std::llround (end * sampleRate);

        for (; index < last; ++index)
        {
            const auto x = (float) (amplitude * std::sin (phaseStep * (double) index));
            signal.append (x, (float) (x * rightGain));
        }
    }

    return signal;
}

/** A small deterministic generator (xorshift) for noise, independent of the code under test. */
class NoiseSource
{
public:
    explicit NoiseSource (std::uint64_t seed)
        : state (seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }

    /** Uniform in [-1, 1). */
    double next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state;
};

/** Music-like stereo material: pink-ish noise (a sum of one-pole bands, bass-heavy), partly
    correlated between the channels, under an envelope that moves between sections of different
    loudness with quieter passages and short pauses, and a beat-like pulse. Deterministic. */
inline StereoSignal makeMusicLike (double seconds, double sampleRate, std::uint64_t seed = 7)
{
    NoiseSource noise (seed);
    StereoSignal signal;
    const auto total = (size_t) std::llround (seconds * sampleRate);
    signal.left.reserve (total);
    signal.right.reserve (total);

    // Pole frequencies of the bands and their weights: a rough pink tilt with more low end.
    constexpr int numBands = 5;
    const double bandHz[numBands] = { 60.0, 250.0, 1000.0, 4000.0, 12000.0 };
    const double bandGain[numBands] = { 2.2, 1.4, 1.0, 0.6, 0.35 };
    double poles[numBands], scales[numBands];

    for (int b = 0; b < numBands; ++b)
    {
        poles[b] = std::exp (-2.0 * M_PI * bandHz[b] / sampleRate);
        scales[b] = bandGain[b] / (6.0 * std::sqrt (bandHz[b] / sampleRate)); // bands of similar level
    }

    double stateL[numBands] {}, stateR[numBands] {};

    // Sections of 4 to 12 s at levels between -12 and -36 dB relative, with pauses.
    // The envelope moves every 32 samples with a time constant of about 130 ms.
    constexpr int envelopeStep = 32;
    double sectionLeft = 0.0, targetDb = -20.0, levelDb = -20.0, envelope = 0.1;
    const auto glide = 1.0 - std::exp (-envelopeStep / (0.13 * sampleRate));
    const auto beatPeriod = (int) std::llround (sampleRate * 0.5);

    for (size_t i = 0; i < total; ++i)
    {
        if (i % envelopeStep == 0)
        {
            if (sectionLeft <= 0.0)
            {
                sectionLeft = 4.0 + 8.0 * (0.5 + 0.5 * noise.next());
                const auto pick = 0.5 + 0.5 * noise.next();
                targetDb = pick < 0.08 ? -200.0 : -12.0 - 24.0 * pick;
            }

            sectionLeft -= envelopeStep / sampleRate;
            levelDb += (targetDb - levelDb) * glide;
            envelope = levelDb > -150.0 ? std::pow (10.0, levelDb / 20.0) : 0.0;
        }

        const auto common = noise.next();
        double l = 0.0, r = 0.0;

        for (int b = 0; b < numBands; ++b)
        {
            const auto inL = 0.7 * common + 0.3 * noise.next();
            const auto inR = 0.7 * common + 0.3 * noise.next();
            stateL[b] = poles[b] * stateL[b] + (1.0 - poles[b]) * inL;
            stateR[b] = poles[b] * stateR[b] + (1.0 - poles[b]) * inR;
            l += scales[b] * stateL[b];
            r += scales[b] * stateR[b];
        }

        const auto beatPhase = (double) (i % (size_t) beatPeriod) / (double) beatPeriod;
        const auto pulse = 1.0 + 1.5 * std::exp (-beatPhase * 12.0);
        const auto gain = envelope * pulse;
        signal.append ((float) (l * gain), (float) (r * gain));
    }

    return signal;
}

} // namespace zizivedi::test
