/*
 * Finds and starts the helper player, then waits until it appears among the audio applications.
 * Starting the process does not mean it has a session yet, so a test calls waitForAudioApp after
 * findTestPlayer.
 */
#include "app/selftest/SelfCheckPlayer.h"

#include "app/captureview/AudioAppListing.h"

namespace zizivedi::app
{

juce::File findTestPlayerProgram (const juce::File& executable)
{
    // For an app at /b/App_artefacts/Release/App, the second candidate is
    // /b/ZizivediPlayer_artefacts/Release/ZizivediPlayer.
    const juce::File candidates[] {
        executable.getSiblingFile (testPlayerName),
        executable.getParentDirectory().getParentDirectory().getParentDirectory().getChildFile ("ZizivediPlayer_artefacts/Release/"
                                                                                                + testPlayerName),
    };

    for (const auto& candidate : candidates)
        if (candidate.existsAsFile())
            return candidate;

    return {};
}

bool findTestPlayer (juce::ChildProcess& player, const juce::File& fileToPlay)
{
    const auto program = findTestPlayerProgram (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    if (program == juce::File())
        return false;

    // Passing an array keeps a path with spaces as one argument. The flags of 0 leave the player's
    // output uncaptured.
    return player.start (juce::StringArray { program.getFullPathName(), fileToPlay.getFullPathName() }, 0);
}

void waitForAudioApp (std::optional<AudioAppInfo>& found, const std::function<std::vector<AudioAppInfo> (bool)>& listApps)
{
    // The sleeps add up to 5 s; the time the listings take comes on top.
    for (int attempt = 0; attempt < 250; ++attempt)
    {
        auto apps = listApps ? listApps (true) : listAudioApps (true);

        for (auto& app : apps)
            if (app.appId.equalsIgnoreCase (testPlayerName))
            {
                found = std::move (app);
                return;
            }

        juce::Thread::sleep (20);
    }
}

} // namespace zizivedi::app
