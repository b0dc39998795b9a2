/*
 * Makes up one reference track and the live readings shown beside it, by formula and seeded noise
 * instead of audio. One piecewise-linear loudness line drives both the spectrum windows and the
 * block series. Each window adds a fixed spectral shape, a tilt that follows the loudness and a
 * random ripple. The curves are then rebuilt from the filled reference, and the example mix
 * spectrum is derived from the middle one, so asking for the spectrum builds the reference first.
 * Those two are kept in function-local statics; meters, listening state and scope are written anew
 * on each call.
 */
#include "ui/compare/TourExample.h"

#include "analysis/BandLayout.h"
#include "analysis/LoudnessConstants.h"
#include "library/HalfFloat.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{
namespace
{

// Windows and blocks draw from one generator in turn, so a change to this seed, to numWindows or
// to the draws per window also changes the blocks.
constexpr int curveSeed = 20261106;
constexpr double trackSeconds = 210.0;
// Window i is sampled at i + 1.5 s, so the last lands at 208.5 s, as far from the end as the first
// is from the start.
constexpr int numWindows = 208;
constexpr int numBlocks = 2100;

/** The example track's loudness over time (LUFS): a quiet intro, verses, two louder choruses
    and an outro; linear between the points, −24 after the end. */
float exampleLoudness (double t) noexcept
{
    // The times must rise strictly, because each segment divides by its length, and levels needs
    // as many entries, because the count comes from times alone.
    static constexpr float times[] = { 0.0f, 8.0f, 20.0f, 58.0f, 62.0f, 90.0f, 94.0f, 120.0f, 124.0f, 168.0f, 180.0f, 210.0f };
    static constexpr float levels[] = { -22.0f, -16.0f, -11.5f, -11.0f, -9.0f, -8.6f, -11.2f, -10.8f, -8.8f, -8.4f, -12.0f, -24.0f };
    constexpr int numPoints = (int) std::size (times);

    for (int k = 1; k < numPoints; ++k)
    {
        // The first point at or after t closes the segment: t = 60 stops at 62 s and gives -11 + 2
        // * 2 / 4 = -10. A negative t would extend the first segment backwards; the callers here
        // start at 0.1 s.
        if ((double) times[k] >= t)
        {
            const auto t0 = (double) times[k - 1], t1 = (double) times[k];
            const auto v0 = (double) levels[k - 1], v1 = (double) levels[k];
            return (float) (v0 + (v1 - v0) * (t - t0) / (t1 - t0));
        }
    }

    return levels[numPoints - 1];
}

double squared (double x) noexcept
{
    return x * x;
}

/** A mastered track's long-term shape, dB per band: falling 4.5 dB per octave about 1 kHz, rolled
    off below 35 Hz and above 13 kHz, with bumps at 70 Hz, 3 kHz and 11 kHz and a dip at 320 Hz. */
double exampleShape (double f) noexcept
{
    // Needs f above 0. The slope alone gives -27 dB at 1 kHz, -31.5 at 2 kHz and -22.5 at 500 Hz.
    auto shape = -27.0 - 4.5 * std::log2 (f / 1000.0);

    // Both roll-offs are 0 dB at their corner, so the shape has no step there; an octave lower, at
    // 17.5 Hz, this one takes off 12 dB.
    if (f < 35.0)
        shape -= 12.0 * std::log2 (35.0 / f);

    if (f > 13000.0)
        shape -= 18.0 * std::log2 (f / 13000.0);

    // Each bump is a bell over octaves: the full 3 dB at 70 Hz, and 3 / e, about 1.1 dB, at 0.6
    // octaves to either side.
    shape += 3.0 * std::exp (-squared (std::log2 (f / 70.0) / 0.6));
    shape -= 2.0 * std::exp (-squared (std::log2 (f / 320.0) / 0.8));
    shape += 1.8 * std::exp (-squared (std::log2 (f / 3000.0) / 0.9));
    shape += 1.2 * std::exp (-squared (std::log2 (f / 11000.0) / 0.7));
    return shape;
}

/** What mid and side add to the shape: mid a little darker, side far lower and thin below 150 Hz. */
double groupOffset (int group, double f) noexcept
{
    if (group == 1)
        return -0.3 * std::max (std::log2 (f / 1000.0), 0.0) - 0.6;

    // Side sits 11 dB down from 150 Hz upwards and loses 14 dB more per octave below: -25 dB at 75
    // Hz.
    if (group == 2)
        return -11.0 - (f < 150.0 ? 14.0 * std::log2 (150.0 / f) : 0.0);

    return 0.0;
}

void addWindows (ReferenceCurve& curve, juce::Random& random)
{
    curve.windowLoudness.reserve ((size_t) numWindows);
    curve.windowBins.reserve ((size_t) numWindows);

    for (int i = 0; i < numWindows; ++i)
    {
        const auto loudness = exampleLoudness (i + 1.5);
        // Louder passages tip towards the highs: -9.5 LUFS gives 0.8, -10.5 gives 0, and the clamp
        // holds the loudest and quietest parts at 1.5 either way.
        const auto tilt = std::clamp ((loudness + 10.5f) * 0.8f, -1.5f, 1.5f);
        // Drawn once per window, so all groups share one ripple. Separate statements fix the order
        // of the draws, which the operands of a single expression would not.
        const auto p1 = 6.28f * random.nextFloat();
        const auto p2 = 6.28f * random.nextFloat();
        const auto p3 = 6.28f * random.nextFloat();
        const auto a1 = random.nextFloat() + 0.6f;
        const auto a2 = 0.8f * random.nextFloat() + 0.4f;
        const auto a3 = 0.6f * random.nextFloat() + 0.3f;

        ReferenceCurve::WindowBins bins {};

        for (int g = 0; g < ReferenceCurve::numGroups; ++g)
        {
            for (int b = 0; b < ReferenceCurve::numBands; ++b)
            {
                const auto x = (float) b / (float) ReferenceCurve::numBands;
                const auto f = BandLayout::centreHz (b);
                const auto shape = exampleShape (f) + groupOffset (g, f);
                // Roughly 1.3, 3.1 and 7.4 cycles across the bands, from broad waves to fine ones.
                const auto n = std::sin (8.164f * x + p1) * a1 + std::sin (19.468f * x + p2) * a2 + std::sin (46.472f * x + p3) * a3;
                auto value = (x - 0.5f) * tilt * 1.6f + (n + (float) shape);

                if (g == 2)
                    value += 0.8f * n;

                // Groups lie one after another, each numBands long; buildExampleSpectrum fills its
                // frame in the same layout.
                bins[(size_t) (g * ReferenceCurve::numBands + b)] = floatToHalf (value);
            }
        }

        curve.windowLoudness.push_back (loudness);
        curve.windowBins.push_back (bins);
    }
}

void addBlocks (ReferenceCurve& curve, juce::Random& random)
{
    auto& blocks = curve.blocks;

    for (auto* series : { &blocks.momentary, &blocks.shortTerm, &blocks.truePeak, &blocks.samplePeak, &blocks.leftMeanSquare,
                          &blocks.rightMeanSquare, &blocks.leftRightMean })
        series->reserve ((size_t) numBlocks);

    for (int j = 0; j < numBlocks; ++j)
    {
        const auto t = 0.1 * (j + 1);
        const auto l = exampleLoudness (t);
        const auto s1 = std::sin (0.9f * (float) t);
        // About two beats a second, so five blocks cover one beat, while s1 swings slowly over
        // some 7 s.
        const auto s2 = std::sin (2.0f * 6.28f * (float) t);
        const auto q = 2.0f * (random.nextFloat() - 0.5f);

        const auto momentary = (q + 1.8f * s2) + (l + 0.4f * s1);
        // The peak is 8.5 to 9.5 dB above the momentary level until the cap, which equals the
        // truePeakMax set in buildExampleCurve.
        const auto truePeak = std::min (momentary + 8.5f + random.nextFloat(), -0.4f);
        // Turns the level back into power and halves it for two channels. With the right at 0.97
        // of the left, the pair sums to 0.985 of the full power, about 0.07 dB low.
        const auto power = 0.5f * std::pow (10.0f, (momentary - (float) loudness::offset) / 10.0f);

        blocks.momentary.push_back (momentary);
        blocks.shortTerm.push_back (l + 0.4f * s1);
        blocks.truePeak.push_back (truePeak);
        blocks.samplePeak.push_back (truePeak - 0.3f);
        blocks.leftMeanSquare.push_back (power);
        blocks.rightMeanSquare.push_back (0.97f * power);
        blocks.leftRightMean.push_back (0.58f * power);
    }

    curve.timeSeries.momentary = blocks.momentary;
    curve.timeSeries.shortTerm = blocks.shortTerm;
    curve.timeSeries.truePeak = blocks.truePeak;
}

std::shared_ptr<const ReferenceCurve> buildExampleCurve()
{
    ReferenceCurve curve;
    curve.id = "tour-example";
    curve.name = "The Best Track";
    curve.colour = "#7D86FF";
    curve.durationSeconds = trackSeconds;
    curve.sampleRate = 48000.0;
    curve.channels = 2;
    curve.analysisVersion = 1;

    juce::Random random (curveSeed);
    addWindows (curve, random);
    addBlocks (curve, random);

    // These figures are typed in, not computed from the series, so they need adjusting by hand
    // when the loudness points change. They agree among themselves: plr is -0.4 - (-10.1) = 9.7.
    curve.integrated = -10.1;
    curve.maxShortTerm = -7.9;
    curve.maxMomentary = -5.8;
    curve.truePeakMax = -0.4;
    curve.samplePeakMax = -0.7;
    curve.lra = 6.4;
    curve.plr = 9.7;
    curve.rms = { -14.6f, -12.4f, -10.9f };
    curve.correlation = { 0.44f, 0.58f, 0.72f };
    curve.width = { 0.27f, 0.36f, 0.46f };
    curve.balance = { -0.03f, 0.01f, 0.04f };

    ReferenceCurve::Region chorus;
    chorus.id = "example-chorus";
    chorus.name = "Chorus";
    chorus.start = 62.0;
    chorus.end = 92.0;
    chorus.loop = true;
    curve.regions.push_back (chorus);

    // Has to follow addWindows and precede the move into the const object, after which nobody can
    // alter the curve; buildExampleSpectrum reads the result.
    curve.rebuildCurves (loudness::absoluteGateLufs, loudness::relativeGateLu);
    return std::make_shared<const ReferenceCurve> (std::move (curve));
}

SpectrumSnapshot buildExampleSpectrum (const ReferenceCurve& curve)
{
    // Fields not set below, such as silent and overflowCount, keep their zero from here.
    auto frame = zeroSpectrum();

    for (int g = 0; g < ReferenceCurve::numGroups; ++g)
    {
        for (int b = 0; b < ReferenceCurve::numBands; ++b)
        {
            const auto m = curve.curves[(size_t) ReferenceCurve::curveIndex (g, 1, b)];
            const auto x = (float) b / (float) ReferenceCurve::numBands;
            const auto f = BandLayout::centreHz (b);
            const auto lows = (float) (6.5 * std::exp (-squared (std::log2 (f / 80.0) / 0.9)));
            const auto presence = (float) (5.0 * std::exp (-squared (std::log2 (f / 3200.0))));
            const auto v = m + lows - presence + 0.7f * std::sin (31.4f * x) + 0.4f * std::sin (69.08f * x + 1.0f);
            const auto i = (size_t) (g * ReferenceCurve::numBands + b);
            frame.current[i] = v;
            frame.lower[i] = v - 2.8f;
            frame.upper[i] = v + 2.2f;
        }
    }

    frame.hasRange = 1;
    frame.windowCount = 40;
    frame.speed = ResponseMode::medium;
    frame.frameCount = 1000;
    frame.loudness = -11.0f;
    return frame;
}

void setChannel (MeterReadings::Channel& c)
{
    // Values are matched by position, so their order must follow the fields of Channel.
    c = { -3.4f, -1.3f, -0.9f, -14.6f, -12.3f, -11.0f, 11.1f, -0.8f, -24.0f, -25.0f, -19.5f, -12.0f, -8.0f };
}

} // namespace

std::shared_ptr<const ReferenceCurve> tourExampleCurve()
{
    static const auto curve = buildExampleCurve();
    return curve;
}

const SpectrumSnapshot& tourExampleSpectrum()
{
    static const auto frame = buildExampleSpectrum (*tourExampleCurve());
    return frame;
}

void tourExampleMeters (MeterReadings& out)
{
    // Writes into the caller's object; a field not named here keeps its earlier value.
    out.momentary = -9.8f;
    out.shortTerm = -10.6f;
    out.integrated = -11.3f;
    out.loudnessRange = 5.6f;
    out.maxMomentary = -6.9f;
    out.maxShortTerm = -8.4f;
    out.truePeakMax = -0.8f;
    setChannel (out.left);
    setChannel (out.right);
    out.correlation = 0.52f;
    out.width = 0.39f;
    out.balance = 0.02f;
    out.running = 1;
    out.resetCount = 0;
    out.blockCount = 1;
}

ListenState tourExampleListenState()
{
    ListenState s;
    s.state = ListenState::ready;
    s.listeningB = false;
    s.hostPlaying = true;
    // Lies inside the example chorus, 62 s to 92 s. The match gain below fits too: -10.1 - 1.2 =
    // -11.3, the integrated loudness of tourExampleMeters.
    s.positionSeconds = 74.0;
    s.playedToEnd = false;
    s.matchGainDb = -1.2f;
    s.matchLimited = false;
    s.referenceLoudness = -10.1f;
    return s;
}

void tourExampleScope (int seed, ScopeSnapshot& out)
{
    juce::Random random (seed);
    out.count = ScopeSnapshot::maxPoints;

    for (size_t i = 0; i < (size_t) ScopeSnapshot::maxPoints; ++i)
    {
        const auto a = random.nextFloat();
        const auto b = random.nextFloat();
        const auto c = random.nextFloat();
        // Summing three draws crowds the points near 0 within ±0.45. Side takes a tenth of mid
        // plus up to ±0.15, which keeps the cloud narrow and slightly leaning.
        out.mid[i] = (a + b + c - 1.5f) * 0.3f;
        const auto d = random.nextFloat();
        const auto e = random.nextFloat();
        out.side[i] = out.mid[i] * 0.1f + (d + e - 1.0f) * 0.15f;
    }
}

SpectrumSnapshot zeroSpectrum()
{
    SpectrumSnapshot frame;
    frame.current.fill (0.0f);
    frame.lower.fill (0.0f);
    frame.upper.fill (0.0f);
    frame.hasRange = 0;
    frame.windowCount = 0;
    frame.speed = ResponseMode::fast;
    frame.silent = 0;
    frame.frameCount = 0;
    frame.overflowCount = 0;
    frame.loudness = 0.0f;
    return frame;
}

} // namespace zizivedi
