// ZizivediPlayer: plays one audio file once through the sound server, as float32 at full volume,
// and exits when it has drained. It reads every format the library reads, as the library reads it.
// The capture self-tests play their test signals with it; it is a program of its own so that the
// server names it by its executable.

#include "library/AudioFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>
#include <vector>

namespace
{
/** Long enough that the player never underruns, short enough that the server does not render
    far ahead of the monitors (its default loses the start of a capture). */
constexpr int bufferMs = 150;
constexpr int blockFrames = 4096;

int fail (const juce::String& message)
{
    std::fprintf (stderr, "ZizivediPlayer: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: ZizivediPlayer FILE");

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1]))));
    // Read as the library reads it, so the self-tests compare what was played with the same samples.
    const auto reader = zizivedi::AudioFileReader::open (file);

    if (reader == nullptr)
        return fail ("cannot read " + file.getFullPathName());

    const auto channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    const auto rate = (uint32_t) juce::roundToInt (reader->sampleRate);

    if (rate < 1 || rate > 384000)
        return fail ("unsupported sample rate in " + file.getFullPathName());

    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, rate, (uint8_t) channels };
    const auto frameBytes = (uint32_t) (channels * (int) sizeof (float));
    const auto bufferBytes = (uint32_t) (rate * (uint32_t) bufferMs / 1000u) * frameBytes;
    const pa_buffer_attr attributes { bufferBytes, bufferBytes, (uint32_t) -1, (uint32_t) -1, (uint32_t) -1 };

    int error = 0;
    auto* stream = pa_simple_new (nullptr, "ZizivediPlayer", PA_STREAM_PLAYBACK, nullptr, file.getFileName().toRawUTF8(), &spec, nullptr,
                                  &attributes, &error);

    if (stream == nullptr)
        return fail (juce::String ("cannot connect to the sound server: ") + pa_strerror (error));

    juce::AudioBuffer<float> block (channels, blockFrames);
    std::vector<float> interleaved ((size_t) (blockFrames * channels));
    auto ok = true;

    for (juce::int64 position = 0; ok && position < reader->lengthInSamples; position += blockFrames)
    {
        const auto n = (int) juce::jmin<juce::int64> (blockFrames, reader->lengthInSamples - position);

        if (! reader->read (&block, 0, n, position, true, channels > 1))
            return fail ("cannot read " + file.getFullPathName());

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = block.getSample (c, i);

        ok = pa_simple_write (stream, interleaved.data(), (size_t) n * frameBytes, &error) >= 0;
    }

    ok = ok && pa_simple_drain (stream, &error) >= 0;
    pa_simple_free (stream);
    return ok ? 0 : fail (juce::String ("playback failed: ") + pa_strerror (error));
}
