#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

/** A pill-shaped toggle button with a small vector icon and, unless told otherwise, its name as a
    label beside it: filled in the accent colour while on, outlined while off. A click toggles its
    state. Message thread only. */
class IconToggle : public juce::Button
{
public:
    /** @param name     the button's name, also its label
        @param icon     the icon on a 16-unit square grid
        @param stroked  stroke the icon rather than fill it */
    IconToggle (const juce::String& name, juce::Path icon, bool stroked);
    ~IconToggle() override;

    /** Shows or hides the label and repaints. */
    void setShowLabel (bool shouldShow);
    bool showsLabel() const noexcept { return showLabel; }

    /** 36 px without the label, else the label's width rounded up plus 46 px of margins, icon and gap. */
    int preferredWidth() const;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Path icon;
    bool stroked;
    bool showLabel = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconToggle)
};

} // namespace zizivedi
