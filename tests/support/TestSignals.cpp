/*
 * Writes a buffer to disk as a WAV file, making the parent folder first if needed.
 */
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zizivedi::test
{

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    file.getParentDirectory().createDirectory();
    // JUCE's file output stream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));

    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

} // namespace zizivedi::test
