#include "app/AppCommand.h"
#include "app/AppView.h"

#include "support/AppViewFixture.h"
#include "support/FakeDesktop.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

/** A name a shell would act on: a quote, a command substitution, a back-tick pair and blanks.
    Either command would create "x" in the working folder or in $HOME. */
const juce::String hostileName ("Mix \"A\" $(touch x) `touch x` end ");

/** An app view whose desktop is the test's own: a private session bus (with or without the fake
    file manager) and a recording xdg-open first on PATH. */
struct RevealOwner
{
    RevealOwner()
    {
        const auto runtime = owner.files / "runtime";
        runtime.createDirectory();
        environment.set ("XDG_RUNTIME_DIR", runtime.getFullPathName());
        environment.set ("PATH", bin().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
        test::writeRecorder (bin().getChildFile ("xdg-open"), xdgOpenLog());
    }

    juce::File bin() const { return owner.files / "bin"; }
    juce::File xdgOpenLog() const { return owner.files / "xdg-open.args"; }

    bool nothingRan() const
    {
        return ! owner.sandbox.folders.home().getChildFile ("x").exists()
               && ! juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists();
    }

    test::AppViewOwner owner;
    test::ScopedEnvironment environment;
    test::PrivateSessionBus bus;
};

TEST (AppReveal, NamesReachTheFileManagerAsOneUnchangedArgument)
{
    RevealOwner reveal;
    ASSERT_TRUE (reveal.bus.isRunning()) << reveal.bus.error();
    ASSERT_TRUE (test::systemPython.existsAsFile());
    auto& owner = reveal.owner;
    auto& view = *owner.view;
    ASSERT_TRUE (owner.service->createFolder (hostileName.trim()));
    const auto curve = owner.store ("r1", "Mix One", hostileName.trim());
    view.selectReference ("r1");

    {
        test::FakeFileManager fileManager (owner.files.get(), "answer");
        ASSERT_TRUE (fileManager.waitUntilReady());

        // The command, then the row menu's item.
        juce::ApplicationCommandTarget::InvocationInfo info ((juce::CommandID) AppCommand::showInFileManager);
        EXPECT_TRUE (view.perform (info));
        ASSERT_TRUE (test::runLoopUntil ([&] { return fileManager.calls().size() == 1; }, 20000));

        juce::PopupMenu menu = view.buildRowMenu ("r1");
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Show in file manager")
                it.getItem().action();
        ASSERT_TRUE (test::runLoopUntil ([&] { return fileManager.calls().size() == 2; }, 20000));

        // The settings sheet's folder button, with the root renamed after the hostile name.
        const auto root = owner.files.get().getChildFile (hostileName);
        owner.view->getSettingsSheet().handleChosenFolder (root);
        ASSERT_EQ (owner.library().root, root);
        owner.view->getSettingsSheet().getShowButton().triggerClick();
        ASSERT_TRUE (test::runLoopUntil ([&] { return fileManager.calls().size() == 3; }, 20000));

        const auto calls = fileManager.calls();
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (calls[(size_t) i].method, "ShowItems");
            ASSERT_EQ (calls[(size_t) i].paths.size(), 1);
            EXPECT_EQ (calls[(size_t) i].paths[0], curve.getFullPathName());
        }

        EXPECT_EQ (calls[2].method, "ShowFolders");
        ASSERT_EQ (calls[2].paths.size(), 1);
        EXPECT_EQ (calls[2].paths[0], root.getFullPathName());
        EXPECT_FALSE (reveal.xdgOpenLog().exists());
    }

    // Without a file manager on the bus: xdg-open, with the folder as its only argument.
    const auto root = owner.library().root;
    owner.view->getSettingsSheet().getShowButton().triggerClick();
    test::runLoopFor (50);
    const auto arguments = test::recordedArguments (reveal.xdgOpenLog());
    ASSERT_TRUE (arguments.has_value()) << "xdg-open did not run";
    ASSERT_EQ (arguments->size(), 1);
    EXPECT_EQ ((*arguments)[0], root.getFullPathName());

    EXPECT_TRUE (reveal.nothingRan());
}

TEST (AppReveal, ARootThatIsAnExecutableFileIsNeverRun)
{
    RevealOwner reveal;
    ASSERT_TRUE (reveal.bus.isRunning()) << reveal.bus.error();
    auto& owner = reveal.owner;

    const auto marker = owner.files / "ran";
    const auto program = owner.files / "library";
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));

    auto settings = owner.service->getSettings();
    settings.libraryFolder = program;
    owner.service->applySettings (settings);
    ASSERT_EQ (owner.library().root, program);

    test::FakeFileManager fileManager (owner.files.get(), "answer");
    ASSERT_TRUE (fileManager.waitUntilReady());
    owner.view->getSettingsSheet().showLibraryFolder();

    juce::Thread::sleep (1500); // what a started request would have had to reach the fakes
    EXPECT_FALSE (marker.exists());
    EXPECT_TRUE (fileManager.calls().empty());
    EXPECT_FALSE (reveal.xdgOpenLog().exists());
    EXPECT_TRUE (program.existsAsFile());
}

} // namespace
} // namespace zizivedi::app
