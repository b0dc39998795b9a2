/*
 * Runs each analysis on a pool thread and brings its outcome back to the message thread, where it
 * is joined with the request that says how to save it. start() registers a job and queues it,
 * runJob() analyses and posts the curve, finished() parks it, and requestCommit() takes it out and
 * passes it to the commit function. The threads meet in one mutex-guarded set of tables that the
 * jobs co-own. A job's entry there is its licence to report: once cancel() erases it, whatever
 * arrives late is discarded.
 */
#include "library/AnalysisJobs.h"

#include "library/platform/ThreadName.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <mutex>

namespace zizivedi
{
namespace
{

// Two analyses run at once; with three started, the third waits in the pool's queue until one
// ends.
constexpr int poolThreads = 2;
constexpr int poolShutdownTimeoutMs = 10000;

const char* const jobThreadName = "Zizivedi analysis jobs";

} // namespace

//==================================================================================================
/** The tables shared between the message thread and the pool's jobs. */
struct AnalysisJobs::Tables
{
    // Guards everything below. It is not recursive, so no method may call another locking method,
    // or outside code that could, while holding it.
    std::mutex jobsLock;
    std::map<int, JobInfo> jobs;
    // Each flag is shared with its job, which can then poll it during the analysis without taking
    // the lock.
    std::map<int, std::shared_ptr<std::atomic<bool>>> cancelFlags;
    // An empty optional stands for an analysis that failed.
    std::map<int, std::optional<ReferenceCurve>> results; ///< finished analyses awaiting their commit
    int nextJobId = 1;
};

//==================================================================================================
/** One analysis on a pool thread. It holds the tables (not their owner), so it may outlive the
    owner safely; its result reaches the owner only through a weak reference on the message
    thread. */
class AnalysisJobs::Job final : public juce::ThreadPoolJob
{
public:
    Job (std::shared_ptr<Tables> tablesToUse, juce::WeakReference<AnalysisJobs> ownerToUse, int idToUse, juce::File fileToUse,
         TrackAnalyser::Options optionsToUse, std::shared_ptr<std::atomic<bool>> cancelFlagToUse)
        : juce::ThreadPoolJob (jobThreadName)
        , tables (std::move (tablesToUse))
        , owner (std::move (ownerToUse))
        , id (idToUse)
        , file (std::move (fileToUse))
        , options (optionsToUse)
        , cancelFlag (std::move (cancelFlagToUse))
    {
    }

    JobStatus runJob() override
    {
        nameCurrentThread (jobThreadName);

        const auto progress = [this] (double fraction, const ReferenceCurve& partial) { report (fraction, partial); };
        // Two signals end the analysis: the flag that cancel() and stopAll() raise, and the pool's
        // own exit request. Relaxed order is enough because the flag publishes no other data.
        const auto cancelled = [this] { return cancelFlag->load (std::memory_order_relaxed) || shouldExit(); };

        auto result = TrackAnalyser::analyseFile (file, options, progress, cancelled);

        // The curve is moved into the message; an owner that is gone by then drops it.
        const auto errorCode = (int) result.error;
        // The message must be copyable to fit a std::function; behind a shared pointer, its copies
        // share one curve instead of duplicating it.
        auto message = std::make_shared<std::optional<ReferenceCurve>> (std::move (result.curve));

        // Captures values and not this, because the pool deletes the job after runJob() returns,
        // possibly before the message is handled.
        auto deliver = [weak = owner, jobId = id, errorCode, message]
        {
            if (auto* jobs = weak.get())
                jobs->finished (jobId, errorCode, std::move (*message));
        };

        juce::MessageManager::callAsync (std::move (deliver));
        return jobHasFinished;
    }

private:
    /** A progress report: the partial curve, copied without its window bins, replaces the last. */
    void report (double fraction, const ReferenceCurve& partial)
    {
        auto copy = std::make_shared<ReferenceCurve> (partial);
        copy->windowBins.clear();
        // clear() alone keeps the capacity, so the bins' memory would stay with the stored curve.
        copy->windowBins.shrink_to_fit();
        std::shared_ptr<const ReferenceCurve> shared (std::move (copy));

        {
            const std::lock_guard<std::mutex> lock (tables->jobsLock);
            const auto it = tables->jobs.find (id);

            if (it == tables->jobs.end())
                return; // cancelled: leave no trace

            it->second.progress = fraction;
            std::swap (it->second.curve, shared);
        }
        // the previous partial curve is released here, outside the lock
    }

    std::shared_ptr<Tables> tables;
    juce::WeakReference<AnalysisJobs> owner;
    const int id;
    const juce::File file;
    const TrackAnalyser::Options options;
    const std::shared_ptr<std::atomic<bool>> cancelFlag;
};

//==================================================================================================
AnalysisJobs::AnalysisJobs (TrackAnalyser::Options analysisOptions, CommitFunction commit, std::function<void()> changed)
    : options (analysisOptions)
    , commitCurve (std::move (commit))
    , announce (std::move (changed))
    , pool (poolThreads)
    , tables (std::make_shared<Tables>())
{
}

AnalysisJobs::~AnalysisJobs()
{
    stopAll();
}

// The flags are raised in a scope of their own so that the lock is free during the wait: a running
// job needs it in report() and would otherwise hold up the pool until the timeout.
void AnalysisJobs::stopAll()
{
    {
        const std::lock_guard<std::mutex> lock (tables->jobsLock);

        for (auto& [id, flag] : tables->cancelFlags)
            flag->store (true);
    }

    pool.removeAllJobs (true, poolShutdownTimeoutMs);
    // Results already posted now find a null owner and are dropped, even if the wait timed out
    // with a job still running.
    masterReference.clear();
}

int AnalysisJobs::start (const juce::File& audio)
{
    auto flag = std::make_shared<std::atomic<bool>> (false);
    int id = 0;

    {
        const std::lock_guard<std::mutex> lock (tables->jobsLock);
        id = tables->nextJobId++;

        JobInfo info;
        info.file = audio;
        info.name = audio.getFileNameWithoutExtension();
        tables->jobs[id] = std::move (info);
        tables->cancelFlags[id] = flag;
    }

    // Queued only after its entry exists; a job that ran sooner would find no entry and take
    // itself for cancelled. The pool owns the job and deletes it when done.
    pool.addJob (new Job (tables, juce::WeakReference<AnalysisJobs> (this), id, audio, options, flag), true);
    return id;
}

void AnalysisJobs::finished (int jobId, int errorCode, std::optional<ReferenceCurve> curve)
{
    // Everything that copies or counts happens before the lock is taken.
    std::shared_ptr<const ReferenceCurve> whole;
    std::int32_t windowsUsed = 0;

    if (curve)
    {
        // A copy, since two holders need the curve: callers of info() share this one, while the
        // original is parked for the commit function to consume.
        whole = std::make_shared<const ReferenceCurve> (*curve);

        for (const bool passes : curve->gatedWindows (curve->absoluteGate, curve->relativeGate))
            windowsUsed += passes ? 1 : 0;
    }

    const auto errorText = TrackAnalyser::errorText (errorCode);

    JobInfo copy;

    {
        const std::lock_guard<std::mutex> lock (tables->jobsLock);
        const auto it = tables->jobs.find (jobId);

        if (it == tables->jobs.end())
            return; // cancelled meanwhile: no trace, no message

        auto& job = it->second;
        job.finished = true;
        job.progress = 1.0;
        job.error = errorText;

        if (curve)
        {
            job.loudness = curve->integrated;
            job.windowsTotal = (std::int32_t) curve->windowLoudness.size();
            job.windowsUsed = windowsUsed;
            job.curve = whole;
        }

        // Parked even when a commit is already requested, because requestCommit() takes the curve
        // from here and nowhere else. This comes after the last read of the curve, which the move
        // empties.
        tables->results[jobId] = std::move (curve);
        copy = job;
    }

    // Called with the lock released, as requestCommit() locks again. It also announces, so this
    // path announces twice: once for the commit, once for the finish.
    if (copy.commitRequested && copy.error.isEmpty())
        requestCommit (jobId, copy.commit); // the save request came first

    if (announce)
        announce();
}

void AnalysisJobs::requestCommit (int jobId, const Commit& commit)
{
    std::optional<ReferenceCurve> curve;
    JobInfo copy;

    {
        const std::lock_guard<std::mutex> lock (tables->jobsLock);
        const auto it = tables->jobs.find (jobId);

        if (it == tables->jobs.end())
            return;

        auto& job = it->second;
        job.commitRequested = true;
        job.commit = commit;

        if (commit.title.isNotEmpty())
            job.name = commit.title;

        // For a job still running, the request is only recorded; finished() later calls back here
        // with the same commit, and then the curve is found.
        if (job.finished)
        {
            // Only the first request after the analysis finds the parked curve.
            const auto parked = tables->results.find (jobId);

            if (parked != tables->results.end())
            {
                curve = std::move (parked->second);
                tables->results.erase (parked);
            }

            // The commit function gets this snapshot, which already holds the new title and
            // commit, so it needs no lock while it saves.
            if (curve)
                copy = job;
        }
    }

    if (curve && commitCurve)
    {
        commitCurve (copy, std::move (*curve));

        // Looked up afresh because the commit function ran unlocked and may have cancelled the
        // job, which would leave the earlier iterator dangling. Only the outcome is written back.
        const std::lock_guard<std::mutex> lock (tables->jobsLock);
        const auto it = tables->jobs.find (jobId);

        if (it != tables->jobs.end())
        {
            it->second.committed = copy.committed;
            it->second.referenceId = copy.referenceId;

            if (copy.error.isNotEmpty())
                it->second.error = copy.error;
        }
    }

    if (announce)
        announce();
}

// Raising the flag stops the work soon, but erasing the entry is what silences the job: an
// analysis that ends before it sees the flag still finds no entry to write to.
void AnalysisJobs::cancel (int jobId)
{
    std::optional<ReferenceCurve> dropped;

    {
        const std::lock_guard<std::mutex> lock (tables->jobsLock);
        const auto flag = tables->cancelFlags.find (jobId);

        if (flag != tables->cancelFlags.end())
            flag->second->store (true);

        tables->jobs.erase (jobId);
        const auto parked = tables->results.find (jobId);

        if (parked != tables->results.end())
        {
            dropped = std::move (parked->second);
            tables->results.erase (parked);
        }
    }
    // a parked curve is freed here, outside the lock
}

std::optional<AnalysisJobs::JobInfo> AnalysisJobs::info (int jobId) const
{
    const std::lock_guard<std::mutex> lock (tables->jobsLock);
    const auto it = tables->jobs.find (jobId);

    if (it == tables->jobs.end())
        return std::nullopt;

    // The copy shares the curve through its pointer, so frequent polling does not duplicate the
    // curve's data.
    return it->second;
}

std::vector<int> AnalysisJobs::pendingCommits() const
{
    std::vector<int> ids;
    const std::lock_guard<std::mutex> lock (tables->jobsLock);

    // The map is ordered by id, which makes the list ascending. If jobs 1 and 3 are requested and
    // unfinished while 2 has finished, the result is 1, 3.
    for (const auto& [id, job] : tables->jobs)
        if (job.commitRequested && ! job.finished)
            ids.push_back (id);

    return ids;
}

size_t AnalysisJobs::parkedResults() const
{
    const std::lock_guard<std::mutex> lock (tables->jobsLock);
    return tables->results.size();
}

int AnalysisJobs::activeAnalyses() const
{
    // Asks the pool, not the tables, so a cancelled job still counts until its analysis has
    // returned.
    return pool.getNumJobs();
}

} // namespace zizivedi
