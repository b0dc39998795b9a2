// The built app under an X server of the test's own (no window manager): where its window opens,
// what it remembers, and how a second start reaches the first.

#include "library/platform/InstanceChannel.h"

#include "support/BackgroundProcess.h"
#include "support/LibraryServiceFixture.h"
#include "support/PrivateDisplay.h"
#include "support/Waiting.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#ifdef ZIZIVEDI_TEST_APP

namespace zizivedi
{
namespace
{

// The id stays the hexadecimal text that xwininfo prints, since xdotool and xprop take it in that
// form.
struct XWindow
{
    juce::String id, name;
    juce::Rectangle<int> bounds;
};

/** The named top-level windows, topmost first (xwininfo lists the root's children that way). */
std::vector<XWindow> topLevelWindows()
{
    std::vector<XWindow> windows;
    const auto listing = test::runCommand ({ "xwininfo", "-root", "-children" }, 10000).output;

    for (const auto& line : juce::StringArray::fromLines (listing))
    {
        const auto trimmed = line.trim();

        // A window's line starts with its hexadecimal id. Windows without a name have no quotes in
        // their line and are left out, as are the heading lines.
        if (! trimmed.startsWith ("0x") || ! trimmed.contains ("\""))
            continue;

        XWindow w;
        w.id = trimmed.upToFirstOccurrenceOf (" ", false, false);
        w.name = trimmed.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        // "... 1062x668+152+30  +152+30": the geometry after the class list.
        juce::StringArray parts;
        // Starts after the last bracket, because the name and the class list before it may contain
        // spaces and plus signs of their own.
        parts.addTokens (trimmed.fromLastOccurrenceOf (")", false, false), " ", {});
        parts.removeEmptyStrings();

        if (parts.size() >= 1)
        {
            // Only the first part is read. "1062x668+152+30" splits at its first plus into the
            // size "1062x668" and the offsets "152+30", which gives the rectangle 152, 30, 1062,
            // 668. A line without a geometry leaves the bounds empty.
            const auto geometry = parts[0];
            const auto size = geometry.upToFirstOccurrenceOf ("+", false, false);
            juce::StringArray offsets;
            offsets.addTokens (geometry.fromFirstOccurrenceOf ("+", false, false), "+", {});
            w.bounds = { offsets[0].getIntValue(), offsets[1].getIntValue(), size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                         size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
        }

        windows.push_back (w);
    }

    return windows;
}

// Keeps the stacking order, and returns an empty list when nothing bears exactly this name.
std::vector<XWindow> windowsNamed (const juce::String& name)
{
    std::vector<XWindow> found;
    for (const auto& w : topLevelWindows())
        if (w.name == name)
            found.push_back (w);
    return found;
}

/** Index of the first window with the name in the stacking order (0 = top), or -1. */
int stackingIndex (const juce::String& name)
{
    // Counts named windows only, so an index of 0 means on top of all windows that have a name.
    const auto windows = topLevelWindows();
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].name == name)
            return (int) i;
    return -1;
}

/** A sandboxed user on a private display: the app's tour seen and its update check just done,
    so a start shows nothing but the window. */
struct AppOnDisplay
{
    AppOnDisplay (int width, int height)
        : display (width, height)
    {
        // The app runs as a child process and takes over this environment, so the variable is set
        // before any start. It moves the app's channel folder into the sandbox.
        environment.set ("XDG_RUNTIME_DIR", runtime().getFullPathName());
        runtime().createDirectory();
        runtime().setExecutePermission (true);
        const auto settings = sandbox.settingsFile().getParentDirectory();
        settings.createDirectory();
        settings.getChildFile (".tour-app").replaceWithText ("1");
        settings.getChildFile (".update-check").replaceWithText (juce::String (juce::Time::currentTimeMillis()));
    }

    juce::File runtime() const { return sandbox.folders.root().getChildFile ("run"); }
    juce::File channelFolder() const { return runtime().getChildFile ("zizivedi-app"); }
    juce::File stateFile() const { return sandbox.settingsFile().getSiblingFile ("Zizivedi App.settings"); }

    std::unique_ptr<test::BackgroundProcess> start()
    {
        return std::make_unique<test::BackgroundProcess> (juce::StringArray { ZIZIVEDI_TEST_APP });
    }

    /** Starts the app and waits for its one window. */
    std::unique_ptr<test::BackgroundProcess> startAndWait()
    {
        // An app that ends early also stops the wait, so a crash at start is reported at once with
        // its output instead of after 20 seconds.
        auto app = start();
        EXPECT_TRUE (test::sleepUntil ([&] { return windowsNamed ("Zizivedi").size() == 1 || ! app->isRunning(); }, 20000, 50))
            << app->output();
        EXPECT_TRUE (app->isRunning()) << app->output();
        juce::Thread::sleep (300); // let it settle its size and position
        return app;
    }

    static void quit (test::BackgroundProcess& app)
    {
        // Asks the app to end by a signal and expects an orderly exit, which is also when its
        // window state can be relied on to be in the file. No exit code after 20 seconds means
        // that it is still running; the assertion then leaves this function but not the calling
        // test.
        app.signal (SIGINT);
        const auto code = app.waitForExit (20000);
        ASSERT_TRUE (code.has_value());
        EXPECT_EQ (*code, 0) << app.output();
    }

    test::ServiceSandbox sandbox;
    test::ScopedEnvironment environment;
    test::PrivateDisplay display;
};

// Starts the app five times for the same user: first without a saved state, then with the one left
// by the first run, then with three damaged ones.
TEST (AppWindow, OpensCentredAtItsSizeAndComesBackWhereItWasLeft)
{
    ASSERT_TRUE (test::haveProgram ("xdotool"));
    AppOnDisplay user (1366, 728);
    ASSERT_TRUE (user.display.isRunning());

    {
        auto app = user.startAndWait();
        const auto windows = windowsNamed ("Zizivedi");
        ASSERT_EQ (windows.size(), 1u);
        // Centred on the 1366 x 728 display: (1366 - 1062) / 2 = 152 and (728 - 668) / 2 = 30.
        EXPECT_EQ (windows[0].bounds, juce::Rectangle<int> (152, 30, 1062, 668));

        EXPECT_EQ (test::runCommand ({ "xdotool", "windowsize", windows[0].id, "1116", "702" }).exitCode, 0);
        EXPECT_EQ (test::runCommand ({ "xdotool", "windowmove", windows[0].id, "100", "20" }).exitCode, 0);
        EXPECT_TRUE (
            test::sleepUntil ([] { return windowsNamed ("Zizivedi")[0].bounds == juce::Rectangle<int> (100, 20, 1116, 702); }, 20000, 50));
        // The X server can report the new bounds before the app has handled the event, so it gets
        // a moment to take them in before it quits.
        juce::Thread::sleep (300);
        AppOnDisplay::quit (*app);
    }

    const auto saved = juce::parseXML (user.stateFile());
    ASSERT_NE (saved, nullptr) << user.stateFile().getFullPathName();
    // The state is stored as x, y, width and height, parted by spaces.
    EXPECT_EQ (saved->getChildByAttribute ("name", "windowState")->getStringAttribute ("val"), "100 20 1116 702");

    {
        auto app = user.startAndWait();
        EXPECT_EQ (windowsNamed ("Zizivedi")[0].bounds, juce::Rectangle<int> (100, 20, 1116, 702));
        AppOnDisplay::quit (*app);
    }

    // The first text holds no numbers, the second is well formed but describes an empty window,
    // and the third is empty. In each case the app must open as if nothing had been saved.
    for (const auto* damaged : { "nonsense", "10 10 0 0", "" })
    {
        // Edited between two runs, while no app is there to write the file itself.
        juce::PropertiesFile state (user.stateFile(), {});
        state.setValue ("windowState", juce::String (damaged));
        ASSERT_TRUE (state.save());

        auto app = user.startAndWait();
        EXPECT_EQ (windowsNamed ("Zizivedi")[0].bounds, juce::Rectangle<int> (152, 30, 1062, 668)) << damaged;
        AppOnDisplay::quit (*app);
    }
}

/** Runs a short Python program as the user nobody. */
test::CommandResult runAsNobody (const juce::String& program)
{
    // Gives up the user, the group and all supplementary groups, so no right of the test's own
    // user remains. Changing to another user needs root, so the test has to run with those rights.
    return test::runCommand ({ "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c", program },
                             20000);
}

juce::String sendFromPython (const juce::File& socket, const juce::String& text)
{
    // The word "connected" is flushed before anything is sent, so the caller can tell a peer that
    // was let in from one that never reached the socket. Shutting down the sending side ends the
    // message, and recv waits for the other side to answer or close. The path and text go into the
    // program unescaped, so they must not contain quotes or backslashes.
    return "import socket\ns = socket.socket (socket.AF_UNIX)\ns.connect ('" + socket.getFullPathName()
           + "')\nprint ('connected', flush=True)\ns.sendall (b'" + text + "')\ns.shutdown (socket.SHUT_WR)\ns.recv (16)\n";
}

// Covers the app's window and then tries to raise it in ways that must fail: with wrong messages
// from the same user, and with the right message from another. Only after that does a real second
// start have to succeed.
TEST (AppWindow, ASecondStartRaisesTheFirstWindowOnlyWhenItMayAndAsks)
{
    AppOnDisplay user (1280, 800);
    ASSERT_TRUE (user.display.isRunning());
    auto first = user.startAndWait();

    test::BackgroundProcess cover ({ "xmessage", "-geometry", "600x400+0+0", "cover" });
    // Waits until the cover is on top and then makes sure that the app's window exists below it.
    // An index of -1 would mean that it is missing, so the test asks for more than 0.
    ASSERT_TRUE (test::sleepUntil ([] { return stackingIndex ("xmessage") == 0; }, 20000, 50));
    ASSERT_GT (stackingIndex ("Zizivedi"), 0);

    const auto socket = user.channelFolder().getChildFile ("instance");
    ASSERT_TRUE (socket.exists());

    // Whatever else reaches the socket raises nothing.
    for (const auto* message : { "ACTIVATE", "activate\n", "activat", "activateactivate", "" })
        EXPECT_TRUE (InstanceChannel::send (socket, message)) << message;

    // A peer of another user, let through the folder on purpose.
    ASSERT_EQ (::chmod (user.channelFolder().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (socket.getFullPathName().toRawUTF8(), 0777), 0);
    // The folder above has to be open to others as well, or the stranger would fail on the path.
    ASSERT_EQ (::chmod (user.sandbox.folders.root().getFullPathName().toRawUTF8(), 0755), 0);
    const auto stranger = runAsNobody (sendFromPython (socket, "activate"));
    // Proves that the connection was made, so what keeps the window down is the app's own handling
    // of the peer and not a file permission.
    EXPECT_TRUE (stranger.output.contains ("connected")) << stranger.output;
    ASSERT_EQ (::chmod (user.channelFolder().getFullPathName().toRawUTF8(), 0700), 0);

    // No event marks a message that is ignored, so the test allows half a second in which a wrong
    // raise would show.
    juce::Thread::sleep (500);
    EXPECT_EQ (stackingIndex ("xmessage"), 0);

    // A second start: no second window, exit 0, the first on top.
    const auto second = test::runCommand ({ ZIZIVEDI_TEST_APP }, 30000);
    EXPECT_TRUE (second.finished);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (test::sleepUntil ([] { return stackingIndex ("Zizivedi") == 0; }, 20000, 50));
    EXPECT_EQ (windowsNamed ("Zizivedi").size(), 1u);

    // A regular exit also has to remove the socket from the folder.
    AppOnDisplay::quit (*first);
    EXPECT_FALSE (socket.exists());
}

TEST (AppWindow, CarriesTheIconAndTheClassItsDesktopEntryNames)
{
    ASSERT_TRUE (test::haveProgram ("xprop"));
    AppOnDisplay user (1280, 800);
    ASSERT_TRUE (user.display.isRunning());
    auto app = user.startAndWait();
    const auto windows = windowsNamed ("Zizivedi");
    ASSERT_EQ (windows.size(), 1u);

    // The launcher groups the window under its entry by WM_CLASS = StartupWMClass.
    const auto entry = juce::File (ZIZIVEDI_TEST_FONTS_DIR).getChildFile ("linux/com.vantrell.ZizivediApp.desktop.in");
    // Takes the value from the entry's own text, up to the end of its line, so the test follows
    // when the entry changes.
    const auto startupClass =
        entry.loadFileAsString().fromFirstOccurrenceOf ("StartupWMClass=", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (startupClass.isNotEmpty()) << entry.getFullPathName();

    const auto classes = test::runCommand ({ "xprop", "-id", windows[0].id, "-notype", "WM_CLASS" }, 10000).output.trim();
    // WM_CLASS holds an instance name and a class name, and the app is expected to set both to the
    // same text.
    EXPECT_EQ (classes, "WM_CLASS = \"" + startupClass + "\", \"" + startupClass + "\"");

    // _NET_WM_ICON: width, height, then ARGB pixels of the logo (opaque in the middle, clear in a corner).
    const auto icon = test::runCommand ({ "xprop", "-id", windows[0].id, "-notype", "-len",
                                          juce::String ((int) sizeof (long) * (2 + 128 * 20)), "-f", "_NET_WM_ICON", "32c", " = $0+",
                                          "_NET_WM_ICON" },
                                        10000)
                          .output;
    juce::StringArray values;
    // The output lists the values after the equals sign, separated by commas: width, height, then
    // one number for each pixel, row by row.
    values.addTokens (icon.fromFirstOccurrenceOf ("=", false, false), ",", {});
    values.trim();
    ASSERT_GE (values.size(), 2) << icon.substring (0, 200);
    const auto side = values[0].getIntValue();
    EXPECT_EQ (side, 128);
    EXPECT_EQ (values[1].getIntValue(), side);
    ASSERT_GE (values.size(), 2 + side * 20); // the first 20 rows (Xlib counts a long a value): those probed below
    // Skips the two size values and then counts whole rows: the pixel at 64, 16 is value 2 + 16 *
    // 128 + 64 = 2114. The text is read as a 64-bit number, because an opaque pixel is at least
    // 0xff000000, more than a signed 32-bit integer holds.
    const auto pixel = [&] (int x, int y) { return (juce::uint32) values[2 + y * side + x].getLargeIntValue(); };
    // Alpha is the top byte, so a shift by 24 leaves it alone. Row 128 / 8 = 16 is among the 20
    // rows that were requested.
    EXPECT_EQ (pixel (side / 2, side / 8) >> 24, 0xffu);
    EXPECT_EQ (pixel (0, 0) >> 24, 0u);

    AppOnDisplay::quit (*app);
}

// Another user owns the channel folder and already listens on a socket there. The app must neither
// send its message to that listener nor open a channel of its own, yet it still has to start and
// show its window.
TEST (AppWindow, ASocketFolderOfAnotherUserIsNeitherUsedNorServed)
{
    AppOnDisplay user (1280, 800);
    ASSERT_TRUE (user.display.isRunning());

    // Someone else's folder, with a listener that records what reaches it.
    const auto folder = user.channelFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (user.sandbox.folders.root().getFullPathName().toRawUTF8(), 0755), 0);
    // The stranger must be able to pass through each folder on the way to its own.
    ASSERT_EQ (::chmod (user.runtime().getFullPathName().toRawUTF8(), 0755), 0);
    // The listener below binds its socket in this folder as nobody, so the folder has to belong to
    // that user before it starts.
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    // Accepts a single connection within 8 seconds and otherwise ends quietly. The file "got" is
    // opened before anything is read, so even a peer that sends nothing leaves it behind.
    const auto listener = "import socket\ns = socket.socket (socket.AF_UNIX)\ns.bind ('"
                          + (folder.getChildFile ("instance")).getFullPathName()
                          + "')\ns.listen (4)\ns.settimeout (8)\ntry:\n    c, _ = s.accept ()\n    open ('"
                          + (folder.getChildFile ("got")).getFullPathName() + "', 'wb').write (c.recv (64))\nexcept OSError:\n    pass\n";
    test::BackgroundProcess stranger (
        { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c", listener });
    // The socket has to exist before the app starts, or the app would find a folder without a
    // listener.
    ASSERT_TRUE (test::sleepUntil ([&] { return (folder.getChildFile ("instance")).exists(); }, 10000, 50)) << stranger.output();

    auto app = user.startAndWait();
    EXPECT_TRUE (app->output().contains ("belongs to another user")) << app->output();
    AppOnDisplay::quit (*app);

    // The file's absence shows that the app did not even connect.
    EXPECT_FALSE ((folder.getChildFile ("got")).exists());
}

} // namespace
} // namespace zizivedi

#endif
