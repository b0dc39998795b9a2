#include "library/LibraryService.h"

#include "analysis/LoudnessConstants.h"
#include "library/CurveFile.h"
#include "library/FileStamp.h"
#include "library/TrackAnalyser.h"
#include "library/Trash.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

#if JUCE_LINUX
#include <pthread.h>
#endif

namespace zizivedi
{
namespace
{

constexpr int pollIntervalMs = 2000;
constexpr int displayDefaultsDelayMs = 400;
constexpr int poolThreads = 2;
constexpr int poolShutdownTimeoutMs = 10000;
constexpr double minimumSeconds = 10.0;

constexpr double jobAbsoluteGate = loudness::absoluteGateLufs;
constexpr double jobRelativeGate = loudness::relativeGateLu;
constexpr double jobProgressSeconds = 0.5; // least wall time between two progress reports

const char* const jobThreadName = "Zizivedi analysis jobs";

const char* const unreadableText = "This file can't be read as audio. Pick a WAV, AIFF, FLAC, MP3 or AAC file.";
const char* const tooShortText = "This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track.";
const char* const replaceFailedText = "Couldn't write the curve file.";
const char* const addFailedText = "Couldn't save the curve file to the library folder.";

/** Names the calling thread. Linux keeps at most 15 bytes of a thread's name and refuses longer
    ones, so there the name is cut to fit rather than lost. */
void nameCurrentThread (const juce::String& name)
{
    juce::Thread::setCurrentThreadName (name);

#if JUCE_LINUX
    constexpr size_t maxLinuxNameBytes = 15;
    const std::string utf8 (name.toRawUTF8());

    if (utf8.size() > maxLinuxNameBytes)
        pthread_setname_np (pthread_self(), utf8.substr (0, maxLinuxNameBytes).c_str());
#endif
}

/** " · ": a space, U+00B7 MIDDLE DOT and a space. */
const juce::String& separator()
{
    static const juce::String text (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    return text;
}

/** The extension without its dot, in capitals. */
juce::String extensionInCapitals (const juce::File& file)
{
    return file.getFileExtension().trimCharactersAtStart (".").toUpperCase();
}

/** A path text as a file, or an empty file when it is empty or not absolute. */
juce::File absoluteFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

} // namespace

//==================================================================================================
/** One analysis on a pool thread. It holds the job tables (not the service), so it may outlive
    the service safely; its result reaches the service only through a weak reference on the
    message thread. */
class LibraryService::AnalysisJob final : public juce::ThreadPoolJob
{
public:
    AnalysisJob (std::shared_ptr<JobTables> tablesToUse, juce::WeakReference<LibraryService> ownerToUse,
                 int idToUse, juce::File fileToUse, std::shared_ptr<std::atomic<bool>> cancelFlagToUse)
        : juce::ThreadPoolJob (jobThreadName)
        , tables (std::move (tablesToUse))
        , owner (std::move (ownerToUse))
        , id (idToUse)
        , file (std::move (fileToUse))
        , cancelFlag (std::move (cancelFlagToUse))
    {
    }

    JobStatus runJob() override
    {
        nameCurrentThread (jobThreadName);

        TrackAnalyser::Options options;
        options.absoluteGate = jobAbsoluteGate;
        options.relativeGate = jobRelativeGate;
        options.progressSeconds = jobProgressSeconds;

        const auto progress = [this] (double fraction, const ReferenceCurve& partial)
        {
            report (fraction, partial);
        };
        const auto cancelled = [this]
        {
            return cancelFlag->load (std::memory_order_relaxed) || shouldExit();
        };

        auto result = TrackAnalyser::analyseFile (file, options, progress, cancelled);

        // The curve is moved into the message; a service that is gone by then drops it.
        const auto errorCode = (int) result.error;
        auto message = std::make_shared<std::optional<ReferenceCurve>> (std::move (result.curve));

        auto deliver = [weak = owner, jobId = id, errorCode, message]
        {
            if (auto* service = weak.get())
                service->jobFinished (jobId, errorCode, std::move (*message));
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

    std::shared_ptr<JobTables> tables;
    juce::WeakReference<LibraryService> owner;
    const int id;
    const juce::File file;
    const std::shared_ptr<std::atomic<bool>> cancelFlag;
};

//==================================================================================================
std::shared_ptr<LibraryService> LibraryService::instance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<LibraryService> current;

    const juce::SpinLock::ScopedLockType scoped (lock);

    if (auto alive = current.lock())
        return alive;

    auto created = std::make_shared<LibraryService>();
    current = created;
    return created;
}

LibraryService::LibraryService()
    : settings (Settings::load())
    , displayTimer ([this]
                    { flushDisplayDefaults(); })
    , settingsStamp (fileStamp (Settings::file()))
    , library (settings.libraryFolder)
    , tourMarks (Settings::file().getParentDirectory())
    , pool (poolThreads)
    , jobTables (std::make_shared<JobTables>())
{
    library.rescan();
    startTimer (pollIntervalMs);
}

LibraryService::~LibraryService()
{
    flushDisplayDefaults();
    stopTimer();

    {
        const std::lock_guard<std::mutex> lock (jobTables->jobsLock);

        for (auto& [id, flag] : jobTables->cancelFlags)
            flag->store (true);
    }

    pool.removeAllJobs (true, poolShutdownTimeoutMs);
    masterReference.clear();
}

//==================================================================================================
void LibraryService::timerCallback()
{
    const auto stamp = fileStamp (Settings::file());

    if (stamp == settingsStamp)
    {
        rescanLibrary();
        return;
    }

    // Someone else wrote (or deleted) the settings file. The library is rescanned next tick.
    settingsStamp = stamp;
    auto loaded = Settings::load();
    const bool folderChanged = loaded.libraryFolder != settings.libraryFolder;
    settings = std::move (loaded);

    // Display defaults not yet written stay the current ones until their flush.
    if (! pendingDisplayDefaults.isVoid())
        settings.displayDefaults = pendingDisplayDefaults;

    if (folderChanged)
        switchLibraryFolder (settings.libraryFolder);

    sendChangeMessage();
}

void LibraryService::rescanLibrary()
{
    if (library.rescan())
        sendChangeMessage();
}

void LibraryService::applySettings (const Settings& newSettings)
{
    const bool folderChanged = newSettings.libraryFolder != settings.libraryFolder;
    settings = newSettings;
    settings.save(); // a failed save is not reported: the values still apply in this process
    settingsStamp = fileStamp (Settings::file());

    if (folderChanged)
        switchLibraryFolder (settings.libraryFolder);

    sendChangeMessage();
}

void LibraryService::switchLibraryFolder (const juce::File& folder)
{
    library.setRoot (folder);
    curveCache.clear();
}

void LibraryService::setDisplayDefaults (const juce::var& view)
{
    settings.displayDefaults = view;
    pendingDisplayDefaults = view;
    displayTimer.start (displayDefaultsDelayMs);
}

void LibraryService::flushDisplayDefaults()
{
    displayTimer.stop();

    if (pendingDisplayDefaults.isVoid())
        return;

    // Into the file as it is now, so keys the other program saved meanwhile survive. The stamp
    // is left alone: the next poll reloads this write like anyone else's.
    auto onDisk = Settings::load();
    onDisk.displayDefaults = pendingDisplayDefaults;
    pendingDisplayDefaults = juce::var();
    onDisk.save();
}

//==================================================================================================
std::shared_ptr<const ReferenceCurve> LibraryService::getCurve (const juce::String& id)
{
    const auto* entry = library.find (id);

    if (entry == nullptr)
        return {};

    const auto file = entry->file;
    const auto modified = file.getLastModificationTime();
    const auto cached = curveCache.find (id);

    if (cached != curveCache.end() && cached->second.modified == modified)
        return cached->second.curve;

    auto curve = CurveFile::load (file);

    if (! curve)
        return {};

    auto shared = std::make_shared<const ReferenceCurve> (std::move (*curve));
    curveCache[id] = CachedCurve { modified, shared };
    return shared;
}

LibraryService::AudioFileInfo LibraryService::describeAudioFile (const juce::File& file) const
{
    AudioFileInfo info;
    info.title = file.getFileNameWithoutExtension();
    info.size = file.existsAsFile() ? std::max<juce::int64> (0, file.getSize()) : 0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file)
                                                                               : nullptr);

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
    {
        info.error = unreadableText;
        info.summary = extensionInCapitals (file) + separator() + juce::File::descriptionOfSizeInBytes (info.size);
        return info;
    }

    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    const auto wholeSeconds = (juce::int64) std::round (seconds);

    auto format = reader->getFormatName().upToFirstOccurrenceOf (" ", false, false).toUpperCase();

    if (format.startsWith ("CORE"))
        format = extensionInCapitals (file);

    juce::String bits;

    if (reader->usesFloatingPointData)
        bits = separator() + "32-bit float";
    else if (reader->bitsPerSample > 0)
        bits = separator() + juce::String (reader->bitsPerSample) + "-bit";

    const auto channels = reader->numChannels == 1   ? juce::String ("mono")
                          : reader->numChannels == 2 ? juce::String ("stereo")
                                                     : juce::String (reader->numChannels) + " channels";

    info.summary = format + separator() + juce::String (reader->sampleRate / 1000.0) + " kHz" + bits + separator()
                   + channels + separator() + juce::String (wholeSeconds / 60) + ":"
                   + juce::String (wholeSeconds % 60).paddedLeft ('0', 2);

    const auto tagged = titleFromMetadata (reader->metadataValues);

    if (tagged.isNotEmpty())
        info.title = tagged;

    if (seconds < minimumSeconds)
        info.error = tooShortText;

    info.hash = hashSourceFile (file);
    return info;
}

std::optional<juce::File> LibraryService::addCurveFile (const juce::File& curveFile, const juce::String& folder,
                                                        juce::String* error)
{
    auto written = library.importCurveFile (curveFile, folder, error);

    if (written)
        sendChangeMessage();

    return written;
}

bool LibraryService::setRegions (const juce::String& id, const std::vector<ReferenceCurve::Region>& regions)
{
    if (! library.setRegions (id, regions))
        return false;

    curveCache.erase (id);
    sendChangeMessage();
    return true;
}

bool LibraryService::setSource (const juce::String& id, const juce::File& audio)
{
    const auto hash = hashSourceFile (audio);

    if (! library.setSource (id, audio, hash))
        return false;

    curveCache.erase (id);
    sendChangeMessage();
    return true;
}

juce::File LibraryService::fileSourceOf (const ReferenceCurve& curve)
{
    if (curve.sourceType == "capture")
        return {};

    return absoluteFile (curve.sourcePath);
}

juce::File LibraryService::sourceFileOf (const Library::Entry& entry)
{
    for (const auto* path : { &entry.sourcePath, &entry.keptCapturePath })
    {
        const auto file = absoluteFile (*path);

        if (file.existsAsFile())
            return file;
    }

    return {};
}

//==================================================================================================
int LibraryService::startAnalysis (const juce::File& audio)
{
    auto flag = std::make_shared<std::atomic<bool>> (false);
    int id = 0;

    {
        const std::lock_guard<std::mutex> lock (jobTables->jobsLock);
        id = jobTables->nextJobId++;

        JobInfo info;
        info.file = audio;
        info.name = audio.getFileNameWithoutExtension();
        jobTables->jobs[id] = std::move (info);
        jobTables->cancelFlags[id] = flag;
    }

    pool.addJob (new AnalysisJob (jobTables, juce::WeakReference<LibraryService> (this), id, audio, flag), true);
    return id;
}

void LibraryService::jobFinished (int jobId, int errorCode, std::optional<ReferenceCurve> curve)
{
    // Everything that copies or counts happens before the lock is taken.
    std::shared_ptr<const ReferenceCurve> whole;
    std::int32_t windowsUsed = 0;

    if (curve)
    {
        whole = std::make_shared<const ReferenceCurve> (*curve);

        for (const bool passes : curve->gatedWindows (curve->absoluteGate, curve->relativeGate))
            windowsUsed += passes ? 1 : 0;
    }

    const auto errorText = TrackAnalyser::errorText (errorCode);

    JobInfo copy;

    {
        const std::lock_guard<std::mutex> lock (jobTables->jobsLock);
        const auto it = jobTables->jobs.find (jobId);

        if (it == jobTables->jobs.end())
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

        jobTables->results[jobId] = std::move (curve);
        copy = job;
    }

    if (copy.commitRequested && copy.error.isEmpty())
        requestCommit (jobId, copy.commit); // the save request came first

    sendChangeMessage();
}

void LibraryService::requestCommit (int jobId, const Commit& commit)
{
    std::optional<ReferenceCurve> curve;
    JobInfo copy;

    {
        const std::lock_guard<std::mutex> lock (jobTables->jobsLock);
        const auto it = jobTables->jobs.find (jobId);

        if (it == jobTables->jobs.end())
            return;

        auto& job = it->second;
        job.commitRequested = true;
        job.commit = commit;

        if (commit.title.isNotEmpty())
            job.name = commit.title;

        if (job.finished)
        {
            // Only the first request after the analysis finds the parked curve.
            const auto parked = jobTables->results.find (jobId);

            if (parked != jobTables->results.end())
            {
                curve = std::move (parked->second);
                jobTables->results.erase (parked);
            }

            if (curve)
                copy = job;
        }
    }

    if (curve)
    {
        commitCurve (copy, std::move (*curve));

        const std::lock_guard<std::mutex> lock (jobTables->jobsLock);
        const auto it = jobTables->jobs.find (jobId);

        if (it != jobTables->jobs.end())
        {
            it->second.committed = copy.committed;
            it->second.referenceId = copy.referenceId;

            if (copy.error.isNotEmpty())
                it->second.error = copy.error;
        }
    }

    sendChangeMessage();
}

void LibraryService::commitCurve (JobInfo& job, ReferenceCurve curve)
{
    if (beforeCommitWrite)
        beforeCommitWrite();

    if (job.commit.replaceId.isNotEmpty())
        commitReplacing (job, std::move (curve));
    else
        commitNew (job, std::move (curve));
}

void LibraryService::commitReplacing (JobInfo& job, ReferenceCurve curve)
{
    const auto* found = library.find (job.commit.replaceId);

    if (found == nullptr)
        return; // removed meanwhile: nothing to replace, nothing to report

    const auto entry = *found;
    curve.id = entry.id;
    curve.name = entry.name;
    curve.colour = entry.colour;
    curve.created = entry.created;

    if (auto old = CurveFile::load (entry.file))
    {
        curve.regions = old->regions;
        curve.markers = old->markers;
        curve.extraChunks = old->extraChunks;

        if (! job.commit.newSource)
        {
            curve.sourceType = old->sourceType;
            curve.sourceApp = old->sourceApp;
            curve.keptCapturePath = old->keptCapturePath;

            if (old->sourcePath.isNotEmpty())
                curve.sourcePath = old->sourcePath;
        }
    }
    else if (! Trash::moveToTrash (entry.file))
    {
        // The old file can't be read, so its regions and markers can't be carried over; it is
        // kept in the trash rather than overwritten, and when that fails it stays as it is.
        job.error = replaceFailedText;
        return;
    }

    if (! CurveFile::save (curve, entry.file))
    {
        job.error = replaceFailedText;
        return;
    }

    curveCache.erase (entry.id);
    job.referenceId = entry.id;
    job.committed = true;
    library.rescan();
}

void LibraryService::commitNew (JobInfo& job, ReferenceCurve curve)
{
    const auto& commit = job.commit;
    const auto title = commit.title.trim();

    if (title.isNotEmpty())
        curve.name = title;

    curve.colour = commit.colour;

    if (commit.captureApp.isNotEmpty())
    {
        curve.sourceType = "capture";
        curve.sourceApp = commit.captureApp;
        curve.keptCapturePath = commit.capturePath;
        curve.sourcePath = commit.capturePath;
        curve.sourceHash = {};
        curve.sourceSize = 0;
    }

    const auto id = curve.id;

    if (library.add (std::move (curve), commit.folder, commit.replaceSameName))
    {
        job.referenceId = id;
        job.committed = true;
    }
    else
    {
        job.error = addFailedText;
    }
}

void LibraryService::cancelJob (int jobId)
{
    std::optional<ReferenceCurve> dropped;

    {
        const std::lock_guard<std::mutex> lock (jobTables->jobsLock);
        const auto flag = jobTables->cancelFlags.find (jobId);

        if (flag != jobTables->cancelFlags.end())
            flag->second->store (true);

        jobTables->jobs.erase (jobId);
        const auto parked = jobTables->results.find (jobId);

        if (parked != jobTables->results.end())
        {
            dropped = std::move (parked->second);
            jobTables->results.erase (parked);
        }
    }
    // a parked curve is freed here, outside the lock
}

std::optional<LibraryService::JobInfo> LibraryService::jobInfo (int jobId) const
{
    const std::lock_guard<std::mutex> lock (jobTables->jobsLock);
    const auto it = jobTables->jobs.find (jobId);

    if (it == jobTables->jobs.end())
        return std::nullopt;

    return it->second;
}

std::vector<int> LibraryService::pendingCommits() const
{
    std::vector<int> ids;
    const std::lock_guard<std::mutex> lock (jobTables->jobsLock);

    for (const auto& [id, job] : jobTables->jobs)
        if (job.commitRequested && ! job.finished)
            ids.push_back (id);

    return ids;
}

int LibraryService::reanalyse (const juce::String& referenceId, const juce::File& audio)
{
    const auto* found = library.find (referenceId);

    if (found == nullptr)
        return 0;

    const auto entry = *found;
    const bool newFile = audio.getFullPathName().isNotEmpty();
    const auto source = newFile ? audio : sourceFileOf (entry);

    if (! source.existsAsFile())
        return 0;

    const auto jobId = startAnalysis (source);

    Commit commit;
    commit.title = entry.name;
    commit.folder = entry.folder;
    commit.reveal = false;
    commit.replaceSameName = false;
    commit.replaceId = referenceId;
    commit.newSource = newFile;
    requestCommit (jobId, commit);
    return jobId;
}

} // namespace zizivedi
