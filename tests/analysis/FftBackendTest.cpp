#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

namespace
{

juce::String loadedLibraries()
{
    return juce::File ("/proc/self/maps").loadFileAsString();
}

} // namespace

// JUCE silently falls back to its own, much slower transform when libfftw3f.so cannot be
// opened; the spectrum analysis depends on the fast one.
TEST (FftBackend, RunsOnFftw)
{
    constexpr int order = 13;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);

    EXPECT_TRUE (loadedLibraries().contains ("libfftw3f")) << "juce::dsp::FFT did not open FFTW";

    // And the transform it gives is right: a cosine on bin 100 lands on bin 100 alone.
    std::vector<float> data (2 * size, 0.0f);

    for (int i = 0; i < size; ++i)
        data[(size_t) i] = std::cos (juce::MathConstants<double>::twoPi * 100.0 * i / size);

    fft.performRealOnlyForwardTransform (data.data(), true);

    const auto re = data[200], im = data[201];
    EXPECT_NEAR (std::hypot (re, im), size / 2.0, 1e-2 * size);
    EXPECT_LT (std::hypot (data[202], data[203]), 1e-3 * size);
}
