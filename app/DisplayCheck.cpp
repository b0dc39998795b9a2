/*
 * Talks to the X server through Xlib functions looked up at run time. One routine tests before
 * startup whether a display opens and words the problem for the user; the other raises a window
 * over a short-lived connection. Both check the function pointers they looked up before calling
 * any, and close the connection they opened. They share no state, and on failure the first reports
 * while the second returns silently.
 */
#include "app/DisplayCheck.h"

namespace zizivedi::app
{

juce::String displayProblem()
{
    // An unset variable gives null, which juce::String turns into an empty string, so unset and
    // empty read alike.
    const juce::String displayName (std::getenv ("DISPLAY"));

    if (displayName.isEmpty())
        return "Zizivedi App needs a graphical display, but DISPLAY is not set. "
               "Start it from a desktop session (or under Xvfb).";

    // JUCE loads Xlib at run time as well; ask it the same way, without linking it.
    juce::DynamicLibrary x11;

    if (! x11.open ("libX11.so.6"))
        return "Zizivedi App needs a graphical display, but the X11 client library (libX11.so.6) "
               "could not be loaded.";

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    // These pointers are valid only while x11 is in scope; its destructor unloads the library.
    auto openDisplay = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (x11.getFunction ("XCloseDisplay"));

    if (openDisplay == nullptr || closeDisplay == nullptr)
        return "Zizivedi App needs a graphical display, but the X11 client library is unusable.";

    if (auto* display = openDisplay (displayName.toRawUTF8()))
    {
        closeDisplay (display);
        return {};
    }

    return "Zizivedi App needs a graphical display, but the display \"" + displayName + "\" could not be opened.";
}

} // namespace zizivedi::app

namespace zizivedi::app
{

void raiseNativeWindow (void* windowHandle)
{
    if (windowHandle == nullptr)
        return;

    juce::DynamicLibrary x11;

    if (! x11.open ("libX11.so.6"))
        return;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using RaiseWindow = int (*) (void*, unsigned long);
    using Flush = int (*) (void*);
    auto openDisplay = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (x11.getFunction ("XCloseDisplay"));
    auto raiseWindow = reinterpret_cast<RaiseWindow> (x11.getFunction ("XRaiseWindow"));
    auto flush = reinterpret_cast<Flush> (x11.getFunction ("XFlush"));

    if (openDisplay == nullptr || closeDisplay == nullptr || raiseWindow == nullptr || flush == nullptr)
        return;

    // A connection of its own: JUCE's is not reachable from here, and a window id is the same on any.
    if (auto* display = openDisplay (nullptr))
    {
        raiseWindow (display, (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (windowHandle));
        // XRaiseWindow only queues its request in the connection's buffer; XFlush sends it to the
        // server.
        flush (display);
        closeDisplay (display);
    }
}

} // namespace zizivedi::app
