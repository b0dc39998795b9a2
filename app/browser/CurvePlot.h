#pragma once

#include "library/ReferenceCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zizivedi::app
{

/** A 240-band curve smoothed by the given octaves and then tilted about 1 kHz by (tilt − 3) dB
    per octave: a tilt of 3 leaves the smoothed curve as it is. */
std::array<float, ReferenceCurve::numBands> tiltedCurve (const float* curve, double tilt, double smoothingOctaves);

/** The tonal balance of one reference: the spread between its 10th and 90th percentile curves
    as a band, its median dashed and optionally another reference's median in a colour of its
    own, over 20 Hz … 20 kHz and a level axis that ranges itself to the (smoothed and tilted)
    curves on every paint. Nothing is cached. Message thread only. */
class CurvePlot : public juce::Component
{
public:
    /** The level axis in dB. */
    struct LevelRange
    {
        float lo = -30.0f, hi = -6.0f;
    };

    CurvePlot();
    ~CurvePlot() override;

    /** A comparison may be null; its median is drawn in colour with "name (median)" as legend. */
    void setCurves (std::shared_ptr<const ReferenceCurve> reference, std::shared_ptr<const ReferenceCurve> comparison, juce::Colour colour,
                    const juce::String& name);
    void setTilt (double dbPerOctave);
    void setSmoothing (double octaves);

    double getTilt() const noexcept { return tilt; }
    double getSmoothing() const noexcept { return smoothing; }
    const std::shared_ptr<const ReferenceCurve>& getComparison() const noexcept { return comparison; }
    juce::Colour getComparisonColour() const noexcept { return comparisonColour; }
    const juce::String& getComparisonName() const noexcept { return comparisonName; }

    /** The axis for the current inputs: −30 … −6 without a reference, else the curves' extremes
        between 30 Hz and 16 kHz widened to 6 dB steps (3 dB below, 4.5 dB above); a minimum of
        −140 dB or lower, or a maximum not above the minimum, keeps −30 … −6. */
    LevelRange levelRange() const;

    /** The level grid's step: 6 dB, or 12 dB for ranges wider than 36 dB. */
    static float levelStep (float range);

    /** The plot rectangle: the bounds less 34 px left (level labels), 20 px below (frequency
        labels) and 4 px at the top and right. */
    juce::Rectangle<float> plotArea() const;

    /** The plot's backdrop alone: its shade, grid and level and frequency labels, which depend only
        on the size and the level range. paint() draws it first unless backdropInPlace, given the
        range, says it is there already (an owner that keeps it in a cached background). */
    void paintBackdrop (juce::Graphics&, LevelRange) const;
    std::function<bool (LevelRange)> backdropInPlace;

    /** Called when the curves, tilt or smoothing change (the level range may follow). */
    std::function<void()> onDisplayChange;

    void paint (juce::Graphics&) override;

private:
    std::shared_ptr<const ReferenceCurve> reference, comparison;
    juce::Colour comparisonColour;
    juce::String comparisonName;
    double tilt = 4.5;
    double smoothing = 2.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurvePlot)
};

} // namespace zizivedi::app
