/*
 * Starts small helper programs for tests and learns from files what they were asked to do. A
 * recorder script leaves its arguments in a log, which recordedArguments waits for and splits at
 * the NULs. The fake file manager runs as a child process: its ready file ends the wait, and
 * calls() turns its log, one JSON object per line, into records.
 */
#include "support/FakeDesktop.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace zizivedi::test
{

namespace
{
constexpr int waitMs = 20000; // for a started program to have written its record
const juce::File fakesFolder (ZIZIVEDI_TEST_FAKES);
} // namespace

void writeRecorder (const juce::File& program, const juce::File& log)
{
    const auto logPath = log.getFullPathName();
    // The path goes between single quotes in the script, where blanks and $ are literal but a
    // quote would end the string.
    ASSERT_FALSE (logPath.containsChar ('\''));
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    // printf repeats its format per argument, so "a" and "b c" are written as 2, a, b c. The
    // rename comes after printf has finished, so a log that exists is complete.
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > '" + logPath + ".part' && /bin/mv '" + logPath
                                              + ".part' '" + logPath + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));
}

std::optional<juce::StringArray> recordedArguments (const juce::File& log)
{
    if (! runLoopUntil ([&log] { return log.existsAsFile(); }, waitMs))
        return std::nullopt;

    juce::MemoryBlock bytes;
    log.loadFileAsData (bytes);

    juce::StringArray fields;
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t start = 0;

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (data[i] == 0)
        {
            fields.add (juce::String::fromUTF8 (data + start, (int) (i - start)));
            start = i + 1;
        }
    }

    // The fields 2, a, b c pass, as 3 - 1 = 2. A start without arguments passes too and gives an
    // empty list, not nullopt.
    if (fields.isEmpty() || fields[0].getIntValue() != fields.size() - 1)
        return std::nullopt;

    fields.remove (0);
    return fields;
}

FakeFileManager::FakeFileManager (const juce::File& folder, const juce::String& mode)
    : log (folder.getChildFile ("file-manager.log"))
    , ready (folder.getChildFile ("file-manager.ready"))
{
    started = process.start ({ systemPython.getFullPathName(), fakesFolder.getChildFile ("fake_file_manager.py").getFullPathName(),
                               log.getFullPathName(), ready.getFullPathName(), mode },
                             0);
}

FakeFileManager::~FakeFileManager()
{
    process.kill();
    process.waitForProcessToFinish (5000);
}

bool FakeFileManager::waitUntilReady()
{
    // The wait also ends when the process exits, so the last check tells a ready program from one
    // that died early.
    return started && sleepUntil ([this] { return ready.existsAsFile() || ! process.isRunning(); }, waitMs, 10) && ready.existsAsFile();
}

std::vector<FakeFileManager::Call> FakeFileManager::calls() const
{
    std::vector<Call> result;
    juce::StringArray lines;
    log.readLines (lines);

    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;

        const auto entry = juce::JSON::parse (line);
        Call call { entry["method"].toString(), {}, {} };

        for (const auto& uri : *entry["uris"].getArray())
            call.uris.add (uri.toString());

        for (const auto& path : *entry["paths"].getArray())
            call.paths.add (path.toString());

        result.push_back (call);
    }

    return result;
}

} // namespace zizivedi::test
