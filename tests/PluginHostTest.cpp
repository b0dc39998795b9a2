/*
 * Checks the built VST3 bundle from the outside. A console host runs once as a separate process
 * and prints a JSON report, which the fixture parses and shares with its tests through static
 * pointers. If the host fails or prints no JSON object, every fixture test stops before its body
 * and shows the raw output. The last test needs no host: it reads the binary's symbol table with
 * nm. Without ZIZIVEDI_TEST_VST3_BUNDLE no test is compiled.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef ZIZIVEDI_TEST_VST3_BUNDLE

namespace
{

using namespace zizivedi::test;

/** Runs the console host once over the built bundle and keeps its report. */
class PluginHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto result = runCommand ({ ZIZIVEDI_TEST_HOST, ZIZIVEDI_TEST_VST3_BUNDLE }, 300000);
        hostOutput = new juce::String (result.output);
        // A non-zero exit code leaves a void value, so output printed before a failure is not
        // taken for a report. Text that is not valid JSON gives a void value as well.
        report = new juce::var (result.exitCode == 0 ? juce::JSON::parse (result.output) : juce::var());
    }

    static void TearDownTestSuite()
    {
        delete report;
        delete hostOutput;
    }

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the bodies can index the
        // report without checking it again.
        ASSERT_TRUE (report->isObject()) << hostOutput->toStdString();
    }

    // Static because GoogleTest builds a new fixture object for each test, while the host must run
    // only once.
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

    // The ids are compared as upper-case hex digits: the eight characters become 5674726C516C6F72.
    // Group size 0 keeps spaces out.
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
    // A fixed count, so that a report with runs missing cannot pass just because the loop is
    // shorter.
    ASSERT_EQ (runs.size(), 18);

    for (const auto& run : runs)
    {
        SCOPED_TRACE (juce::String ((double) run["sampleRate"]) + " Hz, block " + run["blockSize"].toString());
        // With no frames processed the error would be zero too, and the next check would prove
        // nothing.
        EXPECT_GT ((int) run["frames"], 0);
        EXPECT_EQ ((double) run["maxError"], 0.0);
        EXPECT_EQ ((int) run["nonFinite"], 0);
        EXPECT_EQ ((int) run["denormals"], 0);
    }
}

TEST_F (PluginHost, StateRoundTrips)
{
    const auto& state = (*report)["state"];
    EXPECT_TRUE ((bool) state["secondInstance"]);
    // Two empty states would also be identical, so the size has to be checked as well.
    EXPECT_GT ((int) state["size"], 0);
    EXPECT_TRUE ((bool) state["identical"]);
}

// The bundle exports the VST3 entry points and nothing of JUCE's or ours: two JUCE plug-ins
// in one host must never bind to each other's symbols.
TEST (PluginBinary, ExportsOnlyTheEntryPoints)
{
    ASSERT_TRUE (haveProgram ("nm"));
    // The posix format puts the name first and the type letter second on each line.
    const auto result = runCommand ({ "nm", "-D", "--defined-only", "--format=posix", ZIZIVEDI_TEST_VST3_BINARY });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::StringArray exported;

    for (auto line : juce::StringArray::fromLines (result.output))
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");

        if (tokens.size() >= 2 && juce::String ("TtDdBbVvWwiu").containsChar (tokens[1][0]))
            exported.add (tokens[0]);
    }

    for (auto entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_TRUE (exported.contains (entry)) << entry;

    // Mangled names carry the length of the namespace before its name, hence the 4 and the 8.
    for (const auto& symbol : exported)
        EXPECT_FALSE (symbol.startsWith ("_ZN4juce") || symbol.startsWith ("_ZN8zizivedi")) << symbol;
}

} // namespace

#endif
