#pragma once

#include "support/FakeDesktop.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSignals.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace juce
{
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

namespace zizivedi::test
{

/** A real library service on a sandboxed home, with helpers that write references and audio
    files, for the library browser's panels. The look is installed as the default. */
class BrowserFixture : public ::testing::Test
{
protected:
    BrowserFixture()
        : service (LibraryService::instance())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    ~BrowserFixture() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runLoopFor (50); // dismissed menus go asynchronously
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    const Library& library() const { return service->getLibrary(); }
    juce::File root() const { return library().root; }

    /** Writes a reference's curve file into a folder and rescans. */
    ReferenceCurve addReference (const juce::String& id, const juce::String& name, const juce::String& folder = {}, double lufs = -14.0,
                                 double seconds = 200.0, const juce::String& created = {}, const juce::String& colour = "#7D9CFF")
    {
        auto curve = makeStoredCurve (id, name);
        curve.colour = colour;
        curve.integrated = lufs;
        curve.durationSeconds = seconds;
        curve.created = created.isNotEmpty() ? created : juce::Time::getCurrentTime().toISO8601 (true);
        return writeReference (curve, folder);
    }

    ReferenceCurve writeReference (const ReferenceCurve& curve, const juce::String& folder = {})
    {
        writeStoredCurve (root().getChildFile (folder).getChildFile (curve.id + ".zarudor"), curve);
        service->rescanLibrary();
        return curve;
    }

    /** A stereo pink-noise WAV file outside the library. */
    juce::File writeWav (const juce::String& name, double seconds = 30.0)
    {
        const auto file = folders.folders.root().getChildFile ("audio").getChildFile (name + ".wav");
        EXPECT_TRUE (test::writeWav (file, pinkNoise ((std::uint32_t) name.hashCode(), seconds, 48000.0), 48000.0, 24));
        return file;
    }

    /** An analysis of a fresh audio file with a commit into a folder; pending until the message
        loop delivers its end. */
    int startPendingJob (const juce::String& title, const juce::String& folder = {}, const juce::String& colour = "#5FC8B5")
    {
        const auto job = service->startAnalysis (writeWav (title.isNotEmpty() ? title : "untitled"));
        LibraryService::Commit commit;
        commit.title = title;
        commit.folder = folder;
        commit.colour = colour;
        service->requestCommit (job, commit);
        return job;
    }

    ServiceSandbox folders;
    std::shared_ptr<LibraryService> service;
    ZizivediLookAndFeel look;
};

/** A session bus of the test's own without a file manager on it, and a recording xdg-open first
    on PATH: what the launcher falls back to. */
class RevealRecorder
{
public:
    RevealRecorder()
    {
        (scratch / "runtime").createDirectory();
        environment.set ("XDG_RUNTIME_DIR", (scratch / "runtime").getFullPathName());
        environment.set ("PATH",
                         (scratch / "bin").getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
        writeRecorder (scratch / "bin/xdg-open", log());
    }

    bool isReady() const { return bus.isRunning(); }

    /** The arguments of the first start, after waiting for it; empty when none came. */
    juce::StringArray waitForArguments() const { return recordedArguments (log()).value_or (juce::StringArray()); }

    juce::File log() const { return scratch / "xdg-open.log"; }

private:
    TempFolder scratch;
    ScopedEnvironment environment;
    PrivateSessionBus bus;
};

} // namespace zizivedi::test
