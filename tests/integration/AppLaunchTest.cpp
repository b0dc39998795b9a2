#include "support/BackgroundProcess.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <csignal>

#ifdef ZIZIVEDI_TEST_APP

namespace
{

using namespace zizivedi::test;

TEST (AppLaunch, SaysItNeedsADisplayWhenThereIsNone)
{
    const auto result = runCommand ({ "env", "-u", "DISPLAY", ZIZIVEDI_TEST_APP }, 30000);
    ASSERT_TRUE (result.finished);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("needs a graphical display")) << result.output;

    const auto unreachable = runCommand ({ "env", "DISPLAY=:999", ZIZIVEDI_TEST_APP }, 30000);
    ASSERT_TRUE (unreachable.finished);
    EXPECT_EQ (unreachable.exitCode, 1);
    EXPECT_TRUE (unreachable.output.contains ("could not be opened")) << unreachable.output;
}

TEST (AppLaunch, HelpAndVersionPrintAndExitWithoutADisplayOrWindow)
{
    UserFoldersSandbox sandbox;

    for (const auto* option : { "--help", "--version" })
    {
        SCOPED_TRACE (option);
        const auto result = runCommand ({ "env", "-u", "DISPLAY", ZIZIVEDI_TEST_APP, option }, 30000);
        ASSERT_TRUE (result.finished);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_FALSE (result.output.contains ("needs a graphical display")) << result.output;
        EXPECT_TRUE (result.output.contains ("1.0.2")) << result.output;
    }

    const auto version = runCommand ({ "env", "-u", "DISPLAY", ZIZIVEDI_TEST_APP, "--version" }, 30000);
    EXPECT_EQ (version.output, "Zizivedi App 1.0.2\n");

    const auto help = runCommand ({ "env", "-u", "DISPLAY", ZIZIVEDI_TEST_APP, "--help" }, 30000);
    EXPECT_TRUE (help.output.startsWith ("Usage: ")) << help.output;
    EXPECT_TRUE (help.output.contains ("--capture-robust-test")) << help.output;

    // Nothing of the window's start: no settings or window state written.
    EXPECT_FALSE (sandbox.configHome().getChildFile ("Vantrell").exists());
}

// Needs a display (the test command runs the suite under Xvfb).
TEST (AppLaunch, StartsShowsItsWindowAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ASSERT_TRUE (haveProgram ("xwininfo"));

    // The user's own settings, window state and running app stay out of it.
    UserFoldersSandbox sandbox;
    ScopedEnvironment runtime;
    runtime.set ("XDG_RUNTIME_DIR", sandbox.root().getChildFile ("run").getFullPathName());

    BackgroundProcess app ({ ZIZIVEDI_TEST_APP });
    ASSERT_TRUE (app.started());
    const auto pid = juce::String (app.processId());
    auto windowShown = false;

    for (int attempt = 0; attempt < 100 && ! windowShown && app.isRunning(); ++attempt)
    {
        juce::Thread::sleep (100);
        const auto windows = runCommand ({ "xdotool", "search", "--all", "--pid", pid, "--name", "^Zizivedi$" }, 10000);
        windowShown = windows.exitCode == 0 && windows.output.trim().isNotEmpty();
    }

    ASSERT_TRUE (windowShown) << "no window titled Zizivedi appeared; the app "
                              << (app.isRunning() ? "still runs" : "ended, saying: " + app.output());

    // JUCE quits its message loop on SIGINT, running the normal shutdown.
    app.signal (SIGINT);
    const auto exitCode = app.waitForExit (10000);
    ASSERT_TRUE (exitCode.has_value());
    EXPECT_EQ (*exitCode, 0) << app.output();

    // The window state goes beside the shared settings, never into JUCE's ~/Zizivedi.
    EXPECT_TRUE (sandbox.configHome().getChildFile ("Vantrell/Zizivedi/Zizivedi App.settings").existsAsFile());
    EXPECT_FALSE (sandbox.home().getChildFile ("Zizivedi").exists());
}

// Xvfb runs no window manager, so nothing but the app itself can act on these keys.
TEST (AppLaunch, CtrlQAndAltF4QuitWithoutAWindowManager)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    for (const auto* keys : { "ctrl+q", "alt+F4" })
    {
        SCOPED_TRACE (keys);
        UserFoldersSandbox sandbox;
        ScopedEnvironment runtime;
        runtime.set ("XDG_RUNTIME_DIR", sandbox.root().getChildFile ("run").getFullPathName());

        BackgroundProcess app ({ ZIZIVEDI_TEST_APP });
        ASSERT_TRUE (app.started());
        const auto pid = juce::String (app.processId());
        juce::String window;

        for (int attempt = 0; attempt < 100 && window.isEmpty() && app.isRunning(); ++attempt)
        {
            juce::Thread::sleep (100);
            const auto found = runCommand ({ "xdotool", "search", "--all", "--pid", pid, "--name", "^Zizivedi$" }, 10000);
            window = found.exitCode == 0 ? found.output.trim().upToFirstOccurrenceOf ("\n", false, false) : juce::String();
        }

        ASSERT_TRUE (window.isNotEmpty()) << app.output();
        juce::Thread::sleep (500); // the view takes the keyboard focus once shown

        // A window found by its name may not be mapped yet, and X refuses to focus it until it is;
        // it is looked for again each time, in case it was made anew.
        auto focused = false;

        for (int attempt = 0; attempt < 50 && ! focused; ++attempt)
        {
            focused = runCommand ({ "xdotool", "windowfocus", "--sync", window }, 10000).exitCode == 0;

            if (! focused)
            {
                juce::Thread::sleep (100);
                const auto found = runCommand ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", pid, "--name", "^Zizivedi$" },
                                               10000);

                if (found.exitCode == 0 && found.output.trim().isNotEmpty())
                    window = found.output.trim().upToFirstOccurrenceOf ("\n", false, false);
            }
        }

        EXPECT_TRUE (focused);
        EXPECT_EQ (runCommand ({ "xdotool", "key", keys }, 10000).exitCode, 0);

        const auto exitCode = app.waitForExit (10000);
        ASSERT_TRUE (exitCode.has_value()) << "the app still runs after " << keys;
        EXPECT_EQ (*exitCode, 0) << app.output();
    }
}

} // namespace

#endif
