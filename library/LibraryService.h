#pragma once

#include "library/AnalysisJobs.h"
#include "library/Library.h"
#include "library/LibraryScanner.h"
#include "library/ReferenceCurve.h"
#include "library/Settings.h"
#include "library/SettingsWatcher.h"
#include "library/TourMarks.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zizivedi
{

/** The one object per process through which both programs reach the reference library and the
    shared settings.

    It composes the current settings (a SettingsWatcher), the library index, the tour marks, a
    cache of fully read curves and the analysis jobs that turn audio files into new references
    (AnalysisJobs, which hand their finished curves back here to be saved). Callers read the
    settings, the library and the tour marks through const getters and change them only through
    the operations here.

    The programs never talk to each other: every 2000 ms the service has "settings.json" checked
    and reloaded when someone else rewrote it (switching the library folder when it names another
    one), and otherwise rescans the library folder. That rescan walks the folder on a thread of its
    own (LibraryScanner) and the index takes its result on the message thread, so a poll never
    waits on the disk, however large the folder. Whatever changes (settings, library, a job's
    outcome, a commit) ends in a change message; starting or cancelling a job and progress reports
    send none, so views poll jobInfo().

    The service's own edits, imports and commits rescan at once, so their callers find their
    entries on return. Scanning a new library folder (at construction, or when the settings name
    another one) is waited for a little, so that a library of ordinary size shows at once; a
    larger one arrives through a change message when its walk ends.

    Everything here runs on the message thread unless said otherwise. Obtain the service through
    instance(); the last holder's release destroys it. */
class LibraryService : public juce::ChangeBroadcaster, public juce::Timer
{
public:
    /** What describeAudioFile() tells about an audio file before it is analysed. */
    struct AudioFileInfo
    {
        juce::String error;   ///< empty when the file can be used, else the sentence that says why not
        juce::String summary; ///< one line: "WAV · 44.1 kHz · 24-bit · stereo · 3:05"
        juce::String title;   ///< the file's title tag, else its name without extension
        juce::String hash;    ///< hashSourceFile() of the file; empty when it cannot be read as audio
        juce::int64 size = 0; ///< bytes; 0 when the file cannot be read
    };

    /** How to save the analysis of a job. */
    using Commit = AnalysisJobs::Commit;

    /** The state of one analysis job as callers see it; a plain copyable value. */
    using JobInfo = AnalysisJobs::JobInfo;

    //==============================================================================================
    /** The process-wide service, created when none is alive. [any thread] */
    static std::shared_ptr<LibraryService> instance();

    /** Loads the settings, scans the library once and starts the 2000 ms poll. Prefer instance(). */
    LibraryService();

    /** Writes pending display defaults, cancels every job and waits up to 10 s for the pool. */
    ~LibraryService() override;

    /** The poll: reloads "settings.json" when its stamp changed, else starts a walk of the
        library folder on the scanning thread (unless one is under way). */
    void timerCallback() override;

    /** Rescans the library now, on this thread; sends a change message when anything changed on
        disk. */
    void rescanLibrary();

    /** True while a walk of the library folder is under way on the scanning thread. */
    bool isScanning() const { return ! scanner.isIdle(); }

    /** Waits at most ms for the walk under way and takes its result (with a change message when
        the library changed); true when no walk is left. For tests and benchmarks. */
    bool waitForScan (int ms);

    /** Takes new settings from a settings sheet: stores and saves them, switches the library
        folder when it changed and sends a change message. The poll does not reload this write. */
    void applySettings (const Settings& newSettings);

    /** Stores the default view (the View's JSON form) and writes it to the settings file 400 ms
        after the last of a run of calls. */
    void setDisplayDefaults (const juce::var& view);

    /** Writes pending display defaults at once into the file as it is on disk now, keeping the
        other keys as the file holds them. Does nothing when none are pending. */
    void flushDisplayDefaults();

    /** The current settings. Settings sheets copy them, change the copy and hand it back through
        applySettings(); the plug-in reads its protection and display defaults here. */
    const Settings& getSettings() const noexcept { return settingsWatcher.current(); }

    /** The library index: entries, folders and the lookups. A pointer into it lives until the
        next rescan, which any edit, commit or poll may run. */
    const Library& getLibrary() const noexcept { return library; }

    /** Which guided tours the user has seen; markers in the settings folder. */
    const TourMarks& getTourMarks() const noexcept { return tourMarks; }

    /** The whole curve of a reference, read on first use and reused while its file's
        modification time stays; null when no entry has the id or the file cannot be read. */
    std::shared_ptr<const ReferenceCurve> getCurve (const juce::String& id);

    /** Format, rate, depth, channels and duration of an audio file, its title, source hash and
        size, and why it cannot be used (unreadable, or shorter than 10 seconds). Never fails. */
    AudioFileInfo describeAudioFile (const juce::File& file) const;

    /** Library::importCurveFile, with a change message when a file was written. */
    std::optional<juce::File> addCurveFile (const juce::File& curveFile, const juce::String& folder, juce::String* error);

    /** Stores new regions of a reference; false, with nothing changed, when the edit fails. */
    bool setRegions (const juce::String& id, const std::vector<ReferenceCurve::Region>& regions);

    /** Points a reference at another audio file (path, size and hash); false when the edit fails. */
    bool setSource (const juce::String& id, const juce::File& audio);

    /** The library's edits (Library::rename, setColour, move, remove and createFolder), each
        followed by a change message when it succeeded; false, with nothing sent, when it failed. */
    bool rename (const juce::String& id, const juce::String& newName);
    bool setColour (const juce::String& id, const juce::String& colour);
    bool move (const juce::String& id, const juce::String& folder);
    bool remove (const juce::String& id);
    bool createFolder (const juce::String& name);

    /** The audio to play for a curve: its absolute sourcePath, unless it is a capture; else an
        empty file. Does not check that the file exists. [any thread] */
    static juce::File fileSourceOf (const ReferenceCurve& curve);

    /** The audio of a library entry: its source file when that exists as a file, else its kept
        capture recording when that exists, else an empty file. [any thread] */
    static juce::File sourceFileOf (const Library::Entry& entry);

    //==============================================================================================
    /** Starts analysing an audio file on the pool; returns the new job's id (1, 2, 3, ...). */
    int startAnalysis (const juce::File& audio);

    /** Says how to save a job's analysis. Saves at once when the analysis has finished, else as
        soon as it finishes successfully; a second request after the commit saves nothing. Unknown
        ids are ignored. */
    void requestCommit (int jobId, const Commit& commit);

    /** Forgets a job and asks its analysis to stop; its late reports and result are dropped. */
    void cancelJob (int jobId);

    /** A copy of a job's state; nothing for an id this service does not know. [any thread] */
    std::optional<JobInfo> jobInfo (int jobId) const;

    /** Ids, ascending, of jobs whose commit was requested before their analysis finished.
        [any thread] */
    std::vector<int> pendingCommits() const;

    /** Analyses a reference again, from the given file or (when it is empty) from its own audio,
        and replaces it in place when the analysis succeeds. Returns the job id, or 0 when the
        reference or its audio is missing. */
    int reanalyse (const juce::String& referenceId, const juce::File& audio = {});

    /** The analysis jobs, to read their state (as jobInfo() and pendingCommits() do, and what is
        parked or running); jobs are started, committed and cancelled through the service. */
    const AnalysisJobs& getAnalysisJobs() const noexcept { return analysisJobs; }

    /** Test hook: a function called on the message thread right before each commit touches the
        library, so a test can watch what else may run at that moment. Empty by default. */
    void setBeforeCommitHookForTesting (std::function<void()> hook) { beforeCommitWrite = std::move (hook); }

private:
    struct CachedCurve
    {
        juce::Time modified;
        std::shared_ptr<const ReferenceCurve> curve;
    };

    void switchLibraryFolder (const juce::File& folder, int waitMs);
    void startScan();
    bool takeScan();
    bool announceIf (bool changed);
    void commitCurve (JobInfo& job, ReferenceCurve curve);
    void commitReplacing (JobInfo& job, ReferenceCurve curve);
    void commitNew (JobInfo& job, ReferenceCurve curve);

    SettingsWatcher settingsWatcher;
    Library library;
    TourMarks tourMarks; ///< built on the settings folder
    std::map<juce::String, CachedCurve> curveCache;
    std::function<void()> beforeCommitWrite;
    AnalysisJobs analysisJobs; ///< stopped and gone before anything its commits reach
    LibraryScanner scanner;    ///< last: its walk is cancelled and its thread gone first

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryService)
    JUCE_DECLARE_NON_COPYABLE (LibraryService)
};

} // namespace zizivedi
