#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

/** A borderless button that draws a vector icon in a centred square of at most 16 px, muted at
    rest and bright on a soft fill while the mouse is over it. The tooltip is also its name. */
class IconButton : public juce::Button
{
public:
    /** @param icon      the path, drawn on a square grid of side viewBox (e.g. 24)
        @param stroked   stroke the path (at strokeWidth grid units) rather than fill it */
    IconButton (const juce::String& tooltip, juce::Path icon, float viewBox, bool stroked, float strokeWidth);
    ~IconButton() override;

    juce::Path icon;
    float viewBox;
    bool stroked;
    float strokeWidth;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

/** The transform that maps a view box of side viewBox onto the centred icon square of bounds. */
juce::AffineTransform iconTransform (juce::Rectangle<float> bounds, float viewBox);

/** The views' options icon on a 24-unit grid: three horizontal lines with a knob of diameter 4 on
    each, centred at (9, 6), (15, 12) and (7, 18). Stroked. */
juce::Path optionsIconPath();

} // namespace zizivedi
