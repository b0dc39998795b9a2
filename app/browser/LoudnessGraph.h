#pragma once

#include "library/ReferenceCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zizivedi::app
{

/** How the loudness of one reference develops over its length: momentary and short-term
    loudness at ten points per second, the stretches where the true peak exceeds −1 dBTP, the
    integrated loudness dashed, and a read-out of the values under the mouse. Message thread
    only. */
class LoudnessGraph : public juce::Component
{
public:
    LoudnessGraph();
    ~LoudnessGraph() override;

    /** Replaces the curve (may be null) and repaints. */
    void setCurve (std::shared_ptr<const ReferenceCurve> curve);
    const std::shared_ptr<const ReferenceCurve>& getCurve() const noexcept { return curve; }

    /** The bounds less 34 px left (level labels), 18 px below (time labels), 6 px at the top
        and 4 px at the right. */
    juce::Rectangle<float> plotArea() const;

    /** The lowest level of the axis: 6 dB steps below the quietest short-term value above −70
        LUFS less 3 dB, between −60 and −36; −36 without short-term data. The top is 0. */
    static float bottomLevel (const ReferenceCurve* curve);

    /** Seconds the time axis spans: the series' length, else the curve's duration; 0 without one. */
    static double axisSeconds (const ReferenceCurve* curve);

    /** Seconds between time labels: the first of 15, 30, 60, 120, 300, 600 and 900 s that keeps
        labels 70 px apart, else 1800 s. */
    static double timeStep (float plotWidth, double seconds);

    /** m:ss, the minutes not padded and without an hours field (4520 s reads 75:20). */
    static juce::String timeLabel (double seconds);

    /** The x ranges (left, right) of the runs of true-peak values above −1 dBTP on a plot,
        each at least 2 px wide. */
    static std::vector<juce::Range<float>> overRanges (const std::vector<float>& truePeak, juce::Rectangle<float> plot, double seconds);

    /** The hover read-out text at a time: "m:ss   S …   M …   TP …". */
    static juce::String readout (const ReferenceCurve& curve, double seconds);

    float getHoverX() const noexcept { return hoverX; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    std::shared_ptr<const ReferenceCurve> curve;
    float hoverX = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessGraph)
};

} // namespace zizivedi::app
