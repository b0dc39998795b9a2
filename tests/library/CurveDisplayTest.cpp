/*
 * Checks the displayed curve against values worked out in the tests. Each test goes through the
 * bands with a plain array of one value per band and compares what curveDisplay returns for each.
 * Covered are smoothing plus tilt, one array as both input and output, and the bands that set the
 * axis range.
 */
#include "library/CurveDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace zizivedi
{
namespace
{

constexpr int bands = BandLayout::numBands;

TEST (CurveDisplay, TiltsAboutOneKilohertzOnTopOfTheSmoothing)
{
    std::array<float, bands> ripple {}, smoothed {};

    for (int i = 0; i < bands; ++i)
        ripple[(size_t) i] = -30.0f + 5.0f * (float) std::sin (i * 0.53);

    smoothCurve (ripple.data(), smoothed.data(), 1.0, bands);

    for (const auto tilt : curveDisplay::tilts)
    {
        std::array<float, bands> shown {};
        curveDisplay::displayCurve (ripple.data(), shown.data(), 1.0, tilt);

        for (int i = 0; i < bands; ++i)
        {
            // At 1 kHz the octave count is 0, so no tilt moves the level there; at 2 kHz a tilt of
            // 4.5 adds (4.5 - 3) * 1 = 1.5 dB, and a tilt of 3 adds nothing.
            const auto octaves = std::log2 (BandLayout::centreHz (i) / 1000.0);
            ASSERT_NEAR (shown[(size_t) i], smoothed[(size_t) i] + (tilt - 3.0) * octaves, 1.0e-4) << "tilt " << tilt << ", band " << i;
        }
    }
}

TEST (CurveDisplay, WorksInPlace)
{
    std::array<float, bands> curve {}, separate {};

    for (int i = 0; i < bands; ++i)
        curve[(size_t) i] = -20.0f + (float) (i % 7);

    // The separate result has to come first, because the in-place call overwrites the input of
    // both.
    curveDisplay::displayCurve (curve.data(), separate.data(), 0.5, 4.5);
    curveDisplay::displayCurve (curve.data(), curve.data(), 0.5, 4.5);

    for (int i = 0; i < bands; ++i)
        ASSERT_EQ (curve[(size_t) i], separate[(size_t) i]) << i;
}

TEST (CurveDisplay, OnlyBandsFrom30HzTo16kHzSteerTheAxis)
{
    const auto& steers = curveDisplay::rangeBands();

    for (int i = 0; i < bands; ++i)
    {
        const auto hz = BandLayout::centreHz (i);
        EXPECT_EQ (steers[(size_t) i], hz >= 30.0 && hz <= 16000.0) << i << ": " << hz << " Hz";
    }

    EXPECT_FALSE (steers.front());
    EXPECT_FALSE (steers.back());
}

} // namespace
} // namespace zizivedi
