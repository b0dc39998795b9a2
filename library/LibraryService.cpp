/*
 * Keeps the curve library, the settings, the cache of loaded curves and the analysis jobs in step,
 * and tells listeners of changes through one change message. A timer looks for new settings and,
 * when there are none, asks the scanner for a walk of the folder; takeScan() later brings the
 * result into the library. Edits go to the library first, and a message follows if they succeeded.
 * A finished analysis comes back through commitCurve(), which either replaces a curve or adds a
 * new one.
 */
#include "library/LibraryService.h"

#include "analysis/LoudnessConstants.h"
#include "library/AudioFileReader.h"
#include "library/CurveFile.h"
#include "library/TextMarks.h"
#include "library/TrackAnalyser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace zizivedi
{
namespace
{

// A walk begun on a tick and lasting w ms has rested at 5w. One of up to about 400 ms can
// therefore start on every tick, while one of 1000 ms is rested at 5000 ms and starts again on the
// third tick, at 6000 ms.
constexpr int pollIntervalMs = 2000;

// How long a new library folder's first walk is waited for, so that a library of ordinary size
// shows at once: at start-up, after this program's own settings change, and in a poll tick,
// which must stay short.
constexpr int startScanWaitMs = 1000;
constexpr int appliedScanWaitMs = 1000;
// A walk that takes longer isn't lost: the scanner's ready callback takes and announces it later.
constexpr int pollScanWaitMs = 5;
constexpr double minimumSeconds = 10.0;

constexpr double jobAbsoluteGate = loudness::absoluteGateLufs;
constexpr double jobRelativeGate = loudness::relativeGateLu;
constexpr double jobProgressSeconds = 0.5; // least wall time between two progress reports

const char* const unreadableText = "This file can't be read as audio. Pick a WAV, AIFF, FLAC, MP3 or AAC file.";
const char* const tooShortText = "This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track.";
const char* const replaceFailedText = "Couldn't write the curve file.";
const char* const addFailedText = "Couldn't save the curve file to the library folder.";

/** " · ": a space, U+00B7 MIDDLE DOT and a space. */
const juce::String& separator()
{
    return marks::separator;
}

/** The extension without its dot, in capitals. */
juce::String extensionInCapitals (const juce::File& file)
{
    return file.getFileExtension().trimCharactersAtStart (".").toUpperCase();
}

/** A path text as a file, or an empty file when it is empty or not absolute. */
juce::File absoluteFile (const juce::String& path)
{
    // juce::File expects an absolute path, so a relative one is turned away here.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

TrackAnalyser::Options jobOptions()
{
    TrackAnalyser::Options options;
    options.absoluteGate = jobAbsoluteGate;
    options.relativeGate = jobRelativeGate;
    options.progressSeconds = jobProgressSeconds;
    return options;
}

} // namespace

//==================================================================================================
std::shared_ptr<LibraryService> LibraryService::instance()
{
    static juce::SpinLock lock;
    // Weak, so the service lives only as long as its users hold it; the first call after the last
    // one lets go builds a new service. The lock makes simultaneous callers share one.
    static std::weak_ptr<LibraryService> current;

    const juce::SpinLock::ScopedLockType scoped (lock);

    if (auto alive = current.lock())
        return alive;

    auto created = std::make_shared<LibraryService>();
    current = created;
    return created;
}

// Members are initialised in the order of their declaration, so settingsWatcher must be declared
// before library, which reads the folder from it.
LibraryService::LibraryService()
    : library (settingsWatcher.current().libraryFolder)
    , tourMarks (Settings::file().getParentDirectory())
    , analysisJobs (
          jobOptions(), [this] (JobInfo& job, ReferenceCurve curve) { commitCurve (job, std::move (curve)); },
          [this] { sendChangeMessage(); })
    , scanner ([this] { announceIf (takeScan()); })
{
    startScan();

    // Nothing is announced here, as no listener can be registered before the constructor returns.
    // A slower first walk is announced by the ready callback.
    if (scanner.waitUntilIdle (startScanWaitMs))
        takeScan();

    startTimer (pollIntervalMs);
}

LibraryService::~LibraryService()
{
    flushDisplayDefaults();
    stopTimer();
    // Stopped while the other members still exist, because the jobs' callbacks reach into the
    // library and the curve cache.
    analysisJobs.stopAll();
    masterReference.clear();
}

//==================================================================================================
void LibraryService::timerCallback()
{
    const auto found = settingsWatcher.poll();

    if (found == SettingsWatcher::PollResult::unchanged)
    {
        // A walk still under way (a huge folder) is left to end, and the thread rests after a
        // long one before the next tick starts another.
        if (scanner.isRested())
            startScan();

        return;
    }

    // Someone else wrote (or deleted) the settings file. The library is rescanned next tick.
    if (found == SettingsWatcher::PollResult::folderChanged)
        switchLibraryFolder (getSettings().libraryFolder, pollScanWaitMs);

    sendChangeMessage();
}

// The request describes the library as it is now, so after a switch of folder this must come after
// switchRoot().
void LibraryService::startScan()
{
    scanner.request (library.scanRequest());
}

// Returns true only when the library took the result in. False means that none was waiting or that
// the library refused it, such as one of an older generation. It sends no message itself, so each
// caller decides whether to announce.
bool LibraryService::takeScan()
{
    auto result = scanner.take();

    if (! result.has_value() || ! library.adopt (std::move (*result)))
        return false;

    scanner.dispose (std::move (*result)); // the index it replaced
    return true;
}

// The return value tells whether the scanner came to rest, not whether anything changed. A result
// already there is taken even on a timeout; the ready message for it then finds nothing and
// doesn't announce it twice.
bool LibraryService::waitForScan (int ms)
{
    const auto idle = scanner.waitUntilIdle (ms);
    announceIf (takeScan());
    return idle;
}

// Runs on the calling thread, without the scanner, so the caller waits for the whole rescan.
void LibraryService::rescanLibrary()
{
    if (library.rescan())
        sendChangeMessage();
}

void LibraryService::applySettings (const Settings& newSettings)
{
    if (settingsWatcher.apply (newSettings))
        switchLibraryFolder (getSettings().libraryFolder, appliedScanWaitMs);

    // Sent even when the folder stayed the same, since other settings may differ, and after the
    // switch, so that listeners see the new library.
    sendChangeMessage();
}

// The cache is emptied because its ids belong to the old folder. Callers send the change message
// themselves; if the wait runs out, the result is announced when the walk ends.
void LibraryService::switchLibraryFolder (const juce::File& folder, int waitMs)
{
    library.switchRoot (folder);
    curveCache.clear();
    startScan();

    if (scanner.waitUntilIdle (waitMs))
        takeScan();
}

void LibraryService::setDisplayDefaults (const juce::var& view)
{
    settingsWatcher.setDisplayDefaults (view);
}

void LibraryService::flushDisplayDefaults()
{
    settingsWatcher.flushDisplayDefaults();
}

//==================================================================================================
std::shared_ptr<const ReferenceCurve> LibraryService::getCurve (const juce::String& id)
{
    const auto* entry = library.find (id);

    if (entry == nullptr)
        return {};

    const auto file = entry->file;
    // Read before the file is loaded: if it is written during the load, the cache keeps the older
    // time and the next call loads again.
    const auto modified = file.getLastModificationTime();
    const auto cached = curveCache.find (id);

    if (cached != curveCache.end() && cached->second.modified == modified)
        return cached->second.curve;

    auto curve = CurveFile::load (file);

    // A failed load isn't cached, so the next call tries again.
    if (! curve)
        return {};

    // Shared and const, so a caller can go on using its curve after the cache has dropped or
    // replaced it.
    auto shared = std::make_shared<const ReferenceCurve> (std::move (*curve));
    curveCache[id] = CachedCurve { modified, shared };
    return shared;
}

// Reports trouble in info.error rather than by failing. An unreadable file still gets its name,
// size and a short summary, but no hash; one that is too short gets everything.
LibraryService::AudioFileInfo LibraryService::describeAudioFile (const juce::File& file) const
{
    AudioFileInfo info;
    info.title = file.getFileNameWithoutExtension();
    info.size = file.existsAsFile() ? std::max<juce::int64> (0, file.getSize()) : 0;

    const auto reader = AudioFileReader::open (file);

    // Written as a negated comparison so that a sample rate that is NaN is refused too.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
    {
        info.error = unreadableText;
        info.summary = extensionInCapitals (file) + separator() + juce::File::descriptionOfSizeInBytes (info.size);
        return info;
    }

    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    const auto wholeSeconds = (juce::int64) std::round (seconds);

    // The first word of JUCE's format name is enough: "WAV file" gives "WAV". Core Audio's name
    // covers many formats, so the extension stands in for it and an .m4a file shows "M4A".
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

    // A 16-bit stereo WAV at 44100 Hz lasting 185.4 seconds gives "WAV · 44.1 kHz · 16-bit ·
    // stereo · 3:05". The bits part is left out when the reader reports no depth.
    info.summary = format + separator() + juce::String (reader->sampleRate / 1000.0) + " kHz" + bits + separator() + channels + separator()
                   + juce::String (wholeSeconds / 60) + ":" + juce::String (wholeSeconds % 60).paddedLeft ('0', 2);

    const auto tagged = titleFromMetadata (reader->metadataValues);

    if (tagged.isNotEmpty())
        info.title = tagged;

    // Tests the exact length, not the rounded one in the summary: 9.8 seconds is shown as 0:10 and
    // is still too short.
    if (seconds < minimumSeconds)
        info.error = tooShortText;

    info.hash = hashSourceFile (file);
    return info;
}

std::optional<juce::File> LibraryService::addCurveFile (const juce::File& curveFile, const juce::String& folder, juce::String* error)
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

    // Dropped outright, because the time check in getCurve() would miss a write that left the same
    // modification time.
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

// Passes its argument through, so that an edit can announce its success and return it in one step.
bool LibraryService::announceIf (bool changed)
{
    if (changed)
        sendChangeMessage();

    return changed;
}

bool LibraryService::rename (const juce::String& id, const juce::String& newName)
{
    return announceIf (library.rename (id, newName));
}

bool LibraryService::setColour (const juce::String& id, const juce::String& colour)
{
    return announceIf (library.setColour (id, colour));
}

bool LibraryService::move (const juce::String& id, const juce::String& folder)
{
    return announceIf (library.move (id, folder));
}

// The cached curve may stay behind, but getCurve() asks the library first and gives nothing for an
// id it doesn't find.
bool LibraryService::remove (const juce::String& id)
{
    return announceIf (library.remove (id));
}

bool LibraryService::createFolder (const juce::String& name)
{
    return announceIf (library.createFolder (name));
}

juce::File LibraryService::fileSourceOf (const ReferenceCurve& curve)
{
    // commitNew() gives a capture a sourcePath too, so the type has to be checked before the path.
    if (curve.sourceType == "capture")
        return {};

    return absoluteFile (curve.sourcePath);
}

juce::File LibraryService::sourceFileOf (const Library::Entry& entry)
{
    // The source comes first and the kept capture second. An empty or relative path becomes an
    // empty file, which doesn't exist, so the loop moves on.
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
    return analysisJobs.start (audio);
}

// May be called while the analysis is still running, as reanalyse() does straight after starting
// it.
void LibraryService::requestCommit (int jobId, const Commit& commit)
{
    analysisJobs.requestCommit (jobId, commit);
}

void LibraryService::cancelJob (int jobId)
{
    analysisJobs.cancel (jobId);
}

std::optional<LibraryService::JobInfo> LibraryService::jobInfo (int jobId) const
{
    return analysisJobs.info (jobId);
}

std::vector<int> LibraryService::pendingCommits() const
{
    return analysisJobs.pendingCommits();
}

// Called by analysisJobs with the finished curve. The outcome is left in the job, as committed
// with a referenceId or as an error; a replaceId picks replacing over adding.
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
    const auto id = job.commit.replaceId;

    switch (library.replace (id, std::move (curve), job.commit.newSource))
    {
        case Library::ReplaceResult::replaced:
            // The id stays the same while its content changes, so the cached curve is out of date.
            curveCache.erase (id);
            job.referenceId = id;
            job.committed = true;
            break;

        case Library::ReplaceResult::notFound:
            break; // removed meanwhile: nothing to replace, nothing to report

        case Library::ReplaceResult::failed:
            job.error = replaceFailedText;
            break;
    }
}

void LibraryService::commitNew (JobInfo& job, ReferenceCurve curve)
{
    const auto& commit = job.commit;
    const auto title = commit.title.trim();

    // A title of nothing but spaces keeps the name the curve came with.
    if (title.isNotEmpty())
        curve.name = title;

    curve.colour = commit.colour;

    // A captureApp marks the audio as a capture. Both paths then point to the kept recording, and
    // the hash and size that came with the curve are cleared.
    if (commit.captureApp.isNotEmpty())
    {
        curve.sourceType = "capture";
        curve.sourceApp = commit.captureApp;
        curve.keptCapturePath = commit.capturePath;
        curve.sourcePath = commit.capturePath;
        curve.sourceHash = {};
        curve.sourceSize = 0;
    }

    // Copied now, since the curve is moved from in the next call.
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

// Returns the job's id, or 0 when the reference or its audio can't be found. Without a given file
// the entry's own source is used; a given file that doesn't exist isn't replaced by that source.
int LibraryService::reanalyse (const juce::String& referenceId, const juce::File& audio)
{
    const auto* found = library.find (referenceId);

    if (found == nullptr)
        return 0;

    // A copy, so that the rest doesn't depend on a pointer into the library's own entries.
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
    // Sends the result to commitReplacing(), which reads only this id and newSource.
    commit.replaceId = referenceId;
    commit.newSource = newFile;
    requestCommit (jobId, commit);
    return jobId;
}

} // namespace zizivedi
