#pragma once

#include "ui/common/DesktopFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zizivedi
{

/** Launches an asynchronous file chooser for a sheet and reports the chosen file (the empty file
    when cancelled) on the message thread. The default is the desktop's chooser (the portal, then
    zenity or kdialog, then JUCE's own dialog), which replaces the one launched before; tests put
    a function of their own in place so no desktop dialog opens. */
struct FileChooserSeam
{
    using Done = DesktopFileChooser::Done;

    /** title, start, pattern, chooser flags, result handler. */
    using Launch = DesktopFileChooser::Launch;

    /** Empty: the desktop's chooser. */
    Launch launch;

    void run (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Done done)
    {
        if (launch)
        {
            launch (title, start, pattern, flags, std::move (done));
            return;
        }

        desktop.launch (title, start, pattern, flags, std::move (done));
    }

    DesktopFileChooser desktop; ///< the desktop chooser last launched
};

} // namespace zizivedi
