#include "library/LibraryService.h"
#include "plugin/ZizivediProcessor.h"
#include "support/LibraryServiceFixture.h"
#include "support/PlayerTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

double rmsDb (const std::vector<float>& x)
{
    double sum = 0.0;

    for (auto v : x)
        sum += (double) v * v;

    return 10.0 * std::log10 (sum / (double) x.size());
}

// The mix is the EBU Tech 3341 sine (1 kHz, -23 dBFS on both channels: -23 LUFS); the reference
// a 997 Hz sine 10 dB louder (the same K-weighting, but told apart from the mix), analysed by the library service. On B, once the 2 s
// smoother has settled, the output's RMS must equal the mix's.
TEST (ProcessorLevelMatch, BIsPlayedAtTheMixLoudness)
{
    ASSERT_TRUE (haveProgram ("ffmpeg"));
    ServiceSandbox box;
    ZizivediProcessor processor;
    auto& service = processor.getLibraryService();

    const auto id = analyseReference (service, box.folders.root().getChildFile ("audio/Sine.wav"),
                                      "aevalsrc=exprs='0.2238721*sin(2*PI*997*t)|0.2238721*sin(2*PI*997*t)'", 40.0);
    ASSERT_TRUE (id.isNotEmpty());

    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.setReference (id, "Sine");
    processor.setListenB (true);

    ASSERT_TRUE (runLoopUntil ([&] { return processor.getPlayer().getState() == PlayerControl::ready; }, 10000));

    const auto amplitude = std::pow (10.0, -23.0 / 20.0);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> mixTail, outTail;
    const auto blocks = (int) (20.0 * rate) / blockSize;
    std::int64_t n = 0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / rate));
            block.setSample (0, i, x);
            block.setSample (1, i, x);

            if (b >= blocks - 188)
                mixTail.push_back (x);
        }

        PlayerDriver (processor.getPlayer(), blockSize).waitForFrames (blockSize);
        processor.processBlock (block, midi);

        if (b >= blocks - 188) // the last 2 s
            outTail.insert (outTail.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);

        if (b % 16 == 0)
            test::runLoopOnce();
    }

    const auto state = processor.getListenState();
    EXPECT_TRUE (state.listeningB);
    EXPECT_NEAR (state.referenceLoudness, -13.0, 0.3);
    EXPECT_NEAR (state.matchGainDb, -10.0, 0.3);
    EXPECT_FALSE (state.matchLimited);
    EXPECT_NEAR (rmsDb (outTail), rmsDb (mixTail), 0.1);

    // What is heard is B, not the mix: the two sines drift apart.
    std::vector<float> difference (outTail.size());

    for (size_t i = 0; i < outTail.size(); ++i)
        difference[i] = outTail[i] - mixTail[i];

    EXPECT_GT (rmsDb (difference), rmsDb (mixTail) - 3.0);
    processor.releaseResources();
}

} // namespace
} // namespace zizivedi::test
