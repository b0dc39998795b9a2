#pragma once

#include "library/ReferenceCurve.h"
#include "library/TrackAnalyser.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace zizivedi
{

/** Audio files analysed into new references on a pool of two threads, each analysis joined with
    its commit (the decision how to save it).

    The two steps are independent and may come in either order: a job runs on a pool thread and
    parks its finished curve; requestCommit() says how to save it; the curve is handed to the
    commit function on the message thread as soon as both are there, exactly once. Whatever the
    jobs change on their own (an analysis finished, a commit requested or performed) is announced
    through the change function; starting or cancelling a job and progress reports announce
    nothing, so callers poll info().

    The job tables are shared with the pool's jobs under one mutex that is never held while the
    commit function runs, so a job still running after the destructor's wait never reaches a
    destroyed owner. Everything runs on the message thread unless said otherwise. */
class AnalysisJobs
{
public:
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

    /** Saves a finished analysis as the job's commit says, on the message thread with no lock
        held: sets the job's committed and referenceId on success, or its error. */
    using CommitFunction = std::function<void (JobInfo& job, ReferenceCurve curve)>;

    /** Runs every analysis with the given options (their progress and cancel callbacks are the
        jobs' own); commits go to commit, announcements to changed. */
    AnalysisJobs (TrackAnalyser::Options analysisOptions, CommitFunction commit, std::function<void()> changed);

    /** stopAll(). */
    ~AnalysisJobs();

    /** Starts analysing an audio file on the pool; returns the new job's id (1, 2, 3, ...). */
    int start (const juce::File& audio);

    /** Says how to save a job's analysis. Commits at once when the analysis has finished, else as
        soon as it finishes successfully; a second request after the commit commits nothing.
        Unknown ids are ignored. */
    void requestCommit (int jobId, const Commit& commit);

    /** Forgets a job and asks its analysis to stop; its late reports and result are dropped. */
    void cancel (int jobId);

    /** A copy of a job's state; nothing for an id these jobs do not know. [any thread] */
    std::optional<JobInfo> info (int jobId) const;

    /** Ids, ascending, of jobs whose commit was requested before their analysis finished.
        [any thread] */
    std::vector<int> pendingCommits() const;

    /** Finished analyses parked until their commit is requested (failed ones count, holding no
        curve). [any thread] */
    size_t parkedResults() const;

    /** Analyses queued or running on the pool. [any thread] */
    int activeAnalyses() const;

    /** Asks every analysis to stop and waits up to 10 s for the pool; results still on their way
        to the message thread are dropped. */
    void stopAll();

private:
    struct Tables;
    class Job;

    void finished (int jobId, int errorCode, std::optional<ReferenceCurve> curve);

    const TrackAnalyser::Options options;
    const CommitFunction commitCurve;
    const std::function<void()> announce;
    juce::ThreadPool pool;
    std::shared_ptr<Tables> tables;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AnalysisJobs)
    JUCE_DECLARE_NON_COPYABLE (AnalysisJobs)
};

} // namespace zizivedi
