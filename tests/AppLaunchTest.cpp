/*
 * Launches the built app as a child process and judges it from outside, by its exit code, its
 * output and the X server's window list. One test gives it no display, then one that can't be
 * reached; the other waits for its window and ends it with a signal. The tests exist only when
 * ZIZIVEDI_TEST_APP, the path they run, is defined.
 */
#include "support/TestSupport.h"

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

// Needs a display (the test command runs the suite under Xvfb).
TEST (AppLaunch, StartsShowsItsWindowAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ASSERT_TRUE (haveProgram ("xwininfo"));

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { ZIZIVEDI_TEST_APP }, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));

    auto windowShown = false;

    for (int attempt = 0; attempt < 100 && ! windowShown && app.isRunning(); ++attempt)
    {
        juce::Thread::sleep (100);
        const auto tree = runCommand ({ "xwininfo", "-root", "-tree" }, 10000);
        // xwininfo prints window names in double quotes, so including them matches the whole title
        // and not part of a longer one.
        windowShown = tree.output.contains ("\"Zizivedi App\"");
    }

    ASSERT_TRUE (windowShown) << "no window titled Zizivedi App appeared; the app "
                              << (app.isRunning() ? "still runs" : "ended, saying: " + app.readAllProcessOutput());

    // JUCE quits its message loop on SIGINT, running the normal shutdown.
    const auto pid = runCommand ({ "pgrep", "-n", "-f", ZIZIVEDI_TEST_APP }, 10000).output.trim().getIntValue();
    // Without a match the output parses to 0, and kill with pid 0 would send SIGINT to the test's
    // own process group.
    ASSERT_GT (pid, 0);
    ::kill (pid, SIGINT);

    EXPECT_TRUE (app.waitForProcessToFinish (10000));
    EXPECT_EQ (app.getExitCode(), 0u) << app.readAllProcessOutput();
}

} // namespace

#endif
