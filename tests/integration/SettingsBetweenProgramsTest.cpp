// The app and the plug-in save the one settings file through their own library services. Every
// save keeps every field it did not change: the other program's fields and keys this version
// does not know, also when it began from settings read before the other program's save.

#include "library/EditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <future>

namespace zizivedi
{
namespace
{

using test::ServiceSandbox;

/** This process as one of the programs: a service of its own, saving as that program does. */
struct Program
{
    Program() { service.stopTimer(); } // no poll: every save starts from what it read last

    /** The plug-in's window stores its scale after a resize. */
    void saveScale (float scale)
    {
        auto settings = service.getSettings();
        settings.uiScale = scale;
        service.applySettings (settings);
    }

    /** The app's tilt control stores the display defaults; their flush writes them. */
    void saveTilt (double tilt)
    {
        const auto stored = service.getSettings().displayDefaults;
        auto view = View::viewFromJson ({}, stored);
        view.tilt = tilt;
        service.setDisplayDefaults (View::viewToJson (view, stored));
        service.flushDisplayDefaults();
    }

    /** The app's settings sheet stores its options. */
    void saveOptions (double threshold, bool reminder)
    {
        auto settings = service.getSettings();
        settings.captureTrimThreshold = threshold;
        settings.streamingReminder = reminder;
        service.applySettings (settings);
    }

    LibraryService service;
};

/** The other program, in a process of its own (the library peer). */
class OtherProgram
{
public:
    explicit OtherProgram (const ServiceSandbox& sandbox)
        : settingsPath (sandbox.settingsFile().getFullPathName())
        , go (sandbox.folders / "go")
    {
    }

    ~OtherProgram()
    {
        if (pending.valid())
            finish();
    }

    /** Runs one save to its end. */
    void save (const juce::StringArray& command) { expectSuccess (test::runCommand (withFile (command), 30000)); }

    /** Starts a save whose service reads the settings now and saves only after proceed(). */
    void begin (const juce::StringArray& command)
    {
        auto args = withFile (command);
        args.add (go.getFullPathName());
        pending = std::async (std::launch::async, [args] { return test::runCommand (args, 30000); });

        const auto ready = go.getSiblingFile ("go.ready");
        test::sleepUntil ([&] { return ready.exists() || pending.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                          20000);

        ASSERT_TRUE (ready.exists()) << "the other program never read its settings";
    }

    /** Lets the save begun with begin() go on and waits for it. */
    void finish()
    {
        ASSERT_TRUE (go.replaceWithText ("1"));
        expectSuccess (pending.get());
    }

private:
    juce::StringArray withFile (const juce::StringArray& command) const
    {
        juce::StringArray args { ZIZIVEDI_TEST_LIBRARY_PEER, command[0], settingsPath };

        for (int i = 1; i < command.size(); ++i)
            args.add (command[i]);

        return args;
    }

    static void expectSuccess (const test::CommandResult& result)
    {
        EXPECT_TRUE (result.finished && result.exitCode == 0) << result.output;
    }

    juce::String settingsPath;
    juce::File go;
    std::future<test::CommandResult> pending;
};

struct SharingCase
{
    const char* name;
    bool startWithFile; ///< a file with the app's tilt and keys of a later version, else none
    std::function<void (OtherProgram&)> beforeProgram;
    std::function<void (Program&, OtherProgram&)> interleave;
};

void PrintTo (const SharingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsBetweenPrograms : public ::testing::TestWithParam<SharingCase>
{
};

TEST_P (SettingsBetweenPrograms, EverySaveKeepsWhatItDidNotChange)
{
    const auto& c = GetParam();
    ServiceSandbox box;

    if (c.startWithFile)
    {
        box.settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (box.settingsFile().replaceWithText (
            R"({ "laterFeature": { "level": 3 }, "displayDefaults": { "tilt": 4.5, "futureKey": "kept" }, "uiScale": 1.0 })"));
    }

    OtherProgram other (box);

    if (c.beforeProgram)
        c.beforeProgram (other);

    {
        Program program;
        c.interleave (program, other);
    }

    const auto onDisk = juce::JSON::parse (box.settingsFile().loadFileAsString());
    ASSERT_TRUE (onDisk.isObject()) << box.settingsFile().loadFileAsString();

    EXPECT_EQ ((double) onDisk["uiScale"], 1.5) << "the plug-in's scale";
    EXPECT_EQ ((double) onDisk["displayDefaults"]["tilt"], 0.0) << "the app's tilt";
    EXPECT_EQ ((double) onDisk["captureTrimThreshold"], -50.0) << "the app's option";
    EXPECT_EQ (onDisk["streamingReminder"], juce::var (false)) << "the app's option";

    if (c.startWithFile)
    {
        EXPECT_EQ ((int) onDisk["laterFeature"]["level"], 3) << "a key of a later version";
        EXPECT_EQ (onDisk["displayDefaults"]["futureKey"], juce::var ("kept")) << "a display key of a later version";
    }
}

// "Program" is this process; the peer is the other program. Each case ends with the plug-in's
// scale 1.5, the app's tilt 0 and the app's options (-50 dB, no reminder) saved.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsBetweenPrograms,
                          ::testing::Values (SharingCase { "PluginSavesAfterTheAppWithoutReloading", true, nullptr,
                                                           [] (Program& plugin, OtherProgram& app)
                                                           {
                                                               app.save ({ "service-tilt", "0" });
                                                               app.save ({ "service-option", "-50", "0" });
                                                               plugin.saveScale (1.5f);
                                                           } },
                                             SharingCase { "AppSavesAfterThePluginWithoutReloading", true, nullptr,
                                                           [] (Program& app, OtherProgram& plugin)
                                                           {
                                                               plugin.save ({ "service-scale", "1.5" });
                                                               app.saveTilt (0.0);
                                                               app.saveOptions (-50.0, false);
                                                           } },
                                             SharingCase { "PluginBeganBeforeTheAppSaved", true,
                                                           [] (OtherProgram& plugin) {
                                                               plugin.begin ({ "service-scale", "1.5" });
                                                           },
                                                           [] (Program& app, OtherProgram& plugin)
                                                           {
                                                               app.saveTilt (0.0);
                                                               app.saveOptions (-50.0, false);
                                                               plugin.finish();
                                                           } },
                                             SharingCase { "AppBeganBeforeThePluginSaved", true,
                                                           [] (OtherProgram& app) {
                                                               app.begin ({ "service-tilt", "0" });
                                                           },
                                                           [] (Program& plugin, OtherProgram& app)
                                                           {
                                                               plugin.saveScale (1.5f);
                                                               app.finish();
                                                               app.save ({ "service-option", "-50", "0" });
                                                           } },
                                             SharingCase { "PluginStartedBeforeThereWasAFile", false, nullptr,
                                                           [] (Program& plugin, OtherProgram& app)
                                                           {
                                                               app.save ({ "service-option", "-50", "0" });
                                                               app.save ({ "service-tilt", "0" });
                                                               plugin.saveScale (1.5f);
                                                           } },
                                             SharingCase { "AppStartedBeforeThereWasAFile", false, nullptr,
                                                           [] (Program& app, OtherProgram& plugin)
                                                           {
                                                               plugin.save ({ "service-scale", "1.5" });
                                                               app.saveTilt (0.0);
                                                               app.saveOptions (-50.0, false);
                                                           } },
                                             SharingCase { "PluginBeganBeforeThereWasAFile", false,
                                                           [] (OtherProgram& plugin) {
                                                               plugin.begin ({ "service-scale", "1.5" });
                                                           },
                                                           [] (Program& app, OtherProgram& plugin)
                                                           {
                                                               app.saveOptions (-50.0, false);
                                                               app.saveTilt (0.0);
                                                               plugin.finish();
                                                           } }),
                          [] (const ::testing::TestParamInfo<SharingCase>& param) { return std::string (param.param.name); });

} // namespace
} // namespace zizivedi
