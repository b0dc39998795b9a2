/*
 * Drives LibraryService's analysis jobs from start to commit on generated audio in a sandboxed
 * home. A job analyses on a pool thread, and its progress and result reach the service through the
 * message loop, so nothing arrives until a test runs that loop. Tests use this to place a save, a
 * cancel or a change on disk exactly before or after the result. A commit then writes a new
 * reference or replaces an existing one, and the tests check the job's state, the library entry
 * and the files. JobsFixture supplies the service, the audio and the waiting; CommitProbe counts
 * the writes.
 */
#include "library/CurveFile.h"
#include "support/LibraryServiceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Analysis jobs run on the service's pool threads: every suite here is "Threaded", so these tests
// also run under ThreadSanitizer.

namespace zizivedi
{
namespace
{

using test::ChangeCounter;
using test::runLoopFor;
using test::runLoopUntil;
using test::ServiceSandbox;

constexpr int analysisTimeoutMs = 120000; // generous: the sanitizer build is many times slower

// The seed is fixed, so the same call gives the same audio in each run.
const juce::String noise ("anoisesrc=color=pink:amplitude=0.25:seed=7");
// A different colour and seed, for tests that need a file whose content and hash differ from the
// first.
const juce::String otherNoise ("anoisesrc=color=brown:amplitude=0.3:seed=11");

// The messages below are compared word for word with the error of a job, which also tells apart
// where it failed: in the analysis, in replacing a reference or in adding one.
const juce::String decodeFailed ("This file can't be decoded.");
const juce::String tooShort ("This file is shorter than 10 seconds.");
const juce::String mostlySilent ("This file is mostly silent.");
const juce::String replaceFailed ("Couldn't write the curve file.");
const juce::String addFailed ("Couldn't save the curve file to the library folder.");

/** sha256sum of the first MiB of a file: the source hash, from an independent tool. */
juce::String sha256OfFirstMiB (const juce::File& file, const juce::File& scratch)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);

    // A file of up to 1 MiB is hashed whole. The WAV files here are larger, as 20 s of 16-bit
    // stereo at 44100 Hz are about 3.5 MB, so for them the cut matters.
    if (bytes.getSize() > 1048576)
        bytes.setSize (1048576);

    scratch.replaceWithData (bytes.getData(), bytes.getSize());
    const auto result = test::runCommand ({ "sha256sum", scratch.getFullPathName() });
    // sha256sum prints the hash, then spaces and the path, so the text before the first space is
    // the hash.
    return result.output.upToFirstOccurrenceOf (" ", false, false).trim();
}

/** Watches the commits: how many ran, and whether the job tables were free each time (another
    thread reads them while the commit is about to touch the library). */
struct CommitProbe
{
    // The hook keeps a pointer to this probe and a reference to the service, so no commit may run
    // once the probe has gone out of scope. Make it before the first commit that should be
    // counted.
    explicit CommitProbe (LibraryService& service)
    {
        service.setBeforeCommitHookForTesting (
            [this, &service]
            {
                ++calls;
                std::atomic<bool> done { false };
                // Both calls read the job tables. If the commit ran with the lock held, this
                // thread would block in the first of them and done would stay false.
                std::thread reader (
                    [&]
                    {
                        service.jobInfo (1);
                        service.pendingCommits();
                        done = true;
                    });

                // The wait needs a limit. With the lock held, the hook would wait for the thread,
                // the thread for the lock, and the lock for the hook to return, so without the 2 s
                // the test would hang instead of failing.
                const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;

                while (! done && juce::Time::getMillisecondCounterHiRes() < deadline)
                    std::this_thread::yield();

                // Once false it stays false, so one bad commit among several is not hidden by a
                // later good one.
                tablesFree = tablesFree && done;
                reader.join(); // finishes at the latest once the lock is released
            });
    }

    int calls = 0;
    bool tablesFree = true;
};

/** A service on a sandboxed home with a few generated audio files. */
struct JobsFixture : public ::testing::Test
{
    void SetUp() override
    {
        // Checked before the service is made, as each test with real audio gets it from ffmpeg.
        ASSERT_TRUE (test::haveProgram ("ffmpeg"));
        service = std::make_unique<LibraryService>();
    }

    // Ends the service, and with it its threads, while the sandbox and its files still exist.
    void TearDown() override { service.reset(); }

    // The default of 20 s is well above the 10 s that an analysis needs, so a test that is not
    // about length gets a result.
    juce::File audio (const juce::String& name, const juce::String& source = noise, double seconds = 20.0, int rate = 44100,
                      int channels = 2, const juce::StringArray& extra = {})
    {
        const auto file = box.folders.root().getChildFile ("audio").getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (test::makeAudioFile (file, source, seconds, rate, channels, extra)) << name;
        return file;
    }

    /** Runs the loop until the job has finished; its state at that moment. */
    std::optional<LibraryService::JobInfo> finish (int id)
    {
        std::optional<LibraryService::JobInfo> info;
        runLoopUntil (
            [&]
            {
                info = service->jobInfo (id);
                // Also stops when the job is no longer known. Otherwise a job that had vanished
                // would keep the test waiting for the full two minutes.
                return ! info || info->finished;
            },
            analysisTimeoutMs);
        EXPECT_TRUE (info && info->finished) << "job " << id << " did not finish";
        return info;
    }

    /** Adds a reference through a job and returns its id. */
    juce::String addReference (const juce::File& file, const juce::String& title, const juce::String& folder = {})
    {
        // The commit is requested before the loop has run, so the result and the commit arrive
        // together and one wait covers both. The id is empty if the job is gone.
        const auto id = service->startAnalysis (file);
        LibraryService::Commit commit;
        commit.title = title;
        commit.folder = folder;
        service->requestCommit (id, commit);
        const auto info = finish (id);
        EXPECT_TRUE (info && info->committed) << (info ? info->error : juce::String ("gone"));
        return info ? info->referenceId : juce::String();
    }

    // Comes before the service in the class, so it is built first and destroyed last: the service
    // starts with the sandboxed home already in place.
    ServiceSandbox box;
    std::unique_ptr<LibraryService> service;
};

using AnalysisJobsThreaded = JobsFixture;

//==================================================================================================
TEST_F (AnalysisJobsThreaded, SavePressedBeforeTheAnalysisEndsCommitsInTheSameStep)
{
    // The order of events is the point here: start, request the commit, then run the loop for the
    // first time. The checks follow the job through these stages, then compare the entry with the
    // commit's values and with facts read from the file itself.
    const auto file = audio ("Some Song.wav");
    CommitProbe probe (*service);
    ChangeCounter changes (*service);

    const auto id = service->startAnalysis (file);
    EXPECT_EQ (id, 1);

    auto info = service->jobInfo (id);
    ASSERT_TRUE (info);
    EXPECT_EQ (info->file, file);
    EXPECT_EQ (info->name, "Some Song");
    EXPECT_FALSE (info->finished);

    LibraryService::Commit commit;
    commit.title = "My Song";
    commit.folder = "Refs/2024";
    commit.colour = "#FF8800";
    service->requestCommit (id, commit);

    // The result can only arrive through the message loop, which has not run yet.
    info = service->jobInfo (id);
    EXPECT_TRUE (info->commitRequested);
    EXPECT_FALSE (info->finished);
    EXPECT_EQ (info->name, "My Song");
    EXPECT_EQ (service->pendingCommits(), std::vector<int> { id });

    // Every time the loop shows the job finished, the commit is already done.
    bool committedWhenFinished = true;
    ASSERT_TRUE (runLoopUntil (
        [&]
        {
            // The state is sampled each time the loop checks, so even a brief moment in which the
            // job was finished but not yet committed would have a chance to be seen.
            info = service->jobInfo (id);

            if (info->finished && ! info->committed)
                committedWhenFinished = false;

            return info->finished;
        },
        analysisTimeoutMs));

    EXPECT_TRUE (committedWhenFinished);
    EXPECT_TRUE (info->error.isEmpty()) << info->error;
    EXPECT_TRUE (service->pendingCommits().empty());
    EXPECT_EQ (probe.calls, 1);
    EXPECT_TRUE (probe.tablesFree) << "the jobs lock was held while the commit wrote";
    // A result that is committed at once has no reason to be kept waiting, so nothing may be left
    // behind.
    EXPECT_EQ (service->getAnalysisJobs().parkedResults(), 0u);

    const auto* entry = service->getLibrary().find (info->referenceId);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->name, "My Song");
    EXPECT_EQ (entry->folder, "Refs/2024");
    EXPECT_EQ (entry->colour, "#FF8800");
    EXPECT_EQ (entry->sourceType, "file");
    EXPECT_EQ (entry->sourcePath, file.getFullPathName());
    EXPECT_EQ (entry->sourceSize, file.getSize());
    // Compared with what sha256sum says, so that a fault in the service's own hashing can't
    // confirm itself.
    EXPECT_EQ (entry->sourceHash, sha256OfFirstMiB (file, box.folders / "head.bin"));

    ASSERT_NE (info->curve, nullptr);
    EXPECT_EQ (info->progress, 1.0);
    EXPECT_EQ (info->windowsTotal, (int) info->curve->windowLoudness.size());
    EXPECT_EQ (info->curve->windowBins.size(), info->curve->windowLoudness.size()) << "the whole curve once finished";
    EXPECT_GT (info->windowsUsed, 0);
    EXPECT_LE (info->windowsUsed, info->windowsTotal);
    EXPECT_DOUBLE_EQ (info->loudness, info->curve->integrated);
    EXPECT_TRUE (std::isfinite (info->loudness));
    // Adding a reference has to tell the listeners. Starting or cancelling a job sends nothing, as
    // the cancelling test checks.
    EXPECT_GE (changes.count, 1);
}

TEST_F (AnalysisJobsThreaded, SavePressedAfterTheAnalysisEndedCommitsDuringTheRequest)
{
    CommitProbe probe (*service);
    const auto id = service->startAnalysis (audio ("Later.wav"));
    // The job ends without a commit request, so its result is held until someone saves it.
    const auto info = finish (id);
    ASSERT_TRUE (info);
    EXPECT_FALSE (info->commitRequested);
    EXPECT_FALSE (info->committed);
    EXPECT_TRUE (service->getLibrary().entries.empty());
    EXPECT_EQ (service->getAnalysisJobs().parkedResults(), 1u) << "the curve waits for its commit";

    // An empty commit leaves every choice to the defaults: the name comes from the file, the
    // colour is the standard one, and the folder is the library's top level.
    service->requestCommit (id, {});
    // No loop runs between the request and this look at the job, so the commit must have been made
    // inside requestCommit itself.
    const auto after = service->jobInfo (id);
    ASSERT_TRUE (after->committed) << after->error;
    EXPECT_EQ (probe.calls, 1);
    EXPECT_TRUE (probe.tablesFree);
    EXPECT_EQ (service->getAnalysisJobs().parkedResults(), 0u);

    const auto* entry = service->getLibrary().find (after->referenceId);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->name, "Later");
    EXPECT_EQ (entry->colour, "#7D86FF");
    EXPECT_EQ (entry->folder, "");
}

TEST_F (AnalysisJobsThreaded, SavingTwiceWritesTheReferenceOnce)
{
    CommitProbe probe (*service);
    const auto id = service->startAnalysis (audio ("Twice.wav"));

    LibraryService::Commit first, second;
    first.title = "First";
    second.title = "Second";
    service->requestCommit (id, first);
    service->requestCommit (id, second); // before the end: the last request wins
    finish (id);
    service->requestCommit (id, first); // after the commit: nothing more is written
    // Gives a second write, had one been posted to the loop, the time to run before the calls are
    // counted.
    runLoopFor (50);

    EXPECT_EQ (probe.calls, 1);
    ASSERT_EQ (service->getLibrary().entries.size(), 1u);
    EXPECT_EQ (service->getLibrary().entries[0].name, "Second");

    const auto info = service->jobInfo (id);
    // The job still points at the reference it wrote first; the late request changed neither its
    // state nor its id.
    EXPECT_TRUE (info->committed);
    EXPECT_EQ (info->referenceId, service->getLibrary().entries[0].id);

    // Both requests after the end of another job: one write.
    const auto other = service->startAnalysis (audio ("Again.wav"));
    finish (other);
    service->requestCommit (other, {});
    service->requestCommit (other, {});
    // The probe counts across both jobs: one write for the first and one for this one, though each
    // was asked to save more than once.
    EXPECT_EQ (probe.calls, 2);
    EXPECT_EQ (service->getLibrary().entries.size(), 2u);
}

TEST_F (AnalysisJobsThreaded, CancelledWhileRunningLeavesNoTrace)
{
    // 15 minutes at 48 kHz are 43.2 million frames, long enough for the job to be caught in the
    // middle.
    const auto file = audio ("Long.wav", noise, 900.0, 48000, 2);
    ChangeCounter changes (*service);
    const auto id = service->startAnalysis (file);

    // Progress reports arrive with a partial curve that has no window bins.
    std::optional<LibraryService::JobInfo> info;
    ASSERT_TRUE (runLoopUntil (
        [&]
        {
            info = service->jobInfo (id);
            // Finishing ends the wait too, so that a very fast machine fails at the next assertion
            // with a clear message instead of running into the timeout.
            return info->curve != nullptr || info->finished;
        },
        analysisTimeoutMs));
    ASSERT_FALSE (info->finished) << "the file analysed too fast to cancel it while it runs";
    EXPECT_GT (info->progress, 0.0);
    EXPECT_LT (info->progress, 1.0);
    EXPECT_FALSE (info->curve->windowLoudness.empty());
    EXPECT_TRUE (info->curve->windowBins.empty());

    service->cancelJob (id);
    EXPECT_FALSE (service->jobInfo (id).has_value()) << "gone from that moment";

    // The job disappears from the tables at once, but its thread needs a moment to notice. Waiting
    // for the count to reach 0 makes sure that whatever it still posts is already on its way
    // before the loop runs on.
    ASSERT_TRUE (runLoopUntil ([&] { return service->getAnalysisJobs().activeAnalyses() == 0; }, 10000))
        << "the analysis must stop at its next block";
    runLoopFor (200); // deliver whatever the job posted

    EXPECT_FALSE (service->jobInfo (id).has_value()) << "no job is recreated";
    EXPECT_EQ (service->getAnalysisJobs().parkedResults(), 0u);
    // A request for a job that no longer exists must be ignored, not bring the job back or write
    // an entry.
    service->requestCommit (id, {});
    EXPECT_TRUE (service->getLibrary().entries.empty());
    EXPECT_EQ (changes.count, 0) << "starting, progress and cancelling send nothing";
}

TEST_F (AnalysisJobsThreaded, JobsReportProgressUnderTheirThreadName)
{
    const auto id = service->startAnalysis (audio ("Named.wav", noise, 900.0, 48000, 2));
    // A partial curve proves that a pool thread is at work on the job, so its name can be looked
    // up now.
    ASSERT_TRUE (runLoopUntil ([&] { return service->jobInfo (id)->curve != nullptr; }, analysisTimeoutMs));

    // Linux keeps the first 15 bytes of a thread's name.
    int named = 0;

    // Linux shows each thread of the process as a directory here, with its name in the file comm,
    // followed by a line break that trim removes. The name compared is exactly 15 characters long.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "Zizivedi analys")
            ++named;

    EXPECT_GE (named, 1);
    EXPECT_LE (named, 2) << "two pool threads";
    service->cancelJob (id);
}

//==================================================================================================
struct FailureCase
{
    const char* what;
    // A function rather than a file, as the cases are set up before any fixture exists. It is
    // called inside the test, when there is a sandbox to make the file in.
    std::function<juce::File (JobsFixture&)> make;
    // A reference, so it must be bound to one of the constants above, which live as long as the
    // program; a temporary text would be gone by the time the test reads it.
    const juce::String& error;
};

// GoogleTest calls this to print a case, which would otherwise appear as raw bytes.
void PrintTo (const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

// JobsFixture is already a GoogleTest fixture, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class AnalysisJobsFailureThreaded : public JobsFixture, public ::testing::WithParamInterface<FailureCase>
{
};

// The commit is requested first and the analysis fails afterwards, so the request is pending when
// the error arrives. It has to be dropped without a write.
TEST_P (AnalysisJobsFailureThreaded, FailedAnalysisWithACommitRequestedWritesNothing)
{
    CommitProbe probe (*service);
    const auto file = GetParam().make (*this);
    const auto id = service->startAnalysis (file);
    service->requestCommit (id, {});

    const auto info = finish (id);
    ASSERT_TRUE (info);
    EXPECT_EQ (info->error, GetParam().error);
    EXPECT_FALSE (info->committed);
    EXPECT_TRUE (info->referenceId.isEmpty());
    EXPECT_TRUE (info->curve == nullptr || info->curve->windowBins.empty()) << "at most a partial curve of the run";
    EXPECT_TRUE (service->pendingCommits().empty());

    service->requestCommit (id, {}); // and again after the end
    // The hook runs just before a commit touches the library, so 0 calls mean that neither request
    // got that far.
    EXPECT_EQ (probe.calls, 0);
    EXPECT_TRUE (service->getLibrary().entries.empty());
    EXPECT_FALSE (service->getLibrary().root.exists()) << "nothing written at all";
    // The second request must not clear or replace the reason for the failure.
    EXPECT_EQ (service->jobInfo (id)->error, GetParam().error);
}

// Each case fails for one reason: 5 s is under the 10 s minimum, while the silent file is 15 s
// long so that its length can't be what stops it. Spaces in the case names become underscores,
// "not audio" giving not_audio, since GoogleTest allows no spaces in test names.
INSTANTIATE_TEST_SUITE_P (
    Outcomes, AnalysisJobsFailureThreaded,
    ::testing::Values (
        FailureCase { "not audio",
                      [] (JobsFixture& f)
                      {
                          const auto file = f.box.folders.root().getChildFile ("notes.wav");
                          file.replaceWithText ("RIFF? no, just a shopping list");
                          return file;
                      },
                      decodeFailed },
        FailureCase { "missing", [] (JobsFixture& f) { return f.box.folders.root().getChildFile ("gone.flac"); }, decodeFailed },
        FailureCase { "short", [] (JobsFixture& f) { return f.audio ("short.wav", noise, 5.0); }, tooShort },
        FailureCase { "silent", [] (JobsFixture& f) { return f.audio ("silent.flac", "anullsrc=channel_layout=stereo", 15.0); },
                      mostlySilent }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.what).replace (" ", "_").toStdString(); });

//==================================================================================================
TEST_F (AnalysisJobsThreaded, NewReferencesAreNamedByTitleTagOrCommitAndKeptUniqueInTheirFolder)
{
    // The title tag differs from the file's name, so the entry's name shows which of the two was
    // used.
    const auto tagged = audio ("file-name.wav", noise, 20.0, 44100, 2, { "-metadata", "title=Tagged Title" });

    const auto first = addReference (tagged, "   ");
    ASSERT_NE (service->getLibrary().find (first), nullptr);
    EXPECT_EQ (service->getLibrary().find (first)->name, "Tagged Title") << "blank title keeps the analysis's name";

    // Same folder and same title as the first, so the name gets a number instead of replacing
    // anything.
    const auto second = addReference (tagged, "Tagged Title");
    EXPECT_EQ (service->getLibrary().find (second)->name, "Tagged Title (2)");
    EXPECT_NE (first, second);

    const auto elsewhere = addReference (tagged, "Tagged Title", "Other");
    EXPECT_EQ (service->getLibrary().find (elsewhere)->name, "Tagged Title") << "unique within its folder only";

    // Replacing the same name: the new reference takes the name, the old one goes to the trash.
    const auto id = service->startAnalysis (tagged);
    LibraryService::Commit replacing;
    replacing.title = "Tagged Title";
    replacing.replaceSameName = true;
    service->requestCommit (id, replacing);
    const auto info = finish (id);
    ASSERT_TRUE (info->committed);

    // Just the entry with exactly the same name and folder gives way. The one named "Tagged Title
    // (2)" has to stay.
    EXPECT_EQ (service->getLibrary().find (first), nullptr);
    ASSERT_NE (service->getLibrary().find (info->referenceId), nullptr);
    EXPECT_EQ (service->getLibrary().find (info->referenceId)->name, "Tagged Title");
    EXPECT_NE (service->getLibrary().find (second), nullptr);
}

TEST_F (AnalysisJobsThreaded, CaptureCommitsStoreTheApplicationAndTheKeptRecording)
{
    // The recording is an ordinary audio file here; the application and path in the commit are
    // what make the entry a capture.
    const auto kept = audio ("capture-kept.wav");
    const auto id = service->startAnalysis (kept);
    LibraryService::Commit commit;
    commit.title = "Captured";
    commit.captureApp = "Music Player";
    commit.capturePath = kept.getFullPathName();
    service->requestCommit (id, commit);
    const auto info = finish (id);
    ASSERT_TRUE (info->committed);

    const auto* entry = service->getLibrary().find (info->referenceId);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->sourceType, "capture");
    EXPECT_EQ (entry->sourceApp, "Music Player");
    EXPECT_EQ (entry->sourcePath, kept.getFullPathName());
    EXPECT_EQ (entry->keptCapturePath, kept.getFullPathName());
    // A capture gets no hash and no size, unlike an entry made from a file.
    EXPECT_EQ (entry->sourceHash, "");
    EXPECT_EQ (entry->sourceSize, 0);
}

TEST_F (AnalysisJobsThreaded, CommitThatCannotWriteIntoTheFolderReportsIt)
{
    // The library folder does not exist until something is written, so it is made by hand. The
    // file then takes the very name that the commit needs for its folder.
    service->getLibrary().root.createDirectory();
    ASSERT_TRUE (service->getLibrary().root.getChildFile ("Blocked").replaceWithText ("a file in the way"));

    const auto id = service->startAnalysis (audio ("Blocked.wav"));
    LibraryService::Commit commit;
    commit.folder = "Blocked";
    service->requestCommit (id, commit);
    const auto info = finish (id);

    // The analysis itself went well, so the job ends as finished, and its error is that of the
    // write.
    EXPECT_TRUE (info->finished);
    EXPECT_FALSE (info->committed);
    EXPECT_EQ (info->error, addFailed);
    EXPECT_TRUE (service->getLibrary().entries.empty());
}

//==================================================================================================
TEST_F (AnalysisJobsThreaded, ReanalysingWithoutANewFileKeepsTheReferenceAndTakesTheNewHash)
{
    // Gives the reference everything that a new analysis could lose: a folder, a region, a colour,
    // markers and a foreign chunk. The audio is then swapped under the same path, and the
    // reanalysis must renew the facts about the sound while it keeps the rest.
    const auto source = audio ("Track.wav", noise, 20.0);
    const auto id = addReference (source, "Track", "Set");
    ASSERT_TRUE (id.isNotEmpty());

    ReferenceCurve::Region intro;
    intro.id = "1";
    intro.name = "Intro";
    intro.start = 0.0;
    intro.end = 8.0;
    ASSERT_TRUE (service->setRegions (id, { intro }));
    ASSERT_TRUE (service->setColour (id, "#00AAFF"));
    // A copy, not the pointer that find gives, because the old values are compared after the entry
    // has been replaced.
    const auto before = *service->getLibrary().find (id);

    // Markers and a chunk of a later version, as another program may have written them.
    auto stored = CurveFile::load (before.file);
    ASSERT_TRUE (stored.has_value());
    stored->markers = juce::JSON::parse ("[{\"at\": 3.5}]");
    // The length of 4 takes the letters of "kept" without the zero that ends the text.
    stored->extraChunks.push_back ({ "NOTE", juce::MemoryBlock ("kept", 4) });
    ASSERT_TRUE (CurveFile::save (*stored, before.file));
    // The file was written without the service knowing, so the library has to read it again before
    // the curve is fetched.
    service->rescanLibrary();
    const auto cachedBefore = service->getCurve (id);
    ASSERT_NE (cachedBefore, nullptr);

    // The same file gets other audio: a new hash and size, the same path.
    ASSERT_TRUE (source.deleteFile());
    audio ("Track.wav", otherNoise, 25.0);
    // Checks the setup: 25 s instead of 20 s gives a larger file, so a size left over from before
    // can't pass as the new one.
    ASSERT_NE (source.getSize(), before.sourceSize);

    const auto job = service->reanalyse (id);
    ASSERT_GT (job, 0);
    // No requestCommit was made: reanalyse asks for the commit itself, so the job is pending as
    // soon as it starts.
    EXPECT_EQ (service->pendingCommits(), std::vector<int> { job });
    const auto info = finish (job);
    ASSERT_TRUE (info->committed) << info->error;
    EXPECT_EQ (info->referenceId, id);

    ASSERT_EQ (service->getLibrary().entries.size(), 1u);
    const auto after = service->getLibrary().entries[0];
    EXPECT_EQ (after.id, id);
    EXPECT_EQ (after.name, "Track");
    EXPECT_EQ (after.folder, "Set");
    EXPECT_EQ (after.colour, "#00AAFF");
    EXPECT_EQ (after.created, before.created);
    // The new curve has to go into the same file, so that the reference stays where it was in the
    // library.
    EXPECT_EQ (after.file, before.file);
    EXPECT_EQ (after.sourceType, "file");
    EXPECT_EQ (after.sourcePath, source.getFullPathName());
    EXPECT_EQ (after.sourceSize, source.getSize());
    EXPECT_EQ (after.sourceHash, sha256OfFirstMiB (source, box.folders / "head.bin"));
    EXPECT_NE (after.sourceHash, before.sourceHash);
    EXPECT_NEAR (after.durationSeconds, 25.0, 0.01);

    const auto curve = service->getCurve (id);
    ASSERT_NE (curve, nullptr);
    // The service still held the curve from before the job. Had it kept that one, the new analysis
    // would be on disk but not in use.
    EXPECT_NE (curve, cachedBefore) << "the cached curve was dropped";
    ASSERT_EQ (curve->regions.size(), 1u);
    EXPECT_EQ (curve->regions[0].name, "Intro");
    ASSERT_TRUE (curve->markers.isArray());
    EXPECT_EQ (curve->markers[0]["at"], juce::var (3.5));
    ASSERT_EQ (curve->extraChunks.size(), 1u);
    EXPECT_EQ (curve->extraChunks[0].tag, "NOTE");
}

TEST_F (AnalysisJobsThreaded, ReanalysingWithANewFileTakesItsSourceFacts)
{
    const auto id = addReference (audio ("Old Master.wav"), "Song");
    const auto before = *service->getLibrary().find (id);
    // Differs from the first file in name, format, rate, length and sound, so each source fact
    // that is checked below has to change.
    const auto newFile = audio ("New Master.flac", otherNoise, 22.0, 48000, 2);

    const auto job = service->reanalyse (id, newFile);
    ASSERT_GT (job, 0);
    const auto info = finish (job);
    ASSERT_TRUE (info->committed) << info->error;
    // The reference keeps its own name and does not take "New Master" from the file.
    EXPECT_EQ (info->name, "Song");

    const auto* after = service->getLibrary().find (id);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->name, "Song");
    EXPECT_EQ (after->file, before.file);
    EXPECT_EQ (after->created, before.created);
    EXPECT_EQ (after->sourcePath, newFile.getFullPathName());
    EXPECT_EQ (after->sourceSize, newFile.getSize());
    EXPECT_EQ (after->sourceHash, sha256OfFirstMiB (newFile, box.folders / "head.bin"));
}

TEST_F (AnalysisJobsThreaded, ReanalysingStartsNothingWithoutAudioOrReference)
{
    const auto source = audio ("Vanishing.wav");
    const auto id = addReference (source, "Vanishing");
    // The reference still points at this path, so a reanalysis without a new file has nothing to
    // read.
    ASSERT_TRUE (source.deleteFile());

    EXPECT_EQ (service->reanalyse (id), 0) << "its audio is gone";
    // The audio is real here, so the unknown id alone must be enough to refuse.
    EXPECT_EQ (service->reanalyse ("no-such-reference", audio ("Other.wav")), 0);
    EXPECT_EQ (service->reanalyse (id, box.folders.root()), 0) << "a folder is no audio file";
    EXPECT_EQ (service->getAnalysisJobs().activeAnalyses(), 0);
    // Adding the reference took id 1. Getting 2 now shows that the three refused calls took none.
    EXPECT_EQ (service->startAnalysis (box.folders / "x.wav"), 2) << "no job id was used";
}

TEST_F (AnalysisJobsThreaded, FailedReanalysisLeavesTheReferenceUntouched)
{
    const auto id = addReference (audio ("Keep.wav"), "Keep");
    const auto file = service->getLibrary().find (id)->file;
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // 4 s is below the 10 s minimum, so the job starts but its analysis fails.
    const auto job = service->reanalyse (id, audio ("Too short.wav", noise, 4.0));
    ASSERT_GT (job, 0);
    const auto info = finish (job);
    EXPECT_EQ (info->error, tooShort);
    EXPECT_FALSE (info->committed);

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    // Compared byte by byte, so even a rewrite with the same audio data but other details would be
    // noticed.
    EXPECT_EQ (before, after);
}

TEST_F (AnalysisJobsThreaded, ReplacingAReferenceRemovedMeanwhileDoesNothing)
{
    const auto source = audio ("Removed.wav");
    const auto id = addReference (source, "Removed");
    const auto job = service->reanalyse (id);
    ASSERT_GT (job, 0);
    // The loop has not run since the job began, so the result is sure to arrive after the
    // reference has gone.
    ASSERT_TRUE (service->remove (id));

    const auto info = finish (job);
    EXPECT_FALSE (info->committed);
    // The removal was the user's wish, so the job ends quietly: no commit, but no error either,
    // and no entry is created again.
    EXPECT_TRUE (info->error.isEmpty());
    EXPECT_TRUE (service->getLibrary().entries.empty());
}

TEST_F (AnalysisJobsThreaded, ReplaceThatCannotWriteReportsIt)
{
    const auto id = addReference (audio ("Stuck.wav"), "Stuck", "Folder");
    const auto folder = service->getLibrary().root.getChildFile ("Folder");
    service->stopTimer(); // the poll would drop the entry; the commit must meet the stale one
    // A walk the last poll began may still be on its way: let it land while the folder is there.
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! service->isScanning(); }, 20000));
    test::runLoopFor (50);
    // The loop does not run again until the folder has been replaced, so the commit can't slip in
    // before. The audio is kept in a folder of its own, and the analysis can still read it: what
    // fails is the write alone.
    const auto job = service->reanalyse (id);
    ASSERT_GT (job, 0);

    // Before the result arrives the folder is replaced by a file (the index still lists it).
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    const auto info = finish (job);
    EXPECT_FALSE (info->committed);
    // The error for replacing, not the one for adding, as the job belongs to an existing
    // reference.
    EXPECT_EQ (info->error, replaceFailed);
}

TEST_F (AnalysisJobsThreaded, ReplacingAnUnreadableReferenceKeepsTheOldFileInTheTrash)
{
    const auto source = audio ("Damaged.wav");
    const auto id = addReference (source, "Damaged");
    const auto file = service->getLibrary().find (id)->file;

    test::damageWindowData (file);
    // Confirms that the damage is enough to make the whole file unreadable, which is the case that
    // this test is about.
    ASSERT_FALSE (CurveFile::load (file).has_value());
    service->rescanLibrary();
    ASSERT_NE (service->getLibrary().find (id), nullptr) << "still listed: its summary reads";
    // Kept for the comparison with the trash: the old file has to arrive there with its damage,
    // unchanged.
    juce::MemoryBlock damaged;
    file.loadFileAsData (damaged);

    const auto job = service->reanalyse (id);
    ASSERT_GT (job, 0);
    // The old curve can't be loaded, so the commit has to take the id and name from somewhere
    // other than a full read of the file. The checks below show that both survive.
    const auto info = finish (job);
    ASSERT_TRUE (info->committed) << info->error;

    const auto repaired = CurveFile::load (file);
    ASSERT_TRUE (repaired.has_value()) << "analysed again, the reference is whole";
    EXPECT_EQ (repaired->id, id);
    EXPECT_EQ (repaired->name, "Damaged");

    const auto trashed = box.trashFiles().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (trashed.size(), 1) << "the unreadable file went to the trash, not lost";
    juce::MemoryBlock inTrash;
    trashed[0].loadFileAsData (inTrash);
    EXPECT_EQ (inTrash, damaged);
    // On Linux desktops a trashed file has a companion of the same name plus .trashinfo, which
    // records where it came from. Without it the file could not be restored from the trash.
    EXPECT_TRUE (box.folders.dataHome().getChildFile ("Trash/info").getChildFile (trashed[0].getFileName() + ".trashinfo").existsAsFile());
}

//==================================================================================================
TEST_F (AnalysisJobsThreaded, JobIdsCountFromOneInEachService)
{
    const auto missing = box.folders / "missing.wav";
    // A path without a file still gets a job and an id; that it can't be read shows up later as
    // the job's error.
    EXPECT_EQ (service->startAnalysis (missing), 1);
    EXPECT_EQ (service->startAnalysis (missing), 2);
    EXPECT_EQ (service->startAnalysis (missing), 3);
    EXPECT_FALSE (service->jobInfo (0).has_value());
    EXPECT_FALSE (service->jobInfo (4).has_value());

    // The new service is built before the assignment destroys the old one, so both exist for a
    // moment. A counter shared between them would go on from 3 instead of giving 1.
    service = std::make_unique<LibraryService>();
    EXPECT_EQ (service->startAnalysis (missing), 1);
    EXPECT_FALSE (service->jobInfo (2).has_value()) << "another service's ids mean nothing here";
}

TEST_F (AnalysisJobsThreaded, DestroyingTheServiceStopsRunningAndQueuedJobs)
{
    const auto file = audio ("Long.wav", noise, 900.0, 48000, 2);

    // With two pool threads, four jobs on a long file leave two running and two in the queue, so
    // both kinds are there when the service ends.
    for (int i = 0; i < 4; ++i)
        service->startAnalysis (file);

    // Waits for the first partial curve, so that the service is destroyed in the middle of an
    // analysis and not before one has begun.
    ASSERT_TRUE (runLoopUntil ([&] { return service->jobInfo (1)->curve != nullptr; }, analysisTimeoutMs));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << "cancelled, not waited for";
    // A result already posted to the loop is delivered after the service has gone. It must find
    // that out and do nothing, which running the loop puts to the test.
    runLoopFor (200); // results posted meanwhile find no service
}

} // namespace
} // namespace zizivedi
