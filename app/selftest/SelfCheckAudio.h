#pragma once

#include "library/ReferenceCurve.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zizivedi::app
{

/** Writes count frames from frame start of the buffer as a 32-bit float WAV at the rate
    (replacing the file). False when the file cannot be opened or a write fails. */
bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& buffer, int start, int count, double sampleRate);

/** Reads a whole audio file into a stereo buffer (a mono file twice); false when it cannot be
    read. rate gets the file's rate. */
bool readStereo (const juce::File& file, juce::AudioBuffer<float>& out, double& rate);

/** Resamples the source to targetRate into a 32-bit float WAV, the resampler's delay flushed with
    a second of zeros and the length kept at the source's duration. False when the source cannot
    be read or holds no frame, or the write fails. */
bool convertFileToRate (const juce::File& source, double targetRate, const juce::File& target);

/** The first and the last frame in which either channel's magnitude exceeds threshold; false
    when there is none. */
bool findAudible (const juce::AudioBuffer<float>& buffer, float threshold, int& first, int& last);

/** Cuts the input to its audible part (above 1e-7) into a 32-bit float WAV; the seconds kept, or
    -1 when the input cannot be read, holds no frame or no audible one, or the write fails. */
double trimFileToSound (const juce::File& input, const juce::File& output);

/** The difference of two analyses' stereo median curves, b minus a, over 30 Hz ... 16 kHz. */
struct MedianDifference
{
    float maxAbs = 0.0f;          ///< dB, largest absolute band difference of the raw medians
    float mean = 0.0f;            ///< dB, mean signed band difference of the raw medians
    float maxAbsDisplayed = 0.0f; ///< dB, the same of the medians smoothed at 1/3 octave
    double atHz = 0.0;            ///< centre of the band of maxAbs (the lowest of equal ones); 0 when none differed
};

MedianDifference compareCurveMedians (const ReferenceCurve& a, const ReferenceCurve& b);

/** "max 0.123 dB at 1000 Hz, mean -0.010 dB; as displayed (1/3 octave) max 0.050 dB" */
juce::String describeMedianDifference (const MedianDifference& difference);

} // namespace zizivedi::app
