#pragma once

#include "library/CallbackTimer.h"
#include "library/Library.h"
#include "library/ReferenceCurve.h"
#include "library/Settings.h"
#include "library/TourMarks.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zizivedi
{

/** The one object per process through which both programs reach the reference library and the
    shared settings.

    It owns the current settings, the library index, the tour marks, a cache of fully read curves
    and a pool of two threads that analyse audio files into new references. The programs never
    talk to each other: every 2000 ms the service stamps "settings.json" and reloads it when
    someone else rewrote it (switching the library folder when it names another one), and
    otherwise rescans the library folder. Whatever changes (settings, library, a job's outcome,
    a commit) ends in a change message; starting or cancelling a job and progress reports send
    none, so views poll jobInfo().

    An analysis job and its commit are independent steps that may come in either order: the job
    runs on a pool thread and parks its finished curve; requestCommit() says how to save it; the
    reference is written on the message thread as soon as both are there, exactly once.

    Everything here runs on the message thread unless said otherwise. The job tables are shared
    with the pool threads under one mutex that is never held while a file is touched. Obtain the
    service through instance(); the last holder's release destroys it. */
class LibraryService : public juce::ChangeBroadcaster,
                       public juce::Timer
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
    struct Commit
    {
        juce::String title;                ///< name to save under; blank keeps the analysis's name
        juce::String folder;               ///< library folder, empty for the root
        juce::String colour { "#7D86FF" }; ///< "#" and six hexadecimal digits
        bool reveal = true;                ///< the app selects the saved reference; only carried
        bool replaceSameName = false;      ///< overwrite a reference of the same name in the folder
        juce::String replaceId;            ///< when set: replace this reference in place (re-analysis)
        bool newSource = false;            ///< with replaceId: the audio is a new source for the reference
        juce::String captureApp;           ///< when set: the curve is a capture of this application
        juce::String capturePath;          ///< a kept capture recording (source and kept path)
    };

    /** The state of one analysis job as callers see it; a plain copyable value. */
    struct JobInfo
    {
        juce::File file;       ///< the audio being analysed
        juce::String name;     ///< file name without extension, or the requested commit's title
        double progress = 0.0; ///< 0..1; 1 once finished
        bool finished = false; ///< the analysis ended, successfully or not
        bool commitRequested = false;
        bool committed = false;                                     ///< the reference has been saved into the library
        Commit commit;                                              ///< the requested commit
        juce::String error;                                         ///< why the analysis or the commit failed; empty while all is well
        juce::String referenceId;                                   ///< id of the saved reference
        std::shared_ptr<const ReferenceCurve> curve;                ///< partial (no window bins) while running, whole when done
        double loudness = -std::numeric_limits<double>::infinity(); ///< integrated loudness of the result, LUFS
        std::int32_t windowsUsed = 0;                               ///< windows of the result that pass its own gates
        std::int32_t windowsTotal = 0;                              ///< windows of the result
    };

    //==============================================================================================
    /** The process-wide service, created when none is alive. [any thread] */
    static std::shared_ptr<LibraryService> instance();

    /** Loads the settings, scans the library once and starts the 2000 ms poll. Prefer instance(). */
    LibraryService();

    /** Writes pending display defaults, cancels every job and waits up to 10 s for the pool. */
    ~LibraryService() override;

    /** The poll: reloads "settings.json" when its stamp changed, else rescans the library. */
    void timerCallback() override;

    /** Rescans the library; sends a change message when anything changed on disk. */
    void rescanLibrary();

    /** Takes new settings from a settings sheet: stores and saves them, switches the library
        folder when it changed and sends a change message. The poll does not reload this write. */
    void applySettings (const Settings& newSettings);

    /** Stores the default view (the View's JSON form) and writes it to the settings file 400 ms
        after the last of a run of calls. */
    void setDisplayDefaults (const juce::var& view);

    /** Writes pending display defaults at once into the file as it is on disk now, keeping the
        other keys as the file holds them. Does nothing when none are pending. */
    void flushDisplayDefaults();

    /** The whole curve of a reference, read on first use and reused while its file's
        modification time stays; null when no entry has the id or the file cannot be read. */
    std::shared_ptr<const ReferenceCurve> getCurve (const juce::String& id);

    /** Format, rate, depth, channels and duration of an audio file, its title, source hash and
        size, and why it cannot be used (unreadable, or shorter than 10 seconds). Never fails. */
    AudioFileInfo describeAudioFile (const juce::File& file) const;

    /** Library::importCurveFile, with a change message when a file was written. */
    std::optional<juce::File> addCurveFile (const juce::File& curveFile, const juce::String& folder,
                                            juce::String* error);

    /** Stores new regions of a reference; false, with nothing changed, when the edit fails. */
    bool setRegions (const juce::String& id, const std::vector<ReferenceCurve::Region>& regions);

    /** Points a reference at another audio file (path, size and hash); false when the edit fails. */
    bool setSource (const juce::String& id, const juce::File& audio);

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

    //==============================================================================================
    Settings settings; ///< the current settings; change a copy and hand it back through applySettings()

private:
    /** The job tables, shared with the pool's jobs so that a job still running after the
        destructor's wait never reaches a destroyed service. */
    struct JobTables
    {
        std::mutex jobsLock;
        std::map<int, JobInfo> jobs;
        std::map<int, std::shared_ptr<std::atomic<bool>>> cancelFlags;
        std::map<int, std::optional<ReferenceCurve>> results; ///< finished analyses awaiting their commit
        int nextJobId = 1;
    };

    struct CachedCurve
    {
        juce::Time modified;
        std::shared_ptr<const ReferenceCurve> curve;
    };

    class AnalysisJob;
    friend struct LibraryServiceTestAccess;

    void switchLibraryFolder (const juce::File& folder);
    void jobFinished (int jobId, int errorCode, std::optional<ReferenceCurve> curve);
    void commitCurve (JobInfo& job, ReferenceCurve curve);
    void commitReplacing (JobInfo& job, ReferenceCurve curve);
    void commitNew (JobInfo& job, ReferenceCurve curve);

    juce::var pendingDisplayDefaults;
    CallbackTimer displayTimer;
    juce::String settingsStamp;

public:
    Library library;     ///< the index; views read entries and folders and call its edits
    TourMarks tourMarks; ///< markers in the settings folder

private:
    std::map<juce::String, CachedCurve> curveCache;
    juce::ThreadPool pool;
    std::shared_ptr<JobTables> jobTables;
    std::function<void()> beforeCommitWrite; ///< test probe, called right before a commit writes

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryService)
    JUCE_DECLARE_NON_COPYABLE (LibraryService)
};

} // namespace zizivedi
