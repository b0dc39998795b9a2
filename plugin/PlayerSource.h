#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zizivedi
{

/** Stereo audio at the output rate from an open audio file, from any position: read in large
    chunks into a linear buffer, low-passed below the output's Nyquist frequency when the file's
    rate is higher, and resampled with JUCE's windowed-sinc interpolator. A mono file feeds both
    channels; reading past the end of the file yields silence.

    Owned and used by the reference player's worker thread only; the reader must outlive it.
    [worker thread] */
class PlayerSource
{
public:
    /** Frames one read may produce at most. */
    static constexpr int maxFramesPerRead = 256;

    /** The largest file rate / output rate a source handles: one read then needs at most
        127 × 256 + 8 frames of the 32768 it buffers. */
    static constexpr double maxRatio = 127.0;

    /** True when a file at fileRate can play at outputRate: both are finite and above 0, and the
        file's rate is at most maxRatio times the output rate. A source is only made for such a
        pair. [any thread] */
    static bool canPlay (double fileRate, double outputRate) noexcept;

    /** A source at the start of the file. reader has a rate and a length above 0 and
        canPlay (its rate, outputRate) holds. Allocates. */
    PlayerSource (juce::AudioFormatReader& reader, double outputRate);

    /** Places the source so that the next output frame is the file time seconds (0 or more). */
    void seek (double seconds) noexcept;

    /** Writes the next n output frames (0 ≤ n ≤ maxFramesPerRead) and advances the time. */
    void read (float* outLeft, float* outRight, int n) noexcept;

    /** Advances the time by n output frames without reading anything. */
    void advance (int n) noexcept;

    /** File time in seconds of the next output frame. */
    double getTime() const noexcept { return time; }

    /** True when the file plays at the output rate without resampling or filtering. */
    bool isDirect() const noexcept { return direct; }

    /** Low-pass sections in use (0 unless the file's rate is above the output rate). */
    int getNumAntiAliasSections() const noexcept { return (int) antiAliasLeft.size(); }

    /** The gain that makes the interpolator pass a constant at unity (1 when direct). */
    float getGain() const noexcept { return gain; }

private:
    static constexpr int bufferFrames = 32768;            // decoded frames held at once
    static constexpr int chunkFrames = 8192;              // frames per file read
    static constexpr int latencyFrames = 100;             // the windowed-sinc interpolator's latency in input samples
    static constexpr int primeFrames = 2 * latencyFrames; // history the interpolator needs before its first output

    void fill (int needed) noexcept;

    juce::AudioFormatReader* reader;
    double ratio;
    bool direct;
    double outputRate;
    juce::AudioBuffer<float> readBuffer;
    bool readBufferClear = true;
    std::vector<float> left, right;
    int readOffset = 0;
    int filled = 0;
    std::int64_t filePosition = 0;
    double time = 0.0;
    juce::WindowedSincInterpolator interpolatorLeft, interpolatorRight;
    float gain = 1.0f;
    int filterDelayFrames = 0; // the low-pass's group delay at low frequencies, in file frames
    bool primed = true;
    std::array<float, primeFrames> primeScratch {};
    std::vector<juce::dsp::IIR::Filter<float>> antiAliasLeft, antiAliasRight;

    JUCE_DECLARE_NON_COPYABLE (PlayerSource)
};

} // namespace zizivedi
