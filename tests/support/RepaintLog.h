#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zizivedi::test
{

/** Records every repaint a component asks for, while it exists, through the component's cached
    image (the one hook JUCE's repaint path offers). Areas are in the component's coordinates; a
    whole repaint is logged as its local bounds. Repaints of visible children arrive too, moved
    into its coordinates. JUCE drops the repaints of a hidden component, so make it visible.
    The component still paints as usual and must outlive the log. Message thread only. */
class RepaintLog
{
public:
    explicit RepaintLog (juce::Component& component);
    ~RepaintLog();

    const std::vector<juce::Rectangle<int>>& areas() const noexcept { return logged; }
    int count() const noexcept { return (int) logged.size(); }
    void clear() noexcept { logged.clear(); }

    /** The union of the logged areas. */
    juce::Rectangle<int> bounds() const;

private:
    class Recorder;

    juce::Component& component;
    std::vector<juce::Rectangle<int>> logged;

    JUCE_DECLARE_NON_COPYABLE (RepaintLog)
};

} // namespace zizivedi::test
