#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi::app
{

/** Shows a file or folder in the file manager from a thread of its own, as the file manager may
    take seconds to answer and the message thread never waits for it. When nothing could show
    it, failed gets the sentence for the owner's notice on the message thread, unless the owner
    is gone by then. */
void revealInFileManager (const juce::File& item, juce::Component& owner, std::function<void (const juce::String& notice)> failed);

/** The notice for an item nothing could show, with Launcher's reason. */
juce::String revealFailedNotice (const juce::File& item, const juce::String& reason);

} // namespace zizivedi::app
