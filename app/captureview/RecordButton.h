#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

/** The capture screen's round record button: a dark disc with a ring and a red sign, a circle to
    start and a rounded square to stop. Its owner sets capturing and repaints it. */
class RecordButton : public juce::Button
{
public:
    RecordButton();

    /** Shows the stop sign, the red ring and the halo. */
    bool capturing = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace zizivedi::app
