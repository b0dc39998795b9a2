#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include "analysis/PolyphaseFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zizivedi
{

/** Stereo audio at the output rate from an open audio file, from any position: read in large
    chunks into a linear buffer, low-passed below the output's Nyquist frequency when the file's
    rate is higher, and resampled with the engine's polyphase filter (110 dB Kaiser-windowed
    sinc, unity gain at 0 Hz). Output frame k after a seek to t seconds stands at the file time
    (round (t × outputRate) + k) / outputRate, exactly. A mono file feeds both channels; reading
    past the end of the file yields silence.

    Owned and used by the reference player's worker thread only; the reader must outlive it.
    [worker thread] */
class PlayerSource
{
public:
    /** Frames one read may produce at most. */
    static constexpr int maxFramesPerRead = 256;

    /** The largest file rate / output rate a source handles: one read then needs at most
        127 × 256 frames and the filter's length of the 32768 it buffers. */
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

private:
    static constexpr int bufferFrames = 32768; // decoded frames held at once
    static constexpr int chunkFrames = 8192;   // frames per file read

    void fill (int needed) noexcept;

    juce::AudioFormatReader* reader;
    double ratio;
    bool direct;
    double outputRate;
    juce::AudioBuffer<float> readBuffer;
    bool readBufferClear = true;
    std::vector<float> left, right;
    int readOffset = 0; // resampling: the first frame the next output needs
    int filled = 0;
    std::int64_t filePosition = 0;
    double time = 0.0;
    std::shared_ptr<const PolyphaseFilter> polyphase; // none when direct
    PolyphaseFilter::Position position;               // of the next output, on the filter's clock
    int filterDelayFrames = 0;                        // the low-pass's group delay at low frequencies, in file frames
    int settleFrames = 0;                             // frames the low-pass runs in on before the first one used after a seek
    int settleRemaining = 0;                          // of those, still to drop
    std::vector<juce::dsp::IIR::Filter<float>> antiAliasLeft, antiAliasRight;

    JUCE_DECLARE_NON_COPYABLE (PlayerSource)
};

} // namespace zizivedi
