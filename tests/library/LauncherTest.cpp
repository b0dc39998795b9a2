#include "library/platform/Launcher.h"
#include "support/FakeDesktop.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <optional>

namespace zizivedi
{
namespace
{

using test::FakeFileManager;
using test::recordedArguments;
using test::systemPython;
using test::writeRecorder;

/** Names a shell would act on: quotes, command substitutions, a separator and a newline. Each
    command would create "pwned" in $HOME. */
const juce::String hostileName ("Mix \"A\" 'B' $(cd;touch pwned) `cd;touch pwned`; cd;touch pwned\nline two");

/** The arguments one per line, each between brackets, so a failure shows where they differ. */
juce::String described (const juce::StringArray& arguments)
{
    juce::String text;

    for (const auto& argument : arguments)
        text << "[" << argument << "]\n";

    return text;
}

/** Only characters that a URI may hold as they are (RFC 3986 unreserved, reserved and "%"). */
bool isPlainUri (const juce::String& uri)
{
    return uri.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%");
}

/** A user's folders, a bus of the test's own and a fake xdg-open first on PATH. No bus of the
    real user is reachable: XDG_RUNTIME_DIR points at an empty folder. */
class LauncherTest : public ::testing::Test
{
protected:
    LauncherTest()
    {
        environment.set ("XDG_RUNTIME_DIR", (sandbox / "runtime").getFullPathName());
        (sandbox / "runtime").createDirectory();
        environment.set ("PATH", bin().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
        writeRecorder (bin().getChildFile ("xdg-open"), xdgOpenLog());
    }

    void SetUp() override
    {
        ASSERT_TRUE (bus.isRunning()) << bus.error();
        ASSERT_TRUE (systemPython.existsAsFile()) << "needs Debian's python3 with python3-dbus and python3-gi";
    }

    juce::File bin() const { return sandbox / "bin"; }
    juce::File xdgOpenLog() const { return sandbox / "xdg-open.args"; }

    /** xdg-open ran with the one argument expected. */
    void expectXdgOpenGot (const juce::File& expected) const
    {
        const auto arguments = recordedArguments (xdgOpenLog());
        ASSERT_TRUE (arguments.has_value()) << "xdg-open did not run";
        EXPECT_EQ (described (*arguments), described ({ expected.getFullPathName() }));
    }

    /** A new file or folder inside a folder of the given name. */
    juce::File makeItem (const juce::String& folderName, const juce::String& name, bool isFolder) const
    {
        const auto item = (sandbox / "items").getChildFile (folderName).getChildFile (name);
        EXPECT_TRUE (isFolder ? item.createDirectory().wasOk() : item.create().wasOk()) << item.getFullPathName();
        return item;
    }

    /** True when no command hidden in a name ran (in $HOME, or in the working folder). */
    bool nothingRan() const
    {
        return ! sandbox.home().getChildFile ("pwned").exists()
               && ! juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists();
    }

    test::UserFoldersSandbox sandbox;
    test::ScopedEnvironment environment;
    test::PrivateSessionBus bus;
};

TEST_F (LauncherTest, FileManagerIsAskedWithTheItemsFileAddress)
{
    struct Case
    {
        const char* folder;
        juce::String name;
        bool isFolder;
        const char* method;
    };

    const Case cases[] = {
        { "plain", "Mix.wav", false, "ShowItems" },
        { "plain", hostileName + juce::String (juce::CharPointer_UTF8 (" \xc3\xa9 100%.wav")), false, "ShowItems" },
        { "plain", "Folder with spaces & #hash", true, "ShowFolders" },
        { hostileName.toRawUTF8(), hostileName, true, "ShowFolders" },
    };

    FakeFileManager fileManager (sandbox.root(), "answer");
    ASSERT_TRUE (fileManager.waitUntilReady());

    size_t callsBefore = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto item = makeItem (c.folder, c.name, c.isFolder);

        EXPECT_TRUE (Launcher::showInFileManager (item));

        const auto calls = fileManager.calls();
        ASSERT_EQ (calls.size(), callsBefore + 1);
        callsBefore = calls.size();

        const auto& call = calls.back();
        EXPECT_EQ (call.method, c.method);
        ASSERT_EQ (call.uris.size(), 1);
        EXPECT_TRUE (call.uris[0].startsWith ("file:///")) << call.uris[0];
        EXPECT_TRUE (isPlainUri (call.uris[0])) << call.uris[0];
        EXPECT_EQ (call.paths[0], item.getFullPathName()); // decoded by the fake, independently
    }

    EXPECT_FALSE (xdgOpenLog().exists()) << "the file manager answered, so xdg-open must not start";
    EXPECT_TRUE (nothingRan());
}

TEST_F (LauncherTest, WithoutAFileManagerXdgOpenGetsTheFolderAsOneArgument)
{
    // Nothing owns the file manager's name on this bus, and the bus starts no services.
    const auto file = makeItem (hostileName, "Mix.wav", false);
    const auto folder = makeItem (hostileName, hostileName, true);

    const std::pair<juce::File, juce::File> cases[] = {
        { file, file.getParentDirectory() }, // a file: its folder
        { folder, folder },                  // a folder: itself
    };

    for (const auto& [item, expected] : cases)
    {
        SCOPED_TRACE (item.getFullPathName());
        xdgOpenLog().deleteFile();

        EXPECT_TRUE (Launcher::showInFileManager (item));

        expectXdgOpenGot (expected);
    }

    EXPECT_TRUE (nothingRan());
}

TEST_F (LauncherTest, AFailingOrSilentFileManagerFallsBackToXdgOpen)
{
    // "hang" never answers: the call must give up after its timeout.
    for (const auto* mode : { "fail", "hang" })
    {
        SCOPED_TRACE (mode);
        const auto folder = sandbox.root().getChildFile (mode);
        ASSERT_TRUE (folder.createDirectory());
        xdgOpenLog().deleteFile();

        FakeFileManager fileManager (folder, mode);
        ASSERT_TRUE (fileManager.waitUntilReady());
        const auto item = makeItem (mode, "Mix.wav", false);

        EXPECT_TRUE (Launcher::showInFileManager (item));

        ASSERT_EQ (fileManager.calls().size(), 1u);
        expectXdgOpenGot (item.getParentDirectory());
    }
}

TEST_F (LauncherTest, NoSessionBusFallsBackToXdgOpen)
{
    const std::optional<juce::String> addresses[] = {
        std::nullopt,                                               // no address, no socket in XDG_RUNTIME_DIR
        "unix:path=" + (sandbox / "no-bus-here").getFullPathName(), // nobody listens
        juce::String ("not an address"),
    };

    const auto item = makeItem ("plain", "Mix.wav", false);

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address.value_or ("(unset)"));
        environment.set ("DBUS_SESSION_BUS_ADDRESS", address);
        xdgOpenLog().deleteFile();

        EXPECT_TRUE (Launcher::showInFileManager (item));

        expectXdgOpenGot (item.getParentDirectory());
    }
}

TEST_F (LauncherTest, FalseWhenNothingCanShowTheItem)
{
    FakeFileManager fileManager (sandbox.root(), "answer");
    ASSERT_TRUE (fileManager.waitUntilReady());

    // A missing item is never shown, neither by the file manager nor by xdg-open.
    EXPECT_FALSE (Launcher::showInFileManager (sandbox / "missing.wav"));
    EXPECT_FALSE (Launcher::showInFileManager (juce::File()));
    EXPECT_TRUE (fileManager.calls().empty());
    EXPECT_FALSE (xdgOpenLog().exists());

    // No file manager and no xdg-open on PATH.
    const auto item = makeItem ("plain", "Mix.wav", false);
    environment.set ("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    environment.set ("PATH", (sandbox / "empty").getFullPathName());

    EXPECT_FALSE (Launcher::showInFileManager (item));
}

TEST_F (LauncherTest, SaysWhyNothingShowedTheItem)
{
    const auto item = makeItem ("plain", "Mix.wav", false);
    environment.set ("DBUS_SESSION_BUS_ADDRESS", std::nullopt); // no file manager answers

    struct Case
    {
        const char* xdgOpen; ///< the script, or null for none on PATH
        bool shown;
        const char* reason;
    };

    const Case cases[] {
        { nullptr, false, "no file manager answered and xdg-open isn't installed" },
        { "exit 3", false, "no file manager answered and xdg-open couldn't open the folder (exit status 3)" },
        { "exit 4", false, "no file manager answered and xdg-open couldn't open the folder (exit status 4)" },
        { "kill -9 $$", false, "no file manager answered and xdg-open couldn't open the folder (it was killed)" },
        { "exit 0", true, "" },
        { "exec /bin/sleep 5", true, "" }, // a file manager kept in the foreground: still running when the wait ends
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdgOpen != nullptr ? c.xdgOpen : "(no xdg-open)");
        const auto folder = sandbox / "scripts";
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        environment.set ("PATH", folder.getFullPathName());

        if (c.xdgOpen != nullptr)
        {
            const auto script = folder.getChildFile ("xdg-open");
            ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n" + juce::String (c.xdgOpen) + "\n", false, false, "\n"));
            ASSERT_TRUE (script.setExecutePermission (true));
        }

        juce::String reason = "unchanged";
        EXPECT_EQ (Launcher::showInFileManager (item, reason), c.shown);

        if (! c.shown)
        {
            EXPECT_EQ (reason, c.reason);
        }
    }

    juce::String reason;
    EXPECT_FALSE (Launcher::showInFileManager (sandbox / "missing.wav", reason));
    EXPECT_EQ (reason, "it no longer exists");
}

/** GIO reads the XDG folders once per process, so every case of the default browser is in this
    one test, with one set of folders. */
TEST (Launcher, OpenUrlStartsTheDefaultBrowserWithTheAddress)
{
    test::UserFoldersSandbox sandbox;
    test::ScopedEnvironment environment;
    test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning()) << bus.error();

    environment.set ("XDG_DATA_DIRS", (sandbox / "system-data").getFullPathName());
    environment.set ("XDG_CONFIG_DIRS", (sandbox / "system-config").getFullPathName());
    environment.set ("XDG_CURRENT_DESKTOP", std::nullopt);

    const auto browser = (sandbox / "bin").getChildFile ("browser");
    const auto log = sandbox / "browser.args";
    writeRecorder (browser, log);

    const auto applications = sandbox.dataHome().getChildFile ("applications");
    ASSERT_TRUE (applications.createDirectory());
    ASSERT_TRUE (applications.getChildFile ("zizivedi-test-browser.desktop")
                     .replaceWithText ("[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.getFullPathName()
                                           + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
                                       false, false, "\n"));
    ASSERT_TRUE (sandbox.configHome().createDirectory());
    ASSERT_TRUE (sandbox.configHome()
                     .getChildFile ("mimeapps.list")
                     .replaceWithText ("[Default "
                                       "Applications]\nx-scheme-handler/http=zizivedi-test-browser.desktop\nx-scheme-handler/"
                                       "https=zizivedi-test-browser.desktop\n",
                                       false, false, "\n"));

    const juce::String opened[] = {
        "https://example.com/download",
        "http://example.com/a/$(cd;touch%20pwned)/'b'/%60cd%60;x#part",
        "https://example.com/download?version=1.0.3&os=linux",
        "HTTPS://example.com/%22quoted%22%0Aline",
    };

    for (const auto& text : opened)
    {
        SCOPED_TRACE (text);
        log.deleteFile();

        EXPECT_TRUE (Launcher::openUrl (juce::URL (text)));

        const auto arguments = recordedArguments (log);
        ASSERT_TRUE (arguments.has_value()) << "the browser did not run";
        EXPECT_EQ (described (*arguments), described ({ text }));
    }

    const juce::String refused[] = {
        "file:///etc/passwd",
        "ftp://example.com/",
        "javascript:alert(1)",
        "https://example.com/a b",
        "https://example.com/\"$(cd;touch pwned)\"",
        "https://example.com/a\nb",
        "https://example.com/`cd;touch pwned`",
        "example.com",
        "https:///path-without-host",
        juce::String (juce::CharPointer_UTF8 ("https://example.com/\xc3\xa9")),
        "",
    };

    log.deleteFile();

    for (const auto& text : refused)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (Launcher::openUrl (juce::URL (text)));
    }

    juce::Thread::sleep (200); // a browser started by mistake would have written its record by now
    EXPECT_FALSE (log.exists());
    EXPECT_FALSE (sandbox.home().getChildFile ("pwned").exists());
}

} // namespace
} // namespace zizivedi
