/*
 * Logs repaints by standing in as the component's cached image: JUCE reports each invalidated area
 * to the recorder, which appends it to the log that installed it.
 */
#include "support/RepaintLog.h"

namespace zizivedi::test
{

class RepaintLog::Recorder : public juce::CachedComponentImage
{
public:
    Recorder (RepaintLog& owner, juce::Component& c)
        : log (owner)
        , component (c)
    {
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }

    bool invalidateAll() override
    {
        log.logged.push_back (component.getLocalBounds());
        // True lets JUCE pass the repaint on to the parent or window, so the component still gets
        // redrawn.
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        log.logged.push_back (area);
        return true;
    }

    void releaseResources() override {}

private:
    RepaintLog& log;
    juce::Component& component;
};

RepaintLog::RepaintLog (juce::Component& c)
    : component (c)
{
    jassert (component.getCachedComponentImage() == nullptr);
    component.setCachedComponentImage (new Recorder (*this, component)); // the component owns it
    logged.clear();                                                      // the repaint of installing it
}

RepaintLog::~RepaintLog()
{
    // Deletes the recorder, whose reference to this log would otherwise dangle.
    component.setCachedComponentImage (nullptr);
}

juce::Rectangle<int> RepaintLog::bounds() const
{
    // Starts empty, and a union with an empty rectangle gives the other one, so the origin is not
    // drawn in.
    juce::Rectangle<int> all;

    for (const auto& area : logged)
        all = all.getUnion (area);

    return all;
}

} // namespace zizivedi::test
