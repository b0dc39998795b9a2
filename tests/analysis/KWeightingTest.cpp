#include "analysis/KWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace zizivedi
{
namespace
{

TEST (KWeighting, CoefficientsAt48kHzMatchThePublishedFilter)
{
    KWeighting k;
    k.prepare (48000.0);

    constexpr double tolerance = 5.0e-9; // the published values are rounded to 8 decimals
    EXPECT_NEAR (k.shelf.b0, 1.53512486, tolerance);
    EXPECT_NEAR (k.shelf.b1, -2.69169619, tolerance);
    EXPECT_NEAR (k.shelf.b2, 1.19839281, tolerance);
    EXPECT_NEAR (k.shelf.a1, -1.69065929, tolerance);
    EXPECT_NEAR (k.shelf.a2, 0.73248077, tolerance);

    EXPECT_EQ (k.highPass.b0, 1.0);
    EXPECT_EQ (k.highPass.b1, -2.0);
    EXPECT_EQ (k.highPass.b2, 1.0);
    EXPECT_NEAR (k.highPass.a1, -1.99004745, tolerance);
    EXPECT_NEAR (k.highPass.a2, 0.99007225, tolerance);
}

double responseDb (const KWeighting::Stage& s, double frequency, double sampleRate)
{
    const auto z = std::polar (1.0, -2.0 * M_PI * frequency / sampleRate); // z^-1
    const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

double responseDb (const KWeighting& k, double frequency, double sampleRate)
{
    return responseDb (k.shelf, frequency, sampleRate) + responseDb (k.highPass, frequency, sampleRate);
}

// The weighting curve hardly depends on the rate it is designed for: below 8 kHz it stays within
// 0.04 dB of the 48 kHz design from 44.1 to 192 kHz (0.08 dB at 22.05 kHz, where the bilinear
// warping of the shelf grows).
TEST (KWeighting, ResponseIsTheSameAtEveryRate)
{
    KWeighting reference;
    reference.prepare (48000.0);

    for (const auto rate : { 22050.0, 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        KWeighting k;
        k.prepare (rate);

        for (const auto f : { 20.0, 38.0, 100.0, 500.0, 1000.0, 1682.0, 4000.0, 8000.0 })
            EXPECT_NEAR (responseDb (k, f, rate), responseDb (reference, f, 48000.0), rate < 44100.0 ? 0.08 : 0.04)
                << rate << " Hz, at " << f << " Hz";
    }

    // Landmarks of the weighting: about +0.69 dB at 1 kHz, +4 dB high shelf, a steep low cut.
    EXPECT_NEAR (responseDb (reference, 1000.0, 48000.0), 0.69, 0.01);
    EXPECT_NEAR (responseDb (reference, 10000.0, 48000.0), 4.0, 0.3);
    EXPECT_LT (responseDb (reference, 20.0, 48000.0), -10.0);
}

TEST (KWeighting, ResetClearsStateAndKeepsTheDesign)
{
    KWeighting k;
    k.prepare (44100.0);
    const auto b0 = k.shelf.b0;

    for (int i = 0; i < 100; ++i)
        k.process (i % 2 == 0 ? 1.0 : -0.5);

    EXPECT_NE (k.shelf.z1, 0.0);
    k.reset();
    EXPECT_EQ (k.shelf.z1, 0.0);
    EXPECT_EQ (k.shelf.z2, 0.0);
    EXPECT_EQ (k.highPass.z1, 0.0);
    EXPECT_EQ (k.highPass.z2, 0.0);
    EXPECT_EQ (k.shelf.b0, b0);
    EXPECT_EQ (k.process (0.0), 0.0);
}

} // namespace
} // namespace zizivedi
