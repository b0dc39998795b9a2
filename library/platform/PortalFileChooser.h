#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zizivedi
{

/** The desktop's own file chooser through the XDG desktop portal (org.freedesktop.portal.
    FileChooser on the session bus): OpenFile or SaveFile, answered later by a Response signal on
    the request object the call returns. A session bus is never started for this.

    run() blocks until the user answers, so call it from a thread of its own. [any thread] */
struct PortalFileChooser
{
    struct Request
    {
        juce::String title;
        juce::File start;     ///< the folder to open in, or for a save the proposed file
        juce::String pattern; ///< "*.wav;*.flac", offered as one filter; empty for none
        bool save = false;
        bool folders = false;      ///< pick a folder rather than a file (open only)
        juce::String parentWindow; ///< "x11:<hex id>" of the window it belongs to, or empty
    };

    enum class Outcome
    {
        chosen,
        cancelled,  ///< the user closed the chooser, or the caller gave up waiting
        unavailable ///< no portal answered: another chooser should ask instead
    };

    struct Result
    {
        Outcome outcome = Outcome::unavailable;
        juce::File file;     ///< when chosen
        juce::String reason; ///< when unavailable, for a log line
    };

    /** Asks the portal. Connecting and the call itself are each given callTimeoutMs; a portal that
        does not take the call in that time, or answers it with an error (none owns the name, or
        it has no file chooser), is unavailable. Once it took the call the wait for the user is
        not bounded: it ends with the Response, with the portal leaving the bus, or when
        abandon turns true (the request is then closed). */
    static Result run (const Request& request, int callTimeoutMs, const std::atomic<bool>* abandon = nullptr);

    PortalFileChooser() = delete;
};

} // namespace zizivedi
