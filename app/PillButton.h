#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

/** A rounded button with a small stroked icon before its text: filled in the accent colour, or
    outlined. */
class PillButton final : public juce::Button
{
public:
    /** @param iconPath  drawn on a 16-unit grid */
    PillButton (const juce::String& buttonText, const juce::Path& iconPath, bool accentStyle);

    /** The width that shows the whole content with 13 px on each side. */
    int idealWidth() const;

    juce::Path icon;
    bool accent;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButton)
};

} // namespace zizivedi::app
