#pragma once

#include "app/capture/AudioAppInfo.h"

#include <functional>
#include <optional>
#include <vector>

namespace zizivedi::app
{

/** The helper player's executable name, as the sound server lists it. */
inline const juce::String testPlayerName = "ZizivediPlayer";

/** Where the helper player is, for an app at executable: "ZizivediPlayer" beside it, else
    "ZizivediPlayer_artefacts/Release/ZizivediPlayer" below the folder three levels above it (a
    build tree). The first that is a file; a non-existent file when neither is. */
juce::File findTestPlayerProgram (const juce::File& executable);

/** Starts the helper player on the file to play (arguments: its full path, the file's). False
    when no player program was found or it did not start. */
bool findTestPlayer (juce::ChildProcess& player, const juce::File& fileToPlay);

/** Waits, at most 250 listings 20 ms apart, until an application with the player's executable
    name (case ignored) has an audio session, and copies the first into found. found stays empty
    when it never shows up. listApps is listAudioApps by default. */
void waitForAudioApp (std::optional<AudioAppInfo>& found, const std::function<std::vector<AudioAppInfo> (bool)>& listApps = {});

} // namespace zizivedi::app
