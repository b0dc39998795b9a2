/*
 * Runs a media player for tests as a separate Python process and talks to it through files. set()
 * writes the state to report as JSON. The process answers with a ready file, which holds its
 * process id, and a calls file with a time and a property name per line. Wait for readiness before
 * asking for the process id; polls() and callTimes() read the calls file afresh, so their results
 * grow while the player runs.
 */
#include "support/FakeMprisPlayer.h"

#include "library/platform/FileSafety.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace zizivedi::test
{

namespace
{
const juce::File fakesFolder (ZIZIVEDI_TEST_FAKES);
const juce::File systemPython ("/usr/bin/python3");
constexpr int readyWaitMs = 20000;
} // namespace

juce::String PlayerState::toJson() const
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object at once, so it is freed on return.
    const juce::var json (object);
    object->setProperty ("status", status);

    // An unset optional leaves its key out, so a missing title differs from an empty one. In the
    // same way, an artist list without names is still written as an empty array.
    if (title)
        object->setProperty ("title", *title);

    if (artist)
    {
        juce::Array<juce::var> names;

        for (const auto& name : *artist)
            names.add (name);

        object->setProperty ("artist", names);
    }

    if (album)
        object->setProperty ("album", *album);

    if (lengthUs)
        object->setProperty ("length", *lengthUs);

    if (positionAtMs)
        object->setProperty ("positionAtMs", *positionAtMs);

    object->setProperty ("lengthType", lengthType);
    object->setProperty ("position", positionUs);
    object->setProperty ("advancing", advancing);
    object->setProperty ("rate", rate);
    object->setProperty ("hangMs", hangMs);
    object->setProperty ("announce", announce);

    if (identity)
        object->setProperty ("identity", *identity);

    if (desktopEntry)
        object->setProperty ("desktopEntry", *desktopEntry);

    // Here an empty list means no child to start, so the key is left out.
    if (! play.isEmpty())
    {
        juce::Array<juce::var> args;

        for (const auto& arg : play)
            args.add (arg);

        object->setProperty ("play", args);
    }

    return juce::JSON::toString (json, true);
}

// The name "demo" gives demo.json, demo.ready and demo.ready.calls. The script is not told the
// last path, so the name built here must match the one it uses.
FakePlayer::FakePlayer (const juce::File& folder, const juce::String& name, const PlayerState& state, const juce::File& interpreter)
    : stateFile (folder.getChildFile (name + ".json"))
    , ready (folder.getChildFile (name + ".ready"))
    , calls (folder.getChildFile (name + ".ready.calls"))
{
    // The state file is written before the start, so the process finds it on its first read.
    set (state);
    started = process.start ({ interpreter.getFullPathName(), fakesFolder.getChildFile ("fake_mpris_player.py").getFullPathName(), name,
                               stateFile.getFullPathName(), ready.getFullPathName() },
                             0);
}

bool FakePlayer::canRun()
{
    return systemPython.existsAsFile() && fakesFolder.getChildFile ("fake_mpris_player.py").existsAsFile();
}

void FakePlayer::quit()
{
    process.kill();
    // Waits up to 5 s for the process to end. The ready file is left in place, so processId()
    // still returns the old number afterwards.
    process.waitForProcessToFinish (5000);
}

bool FakePlayer::waitUntilReady()
{
    return started && sleepUntil ([this] { return ready.existsAsFile(); }, readyWaitMs, 10);
}

void FakePlayer::set (const PlayerState& state)
{
    // A named string keeps the raw UTF-8 pointer valid during the write.
    const auto text = state.toJson();

    if (! FileSafety::replaceWithData (stateFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        ADD_FAILURE() << "cannot write " << stateFile.getFullPathName();
}

int FakePlayer::processId() const
{
    return ready.existsAsFile() ? ready.loadFileAsString().trim().getIntValue() : 0;
}

juce::File FakePlayer::interpreterNamed (const juce::File& folder, const juce::String& name)
{
    const auto copy = folder.getChildFile (name);

    // Copies the file behind the link, not the link itself. A copy that already exists is used
    // again.
    if (! copy.existsAsFile() && (! systemPython.getLinkedTarget().copyFileTo (copy) || ! copy.setExecutePermission (true)))
        ADD_FAILURE() << "cannot copy python to " << copy.getFullPathName();

    return copy;
}

int FakePlayer::polls() const
{
    juce::StringArray lines;
    lines.addLines (calls.loadFileAsString());
    int count = 0;

    for (const auto& line : lines)
        count += line.endsWith (" Metadata") ? 1 : 0;

    return count;
}

std::vector<double> FakePlayer::callTimes (const juce::String& property) const
{
    juce::StringArray lines;
    lines.addLines (calls.loadFileAsString());
    std::vector<double> times;

    // The first blank splits the line: "12.5 Position" is compared as "Position" and gives the
    // time 12.5.
    for (const auto& line : lines)
        if (line.fromFirstOccurrenceOf (" ", false, false) == property)
            times.push_back (line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue());

    return times;
}

} // namespace zizivedi::test
