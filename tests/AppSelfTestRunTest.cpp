// The built app's capture self-tests, run as the test command runs them: against a sound server
// of the test's own with the helper player beside the app. They take about two minutes, so they
// run only when ZIZIVEDI_RUN_APP_SELFTESTS is set (scripts/test.sh sets it after the suite).

#include "support/PulseAudioRig.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#if defined(ZIZIVEDI_TEST_APP) && defined(ZIZIVEDI_TEST_PLAYER)

using namespace zizivedi;

namespace
{
bool enabled()
{
    // An unset variable reads as an empty string, so unset and empty both mean off, while a
    // non-empty value, even 0, turns the tests on.
    return juce::SystemStats::getEnvironmentVariable ("ZIZIVEDI_RUN_APP_SELFTESTS", {}).isNotEmpty();
}

// GTEST_SKIP returns from the function it is expanded in, so this is a macro for use in the test
// body itself; inside a helper it would leave only the helper.
#define SKIP_UNLESS_ENABLED()                                                                                                              \
    if (! enabled())                                                                                                                       \
    GTEST_SKIP() << "set ZIZIVEDI_RUN_APP_SELFTESTS=1 to run the app's capture self-tests"

/** About 15 s of music-like sound: 1 s of silence, tones over pink-ish noise that swell, and half
    a second of silence. */
void writeSource (const juce::File& file, double rate)
{
    const auto frames = (int) (15.0 * rate);
    juce::AudioBuffer<float> b (2, frames);
    b.clear();
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    float p0 = 0, p1 = 0;

    // The silent ends are the cleared samples this loop doesn't reach: at 48000 Hz it fills frames
    // 48000 to 695999 of 720000.
    for (int i = (int) rate; i < frames - (int) (0.5 * rate); ++i)
    {
        const auto t = (double) i / rate;
        const auto swell = (float) (0.6 + 0.4 * std::sin (t * 0.9));
        // Each channel runs its own one-pole low-pass over fresh noise, so left and right differ,
        // and the state must carry over from sample to sample. The fixed seed repeats the same
        // sequence in each run.
        p0 = 0.97f * p0 + 0.03f * noise (random);
        p1 = 0.97f * p1 + 0.03f * noise (random);
        const auto tone = (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                   + 0.08 * std::sin (juce::MathConstants<double>::twoPi * 3520.0 * t));
        b.setSample (0, i, swell * (tone + 0.8f * p0));
        b.setSample (1, i, swell * (0.9f * tone + 0.8f * p1));
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    // gtest's fatal assertions return without a value, so this function has to be void. The writer
    // finishes the file when it is destroyed at the end of the scope.
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, frames));
}

/** The report's lines; every line must end in CR LF. */
juce::StringArray reportLines (const juce::File& folder)
{
    juce::MemoryBlock bytes;
    folder.getChildFile ("report.txt").loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.endsWith ("\r\n")) << text;
    // With the CR LF pairs taken out, a remaining LF had no CR before it: "a\r\nb\nc\r\n" becomes
    // "ab\nc" and fails.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "a line break without CR";
    juce::StringArray lines;
    // Each break character splits by itself, so a CR LF between two lines leaves an empty token.
    // Removing those also drops blank report lines; false keeps lines of spaces.
    lines.addTokens (text.upToLastOccurrenceOf ("\r\n", false, false), "\r\n", {});
    lines.removeEmptyStrings (false);
    return lines;
}

struct AppRun
{
    test::CommandResult result;
    juce::StringArray lines;
};

// folder must be the output folder that args names, because the report is read from there after
// the run. A missing report gives no lines and a failed expectation in reportLines.
AppRun runApp (const juce::String& app, const juce::StringArray& args, const juce::File& folder)
{
    juce::StringArray command { app };
    command.addArray (args);
    AppRun run;
    run.result = test::runCommand (command, 1800000);
    run.lines = reportLines (folder);
    return run;
}

// Members are built in this order and destroyed in reverse, so the sandbox is in place for the
// whole life of the sound server rig.
struct Rig
{
    test::UserFoldersSandbox folders;
    test::PulseAudioRig pulse;
};
} // namespace

TEST (AppSelfTestRun, FailurePathsExitOneWithTheirLine)
{
    SKIP_UNLESS_ENABLED();
    Rig rig;
    ASSERT_TRUE (rig.pulse.isRunning()) << rig.pulse.error();
    const auto folder = rig.pulse.folder();
    const auto source = folder.getChildFile ("source.wav");
    writeSource (source, 48000.0);
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    // The app alone in a folder of its own: no player.
    const auto alone = folder.getChildFile ("alone/Zizivedi App");
    ASSERT_TRUE (alone.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (ZIZIVEDI_TEST_APP).copyFileTo (alone));
    ASSERT_TRUE (alone.setExecutePermission (true));

    // Beside a copy, a player that never plays.
    const auto withFake = folder.getChildFile ("fake/Zizivedi App");
    ASSERT_TRUE (withFake.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (ZIZIVEDI_TEST_APP).copyFileTo (withFake));
    ASSERT_TRUE (withFake.setExecutePermission (true));
    const auto fake = withFake.getSiblingFile ("ZizivediPlayer");
    // exec replaces the shell with sleep, so the started process itself stays alive for 20 seconds
    // without playing.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nexec sleep 20\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    struct Case
    {
        juce::String app;
        juce::StringArray args;
        juce::String line;
    };

    const Case cases[] {
        { ZIZIVEDI_TEST_APP, { "--capture-test", text.getFullPathName() }, "FAIL: can't read the source file" },
        { alone.getFullPathName(), { "--capture-test", source.getFullPathName() }, "FAIL: can't start ZizivediPlayer" },
        { withFake.getFullPathName(),
          { "--capture-trim-test", source.getFullPathName() },
          "FAIL: ZizivediPlayer never appeared as an audio process" },
        { ZIZIVEDI_TEST_APP, { "--capture-robust-test", "Long", source.getFullPathName() }, "FAIL: unknown test Long" },
        { ZIZIVEDI_TEST_APP,
          { "--capture-robust-test", "diskfull", source.getFullPathName() },
          "FAIL: the diskfull test isn't available yet" },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        // Each case gets its own folder, out1 to out5, so a report left by one case can't satisfy
        // the next.
        const auto out = folder.getChildFile ("out" + juce::String (++n));
        auto args = c.args;
        args.add (out.getFullPathName());
        const auto run = runApp (c.app, args, out);
        EXPECT_EQ (run.result.exitCode, 1) << c.line;
        // An empty report stops the test here, before size - 1 would become an index of -1.
        ASSERT_FALSE (run.lines.isEmpty()) << c.line;
        EXPECT_EQ (run.lines[run.lines.size() - 1], c.line);
    }
}

#endif
