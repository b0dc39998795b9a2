/*
 * Chooses at start-up between printing a text, running a self-test, handing over to a running
 * instance and opening the window. The first three end in quit() without creating the service or
 * the window. The normal path starts the instance channel first, then makes the state file, the
 * service and the window, each needed by the window made last.
 */
#include "app/ZizivediApplication.h"

#include "app/AppConstants.h"
#include "app/DisplayCheck.h"
#include "app/MainWindow.h"
#include "app/capture/LoopbackCapture.h"
#include "library/platform/UserFolders.h"
#include "ui/common/NoticeDialog.h"

#include <cstdio>

namespace zizivedi::app
{

ZizivediApplication::ZizivediApplication (SelfCheckEntries entries)
    : selfTests (std::move (entries))
{
}

ZizivediApplication::~ZizivediApplication()
{
    // Repeats the order of shutdown(); pointers it has already emptied are left as they are.
    mainWindow = nullptr;
    service = nullptr;
    windowStateFile = nullptr;
    instanceChannel = nullptr;
}

const juce::String ZizivediApplication::getApplicationVersion()
{
    return appVersion;
}

juce::File ZizivediApplication::windowStateFileLocation()
{
    return UserFolders::settingsFolder().getChildFile ("Zizivedi App.settings");
}

void ZizivediApplication::initialise (const juce::String&)
{
    // The array keeps a quoted argument with blanks in one piece, as startModeFor expects; the
    // string passed to initialise is not used.
    const auto mode = startModeFor (getCommandLineParameterArray());

    if (mode.printsAndExits())
    {
        std::fputs (printedText (mode).toRawUTF8(), stdout);
        std::fflush (stdout);
        setApplicationReturnValue (0);
        quit();
        return;
    }

    if (mode.isSelfTest())
    {
        // initialise returns while the test runs, and the message loop goes on until the callback
        // quits. The callback looks the app up instead of capturing this, so it copes with an app
        // that is already gone.
        launchSelfCheck (mode, selfTests,
                         [] (bool passed)
                         {
                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                 app->setApplicationReturnValue (passed ? 0 : 1);

                             juce::JUCEApplicationBase::quit();
                         });
        return;
    }

    instanceChannel = std::make_unique<InstanceChannel>();
    const auto outcome = instanceChannel->start (
        []
        {
            // Whatever thread the channel calls from, the window is touched only on the message
            // thread.
            juce::MessageManager::callAsync (
                []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->anotherInstanceStarted ({});
                });
        });

    if (outcome == InstanceChannel::Outcome::handedOver)
    {
        instanceChannel = nullptr;
        setApplicationReturnValue (0);
        quit();
        return;
    }

    // A channel that cannot work does not stop the app: it reports the reason and starts as usual.
    if (outcome == InstanceChannel::Outcome::unavailable)
        std::fprintf (stderr, "Zizivedi App: running without the single-instance check: %s\n", instanceChannel->reason().toRawUTF8());

    startNormally();
}

void ZizivediApplication::startNormally()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zizivedi App";
    options.filenameSuffix = ".settings";
    options.folderName = "Zizivedi";
    options.osxLibrarySubFolder = "Application Support";
    // The file is passed outright, so the name, suffix and folder in options do not decide where
    // it lies.
    windowStateFile = std::make_unique<juce::PropertiesFile> (windowStateFileLocation(), options);

    // A muted capture that ended with a crash left its player silent on the speakers: it plays
    // there again now, not only once the Capture view opens.
    releaseLeftoverMutes();

    service = LibraryService::instance();
    setAllowModalPassThrough (true);
    mainWindow = std::make_unique<MainWindow> (*service, commandManager, *windowStateFile);
}

void ZizivediApplication::shutdown()
{
    // Stopped before the window goes, while the channel object itself lives to the end.
    if (instanceChannel != nullptr)
        instanceChannel->stop();

    // The window holds references to the state file, the service and the command manager, and
    // writes its state as it closes, so it must go before them.
    mainWindow = nullptr;
    service = nullptr;
    windowStateFile = nullptr;
    instanceChannel = nullptr;
}

void ZizivediApplication::anotherInstanceStarted (const juce::String&)
{
    // There is no window before startNormally() or after shutdown(); the call then does nothing.
    if (mainWindow != nullptr)
    {
        mainWindow->toFront (true);
        raiseNativeWindow (mainWindow->getWindowHandle());
    }
}

void ZizivediApplication::systemRequestedQuit()
{
    quit();
}

} // namespace zizivedi::app
