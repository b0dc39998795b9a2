// Meter readings and curve files of fixed signals, byte for byte against files in tests/golden/.
// ZIZIVEDI_WRITE_GOLDEN=1 writes the files anew from the code as it stands.

#include "analysis/MeterBank.h"
#include "library/CurveFile.h"
#include "library/TrackAnalyser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zizivedi
{
namespace
{

juce::File goldenFile (const juce::String& name)
{
    return juce::File (ZIZIVEDI_TEST_GOLDEN_DIR).getChildFile (name);
}

bool writingGolden()
{
    return juce::SystemStats::getEnvironmentVariable ("ZIZIVEDI_WRITE_GOLDEN", {}) == "1";
}

// Writes the golden file, or compares the bytes with it and names the first byte that differs.
void checkGolden (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = goldenFile (name);

    if (writingGolden())
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
        return;
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (file.loadFileAsData (expected)) << "missing golden file " << file.getFullPathName();
    ASSERT_EQ (expected.getSize(), bytes.getSize()) << name;

    for (size_t i = 0; i < bytes.getSize(); ++i)
        ASSERT_EQ (expected[i], bytes[i]) << name << ": first difference at byte " << i;
}

// A programme-like stereo signal: two drifting tones, a swept tone, noise from a fixed generator
// and a quiet passage, with a different mix in each channel.
void makeSignal (double rate, double seconds, std::vector<float>& left, std::vector<float>& right)
{
    const auto n = (size_t) std::llround (rate * seconds);
    left.resize (n);
    right.resize (n);
    std::uint32_t state = 0x2545f491u;
    double sweepPhase = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const auto noise = ((double) (state >> 8) / 8388608.0 - 1.0);
        const auto t = (double) i / rate;
        const auto envelope = t > 0.45 * seconds && t < 0.55 * seconds ? 0.01 : 0.5 + 0.4 * std::sin (0.7 * t);
        sweepPhase += 2.0 * juce::MathConstants<double>::pi * (100.0 + 900.0 * t) / rate;
        const auto low = std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
        const auto high = std::sin (2.0 * juce::MathConstants<double>::pi * 6000.0 * t);
        left[i] = (float) (envelope * (0.5 * low + 0.2 * std::sin (sweepPhase) + 0.1 * noise));
        right[i] = (float) (envelope * (0.4 * low + 0.2 * high + 0.15 * noise));
    }
}

TEST (GoldenOutput, MeterReadingsAreUnchanged)
{
    struct Case
    {
        double rate;
        int blockSize;
    };

    for (const auto& c : { Case { 44100.0, 441 }, Case { 48000.0, 512 }, Case { 96000.0, 1023 } })
    {
        std::vector<float> left, right;
        makeSignal (c.rate, 8.0, left, right);
        left[1000] = 1.2f; // an over, for the true-peak and hold values

        MeterBank bank;
        bank.prepare (c.rate);
        juce::MemoryOutputStream out;
        const auto n = (int) left.size();
        int blockIndex = 0;

        for (int i = 0; i < n; i += c.blockSize, ++blockIndex)
        {
            // Stopped for a while in the middle: the meters hold, then a new measurement begins.
            const auto stoppedNow = blockIndex >= 300 && blockIndex < 320;
            const auto transport = MeterBank::Transport::of (true, ! stoppedNow);
            bank.process (left.data() + i, right.data() + i, std::min (c.blockSize, n - i), transport);

            if (blockIndex % 25 == 0)
            {
                MeterReadings r;
                bank.readings (r);
                out.write (&r, sizeof (r));
            }
        }

        checkGolden ("meter-readings-" + juce::String ((int) c.rate) + ".bin", out.getMemoryBlock());
    }
}

TEST (GoldenOutput, CurveFilesAreUnchanged)
{
    test::TempFolder folder;

    for (const auto rate : { 44100, 48000 })
    {
        std::vector<float> left, right;
        makeSignal (rate, 14.0, left, right);

        const auto wav = folder / ("golden-" + juce::String (rate) + ".wav");
        {
            juce::AudioBuffer<float> buffer (2, (int) left.size());
            buffer.copyFrom (0, 0, left.data(), (int) left.size());
            buffer.copyFrom (1, 0, right.data(), (int) right.size());
            std::unique_ptr<juce::OutputStream> stream = wav.createOutputStream();
            ASSERT_NE (stream, nullptr);
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        }

        auto result = TrackAnalyser::analyseFile (wav, {});
        ASSERT_EQ (result.error, AnalysisResult::ok);
        auto& curve = *result.curve;

        // What depends on the run rather than on the audio.
        curve.id = "golden";
        curve.sourcePath = "golden.wav";
        curve.created = "2026-01-01T00:00:00.000Z";

        checkGolden ("curve-" + juce::String (rate) + ".zarudor", CurveFile::write (curve));
    }
}

} // namespace
} // namespace zizivedi
