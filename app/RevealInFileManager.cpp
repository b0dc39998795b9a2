/*
 * Makes the file manager call on a launched thread and, only when that fails, posts a finished
 * notice back to the message thread.
 */
#include "app/RevealInFileManager.h"

#include "library/platform/Launcher.h"

namespace zizivedi::app
{

juce::String revealFailedNotice (const juce::File& item, const juce::String& reason)
{
    return "Couldn't show \"" + item.getFileName() + "\" in a file manager: " + reason + ".";
}

void revealInFileManager (const juce::File& item, juce::Component& owner, std::function<void (const juce::String& notice)> failed)
{
    // The launched thread only carries this pointer. It is tested in the posted callback, right
    // before failed is called, so an owner deleted on the message thread cannot vanish in between.
    juce::Component::SafePointer<juce::Component> safe (&owner);

    juce::Thread::launch (
        [item, safe, failed = std::move (failed)]
        {
            juce::String reason;

            if (Launcher::showInFileManager (item, reason))
                return;

            juce::MessageManager::callAsync (
                [safe, failed, notice = revealFailedNotice (item, reason)]
                {
                    if (safe != nullptr && failed)
                        failed (notice);
                });
        });
}

} // namespace zizivedi::app
