#include "analysis/BandLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace zizivedi;

namespace
{
constexpr float minusInf = -std::numeric_limits<float>::infinity();
constexpr int bands = BandLayout::numBands;

std::vector<float> curveOf (float value)
{
    return std::vector<float> ((size_t) bands, value);
}

/** 0 dB in one band, no power anywhere else. */
std::vector<float> impulseAt (int band)
{
    auto c = curveOf (minusInf);
    c[(size_t) band] = 0.0f;
    return c;
}

float db (double power)
{
    return (float) (10.0 * std::log10 (power));
}
} // namespace

TEST (BandLayout, EdgesAndCentres)
{
    EXPECT_DOUBLE_EQ (BandLayout::edgeHz (0), 20.0);
    EXPECT_DOUBLE_EQ (BandLayout::edgeHz (24), 40.0);
    EXPECT_DOUBLE_EQ (BandLayout::edgeHz (240), 20480.0);
    EXPECT_NEAR (BandLayout::centreHz (0), 20.2909, 1e-4);
    EXPECT_NEAR (BandLayout::centreHz (239), 20186.38, 1e-2);

    for (int i = 0; i < bands; ++i)
        EXPECT_NEAR (BandLayout::centreHz (i), std::sqrt (BandLayout::edgeHz (i) * BandLayout::edgeHz (i + 1)),
                     1e-9 * BandLayout::centreHz (i));
}

//==================================================================================================
TEST (BandMap, AnalysisGridAt48kHz)
{
    BandMap map;
    map.build (48000.0, 8192);

    ASSERT_EQ (map.entries.size(), 3732u);

    const auto& e = map.entries;
    EXPECT_EQ (e[0].band, 0);
    EXPECT_EQ (e[0].bin, 3);
    EXPECT_NEAR (e[0].weight, 0.0867, 1e-4);
    EXPECT_EQ (e[1].band, 0);
    EXPECT_EQ (e[1].bin, 4);
    EXPECT_NEAR (e[1].weight, 0.0134, 1e-4);

    const auto n = e.size();
    for (size_t i = n - 3; i < n; ++i)
        EXPECT_EQ (e[i].band, 239);

    EXPECT_EQ (e[n - 3].bin, 3493);
    EXPECT_EQ (e[n - 3].weight, 1.0f);
    EXPECT_EQ (e[n - 2].bin, 3494);
    EXPECT_EQ (e[n - 2].weight, 1.0f);
    EXPECT_EQ (e[n - 1].bin, 3495);
    EXPECT_NEAR (e[n - 1].weight, 0.7533, 1e-4);

    // Ordered by band, then by bin; weights in (0, 1].
    for (size_t i = 1; i < n; ++i)
        EXPECT_TRUE (e[i - 1].band < e[i].band || (e[i - 1].band == e[i].band && e[i - 1].bin < e[i].bin)) << i;

    for (const auto& entry : e)
    {
        EXPECT_GT (entry.weight, 0.0f);
        EXPECT_LE (entry.weight, 1.0f);
    }

    // The bins tile the frequency axis: the weights of a band make up its width, and every bin
    // that lies wholly inside the grid is shared out completely.
    const auto binWidth = 48000.0 / 8192;
    std::vector<double> bandWidth ((size_t) bands, 0.0);
    std::map<int, double> binShare;

    for (const auto& entry : e)
    {
        bandWidth[(size_t) entry.band] += entry.weight * binWidth;
        binShare[entry.bin] += entry.weight;
    }

    for (int i = 0; i < bands; ++i)
        EXPECT_NEAR (bandWidth[(size_t) i], BandLayout::edgeHz (i + 1) - BandLayout::edgeHz (i), 1e-5) << i;

    for (const auto& [bin, share] : binShare)
    {
        if ((bin - 0.5) * binWidth >= 20.0 && (bin + 0.5) * binWidth <= 20480.0)
        {
            EXPECT_NEAR (share, 1.0, 1e-6) << bin;
        }
    }

    // Below about 200 Hz a band is narrower than a bin.
    EXPECT_LT (BandLayout::edgeHz (80) - BandLayout::edgeHz (79), binWidth);
    EXPECT_GT (BandLayout::edgeHz (82) - BandLayout::edgeHz (81), binWidth);
}

TEST (BandMap, ApplySpreadsBinPowers)
{
    BandMap map;
    map.build (48000.0, 8192);

    std::vector<float> zero (4097, 0.0f), out ((size_t) bands, -1.0f);
    map.apply (zero.data(), out.data());

    for (auto v : out)
        EXPECT_EQ (v, 0.0f);

    // A flat spectrum of one unit per bin gives every band its width in bins.
    std::vector<float> flat (4097, 1.0f);
    flat[0] = 1.0e9f;    // DC never counts
    flat[4096] = 1.0e9f; // nor the Nyquist bin
    map.apply (flat.data(), out.data());

    for (int i = 0; i < bands; ++i)
        EXPECT_NEAR (out[(size_t) i], (BandLayout::edgeHz (i + 1) - BandLayout::edgeHz (i)) / (48000.0 / 8192), 1e-5) << i;

    // Rebuilding keeps nothing of the previous map.
    map.build (48000.0, 8192);
    EXPECT_EQ (map.entries.size(), 3732u);
}

//==================================================================================================
TEST (SmoothCurve, CountOutsideTheGrid)
{
    auto in = curveOf (-20.0f);
    in[3] = 0.0f;

    std::vector<float> out ((size_t) bands + 10, 7.0f);
    smoothCurve (in.data(), out.data(), 1.0, 0);
    smoothCurve (in.data(), out.data(), 1.0, -5);

    for (auto v : out)
        EXPECT_EQ (v, 7.0f);

    // More than 240 bands: only the first 240 are read and written.
    std::vector<float> longIn ((size_t) bands + 10, -20.0f);
    longIn[(size_t) bands + 2] = std::numeric_limits<float>::quiet_NaN();
    smoothCurve (longIn.data(), out.data(), 1.0, bands + 10);

    for (int i = 0; i < bands; ++i)
        EXPECT_NEAR (out[(size_t) i], -20.0f, 1e-4f);

    for (int i = bands; i < bands + 10; ++i)
        EXPECT_EQ (out[(size_t) i], 7.0f);
}

TEST (SmoothCurve, NarrowWidthsReturnTheCurve)
{
    auto in = curveOf (-12.5f);
    in[10] = minusInf;
    in[11] = 3.25f;

    for (auto octaves : { 0.0, 1.0 / 48.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        std::vector<float> out ((size_t) bands, 0.0f);
        smoothCurve (in.data(), out.data(), octaves, bands);

        for (int i = 0; i < bands; ++i)
            EXPECT_FLOAT_EQ (out[(size_t) i], in[(size_t) i]) << octaves << " band " << i;
    }
}

TEST (SmoothCurve, WindowWeights)
{
    struct Case
    {
        double octaves;
        int impulseBand;
        std::map<int, float> expected; // band -> dB; bands not listed keep minus infinity
    };

    // An impulse shows the window: each neighbour within h bands receives weight / total.
    const Case cases[] = {
        // 1/8 octave: 1.5 bands rounds to h = 2; window 0.5, 1, 1, 1, 0.5.
        { 1.0 / 8.0,
          100,
          { { 98, db (0.5 / 4) }, { 99, db (1.0 / 4) }, { 100, db (1.0 / 4) }, { 101, db (1.0 / 4) }, { 102, db (0.5 / 4) } } },
        // 1/12 octave: h = 1; window 0.5, 1, 0.5.
        { 1.0 / 12.0, 50, { { 49, db (0.5 / 2) }, { 50, db (1.0 / 2) }, { 51, db (0.5 / 2) } } },
        // At band 0 with h = 4 (1/3 octave) only offsets 0..4 are left: 1, 1, 1, 1, 0.5.
        { 1.0 / 3.0, 4, { { 0, db (0.5 / 4.5) }, { 1, db (1.0 / 5.5) }, { 4, db (1.0 / 8.0) }, { 8, db (0.5 / 8.0) } } },
        // The top end narrows the same way.
        { 1.0 / 3.0, 239, { { 239, db (1.0 / 4.5) }, { 235, db (0.5 / 8.0) } } },
    };

    for (const auto& c : cases)
    {
        const auto in = impulseAt (c.impulseBand);
        std::vector<float> out ((size_t) bands, 0.0f);
        smoothCurve (in.data(), out.data(), c.octaves, bands);

        for (const auto& [band, value] : c.expected)
            EXPECT_NEAR (out[(size_t) band], value, 1e-5f) << c.octaves << " band " << band;

        // Beyond the window nothing has power: those bands keep their input value.
        const auto h = (int) std::round (c.octaves * 12.0);
        for (int i = 0; i < bands; ++i)
        {
            if (std::abs (i - c.impulseBand) > h)
            {
                EXPECT_EQ (out[(size_t) i], minusInf) << c.octaves << " band " << i;
            }
        }
    }
}

TEST (SmoothCurve, PowerMeanAndSpecialValues)
{
    // Two bands of equal power around a silent one: the mean is taken in power.
    auto in = curveOf (-30.0f);
    std::vector<float> out ((size_t) bands, 0.0f);
    smoothCurve (in.data(), out.data(), 3.0, bands);

    for (auto v : out)
        EXPECT_NEAR (v, -30.0f, 1e-4f);

    // h = 1 around band 20: (0.5 * p19 + p20 + 0.5 * p21) / 2.
    in[19] = 0.0f;
    in[20] = minusInf; // counts as zero power with full weight
    in[21] = 10.0f;
    smoothCurve (in.data(), out.data(), 1.0 / 12.0, bands);
    EXPECT_NEAR (out[20], db ((0.5 * 1.0 + 0.0 + 0.5 * 10.0) / 2.0), 1e-4f);

    // A NaN in the window leaves every band that sees it at its own value.
    auto withNan = curveOf (-6.0f);
    withNan[60] = std::numeric_limits<float>::quiet_NaN();
    withNan[58] = -1.0f;
    smoothCurve (withNan.data(), out.data(), 1.0 / 3.0, bands); // h = 4

    for (int i = 56; i <= 64; ++i)
    {
        if (i != 60)
        {
            EXPECT_EQ (out[(size_t) i], withNan[(size_t) i]) << i;
        }
    }

    EXPECT_TRUE (std::isnan (out[60]));
    EXPECT_NE (out[54], withNan[54]); // sees band 58 but not the NaN

    // In place gives the same as out of place.
    auto ramp = curveOf (0.0f);
    for (int i = 0; i < bands; ++i)
        ramp[(size_t) i] = -0.25f * (float) i + (i % 7 == 0 ? 6.0f : 0.0f);

    std::vector<float> separate ((size_t) bands, 0.0f);
    smoothCurve (ramp.data(), separate.data(), 1.0, bands);
    smoothCurve (ramp.data(), ramp.data(), 1.0, bands);

    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (ramp[(size_t) i], separate[(size_t) i]) << i;
}
