/*
 * Checks the app around its view: how the command line picks a start mode, what help and version
 * print, how large the main window starts and may grow, and how its content scales. The start
 * modes are tested by plain function calls over a table, while the tests that build a MainWindow
 * use a sandboxed service and skip without a display. The last tests, built only when both program
 * macros are defined, start real processes and judge them by exit code and by the files they
 * leave.
 */
#include "app/AppConstants.h"
#include "app/AppView.h"
#include "app/MainWindow.h"
#include "app/ScaledContent.h"
#include "app/StartMode.h"
#include "app/ZizivediApplication.h"

#include "support/BackgroundProcess.h"
#include "support/LibraryServiceFixture.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

// The leading character 1 is checked apart from the text because a hex escape takes in every hex
// digit after it: \x01 written directly before "all" would swallow the "a" and leave three
// characters instead of four.
TEST (AppShell, SharedTextsAreTheirBytes)
{
    EXPECT_EQ (collectionAll.length(), 4);
    EXPECT_EQ (collectionAll[0], (juce::juce_wchar) 1);
    EXPECT_EQ (collectionAll.substring (1), "all");
    EXPECT_EQ (collectionRecent.substring (1), "recent");
    EXPECT_EQ (collectionCaptured.substring (1), "captured");
    EXPECT_EQ (collectionCaptured[0], (juce::juce_wchar) 1);
    EXPECT_EQ (referenceDragPrefix, "qlref:");
    EXPECT_EQ (appVersion, "1.0.2");
}

//==================================================================================================
struct DispatchCase
{
    const char* commandLine;
    StartMode::Kind kind;
    const char* testName;
    // An empty source or folder stands for a default juce::File.
    const char* source;
    const char* folder;
    bool audible;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DispatchCase. Without it a failing case would be shown as raw bytes.
void PrintTo (const DispatchCase& c, std::ostream* os)
{
    *os << "\"" << c.commandLine << "\"";
}

class AppShellDispatch : public ::testing::TestWithParam<DispatchCase>
{
};

TEST_P (AppShellDispatch, ReadsTheCommandLine)
{
    const auto& c = GetParam();
    juce::StringArray args;
    // addTokens() keeps quoted blanks together but leaves the quotes on, which is why each
    // argument is unquoted afterwards. The case with quoted paths thus gives three arguments, the
    // second being /my music/a b.wav. Empty strings are dropped before unquoting, so an argument
    // quoted as empty would survive.
    args.addTokens (c.commandLine, " ", "\""); // Windows-style splitting, as JUCE does
    args.trim();
    args.removeEmptyStrings();
    for (auto& arg : args)
        arg = arg.unquoted();

    const auto mode = startModeFor (args);
    EXPECT_EQ (mode.kind, c.kind);
    EXPECT_EQ (mode.testName, c.testName);
    EXPECT_EQ (mode.source, juce::String (c.source).isEmpty() ? juce::File() : juce::File (c.source));
    EXPECT_EQ (mode.outputFolder, juce::String (c.folder).isEmpty() ? juce::File() : juce::File (c.folder));
    EXPECT_EQ (mode.audible, c.audible);
    EXPECT_EQ (mode.isSelfTest(), c.kind == StartMode::Kind::captureTest || c.kind == StartMode::Kind::captureTrimTest
                                      || c.kind == StartMode::Kind::robustTest);
    EXPECT_EQ (mode.printsAndExits(), c.kind == StartMode::Kind::help || c.kind == StartMode::Kind::version);
}

using Kind = StartMode::Kind;

// The cases fix the precedence. Help and version win wherever they stand, and the first of the two
// counts. Next comes the robust test, and between the other two the later one counts, with its own
// operands: --capture-test /a /b --capture-trim-test /c /d gives the trim test with /c and /d.
// Options match whole and by case, so --HELP and --versions start normally. Missing operands leave
// empty fields but keep the mode, and --audible has an effect only with the capture test.
INSTANTIATE_TEST_SUITE_P (
    Cases, AppShellDispatch,
    ::testing::Values (
        DispatchCase { "", Kind::normal, "", "", "", false }, DispatchCase { "/music/a.wav", Kind::normal, "", "", "", false },
        DispatchCase { "--capture-test /in/a.wav /out", Kind::captureTest, "", "/in/a.wav", "/out", false },
        DispatchCase { "--capture-test /in/a.wav /out --audible", Kind::captureTest, "", "/in/a.wav", "/out", true },
        DispatchCase { "--audible --capture-test /in/a.wav /out", Kind::captureTest, "", "/in/a.wav", "/out", true },
        DispatchCase { "--capture-trim-test /in/a.wav /out --audible", Kind::captureTrimTest, "", "/in/a.wav", "/out", false },
        DispatchCase { "--capture-test /a /b --capture-trim-test /c /d", Kind::captureTrimTest, "", "/c", "/d", false },
        DispatchCase { "--capture-trim-test /c /d --capture-test /a /b", Kind::captureTest, "", "/a", "/b", false },
        DispatchCase { "--capture-test /a /b --capture-robust-test long /s /f", Kind::robustTest, "long", "/s", "/f", false },
        DispatchCase { "--capture-robust-test quit /s /f --capture-test /a /b", Kind::robustTest, "quit", "/s", "/f", false },
        DispatchCase { "--Capture-Test /a /b", Kind::normal, "", "", "", false },
        DispatchCase { "--CAPTURE-ROBUST-TEST long /s /f", Kind::normal, "", "", "", false },
        DispatchCase { "--capture-test", Kind::captureTest, "", "", "", false },
        DispatchCase { "--capture-robust-test diskfull", Kind::robustTest, "diskfull", "", "", false },
        DispatchCase { "--capture-test \"/my music/a b.wav\" \"/out put\"", Kind::captureTest, "", "/my music/a b.wav", "/out put", false },
        DispatchCase { "--help", Kind::help, "", "", "", false }, DispatchCase { "-h", Kind::help, "", "", "", false },
        DispatchCase { "--version", Kind::version, "", "", "", false },
        DispatchCase { "--capture-test /a /b --version", Kind::version, "", "", "", false },
        DispatchCase { "--version --help", Kind::version, "", "", "", false },
        DispatchCase { "/music/a.wav --help --capture-robust-test long /s /f", Kind::help, "", "", "", false },
        DispatchCase { "--HELP", Kind::normal, "", "", "", false }, DispatchCase { "--versions", Kind::normal, "", "", "", false }));

TEST (AppShell, HelpListsEveryOptionAndVersionNamesTheProduct)
{
    EXPECT_EQ (printedText (startModeFor ({ "--version" })), "Zizivedi App 1.0.2\n");

    const auto help = printedText (startModeFor ({ "--help" }), "zizivedi-app");
    EXPECT_TRUE (help.startsWith ("Usage: zizivedi-app [option]\n")) << help;
    EXPECT_TRUE (help.endsWithChar ('\n'));

    for (const auto* option : { "--help", "--version", "--capture-test SOURCE FOLDER [--audible]", "--capture-trim-test SOURCE FOLDER",
                                "--capture-robust-test TEST SOURCE FOLDER", "1.0.2" })
        EXPECT_TRUE (help.contains (option)) << option;

    // A program name with a blank comes out in quotes, since a shell would otherwise read it as
    // two words.
    EXPECT_TRUE (printedText (startModeFor ({ "--help" }), "Zizivedi App").startsWith ("Usage: \"Zizivedi App\" [option]"));
    EXPECT_TRUE (printedText (startModeFor ({ "--capture-test", "/a", "/b" })).isEmpty());
    EXPECT_TRUE (printedText (startModeFor ({})).isEmpty());
    EXPECT_FALSE (startModeFor ({ "--help" }).isSelfTest());
}

//==================================================================================================
struct SizeCase
{
    int userWidth, userHeight, width, height;
};

// In the smaller areas the height is the user area's less 60 and the width follows at 1240 : 780:
// 728 gives 668, and 668 * 1240 / 780 = 1061.9 rounds to 1062. A height of 1040 would give 980, so
// the cap of 1240 x 780 applies.
TEST (AppShell, InitialSizeFollowsTheUserArea)
{
    for (const auto& c : { SizeCase { 1920, 1040, 1240, 780 }, SizeCase { 1366, 728, 1062, 668 }, SizeCase { 1280, 680, 986, 620 },
                           SizeCase { 3840, 2100, 1240, 780 } })
        EXPECT_EQ (MainWindow::initialContentSize ({ 0, 0, c.userWidth, c.userHeight }), juce::Point<int> (c.width, c.height))
            << c.userWidth << " x " << c.userHeight;
}

TEST (AppShell, WindowStateFileLiesBesideTheSettings)
{
    test::ServiceSandbox sandbox;
    EXPECT_EQ (ZizivediApplication::windowStateFileLocation(), sandbox.settingsFile().getSiblingFile ("Zizivedi App.settings"));
}

//==================================================================================================
/** A main window on a sandboxed service, its state in a file of the sandbox. Needs a display. */
struct WindowOwner
{
    WindowOwner()
    {
        service = LibraryService::instance();
        state = std::make_unique<juce::PropertiesFile> (sandbox.folders.root().getChildFile ("state.settings"),
                                                        juce::PropertiesFile::Options());
        window = std::make_unique<MainWindow> (*service, commands, *state);
    }

    // The window was handed the service and the state file, so it goes before them. A
    // PropertiesFile writes unsaved values when destroyed, so it has to go while the sandbox still
    // exists.
    ~WindowOwner()
    {
        window = nullptr;
        state = nullptr;
        service = nullptr;
    }

    test::ServiceSandbox sandbox;
    std::shared_ptr<LibraryService> service;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<juce::PropertiesFile> state;
    std::unique_ptr<MainWindow> window;
};

TEST (AppShell, ConstrainerKeepsTheRatioInsideTheLimits)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    WindowOwner owner;
    auto* constrainer = owner.window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // One size below both minimums, one above both maximums, one too narrow and too tall at once,
    // and one inside the limits with the wrong ratio, 1500 / 800 = 1.875 instead of about 1.59.
    for (const auto& asked : { juce::Rectangle<int> (100, 100, 500, 300), juce::Rectangle<int> (0, 0, 4000, 3000),
                               juce::Rectangle<int> (0, 0, 900, 2000), juce::Rectangle<int> (0, 0, 1500, 800) })
    {
        auto bounds = asked;
        // Changes bounds in place. The flags name the dragged edges in the order top, left,
        // bottom, right, so this is a drag of the bottom right corner.
        constrainer->checkBounds (bounds, owner.window->getBounds(), {}, false, false, true, true);

        EXPECT_GE (bounds.getWidth(), 930) << asked.toString();
        EXPECT_LE (bounds.getWidth(), 2480) << asked.toString();
        EXPECT_GE (bounds.getHeight(), 585) << asked.toString();
        EXPECT_LE (bounds.getHeight(), 1560) << asked.toString();
        // Whole pixels can't hold the ratio exactly: at 930 x 585 one pixel of height shifts it by
        // about 0.0027, just inside the tolerance.
        EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1240.0 / 780.0, 0.003) << bounds.toString();
    }
}

TEST (AppShell, ScaledContentKeepsTheLayoutAndMapsPoints)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    WindowOwner owner;
    auto* content = dynamic_cast<ScaledContent*> (owner.window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (owner.window->getTitle(), "Zizivedi");

    // The view must keep its full layout size inside the smaller content, so the scaling has to
    // come from a transform, which getBounds() leaves out.
    content->setSize (1062, 668);
    auto& view = owner.window->getAppView();
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 1240, 780));
    EXPECT_EQ (view.getSettingsButton().getBounds(), juce::Rectangle<int> (1198, 12, 28, 28));

    const auto scale = 1062.0f / 1240.0f;

    // The list type is spelled out because the pointers differ in type. Bounds are relative to the
    // parent, so the mapping holds for direct children of the view: the settings button's centre
    // (1212, 26) times 0.8565 rounds to (1038, 22).
    for (auto* child : std::initializer_list<juce::Component*> { &view.getSettingsButton(), &view.getModeSwitch(), &view.getAddButton() })
    {
        const auto centre = child->getBounds().getCentre().toFloat() * scale;
        EXPECT_EQ (content->getComponentAt (centre.roundToInt()), child) << child->getBounds().toString();
    }

    // The sidebar's top left corner, just inside the body.
    EXPECT_EQ (content->getComponentAt ((juce::Point<float> (4.0f, 60.0f) * scale).roundToInt()), &view.getSidebar());
}

//==================================================================================================
#if defined(ZIZIVEDI_TEST_APP_PROBE) && defined(ZIZIVEDI_TEST_APP)

/** A sandboxed home for programs the test starts, with no display unless given. */
struct ProgramSandbox
{
    // Started programs inherit this variable, so a runtime folder they made would show up in the
    // sandbox.
    ProgramSandbox() { environment.set ("XDG_RUNTIME_DIR", (sandbox.folders.root().getChildFile ("run")).getFullPathName()); }

    juce::File stateFile() const { return sandbox.settingsFile().getSiblingFile ("Zizivedi App.settings"); }

    test::ServiceSandbox sandbox;
    test::ScopedEnvironment environment;
};

struct ProbeCase
{
    juce::StringArray args;
    int exitCode;
    juce::String recorded; ///< "<out>" stands for the output folder
};

// Each run is expected to leave a record of its request in probe.txt. The exit code follows the
// name given: "pass" in the source, or as the test name of the robust test, gives 0, while "fail"
// or "quit" gives 1.
TEST (AppShell, SelfTestStartsExitAsTheEntryReturnsWithoutAWindowOrFiles)
{
    ProgramSandbox sandbox;
    const auto out = sandbox.sandbox.folders.root().getChildFile ("out");
    out.createDirectory();
    const auto o = out.getFullPathName();

    const ProbeCase cases[] {
        { { "--capture-test", "/x/pass", o, "--audible" }, 0, "capture|/x/pass|audible" },
        { { "--capture-test", "/x/fail", o }, 1, "capture|/x/fail|quiet" },
        { { "--capture-test", "/a/pass", o, "--capture-trim-test", "/b/fail", o }, 1, "trim|/b/fail" },
        { { "--capture-trim-test", "/b/pass", o }, 0, "trim|/b/pass" },
        { { "--capture-robust-test", "pass", "/s/a b.wav", o, "--capture-test" }, 0, "robust|pass|/s/a b.wav" },
        { { "--capture-robust-test", "quit", "", o }, 1, "robust|quit|" },
    };

    // The record is deleted before each run, so that a run that writes nothing can't pass on the
    // one before.
    for (const auto& c : cases)
    {
        (out.getChildFile ("probe.txt")).deleteFile();
        auto args = c.args;
        args.insert (0, ZIZIVEDI_TEST_APP_PROBE);
        const auto result = test::runCommand (args, 60000);

        EXPECT_TRUE (result.finished) << args.joinIntoString (" ");
        EXPECT_EQ (result.exitCode, c.exitCode) << args.joinIntoString (" ") << "\n" << result.output;
        EXPECT_EQ ((out.getChildFile ("probe.txt")).loadFileAsString(), c.recorded) << args.joinIntoString (" ");
    }

    EXPECT_FALSE (sandbox.stateFile().exists());
    EXPECT_FALSE (sandbox.sandbox.settingsFile().exists());
    EXPECT_FALSE ((sandbox.sandbox.folders.root().getChildFile ("run/zizivedi-app")).exists());
}

TEST (AppShell, TheBuiltAppFailsItsSelfTestsUntilTheyExistAndNeedsNoDisplay)
{
    ProgramSandbox sandbox;
    sandbox.environment.set ("DISPLAY", std::nullopt);
    const auto out = sandbox.sandbox.folders.root().getChildFile ("out");

    // The second start has no operands at all, yet it too has to end with exit code 1 instead of
    // falling back to a normal start.
    for (const auto& args : { juce::StringArray { ZIZIVEDI_TEST_APP, "--capture-test", "/a.wav", out.getFullPathName() },
                              juce::StringArray { ZIZIVEDI_TEST_APP, "--capture-trim-test" },
                              juce::StringArray { ZIZIVEDI_TEST_APP, "--capture-robust-test", "long", "/a.wav", out.getFullPathName() } })
    {
        const auto result = test::runCommand (args, 60000);
        EXPECT_TRUE (result.finished);
        EXPECT_EQ (result.exitCode, 1) << args.joinIntoString (" ") << "\n" << result.output;
    }

    EXPECT_FALSE (sandbox.stateFile().exists());
    EXPECT_FALSE (sandbox.sandbox.settingsFile().exists());
}

#endif

} // namespace
} // namespace zizivedi::app
