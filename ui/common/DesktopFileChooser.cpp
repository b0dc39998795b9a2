/*
 * Runs the portal request on a worker thread and posts its result to the message thread, which
 * reports it or starts the fallback. Each launch has its own Pending, shared with the worker: its
 * flag asks the request to stop, and its identity shows whether a result still belongs to the
 * latest launch.
 */
#include "ui/common/DesktopFileChooser.h"

#include "library/platform/PortalFileChooser.h"

namespace zizivedi
{

DesktopFileChooser::DesktopFileChooser()
{
    fallback = [this] (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Done done)
    { launchJuceChooser (title, start, pattern, flags, std::move (done)); };
}

// The worker shares ownership of Pending, so the flag it polls outlives this object.
DesktopFileChooser::~DesktopFileChooser()
{
    if (pending != nullptr)
        pending->abandon = true;
}

void DesktopFileChooser::launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Done done)
{
    if (pending != nullptr)
        pending->abandon = true;

    chooser = nullptr;
    pending = std::make_shared<Pending>();

    PortalFileChooser::Request request;
    request.title = title;
    request.start = start;
    request.pattern = pattern;
    request.save = (flags & juce::FileBrowserComponent::saveMode) != 0;
    // Folder mode needs directories without files; with both flags set, files are asked for.
    request.folders = (flags & juce::FileBrowserComponent::canSelectDirectories) != 0
                      && (flags & juce::FileBrowserComponent::canSelectFiles) == 0;

    juce::WeakReference<DesktopFileChooser> self (this);
    const auto timeoutMs = portalTimeoutMs;

    juce::Thread::launch (
        [self, request, flags, timeoutMs, asked = pending, done = std::move (done)]
        {
            const auto result = PortalFileChooser::run (request, timeoutMs, &asked->abandon);

            juce::MessageManager::callAsync (
                [self, request, flags, asked, done, result]
                {
                    // Drops the result when the chooser is gone or a newer launch has taken over.
                    if (self == nullptr || asked->abandon || self->pending != asked)
                        return;

                    // Cleared before the handler runs, so a launch made from inside it keeps its
                    // own Pending.
                    self->pending = nullptr;

                    if (result.outcome == PortalFileChooser::Outcome::unavailable)
                        self->fallback (request.title, request.start, request.pattern, flags, done);
                    else
                        done (result.outcome == PortalFileChooser::Outcome::chosen ? result.file : juce::File());
                });
        });
}

void DesktopFileChooser::launchJuceChooser (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags,
                                            Done done)
{
    // Held as a member because the dialog is asynchronous and must outlive this call.
    chooser = std::make_unique<juce::FileChooser> (title, start, pattern, true);
    chooser->launchAsync (flags, [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

} // namespace zizivedi
