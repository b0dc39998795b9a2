#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace zizivedi
{

/** The desktop's own file chooser, asynchronous: the XDG desktop portal where one answers, else
    juce::FileChooser's native dialog (zenity or kdialog when installed), else JUCE's own dialog.
    The portal is asked from a thread of its own; the answer, or the fallback, comes back on the
    message thread and never once this object is gone. A new launch replaces the chooser before
    it. [message thread] */
class DesktopFileChooser
{
public:
    using Done = std::function<void (const juce::File&)>;

    /** title, start, pattern, chooser flags, result handler. */
    using Launch = std::function<void (const juce::String&, const juce::File&, const juce::String&, int, Done)>;

    DesktopFileChooser();
    ~DesktopFileChooser();

    /** Reports the chosen file, or the empty file when cancelled. flags are juce::FileBrowserComponent's. */
    void launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Done done);

    /** What runs when no portal answers; juce::FileChooser by default. */
    Launch fallback;

    /** How long the portal is given to take the call. */
    int portalTimeoutMs = 5000;

private:
    struct Pending
    {
        std::atomic<bool> abandon { false };
    };

    void launchJuceChooser (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Done done);

    std::shared_ptr<Pending> pending;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DesktopFileChooser)
    JUCE_DECLARE_NON_COPYABLE (DesktopFileChooser)
};

} // namespace zizivedi
