/*
 * Runs the steps of a capture self-test in order: start the player, start the capture on the app
 * it shows up as, pump until the capture ends, then write the verdict. A failed start step logs
 * its line, kills a player that is already running and returns false.
 */
#include "app/selftest/SelfCheckRig.h"

#include "app/selftest/SelfCheckPlayer.h"

namespace zizivedi::app
{

namespace
{
// Lets the constructor create the folder inside its initialiser list, before the report can write
// to it.
const juce::File& created (const juce::File& folder)
{
    folder.createDirectory();
    return folder;
}
} // namespace

SelfCheckRig::SelfCheckRig (const juce::File& outputFolder)
    : report (created (outputFolder))
{
}

bool SelfCheckRig::startPlayer (const juce::File& toPlay, const juce::String& notFoundLine)
{
    if (! findTestPlayer (player, toPlay))
        return fail ("FAIL: can't start ZizivediPlayer");

    waitForAudioApp (app);

    if (! app.has_value())
    {
        player.kill();
        return fail (notFoundLine);
    }

    return true;
}

bool SelfCheckRig::startCapture (bool muted, const CaptureOptions& options, const juce::File& file)
{
    juce::String error;

    // Dereferences app, so startPlayer must have returned true first.
    if (! session.start (*app, muted, options, file, error))
    {
        player.kill();
        return fail ("FAIL: " + error);
    }

    return true;
}

// Either callback ends the loop by returning false, beforeWait without a further sleep. Leaving
// early does not stop the capture itself.
void SelfCheckRig::pump (int intervalMs, const std::function<bool()>& beforeWait, const std::function<bool()>& afterWait)
{
    while (isCapturing())
    {
        if (beforeWait != nullptr && ! beforeWait())
            break;

        juce::Thread::sleep (intervalMs);

        if (afterWait != nullptr && ! afterWait())
            break;
    }
}

bool SelfCheckRig::fail (const juce::String& line)
{
    report.add (line);
    return false;
}

bool SelfCheckRig::conclude (bool pass)
{
    report.add (pass ? "PASS" : "FAIL");
    return pass;
}

// One flag switches both trimming and stopping at the track's end; the threshold and the silence
// length are set either way.
CaptureOptions selfCheckOptions (bool stopOnSilence)
{
    CaptureOptions options;
    options.thresholdDb = -60.0;
    options.trimSilence = stopOnSilence;
    options.stopWhenTrackEnds = stopOnSilence;
    options.silenceSeconds = 5.0;
    return options;
}

juce::String selfCheckTime()
{
    return juce::Time::getCurrentTime().toString (true, true, true, false);
}

double millisecondsNow()
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace zizivedi::app
