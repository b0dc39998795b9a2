#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace zizivedi::test
{

/** Debian's own python3, which has the dbus and gi modules the fake file manager needs. */
inline const juce::File systemPython ("/usr/bin/python3");

/** Writes a program that records its arguments: their count, then each one, every field ended by
    a NUL, into the log (which appears whole). The script only passes "$@" on, never reads it as
    code. */
void writeRecorder (const juce::File& program, const juce::File& log);

/** The arguments a recorder was started with, waiting for its log while the message loop runs (a
    start may wait on a message); nothing when it has not run within the wait. */
std::optional<juce::StringArray> recordedArguments (const juce::File& log);

/** The python stand-in for the desktop's file manager (org.freedesktop.FileManager1) on the
    current session bus. mode "answer" takes every call, "fail" answers with an error, "hang"
    never answers. Each call is logged with its method, its URIs and their decoded paths. */
class FakeFileManager
{
public:
    struct Call
    {
        juce::String method;
        juce::StringArray uris, paths;
    };

    FakeFileManager (const juce::File& folder, const juce::String& mode);
    ~FakeFileManager();

    bool waitUntilReady();
    std::vector<Call> calls() const;

private:
    juce::File log, ready;
    juce::ChildProcess process;
    bool started = false;
};

} // namespace zizivedi::test
