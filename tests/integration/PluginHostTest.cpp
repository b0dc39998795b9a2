/*
 * Checks the built VST3 bundle from outside: a separate host process is run on it and prints a
 * JSON report, and the fixture's tests compare fields of that report with the expected values. The
 * process runs once for the suite, so the tests share one set of measurements and only read it.
 * The last test needs no report: it lists the binary's dynamic symbols with nm. Unless the
 * bundle's path is defined at build time, the file compiles to no tests.
 */
#include "support/ProcessorTestSupport.h"
#include "support/TestSupport.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#ifdef ZIZIVEDI_TEST_VST3_BUNDLE

namespace
{

using namespace zizivedi::test;

/** Runs the console host once over the built bundle and keeps its report. */
class PluginHost : public ::testing::Test
{
protected:
    // The sandbox is a local, so it covers the analysis and the host run and is gone before the
    // first test. The tests need nothing from it but the output kept below.
    static void SetUpTestSuite()
    {
        // The plug-in reads and watches the user's settings: the host runs in a sandbox.
        // A reference in its library, analysed here, for the automation of "listenB".
        ServiceSandbox sandbox;
        juce::String referenceId;

        // Without ffmpeg the id stays empty and the host gets no --reference argument. The suite
        // still runs; the automation test carries the message for this case.
        if (haveProgram ("ffmpeg"))
        {
            auto service = zizivedi::LibraryService::instance();
            referenceId = analyseReference (*service, sandbox.folders.root().getChildFile ("audio/Noise.wav"),
                                            "anoisesrc=color=pink:amplitude=0.2:seed=6", 20.0);
        }

        juce::StringArray command { ZIZIVEDI_TEST_HOST, ZIZIVEDI_TEST_VST3_BUNDLE };

        if (referenceId.isNotEmpty())
            command.addArray ({ "--reference", referenceId });

        auto result = runCommand (command, 300000);
        hostOutput = new juce::String (result.output);
        // A non-zero exit code leaves a void var even when the output holds JSON, so a failed run
        // cannot pass for a report. Output that does not parse is no object either, and SetUp
        // catches both.
        report = new juce::var (result.exitCode == 0 ? juce::JSON::parse (result.output) : juce::var());
    }

    static void TearDownTestSuite()
    {
        delete report;
        delete hostOutput;
    }

    // A fatal failure here makes GoogleTest skip the test body, so the bodies can look up fields
    // without checking the report first. The raw output is the message because it may be all that
    // is left of a failed run.
    void SetUp() override { ASSERT_TRUE (report->isObject()) << hostOutput->toStdString(); }

    // Static because GoogleTest builds a new fixture object for each test, while the report has to
    // outlive them all. The suite's set-up allocates both objects and its tear-down deletes them.
    static inline juce::var* report = nullptr;
    static inline juce::String* hostOutput = nullptr;
};

TEST_F (PluginHost, Identity)
{
    const auto& types = *(*report)["types"].getArray();
    ASSERT_EQ (types.size(), 1);

    const auto& type = types[0];
    EXPECT_EQ (type["name"].toString(), "Zizivedi");
    EXPECT_EQ (type["manufacturer"].toString(), "Vantrell");
    EXPECT_EQ (type["category"].toString(), "Fx|Analyzer");
    EXPECT_EQ (type["version"].toString(), "1.0.2");
    EXPECT_EQ (type["format"].toString(), "VST3");
    EXPECT_FALSE ((bool) type["isInstrument"]);
    EXPECT_EQ ((int) type["numInputChannels"], 2);
    EXPECT_EQ ((int) type["numOutputChannels"], 2);

    EXPECT_TRUE (type["identifier"].toString().startsWith ("VST3-Zizivedi-"));

    EXPECT_EQ ((*report)["name"].toString(), "Zizivedi");
    EXPECT_FALSE ((bool) (*report)["acceptsMidi"]);
    EXPECT_FALSE ((bool) (*report)["producesMidi"]);
    EXPECT_TRUE ((bool) (*report)["hasEditor"]);
    EXPECT_EQ ((double) (*report)["tailSeconds"], 0.0);
}

// The class ids come from the manufacturer code "Vtrl" and the plug-in code "Qlor".
TEST_F (PluginHost, FactoryDeclaresTheCodes)
{
    const auto& factory = (*report)["factory"];
    ASSERT_TRUE (factory.isObject());
    EXPECT_EQ (factory["vendor"].toString(), "Vantrell");

    // A group size of 0 leaves out the spaces between bytes, which gives "5674726C516C6F72". Each
    // class id has to end with these 16 digits, in upper case.
    const auto codes = juce::String::toHexString ("VtrlQlor", 8, 0).toUpperCase();
    const auto& classes = *factory["classes"].getArray();
    ASSERT_GE (classes.size(), 2);

    auto audioModules = 0;

    for (const auto& c : classes)
    {
        EXPECT_TRUE (c["cid"].toString().endsWith (codes)) << c["cid"].toString();
        EXPECT_EQ (c["name"].toString(), "Zizivedi");
        EXPECT_EQ (c["version"].toString(), "1.0.2");
        EXPECT_EQ (c["vendor"].toString(), "Vantrell");

        if (c["category"].toString() == "Audio Module Class")
        {
            ++audioModules;
            EXPECT_EQ (c["subCategories"].toString(), "Fx|Analyzer");
        }
    }

    // The factory may list further classes, such as a controller, but only one of them may be the
    // audio processor.
    EXPECT_EQ (audioModules, 1);
}

TEST_F (PluginHost, OneStereoBusEachWay)
{
    for (auto [key, name] : { std::pair { "inputs", "Input" }, std::pair { "outputs", "Output" } })
    {
        const auto& buses = *(*report)[key].getArray();
        ASSERT_EQ (buses.size(), 1) << key;
        EXPECT_EQ (buses[0]["name"].toString(), name);
        EXPECT_EQ ((int) buses[0]["channels"], 2);
        EXPECT_EQ (buses[0]["layout"].toString(), "Stereo");
        EXPECT_TRUE ((bool) buses[0]["enabled"]);
    }
}

TEST_F (PluginHost, PassesAudioThroughUnchanged)
{
    const auto& runs = *(*report)["playThrough"].getArray();
    ASSERT_EQ (runs.size(), 18);

    for (const auto& run : runs)
    {
        SCOPED_TRACE (juce::String ((double) run["sampleRate"]) + " Hz, block " + run["blockSize"].toString());
        EXPECT_GT ((int) run["frames"], 0);
        // Compared exactly, without a tolerance: even a rounding error in the last bit of one
        // sample would count as a change to the audio.
        EXPECT_EQ ((double) run["maxError"], 0.0);
        EXPECT_EQ ((int) run["nonFinite"], 0);
        EXPECT_EQ ((int) run["denormals"], 0);
    }
}

TEST_F (PluginHost, RefusesEveryLayoutButStereo)
{
    const auto& layouts = (*report)["layouts"];
    EXPECT_TRUE ((bool) layouts["stereo"]);

    for (auto* name : { "monoIn", "monoOut", "surroundOut", "surround" })
        EXPECT_FALSE ((bool) layouts[name]) << name;
}

TEST_F (PluginHost, ListenBParameterBesideBypass)
{
    const auto& listenB = (*report)["listenB"];
    EXPECT_EQ (listenB["name"].toString(), "A/B");
    EXPECT_EQ (listenB["textOff"].toString(), "A (mix)");
    EXPECT_EQ (listenB["textOn"].toString(), "B (reference)");
    EXPECT_EQ ((double) listenB["default"], 0.0);

    // The order matters as well as the count: A/B is at index 0 and bypass follows it.
    const auto& parameters = *(*report)["parameters"].getArray();
    ASSERT_EQ (parameters.size(), 2);
    EXPECT_EQ (parameters[0]["name"].toString(), "A/B");
    EXPECT_EQ (parameters[1]["name"].toString(), (*report)["bypassName"].toString());
}

TEST_F (PluginHost, ImpulseIsDelayedByTheReportedLatency)
{
    const auto& runs = *(*report)["impulses"].getArray();
    ASSERT_EQ (runs.size(), 6);

    for (const auto& run : runs)
    {
        SCOPED_TRACE (juce::String ((double) run["sampleRate"]) + " Hz" + ((bool) run["bypassed"] ? ", bypassed" : ""));
        // Rounded to whole samples: 44100 Hz gives 44.1 and so 44, 48000 Hz gives 48. Bypassed
        // runs are held to the same figure, so switching bypass does not shift the audio in time.
        const auto expected = (int) std::lround ((double) run["sampleRate"] / 1000.0); // 1 ms lookahead
        EXPECT_EQ ((int) run["latency"], expected);
        EXPECT_EQ ((int) run["delay"], expected);
        // One non-zero sample at 0.5 means the impulse moved by whole samples. A fractional delay
        // would spread it over its neighbours and lower the peak.
        EXPECT_EQ ((double) run["peak"], 0.5);
        EXPECT_EQ ((int) run["nonZero"], 1);
    }
}

TEST_F (PluginHost, LatencyFollowsTheSettingsFileWithinOnePoll)
{
    const auto& steps = *(*report)["latencySettings"].getArray();
    ASSERT_EQ (steps.size(), 3);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step["setting"].toString());
        EXPECT_TRUE ((bool) step["written"]);
        EXPECT_EQ ((int) step["latency"], (int) step["expected"]);
        EXPECT_LT ((double) step["ms"], 2000.0 + 1500.0); // one 2 s poll, with room for a loaded machine
    }
}

TEST_F (PluginHost, StateWithEveryKeyOffItsDefaultSurvivesTwoInstances)
{
    const auto& state = (*report)["state"];
    // The play position follows the player, which has no file here.
    EXPECT_EQ (state["offDefaultsLostByA"].toString(), "");
    EXPECT_EQ (state["offDefaultsLostByB"].toString(), "");
}

TEST_F (PluginHost, AutomatingListenBSwitchesToB)
{
    const auto& automation = (*report)["automation"];
    ASSERT_TRUE (automation.isObject()) << "no reference could be made (ffmpeg?)";
    EXPECT_LT ((double) automation["rmsOnA"], -200.0); // the silent mix
    EXPECT_GT ((double) automation["rmsOnB"], -40.0);  // the reference
    // The return to A is measured too, so a switch that works once and then stays on B fails.
    EXPECT_LT ((double) automation["rmsBackOnA"], -200.0);
}

TEST_F (PluginHost, StateRoundTrips)
{
    const auto& state = (*report)["state"];
    EXPECT_TRUE ((bool) state["secondInstance"]);
    EXPECT_GT ((int) state["size"], 0);
    EXPECT_TRUE ((bool) state["identical"]);
}

// The bundle exports the VST3 entry points and nothing of JUCE's or ours: two JUCE plug-ins
// in one host must never bind to each other's symbols.
TEST (PluginBinary, ExportsOnlyTheEntryPoints)
{
    ASSERT_TRUE (haveProgram ("nm"));
    // The posix format puts the name first and the type letter second, as in "ModuleEntry T 1a20
    // 5c", which is the order the loop below relies on.
    const auto result = runCommand ({ "nm", "-D", "--defined-only", "--format=posix", ZIZIVEDI_TEST_VST3_BINARY });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::StringArray exported;

    for (auto line : juce::StringArray::fromLines (result.output))
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");

        // The size check drops blank lines before tokens[1] is read. The letters cover code, data,
        // weak and unique symbols.
        if (tokens.size() >= 2 && juce::String ("TtDdBbVvWwiu").containsChar (tokens[1][0]))
            exported.add (tokens[0]);
    }

    for (auto entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_TRUE (exported.contains (entry)) << entry;

    // These are the mangled beginnings of names inside the two namespaces; the digit is the length
    // of the namespace's name, 4 for juce and 8 for zizivedi.
    for (const auto& symbol : exported)
        EXPECT_FALSE (symbol.startsWith ("_ZN4juce") || symbol.startsWith ("_ZN8zizivedi")) << symbol;
}

} // namespace

#endif
