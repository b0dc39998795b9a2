#pragma once

#include "library/CurveFile.h"
#include "library/LibraryService.h"
#include "support/UserFoldersSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace zizivedi
{

namespace test
{

/** Counts the change messages a broadcaster delivers. */
class ChangeCounter final : public juce::ChangeListener
{
public:
    explicit ChangeCounter (juce::ChangeBroadcaster& source)
        : broadcaster (source)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Runs the loop until at least one more message than `seen` arrived; true when one did. */
    bool waitForMoreThan (int seen, int timeoutMs)
    {
        return runLoopUntil ([&] { return count > seen; }, timeoutMs);
    }

    int count = 0;

private:
    juce::ChangeBroadcaster& broadcaster;
};

/** A small complete curve as another program would have written it. */
inline ReferenceCurve makeStoredCurve (const juce::String& id, const juce::String& name, int windows = 5)
{
    ReferenceCurve curve;
    curve.id = id;
    curve.name = name;
    curve.colour = "#E05A5A";
    curve.sourcePath = "/music/" + name + ".wav";
    curve.sourceHash = "hash-" + id;
    curve.sourceSize = 4321;
    curve.durationSeconds = windows + 2.0;
    curve.sampleRate = 44100.0;
    curve.channels = 2;
    curve.analysisVersion = 2;
    curve.created = "2024-05-01T10:00:00.000+02:00";
    curve.integrated = -12.0;

    for (int i = 0; i < windows; ++i)
    {
        curve.windowLoudness.push_back (-12.0f);
        curve.windowBins.push_back ({});
    }

    curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
    return curve;
}

inline juce::File writeStoredCurve (const juce::File& file, const ReferenceCurve& curve)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (CurveFile::save (curve, file)) << file.getFullPathName();
    return file;
}

/** Sets WBIN's group count to 7 in a curve file: the library's summary read still works, the
    full read does not. */
inline void damageWindowData (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<char*> (bytes.getData());
    int at = -1;

    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "WBIN", 4) == 0)
            at = (int) i;

    ASSERT_GT (at, 0);
    const juce::uint32 groups = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 7);
    bytes.copyFrom (&groups, at + 8 + 4, 4); // tag, length, window count, then the groups
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** A service on a sandboxed home: its settings folder, music folder (so the default library
    root) and trash are all inside a temporary folder. */
struct ServiceSandbox
{
    UserFoldersSandbox folders;

    juce::File settingsFile() const { return folders.configHome().getChildFile ("Vantrell/Zizivedi/settings.json"); }
    juce::File libraryRoot() const { return folders.home().getChildFile ("Music/Zizivedi"); }
    juce::File trashFiles() const { return folders.dataHome().getChildFile ("Trash/files"); }
};

} // namespace test
} // namespace zizivedi
