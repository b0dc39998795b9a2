#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zizivedi
{

/** The tooltip window of a view, made while the mouse is over the view and dropped once it has
    left or the view is hidden. A juce::TooltipWindow polls the mouse for as long as it lives (its
    own 123 ms timer and the desktop's 100 ms mouse poll that it starts), so a view the mouse is not
    over, or that is hidden or minimised, wakes for no tooltip. The window is a child of the view,
    as TooltipWindow (&view, delay) makes it. Message thread only. */
class HoverTooltip final : public juce::MouseListener, private juce::ComponentListener, private juce::AsyncUpdater
{
public:
    HoverTooltip (juce::Component& view, int millisecondsBeforeTipAppears);
    ~HoverTooltip() override;

    /** The tooltip window while the mouse is over the view, else null. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    // Events of the view and of every component inside it.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void ensureWindow();
    void handleAsyncUpdate() override;
    void componentVisibilityChanged (juce::Component&) override;

    juce::Component& view;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltip)
};

} // namespace zizivedi
