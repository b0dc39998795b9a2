#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zizivedi
{

/** Launches an asynchronous file chooser for a sheet and reports the chosen file (the empty file
    when cancelled) on the message thread. The default runs a juce::FileChooser kept in the
    owner's slot, which replaces the one launched before; tests put a function of their own in
    place so no desktop dialog opens. */
struct FileChooserSeam
{
    using Done = std::function<void (const juce::File&)>;

    /** title, start, pattern, chooser flags, result handler. */
    using Launch = std::function<void (const juce::String&, const juce::File&, const juce::String&, int, Done)>;

    /** Empty: the desktop's chooser. */
    Launch launch;

    void run (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Done done)
    {
        if (launch)
        {
            launch (title, start, pattern, flags, std::move (done));
            return;
        }

        chooser = std::make_unique<juce::FileChooser> (title, start, pattern, true);
        chooser->launchAsync (flags, [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
    }

    std::unique_ptr<juce::FileChooser> chooser; ///< the desktop chooser last launched
};

} // namespace zizivedi
