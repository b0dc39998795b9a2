// The built app's capture self-tests, run as the test command runs them: against a sound server
// of the test's own with the helper player beside the app. They take about two minutes, so they
// run only when ZIZIVEDI_RUN_APP_SELFTESTS is set (scripts/test.sh sets it after the suite).

#include "support/PipeWireRig.h"
#include "support/PulseAudioRig.h"
#include "support/TestSignals.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <iostream>
#include <random>

#if defined(ZIZIVEDI_TEST_APP) && defined(ZIZIVEDI_TEST_PLAYER)

using namespace zizivedi;

namespace
{
// An unset variable reads as empty and counts as off. What the value says is not looked at, so
// ZIZIVEDI_RUN_APP_SELFTESTS=0 turns the tests on just as 1 does.
bool enabled()
{
    return juce::SystemStats::getEnvironmentVariable ("ZIZIVEDI_RUN_APP_SELFTESTS", {}).isNotEmpty();
}

// This has to be a macro: GTEST_SKIP returns from the function it is written in, so in a helper
// function it would end the helper and let the test body run on.
#define SKIP_UNLESS_ENABLED()                                                                                                              \
    if (! enabled())                                                                                                                       \
    GTEST_SKIP() << "set ZIZIVEDI_RUN_APP_SELFTESTS=1 to run the app's capture self-tests"

/** About 15 s of music-like sound: 1 s of silence, tones over pink-ish noise that swell, and half
    a second of silence. */
void writeSource (const juce::File& file, double rate)
{
    // 661500 frames at 44.1 kHz, 720000 at 48 kHz. The loop below fills only the middle: at 48 kHz
    // frames 48000 to 695999, which is 13.5 s of sound.
    const auto frames = (int) (15.0 * rate);
    juce::AudioBuffer<float> b (2, frames);
    // A new AudioBuffer holds whatever was in its memory. The loop never writes the first second
    // or the last half second, so they are silent only because of this call.
    b.clear();
    // The fixed seed gives the same noise on each run of the same build, so loudness figures can
    // be compared from run to run.
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    float p0 = 0, p1 = 0;

    for (int i = (int) rate; i < frames - (int) (0.5 * rate); ++i)
    {
        const auto t = (double) i / rate;
        // Swings between 0.2 and 1.0, one swell taking about 7 s (2 pi / 0.9).
        const auto swell = (float) (0.6 + 0.4 * std::sin (t * 0.9));
        // One-pole low-pass over white noise. The weights add up to 1, so the level stays bounded,
        // with a standard deviation of about 0.12. Each channel keeps a state of its own and draws
        // its own numbers, so left and right are not copies of each other.
        p0 = 0.97f * p0 + 0.03f * noise (random);
        p1 = 0.97f * p1 + 0.03f * noise (random);
        // The two tones peak at 0.28 together. With noise of about 0.1 standard deviation added
        // and a swell of at most 1, the sum stays well below full scale in practice.
        const auto tone = (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                   + 0.08 * std::sin (juce::MathConstants<double>::twoPi * 3520.0 * t));
        b.setSample (0, i, swell * (tone + 0.8f * p0));
        b.setSample (1, i, swell * (0.9f * tone + 0.8f * p1));
    }

    // ASSERT_TRUE returns without a value when it fails, so this helper has to stay void.
    ASSERT_TRUE (test::writeWav (file, b, rate, 24));
}

/** Integrated loudness of a file by libebur128. */
double loudnessOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // EXPECT_NEAR fails when either side is NaN, so an unreadable file can't pass as a matching
    // loudness.
    if (reader == nullptr)
        return NAN;

    struct Deleter
    {
        // ebur128_destroy wants the address of the pointer, because it also clears it. Here it
        // clears the parameter's copy, and unique_ptr drops its own.
        void operator() (ebur128_state* st) const { ebur128_destroy (&st); }
    };
    // The meter runs at the file's own rate, so a 44.1 kHz source and a 48 kHz capture give
    // figures that can be compared. EBUR128_MODE_I is what ebur128_loudness_global needs.
    std::unique_ptr<ebur128_state, Deleter> meter (ebur128_init (2, (unsigned long) reader->sampleRate, EBUR128_MODE_I));
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    std::vector<float> interleaved;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        interleaved.push_back (b.getSample (0, i));
        interleaved.push_back (b.getSample (1, i));
    }

    // The count is in frames, not floats: 720000 frames here mean 1440000 interleaved values.
    ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) b.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_global (meter.get(), &lufs);
    return lufs;
}

/** The report's lines; every line must end in CR LF. */
juce::StringArray reportLines (const juce::File& folder)
{
    // Read as raw bytes so that the line ends arrive as written. If there is no report, the text
    // stays empty, the CR LF check below records a failure and the caller gets no lines.
    juce::MemoryBlock bytes;
    folder.getChildFile ("report.txt").loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.endsWith ("\r\n")) << text;
    // With the CR LF pairs taken out, any LF left stood alone: "a\r\nb\nc\r\n" becomes "ab\nc" and
    // fails.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "a line break without CR";
    juce::StringArray lines;
    // The text is split at each CR and each LF, so "a\r\nb" gives "a", "" and "b". Removing the
    // empty strings undoes that, and drops blank lines of the report too, so indexes count
    // non-blank lines only.
    lines.addTokens (text.upToLastOccurrenceOf ("\r\n", false, false), "\r\n", {});
    lines.removeEmptyStrings (false);
    return lines;
}

struct AppRun
{
    test::CommandResult result;
    juce::StringArray lines;
};

// The folder must be the output folder already named in args, since the report is read from there
// and nothing here compares the two. The time limit is 30 minutes because the 20-minute soak runs
// through here as well.
AppRun runApp (const juce::String& app, const juce::StringArray& args, const juce::File& folder)
{
    juce::StringArray command { app };
    command.addArray (args);
    AppRun run;
    run.result = test::runCommand (command, 1800000);
    run.lines = reportLines (folder);
    return run;
}

/** The sound servers the self-tests run against: PulseAudio, and PipeWire with its pulse server. */
enum class Server
{
    pulseAudio,
    pipeWire
};

/** A sound server of the test's own with a 48 kHz null sink. Only its folder and state are used. */
class ServerRig
{
public:
    explicit ServerRig (Server server)
    {
        if (server == Server::pipeWire)
            pipeWire = std::make_unique<test::PipeWireRig>();
        else
            pulseAudio = std::make_unique<test::PulseAudioRig>();
    }

    bool isRunning() const { return pipeWire != nullptr ? pipeWire->isRunning() : pulseAudio->isRunning(); }
    juce::String error() const { return pipeWire != nullptr ? pipeWire->error() : pulseAudio->error(); }
    juce::File folder() const { return pipeWire != nullptr ? pipeWire->folder() : pulseAudio->folder(); }

private:
    // Exactly one of the two is set, for the whole life of the object. The accessors test pipeWire
    // alone and otherwise use pulseAudio unchecked, so a third server would need a change in each
    // of them.
    std::unique_ptr<test::PulseAudioRig> pulseAudio;
    std::unique_ptr<test::PipeWireRig> pipeWire;
};

struct Rig
{
    explicit Rig (Server server = Server::pulseAudio)
        : pulse (server)
    {
    }

    // Declared before the server, so the sandbox is in place when the server starts and outlives
    // it on the way down. Swapping the two members would reverse that.
    test::UserFoldersSandbox folders;
    ServerRig pulse;
};

// Empty on purpose: the tests build their Rig in the body, after the skip check, so a skipped test
// starts no server.
class AppSelfTestRun : public ::testing::TestWithParam<Server>
{
};

// GoogleTest allows only letters, digits and underscores in these names, and each must be unique.
// They end the test's name, as in Servers/AppSelfTestRun.RobustQuit/PipeWire.
std::string serverName (const ::testing::TestParamInfo<Server>& info)
{
    return info.param == Server::pipeWire ? "PipeWire" : "PulseAudio";
}
} // namespace

TEST_P (AppSelfTestRun, CaptureTestAtBothRates)
{
    SKIP_UNLESS_ENABLED();

    for (const auto rate : { 44100.0, 48000.0 })
    {
        // One rig for each rate: the server and folders of the 44.1 kHz pass are gone before the
        // 48 kHz pass begins.
        Rig rig (GetParam());
        ASSERT_TRUE (rig.pulse.isRunning()) << rig.pulse.error();
        const auto source = rig.pulse.folder().getChildFile ("source.wav");
        writeSource (source, rate);
        const auto out = rig.pulse.folder().getChildFile ("out");

        const auto run = runApp (ZIZIVEDI_TEST_APP, { "--capture-test", source.getFullPathName(), out.getFullPathName() }, out);
        EXPECT_EQ (run.result.exitCode, 0) << run.lines.joinIntoString ("\n");
        std::cout << run.lines.joinIntoString ("\n") << "\n";
        ASSERT_GE (run.lines.size(), 10);
        EXPECT_TRUE (run.lines[0].startsWith ("Zizivedi capture test, "));
        EXPECT_EQ (run.lines[run.lines.size() - 1], "PASS");
        EXPECT_TRUE (run.lines.joinIntoString ("\n").contains ("Tap format: 48000 Hz")); // the rig's output rate

        // The count must be exactly 3, so a check that isn't reported as ok fails the test, and so
        // would a further ok line with one of these beginnings.
        int checks = 0;
        for (const auto& line : run.lines)
            if (line.startsWith ("ok   curve") || line.startsWith ("ok   integrated") || line.startsWith ("ok   true peak"))
                ++checks;
        EXPECT_EQ (checks, 3) << run.lines.joinIntoString ("\n");

        const auto capture = out.getChildFile ("capture.wav");
        ASSERT_TRUE (capture.existsAsFile());
        // Integrated loudness is gated, so silence before or after the sound hardly moves it and
        // the two files need not be equally long. A difference of 0.15 LU passes, 0.25 does not.
        EXPECT_NEAR (loudnessOf (capture), loudnessOf (source), 0.2);
        EXPECT_FALSE (out.getChildFile ("played.wav").exists());
        EXPECT_FALSE (out.getChildFile ("capture-raw.wav").exists());
        EXPECT_FALSE (out.getChildFile ("file-at-tap-rate.wav").exists());
    }
}

TEST_P (AppSelfTestRun, TrimTestStopsOnSilenceAndKeepsTheAudiblePart)
{
    SKIP_UNLESS_ENABLED();
    Rig rig (GetParam());
    ASSERT_TRUE (rig.pulse.isRunning()) << rig.pulse.error();
    const auto source = rig.pulse.folder().getChildFile ("source.wav");
    writeSource (source, 48000.0);
    const auto out = rig.pulse.folder().getChildFile ("out");

    const auto run = runApp (ZIZIVEDI_TEST_APP, { "--capture-trim-test", source.getFullPathName(), out.getFullPathName() }, out);
    EXPECT_EQ (run.result.exitCode, 0) << run.lines.joinIntoString ("\n");
    const auto text = run.lines.joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("ok   stopped by itself after 5 s of silence, before ZizivediPlayer ended: yes")) << text;
    EXPECT_TRUE (text.contains ("ok   kept ")) << text;
    EXPECT_TRUE (text.contains ("ok   kept audio written as a 24-bit WAV of the kept length")) << text;
    // Indexing a StringArray out of range gives an empty string, so an empty report fails this
    // line instead of crashing.
    EXPECT_EQ (run.lines[run.lines.size() - 1], "PASS");
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false).size(), 1); // the report alone
}

TEST_P (AppSelfTestRun, RobustQuit)
{
    SKIP_UNLESS_ENABLED();
    Rig rig (GetParam());
    ASSERT_TRUE (rig.pulse.isRunning()) << rig.pulse.error();
    const auto source = rig.pulse.folder().getChildFile ("source.wav");
    writeSource (source, 48000.0);
    const auto out = rig.pulse.folder().getChildFile ("out");

    const auto run = runApp (ZIZIVEDI_TEST_APP, { "--capture-robust-test", "quit", source.getFullPathName(), out.getFullPathName() }, out);
    EXPECT_EQ (run.result.exitCode, 0) << run.lines.joinIntoString ("\n");
    const auto text = run.lines.joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("ok   stopped because the app quit")) << text;
    EXPECT_TRUE (text.contains ("ok   kept the 10 s before the quit")) << text;
    EXPECT_EQ (run.lines[run.lines.size() - 1], "PASS");
}

TEST_P (AppSelfTestRun, FailurePathsExitOneWithTheirLine)
{
    SKIP_UNLESS_ENABLED();
    Rig rig (GetParam());
    ASSERT_TRUE (rig.pulse.isRunning()) << rig.pulse.error();
    const auto folder = rig.pulse.folder();
    const auto source = folder.getChildFile ("source.wav");
    writeSource (source, 48000.0);
    // The file exists and can be opened but holds no audio, so the first case below is about
    // decoding, not about a missing path.
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    // The app alone in a folder of its own: no player.
    const auto alone = folder.getChildFile ("alone/Zizivedi App");
    ASSERT_TRUE (alone.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (ZIZIVEDI_TEST_APP).copyFileTo (alone));
    ASSERT_TRUE (alone.setExecutePermission (true));

    // Beside a copy, a player that never plays.
    const auto withFake = folder.getChildFile ("fake/Zizivedi App");
    // A folder apart from the first copy's, which has to stay without a player.
    ASSERT_TRUE (withFake.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (ZIZIVEDI_TEST_APP).copyFileTo (withFake));
    ASSERT_TRUE (withFake.setExecutePermission (true));
    const auto fake = withFake.getSiblingFile ("ZizivediPlayer");
    // With exec the shell becomes the sleep, so the process the app started is the one that
    // sleeps, and ending it leaves no child behind.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nexec sleep 20\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    struct Case
    {
        juce::String app;
        juce::StringArray args;
        juce::String line;
    };

    // Each line is compared whole with the last line of the report, so even these early failures
    // must write one. "Long" is there for its capital: the soak below uses "long", so mode names
    // are case-sensitive.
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
        // out1 to out5, one for each case, so a report from an earlier case can't answer for a
        // later one.
        const auto out = folder.getChildFile ("out" + juce::String (++n));
        auto args = c.args;
        args.add (out.getFullPathName());
        const auto run = runApp (c.app, args, out);
        EXPECT_EQ (run.result.exitCode, 1) << c.line;
        ASSERT_FALSE (run.lines.isEmpty()) << c.line;
        EXPECT_EQ (run.lines[run.lines.size() - 1], c.line);
    }
}

// Runs the four tests above once on each server, eight in all.
INSTANTIATE_TEST_SUITE_P (Servers, AppSelfTestRun, ::testing::Values (Server::pulseAudio, Server::pipeWire), serverName);

// The 20-minute soak, not part of the test command. Run it with
//   ZIZIVEDI_RUN_LONG_SOAK=1 xvfb-run -a build/tests/zizivedi_tests --gtest_filter=AppSelfTestLong.*
// It needs no gaps, 1200 +- 3 s captured, the peak resident set (VmHWM) growing less than 50 MB
// after the first minute and a capture that analyses; the report logs VmRSS every 10 s.
TEST (AppSelfTestLong, TwentyMinutes)
{
    if (juce::SystemStats::getEnvironmentVariable ("ZIZIVEDI_RUN_LONG_SOAK", {}).isEmpty())
        GTEST_SKIP() << "set ZIZIVEDI_RUN_LONG_SOAK=1 to run the 20-minute capture soak";

    Rig rig;
    ASSERT_TRUE (rig.pulse.isRunning()) << rig.pulse.error();
    const auto source = rig.pulse.folder().getChildFile ("source.wav");
    writeSource (source, 48000.0);
    const auto out = rig.pulse.folder().getChildFile ("out");
    const auto started = juce::Time::getMillisecondCounterHiRes();

    const auto run = runApp (ZIZIVEDI_TEST_APP, { "--capture-robust-test", "long", source.getFullPathName(), out.getFullPathName() }, out);
    std::cout << run.lines.joinIntoString ("\n") << "\nwall time " << (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0
              << " s\n";
    // The limits on gaps, length and memory are not measured here. The app judges them, and this
    // test relies on its exit code and last line.
    EXPECT_EQ (run.result.exitCode, 0);
    EXPECT_EQ (run.lines[run.lines.size() - 1], "PASS");
}

#endif
