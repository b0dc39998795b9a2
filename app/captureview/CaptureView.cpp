/*
 * Records the sound of one chosen application at a time, from picking it to handing the kept audio
 * to a save sheet, and paints the view. The state goes from idle to armed or live, then through
 * preparing and saving back to idle, and setState fits the controls to each change. A timer does
 * the polling: it refreshes the app list while no capture runs, and during one reads the meters,
 * the curve and the stop from the session. The kept range is copied on a thread of its own, whose
 * result comes back through the message queue.
 */
#include "app/captureview/CaptureView.h"

#include "app/browser/LibraryHelpers.h"
#include "app/capture/AppIconCache.h"
#include "app/capture/CaptureFiles.h"
#include "app/capture/CaptureFolder.h"
#include "app/capture/LoopbackCapture.h"
#include "app/capture/LoopbackSource.h"
#include "app/capture/SongEndReport.h"
#include "app/captureview/AudioAppListing.h"
#include "app/captureview/PlayerEventHandling.h"
#include "library/TextMarks.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <algorithm>
#include <cmath>

namespace zizivedi::app
{

namespace
{
const juce::String& dash = marks::emDash;

void fillCard (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour outline, float radius)
{
    const auto r = area.toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (r, radius);
    g.setColour (outline);
    // Half a pixel inwards, so that the one pixel wide outline lies inside the area and not across
    // its edge.
    g.drawRoundedRectangle (r.reduced (0.5f), radius, 1.0f);
}

// Keeps sizes usable when the window is small: a column 20 wide less 28 of margins would be -8
// wide, and becomes 0.
juce::Rectangle<int> nonNegative (int x, int y, int w, int h)
{
    return { x, y, std::max (w, 0), std::max (h, 0) };
}

/** Two listings that show the same: every field of every row, in the same order. */
bool sameApps (const std::vector<CaptureView::AppRow>& a, const std::vector<CaptureView::AppRow>& b)
{
    const auto same = [] (const CaptureView::AppRow& x, const CaptureView::AppRow& y)
    {
        const auto& p = x.info;
        const auto& q = y.info;
        // The bounds are left out: a fresh listing has none yet, so comparing them would make each
        // listing look changed.
        return p.name == q.name && p.appId == q.appId && p.pid == q.pid && p.pids == q.pids && p.sessionPids == q.sessionPids
               && p.playing == q.playing && p.icon == q.icon && p.streams == q.streams && p.streamBinary == q.streamBinary
               && p.streamApplication == q.streamApplication;
    };

    // With both ends given, lists of different lengths compare as unequal and neither is read past
    // its end.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), same);
}

const LoopbackCapture* loopbackOf (CaptureSession& session)
{
    // Another kind of backend gives null, which looksBlockedNow takes as not blocked.
    if (auto* source = dynamic_cast<LoopbackSource*> (&session.getBackend()))
        return &source->getCapture();

    return nullptr;
}

bool looksBlockedNow (CaptureSession& session)
{
    const auto* capture = loopbackOf (session);
    return capture != nullptr && captureLooksBlocked (*capture, 3.0);
}

/** The stop note of a reason: its text for the reasons the user should hear about. */
juce::String stopNoteFor (int reason)
{
    // The reason comes as a plain int. A value outside the enumeration matches no case and gives
    // an empty note, like the three reasons that need none.
    switch ((CaptureStopReason) reason)
    {
        case CaptureStopReason::none:
        case CaptureStopReason::appQuit:
        case CaptureStopReason::outputChanged:
        case CaptureStopReason::diskFull:
            return CaptureSession::reasonText (reason);
        case CaptureStopReason::stoppedByUser:
        case CaptureStopReason::silence:
        case CaptureStopReason::songEnded:
            break;
    }

    return {};
}
} // namespace

//==================================================================================================
CaptureView::CaptureView (LibraryService& serviceToUse, NewReferenceSheet& sheetToUse)
    : listApps ([] (bool includeInactive) { return listAudioApps (includeInactive); })
    , makeSession ([] { return std::make_unique<CaptureSession>(); })
    , releaseMutes ([] { releaseLeftoverMutes(); })
    , service (serviceToUse)
    , sheet (sheetToUse)
    , liveCurve (std::make_shared<ReferenceCurve>())
{
    // A starting rate only: startCapture resets the detector again with the session's own rate
    // before it gets an event.
    songEndDetector.reset (48000.0);
    recordButton.setComponentID ("Record");

    // Whatever an earlier run left goes; a folder that is not a private one of ours stays untouched.
    captureFolder = app::captureFolder();
    removeCaptureFolder (captureFolder);

    trimToggle.setToggleState (true, juce::dontSendNotification);
    stopAtEndToggle.setTooltip (captureTexts::stopAtEndTip);

    for (auto* toggle : { &muteToggle, &trimToggle, &stopAtEndToggle })
    {
        // The status line depends on the trim and stop toggles, so a click has to redraw it.
        toggle->onClick = [this] { repaint(); };
        addAndMakeVisible (*toggle);
    }

    // This visibility also counts elsewhere: resized leaves no slot for a hidden toggle, and
    // startCapture takes it as off.
    muteToggle.setVisible (canMuteCapturedApp());

    recordButton.onClick = [this] { toggleRecord(); };
    recordButton.setTooltip (captureTexts::startTip);
    addAndMakeVisible (recordButton);
    settingsButton.onClick = [] {}; // no system setting governs the capture here
    addChildComponent (settingsButton);
    addAndMakeVisible (curvePlot);
    curvePlot.setInterceptsMouseClicks (false, false);
    // Comes last, as it sets up the controls added above. The list is still empty here, so the
    // record button starts disabled.
    setState (State::idle);
}

CaptureView::~CaptureView()
{
    // The timer and the watcher go first, so that neither brings a tick or a player event while
    // the session is taken down.
    stopTimer();
    watcher.reset();

    if (session != nullptr)
    {
        // The file goes last, once the session that was recording into it is stopped and
        // destroyed.
        session->stop();
        session.reset();
        tempFile.deleteFile();
    }

    cleanUpKeptFiles();

    for (const auto& file : keptFiles)
        file.deleteFile();
}

//==================================================================================================
void CaptureView::setState (State newState)
{
    state = newState;
    const auto capturing = isCapturing (state);
    recordButton.capturing = capturing;
    recordButton.setTooltip (capturing ? captureTexts::stopTip : captureTexts::startTip);

    // Idle, the button starts a capture and needs a listed app. During a capture it is the stop
    // button and stays enabled even if the app has left the list. In a state that is neither it is
    // off, so no new capture begins while the last one is being copied or saved.
    if (state == State::idle)
        recordButton.setEnabled (selectionListed());
    else
        recordButton.setEnabled (capturing);

    recordButton.repaint();

    // Locked outside idle because the toggles are read again later: captureStopped takes the trim
    // setting from its toggle, and each player event reads the stop toggle. Both must still say
    // what the capture was started with.
    for (auto* toggle : { &muteToggle, &trimToggle, &stopAtEndToggle })
        toggle->setEnabled (state == State::idle);

    if (state == State::idle)
        looksBlocked = false;

    // The layout depends on notice and looksBlocked, so callers change the notice before they call
    // setState; changed afterwards, it would have no room until the next layout.
    resized();
    repaint();
}

int CaptureView::selectedIndexIn (const std::vector<AppRow>& list) const
{
    // Two instances of one program share a key: the one clicked is the selection while it is
    // listed, else the first with the key.
    int first = -1;

    for (int i = 0; i < (int) list.size(); ++i)
        if (list[(size_t) i].key() == selectedKey)
        {
            // With rows of one key at pids 10 and 20 and selectedPid 20, this returns the second.
            // Once pid 20 is gone, the loop ends with the first.
            if (selectedPid > 0 && list[(size_t) i].info.pid == selectedPid)
                return i;

            if (first < 0)
                first = i;
        }

    return first;
}

const CaptureView::AppRow* CaptureView::selectedApp() const
{
    const auto index = selectedIndexIn (rows);
    return index >= 0 ? &rows[(size_t) index] : nullptr;
}

bool CaptureView::selectionListed() const
{
    return selectedApp() != nullptr;
}

juce::String CaptureView::selectedAppName() const
{
    if (const auto* row = selectedApp())
        return row->info.name;

    // The captured app may leave the list during or after its capture; its name is still needed
    // for the notice.
    return captureAppName;
}

juce::String CaptureView::playerHint (const juce::String& appId) const
{
    return playerHintFor (appId, service.getSettings().streamingReminder);
}

juce::Image CaptureView::iconFor (const AudioAppInfo& app)
{
    // Apps without an id are told apart by name.
    const auto key = app.appId.isNotEmpty() ? app.appId : app.name;
    const auto found = iconCache.find (key);

    if (found != iconCache.end())
        return found->second;

    juce::Image image;

    // Icons are made in the background: an entry listed before its icon was made gets it at a
    // later listing, so only a decoded icon is kept.
    if (app.icon.getSize() > 0)
        image = juce::ImageFileFormat::loadFrom (app.icon.getData(), app.icon.getSize());

    if (image.isValid())
        iconCache[key] = image;

    return image;
}

void CaptureView::refreshApps()
{
    // Hidden views skip the listing; visibilityChanged calls again when the view is shown.
    if (! isVisible())
        return;

    // Once: what a capture left muted when the app ended without its stop plays again.
    if (! leftoverMutesReleased)
    {
        // This comes before rows is first filled, and a capture needs a row, so it cannot release
        // a mute that belongs to this view's own capture.
        leftoverMutesReleased = true;

        if (releaseMutes)
            releaseMutes();
    }

    // Read before the listing: an icon finished while the listing runs then makes the count
    // differ, and the timer asks again. Read afterwards, that icon could go unnoticed until the
    // next regular refresh.
    iconsMadeSeen = AppIconCache::instance().madeCount();
    auto apps = listApps ? listApps (true) : std::vector<AudioAppInfo>();
    std::vector<AppRow> listed;
    const auto capturing = isCapturing (state);
    const auto iconsBefore = iconCache.size();

    for (auto& app : apps)
    {
        // Called for its effect on iconCache, and before the move below empties app. A cache that
        // has grown counts as a change, even when the rows are equal.
        iconFor (app);
        listed.push_back ({ std::move (app), {} });
    }

    // The app being captured counts as playing whatever the listing says. It is looked up in the
    // new list, since rows still holds the old one.
    if (const auto captured = selectedIndexIn (listed); capturing && captured >= 0)
        listed[(size_t) captured].info.playing = true;

    // Once a second: an unchanged listing (no new row, state or icon) lays out and draws nothing.
    const auto keyBefore = selectedKey;
    const auto pidBefore = selectedPid;
    const auto changed = ! sameApps (listed, rows) || iconCache.size() != iconsBefore;

    // An unchanged listing is thrown away, so the old rows keep the bounds that mouseUp and paint
    // use.
    if (changed)
        rows = std::move (listed);

    // With no listed selection, the first row is picked if it is playing. A selection that is
    // still listed stays, and during a capture nothing is picked, so another app cannot take the
    // place of the captured one.
    if (! selectionListed() && ! capturing && ! rows.empty() && rows.front().info.playing)
    {
        selectedKey = rows.front().key();
        selectedPid = rows.front().info.pid;
    }

    if (state == State::idle)
        recordButton.setEnabled (selectionListed());

    if (! changed && selectedKey == keyBefore && selectedPid == pidBefore)
        return;

    resized();
    repaint();
}

void CaptureView::mouseUp (const juce::MouseEvent& event)
{
    // The selection is fixed outside idle, because the picker marks the captured app by it.
    if (state != State::idle)
        return;

    const auto position = event.getPosition();

    for (const auto& row : rows)
        if (row.bounds.contains (position))
        {
            // Key and pid are set together: the key alone would find the first of two instances.
            selectedKey = row.key();
            selectedPid = row.info.pid;
            notice.clear();
            // The state is the same, but the call enables the record button for the new row and
            // lays out again without the notice.
            setState (State::idle);
            return;
        }
}

void CaptureView::visibilityChanged()
{
    // Both branches below choose a rate of their own, so the minimised slowdown starts over.
    slowedWhileMinimised = false;

    if (isVisible())
    {
        refreshApps();
        startTimerHz (30);
    }
    else if (state == State::idle || state == State::saving)
    {
        // A running capture is left out and keeps its timer rate, as it goes on while the view is
        // hidden. Otherwise the slow tick is there to remove kept files, and timerCallback stops
        // it when none are left.
        startTimerHz (1);
    }
}

void CaptureView::toggleRecord()
{
    if (isCapturing (state))
    {
        if (session != nullptr)
            session->stop();

        // Called directly and not left to the next tick. It releases the session, so the timer
        // does not handle the same stop again.
        captureStopped();
    }
    else if (state == State::idle)
    {
        startCapture();
    }
}

void CaptureView::resetLiveDisplay()
{
    meters = {};
    snapshot = {};
    // Cleared together with the snapshot: a leftover version could match one of the next session,
    // and takeSnapshot would then see nothing new.
    snapshotVersion = 0;
    liveCurve = std::make_shared<ReferenceCurve>();
    curvePlot.setCurves (nullptr, nullptr, {}, {});
    // Entries 0 and 1 are the left and right peaks, 2 and 3 the left and right RMS levels;
    // paintMeters relies on this order.
    levelHolds = { levelHoldStart, levelHoldStart, levelHoldStart, levelHoldStart };
}

void CaptureView::startCapture()
{
    const auto* row = selectedApp();

    if (row == nullptr)
        return;

    // A copy, because row points into rows, which a later listing replaces.
    const auto app = row->info;
    const auto rowPlaying = app.playing;
    notice.clear();
    looksBlocked = false;
    captureAppName = app.name;
    captureAppId = app.appId;
    // Kept in a member because the title is looked up again later, at the first sound and at the
    // stop, when the row may be gone.
    captureTarget = { app.appId, app.name, app.pid, app.sessionPids };
    captureIcon = iconFor (app);
    captureName.clear();
    resetLiveDisplay();

    // Must succeed before a file name is made in the folder. On refusal the view stays idle and no
    // session exists.
    if (! prepareCaptureFolder (captureFolder))
    {
        notice = "The capture folder " + captureFolder.getFullPathName()
                 + " isn't a private folder of yours, so nothing was recorded. Remove it, then press record again.";
        setState (State::idle);
        return;
    }

    tempFile = createUniqueFile (captureFolder, "capture", ".wav");

    CaptureOptions options;
    options.thresholdDb = service.getSettings().captureTrimThreshold;
    options.trimSilence = trimToggle.getToggleState();
    options.stopWhenTrackEnds = stopAtEndToggle.getToggleState();
    options.silenceSeconds = 5.0;

    session = makeSession();
    captureStartMs = juce::Time::getMillisecondCounterHiRes();
    // Stays 0 unless an armed capture hears sound; timerCallback sets it then.
    liveStartMs = 0.0;
    const auto mute = muteToggle.isVisible() && muteToggle.getToggleState();

    // Without a file the session is not started at all. start can put its own explanation into
    // notice, and the general text below is used only when it left none.
    if (tempFile == juce::File() || ! session->start (app, mute, options, tempFile, notice))
    {
        if (notice.isEmpty())
            notice = "Couldn't create a capture file in " + captureFolder.getFullPathName() + ".";

        session.reset();
        tempFile.deleteFile();
        setState (State::idle);
        return;
    }

    // With trimming the capture waits, armed, for the first sound; without it everything counts
    // from the start, so it is live at once. The state has to be set before the player's current
    // event is handled below, as handlePlayerEvent ignores events outside a capture.
    setState (options.trimSilence ? State::armed : State::live);
    songEndDetector.reset (session->sampleRate());

    // The watcher's callback can outlive this call by far, so it holds a weak reference and does
    // nothing once the view is gone.
    juce::WeakReference<CaptureView> weak (this);
    watcher = PlayerWatcher::create (captureTarget,
                                     [weak] (const PlayerEvent& event)
                                     {
                                         if (auto* view = weak.get())
                                             view->handlePlayerEvent (event);
                                     });

    // The song already playing is passed on at once instead of waiting for the next change.
    // Without a watcher the title is looked up a single time, and only for an app that was
    // playing; for a silent one that waits until sound arrives.
    if (watcher != nullptr)
        handlePlayerEvent (watcher->current());
    else if (rowPlaying)
        captureName = fetchNowPlaying (captureTarget);

    slowedWhileMinimised = false;
    startTimerHz (30);
}

void CaptureView::handlePlayerEvent (const PlayerEvent& event)
{
    // An event can still arrive after the stop; with no session there is nothing to apply it to.
    if (session == nullptr || ! isCapturing (state))
        return;

    // The app:: prefix is needed: the bare name would find this member function and not the free
    // one.
    app::handlePlayerEvent (event, *session, songEndDetector, watcher.get(), stopAtEndToggle.getToggleState(), captureName);
    repaint();
}

//==================================================================================================
void CaptureView::timerCallback()
{
    ++tick;

    // Twice a second at 30 ticks a second, every 15 seconds at one.
    if (! keptFiles.empty() && tick % 15 == 0)
        cleanUpKeptFiles();

    const auto capturing = isCapturing (state);

    if (! isVisible() && ! capturing)
    {
        // Hidden and not capturing, the kept files are the only reason to tick.
        if (keptFiles.empty())
            stopTimer();

        return;
    }

    // An idle view in a minimised window shows nothing: it ticks once a second until the window
    // shows again (asking the window system costs a round trip, so at most once a second).
    if (! capturing && (slowedWhileMinimised || tick % 30 == 0))
    {
        const auto* peer = getPeer();
        const auto minimised = peer != nullptr && peer->isMinimised();

        if (minimised != slowedWhileMinimised)
        {
            slowedWhileMinimised = minimised;
            startTimerHz (minimised ? 1 : 30);

            // No listing was made while the window was minimised, so the rows may be out of date.
            if (! minimised)
                refreshApps();
        }

        if (minimised)
            return;
    }

    // Every second, and soon after icons asked for by a listing are made.
    const auto iconsMade = tick % 6 == 0 && AppIconCache::instance().madeCount() != iconsMadeSeen;

    if ((tick % 30 == 0 || iconsMade) && ! capturing)
        refreshApps();

    if (session == nullptr || ! capturing)
    {
        settingsButton.setVisible (false);
        return;
    }

    // The session can stop by itself, for instance when the disk is full, and the view learns of
    // it here.
    if (session->state.load() == CaptureSession::stopped)
    {
        captureStopped();
        return;
    }

    // Worked out anew on each tick, since the frames written and the detector's expected end keep
    // moving during the capture. The session reads the result from its atomic flag.
    session->silenceStopAllowed.exchange (silenceStopPermitted (songEndDetector.getEndFrame(), songEndDetector.getPredictedEndFrame(),
                                                                songEndDetector.getLast().state == PlayerEvent::playing,
                                                                session->framesWritten.load(), songEndDetector.getSampleRate()));

    if (state == State::armed && ! session->waitingForSound.load())
    {
        // Sound was noticed a little after it began, so the start is moved back by what is already
        // kept: at 10000 ms with 0.2 s kept, the live part began at 9800.
        liveStartMs = juce::Time::getMillisecondCounterHiRes() - session->keptSeconds() * 1000.0;
        setState (State::live);

        // An app that was silent at the start may have had no title then; now that it plays, the
        // lookup is tried again.
        if (captureName.isEmpty())
            captureName = fetchNowPlaying (captureTarget);
    }

    // Checked only while waiting for sound, and not again once set. The new layout makes room for
    // the notice; going back to idle clears the flag.
    if (state == State::armed && ! looksBlocked && looksBlockedNow (*session))
    {
        looksBlocked = true;
        resized();
    }

    settingsButton.setVisible (looksBlocked);
    readMeters();
    // Follows readMeters, so the holds are updated from this tick's readings.
    updateLevelHolds (levelHolds, meters);
    takeSnapshot();
    repaint();
}

void CaptureView::readMeters()
{
    // Read into a local, so that a failed read leaves the last good values on display.
    MeterReadings latest;

    if (session != nullptr && session->readMeters (latest))
        meters = latest;
}

void CaptureView::takeSnapshot()
{
    // The session gets the version already shown and returns the one it has now; equal numbers
    // mean there is nothing new to draw.
    const auto version = session->takeAnalysisSnapshot (snapshot, snapshotVersion);

    if (version == snapshotVersion)
        return;

    snapshotVersion = version;

    // Too little has been heard for a curve. The snapshot is kept all the same, since
    // paintCurveArea shows its window count, and the stored version keeps it from being looked at
    // twice.
    if (snapshot.hasRange == 0 || snapshot.windowCount == 0)
        return;

    // A new curve each time: the plot shares the previous one, which must not change while it is
    // in use there.
    auto curve = std::make_shared<ReferenceCurve>();

    for (int band = 0; band < ReferenceCurve::numBands; ++band)
    {
        // The middle index picks the line: 0 for the lower edge of the range, 1 for the current
        // curve, 2 for the upper edge.
        curve->curves[(size_t) ReferenceCurve::curveIndex (0, 0, band)] = snapshot.lower[(size_t) band];
        curve->curves[(size_t) ReferenceCurve::curveIndex (0, 1, band)] = snapshot.current[(size_t) band];
        curve->curves[(size_t) ReferenceCurve::curveIndex (0, 2, band)] = snapshot.upper[(size_t) band];
    }

    liveCurve = std::move (curve);
    curvePlot.setCurves (liveCurve, nullptr, {}, {});
}

void CaptureView::captureStopped()
{
    // Without a session there is nothing to keep, so the view just goes back to idle.
    if (session == nullptr)
    {
        setState (State::idle);
        return;
    }

    // Everything needed from the session is read up front, because it is destroyed before the copy
    // starts.
    const auto rate = session->sampleRate();
    const auto trimStart = session->trimStart.load();
    const auto keptEnd = session->keptEnd.load();
    const auto framesWritten = session->framesWritten.load();
    const auto reason = session->stopReason.load();

    // The report reads the session and the detector, so it has to be written before the session
    // goes.
    if (PlayerWatcher::follows (captureAppId))
        writeSongEndLog (songEndReportFacts (*session, captureAppId, stopAtEndToggle.getToggleState()), songEndDetector);

    watcher.reset();

    // An empty range means no sound was kept: with trimStart and keptEnd both at 4800 there are 0
    // frames. The capture file is deleted and the notice says why.
    if (rate <= 0.0 || keptEnd - trimStart <= 0)
    {
        notice = nothingCapturedNotice (selectedAppName(), service.getSettings().captureTrimThreshold);
        session.reset();
        tempFile.deleteFile();
        setState (State::idle);
        return;
    }

    // A last try for a title, skipped when the song ended: the player may already show the next
    // song, whose title would be wrong for this take.
    if (captureAppId.isNotEmpty() && reason != (int) CaptureStopReason::songEnded && captureName.isEmpty())
        captureName = fetchNowPlaying (captureTarget);

    CaptureEnd end;
    end.appName = captureAppName;
    end.appIcon = captureIcon;
    end.sampleRate = rate;
    end.trimStart = trimStart;
    end.keptEnd = keptEnd;
    end.framesWritten = framesWritten;
    end.elapsedSeconds = session->elapsedSeconds();
    end.captureStartMs = captureStartMs;
    end.liveStartMs = liveStartMs;
    end.trimming = trimToggle.getToggleState();
    end.captureName = captureName;
    end.stopNote = stopNoteFor (reason);
    end.now = juce::Time::getCurrentTime();
    auto details = makeCaptureDetails (end);

    // Released before the thread below opens the same file.
    session.reset();
    setState (State::preparing);
    // Only a name for the copy at this point; the thread fills it, and the result may turn out to
    // be another file.
    keptFile = createUniqueFile (captureFolder, "capture-kept", ".wav");

    // The thread gets copies of all it needs and no pointer to the view, so closing the view
    // during a long copy does no harm.
    juce::WeakReference<CaptureView> weak (this);
    juce::Thread::launch (
        [weak, capture = tempFile, target = keptFile, trimStart, keptEnd, details]
        {
            // A copy that fails (the disk is full) leaves the range in the capture itself.
            const auto kept = keepCapturedAudio (capture, target, trimStart, keptEnd, 32);

            // Neither way worked, so both files go, and the existence check on the message thread
            // ends in the failure notice.
            if (! kept.copied && ! kept.keptInPlace)
            {
                capture.deleteFile();
                target.deleteFile();
            }
            else if (kept.keptInPlace)
            {
                // The range stayed in the capture file, so the target is not needed and may be a
                // partial copy.
                target.deleteFile();
            }

            juce::MessageManager::callAsync (
                [weak, kept, details]
                {
                    // The weak reference is resolved on the message thread, where the view also
                    // lives, so it cannot vanish between this check and its use.
                    auto* view = weak.get();

                    if (view == nullptr)
                    {
                        // With no view left, nobody can save or discard the take, so its file is
                        // removed here.
                        kept.file.deleteFile();
                        return;
                    }

                    if (kept.file.existsAsFile())
                    {
                        // Replaces the planned target, as the audio may be in the capture file
                        // instead.
                        view->keptFile = kept.file;
                        view->openSaveSheet (kept.file, details);
                    }
                    else
                    {
                        view->notice = captureTexts::copyFailed;
                        view->setState (State::idle);
                    }
                });
        });
}

void CaptureView::openSaveSheet (const juce::File& kept, NewReferenceSheet::CaptureDetails details)
{
    setState (State::saving);
    juce::WeakReference<CaptureView> weak (this);
    const auto appName = details.sourceApp;

    // The sheet is not owned here and is used again for each take, so all three callbacks are set
    // anew with this take's name and file.
    sheet.onPrepareCommit = [appName] (LibraryService::Commit& commit) { commit.captureApp = appName; };
    sheet.onCommitted = [weak, kept] (int jobId)
    {
        if (auto* view = weak.get())
        {
            // The file must outlast the sheet, because the job started by the commit still needs
            // it. Job and file are noted here, and cleanUpKeptFiles deletes the file once the jobs
            // are done.
            view->savedJobs.push_back (jobId);
            view->keptFiles.push_back (kept);

            if (view->onCaptureSaved)
                view->onCaptureSaved (jobId);

            view->setState (State::idle);
        }
    };
    sheet.onCancelled = [weak, kept]
    {
        // Outside the check on the view: a discarded take is deleted even if the view is gone.
        kept.deleteFile();

        if (auto* view = weak.get())
        {
            // Nothing of the discarded take stays on the meters or the curve.
            view->resetLiveDisplay();
            view->captureName.clear();
            view->setState (State::idle);
        }
    };

    if (auto* parent = sheet.getParentComponent())
        sheet.setBounds (parent->getLocalBounds());

    sheet.openForCapture (kept, details);
}

void CaptureView::cleanUpKeptFiles()
{
    auto pending = false;

    // Drops finished jobs and those the service no longer knows, and notes whether one is still
    // running. Files are not matched to jobs, so one running job holds them all: with job 7
    // finished and job 8 running, savedJobs becomes just 8 and both files stay until a later call
    // finds 8 finished too.
    savedJobs.erase (std::remove_if (savedJobs.begin(), savedJobs.end(),
                                     [&] (int id)
                                     {
                                         const auto info = service.jobInfo (id);
                                         const auto running = info.has_value() && ! info->finished;
                                         pending = pending || running;
                                         return ! running;
                                     }),
                     savedJobs.end());

    if (pending)
        return;

    for (const auto& file : keptFiles)
        file.deleteFile();

    keptFiles.clear();
}

//==================================================================================================
void CaptureView::resized()
{
    // The trim and stop toggles are always counted, the mute toggle only where muting is possible:
    // 3 or 2.
    const auto numToggles = (int) muteToggle.isVisible() + 2;
    layout = layOutCaptureView (getWidth(), getHeight(), (int) rows.size(), numToggles, looksBlocked || notice.isNotEmpty());

    // Each row takes the area of the same index, so the layout must be made with the current row
    // count; refreshApps therefore calls resized after it replaces rows.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].bounds = layout.rows[i];

    size_t t = 0;

    // t moves on for visible toggles only, so a hidden mute toggle leaves no gap and the order
    // here matches the layout's.
    for (auto* toggle : { &muteToggle, &trimToggle, &stopAtEndToggle })
        if (toggle->isVisible())
            toggle->setBounds (layout.toggles[t++]);

    recordButton.setBounds (layout.recordButton);
    settingsButton.setBounds (layout.settingsButton);
    curvePlot.setBounds (layout.curvePlot);
}

juce::String CaptureView::getTooltip()
{
    // The zones are those of the last paint, so the tips belong to the texts now on screen.
    return findTip (tipZones, getMouseXYRelative().toFloat());
}

void CaptureView::paint (juce::Graphics& g)
{
    // Cleared first, because the painting below adds a zone for each text that may need a tip;
    // otherwise old zones would pile up with each frame.
    tipZones.clear();
    paintPicker (g);
    paintMeters (g);
    paintHeader (g);
    paintNotice (g);
    paintCurveArea (g);
}

void CaptureView::paintPicker (juce::Graphics& g)
{
    const auto& column = layout.leftColumn;
    g.setColour (juce::Colours::black.withAlpha (0.08f));
    g.fillRect (column);
    g.setColour (Palette::hairline);
    g.fillRect (column.getRight() - 1, column.getY(), std::min (1, column.getWidth()), column.getHeight());

    drawSectionHeading (
        g, "Capture audio from",
        nonNegative (column.getX() + 14, column.getY() + 16, column.getWidth() - 28, std::min (column.getHeight() - 32, 16)),
        juce::Justification::centredLeft, 10.5f);

    if (rows.empty())
    {
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (11.5f, 500, 0.0f));
        g.drawFittedText (captureTexts::noApps, layout.listArea, juce::Justification::centredLeft, 3);
    }

    const auto capturing = isCapturing (state);

    const auto* selectedRow = selectedApp();

    for (const auto& row : rows)
    {
        const auto& r = row.bounds;
        // Compares addresses, not keys, so that of two instances with the same key only the
        // selected one is marked.
        const auto selected = &row == selectedRow;

        if (selected)
        {
            g.setColour (Palette::accent.withAlpha (0.2f));
            g.fillRoundedRectangle (r.toFloat(), 10.0f);
            g.setColour (Palette::accentLight.withAlpha (0.5f));
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 10.0f, 1.0f);
        }

        const auto icon = nonNegative (r.getX() + 9, r.getY() + 9, std::min (r.getWidth() - 18, 28), r.getHeight() - 18);
        const auto cached = iconCache.find (row.key());

        if (cached != iconCache.end() && cached->second.isValid())
        {
            g.drawImageWithin (cached->second, icon.getX(), icon.getY(), icon.getWidth(), icon.getHeight(),
                               juce::RectanglePlacement::centred);
        }
        else
        {
            // Until an icon has been decoded, the first letter of the name stands in for it.
            g.setColour (Palette::textFaint);
            g.fillRoundedRectangle (icon.toFloat(), 7.0f);
            g.setColour (juce::Colours::white);
            g.setFont (Fonts::get (13.0f, 800, 0.0f));
            g.drawText (row.info.name.substring (0, 1).toUpperCase(), icon, juce::Justification::centred, false);
        }

        // Splits what the icon leaves: a gap of up to 10, the text, and 16 at the right for the
        // moving bars. In a row 240 wide starting at 0, the icon ends at 37, the text starts at 47
        // and is 240 - 9 - 47 - 16 = 168 wide. Narrow rows shrink each part to 0 and not below.
        const auto rest = std::max (r.getWidth() - 18 - icon.getWidth(), 0);
        const auto textX = icon.getRight() + std::min (rest, 10);
        const auto remaining = std::max (r.getRight() - 9 - textX, 0);
        const auto textWidth = remaining - std::min (remaining, 16);
        const auto nameHeight = std::max (std::min (r.getHeight() - 18, 16), 0);

        g.setColour (Palette::textPrimary);
        g.setFont (Fonts::get (12.5f, 600, 0.0f));
        drawTextWithTooltip (tipZones, g, row.info.name, juce::Rectangle<int> (textX, r.getY() + 9, textWidth, nameHeight).toFloat(),
                             juce::Justification::centredLeft);

        const auto playing = row.info.playing || (selected && capturing);
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (10.5f, 500, 0.0f));
        g.drawText (playing ? "Playing" : "Not playing",
                    nonNegative (textX, r.getY() + 9 + nameHeight, textWidth, r.getHeight() - 18 - nameHeight),
                    juce::Justification::centredLeft, true);

        if (playing)
        {
            static constexpr float phases[] { 0.0f, 1.3f, 2.6f };
            const auto midY = r.getY() + 9 + (r.getHeight() - 18) / 2;
            g.setColour (Palette::green);

            for (int i = 0; i < 3; ++i)
            {
                // The sine is moved to 0..1 and scaled, so a bar is between 4 and 12 high. tick /
                // 30 is the time in seconds at full rate, and the phases keep the three bars out
                // of step.
                const auto h = (std::sin (6.0f * (float) tick / 30.0f + phases[i]) * 0.5f + 0.5f) * 8.0f + 4.0f;
                g.fillRoundedRectangle ((float) (textX + textWidth + 5 * i), (float) (midY + 6) - h, 3.0f, h, 1.0f);
            }
        }
    }

    drawSectionHeading (g, "Options", layout.optionsHeadingArea, juce::Justification::centredLeft, 10.5f);

    // Falls back to the last captured app when no listed row is selected, so its hint stays while
    // it is missing from the list.
    const auto hint = playerHint (selectedApp() != nullptr ? selectedApp()->info.appId : captureAppId);

    if (hint.isNotEmpty() && ! layout.hintArea.isEmpty())
    {
        fillCard (g, layout.hintArea, Palette::yellow.withAlpha (0.08f), Palette::yellow.withAlpha (0.35f), 10.0f);
        const auto [bold, plain] = splitHint (hint);
        juce::AttributedString text;
        text.append (bold, Fonts::get (11.5f, 700, 0.0f), juce::Colours::white);
        text.append (plain, Fonts::get (11.5f, 500, 0.0f), juce::Colour (0xffffe2ad));
        text.setLineSpacing (2.0f);
        text.setWordWrap (juce::AttributedString::byWord);
        text.setJustification (juce::Justification::topLeft);
        text.draw (g, layout.hintArea.toFloat().reduced (11.0f, 9.0f));
    }
}

void CaptureView::paintMeters (juce::Graphics& g)
{
    const auto& column = layout.rightColumn;

    if (column.isEmpty())
        return;

    g.setColour (Palette::hairline);
    g.fillRect (column.getX(), column.getY(), 1, column.getHeight());
    drawSectionHeading (
        g, "Live meters",
        nonNegative (column.getX() + 14, column.getY() + 16, column.getWidth() - 28, std::min (column.getHeight() - 32, 16)),
        juce::Justification::centredLeft, 10.5f);

    const auto live = state == State::live;
    // After a stop the last readings stay on the tiles, until resetLiveDisplay clears them for a
    // new or a discarded take.
    const auto showValues = live || meters.blockCount != 0;

    struct Tile
    {
        const char* label;
        float value;
        const char* unit;
        juce::Colour colour;
    };

    const Tile tiles[] {
        { "Integrated", meters.integrated, "LUFS", Palette::amber },
        { "Short-term", meters.shortTerm, "LUFS", Palette::textPrimary },
        { "Momentary", meters.momentary, "LUFS", Palette::textPrimary },
        { "True peak max", meters.truePeakMax, "dBTP",
          showValues && meters.truePeakMax > truePeakOverDbtp ? Palette::red : Palette::textPrimary },
    };

    const auto& area = layout.tilesArea;
    // Two by two tiles with a gap of 8: an area 208 wide gives tiles of 100, the second column
    // starting at 108.
    const auto tileWidth = std::max ((area.getWidth() - 8) / 2, 0), tileHeight = std::max ((area.getHeight() - 8) / 2, 0);

    for (int i = 0; i < 4; ++i)
    {
        const juce::Rectangle<int> t (area.getX() + (i % 2) * (tileWidth + 8), area.getY() + (i / 2) * (tileHeight + 8), tileWidth,
                                      tileHeight);
        fillCard (g, t, Palette::shadeSoft, Palette::hairline, 10.0f);

        auto inner = nonNegative (t.getX() + 10, t.getY() + 8, t.getWidth() - 20, t.getBottom() - (t.getY() + 8));
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (9.5f, 700, 0.05f));
        g.drawText (juce::String (tiles[i].label).toUpperCase(), inner.removeFromTop (std::max (std::min (t.getHeight() - 16, 13), 0)),
                    juce::Justification::centredLeft, true);

        g.setColour (tiles[i].colour);
        g.setFont (Fonts::get (22.0f, 600, -0.01f));
        g.drawText (showValues ? formatLevel (tiles[i].value, 1, false) : dash, inner.removeFromTop (28), juce::Justification::centredLeft,
                    false);

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (10.5f, 500, 0.0f));
        g.drawText (tiles[i].unit, inner, juce::Justification::topLeft, false);
    }

    // Peak and RMS bars.
    const auto& b = layout.barsArea;
    fillCard (g, b, Palette::shadeSoft, Palette::hairline, 12.0f);
    // Label column first, then both bars, at most 120 wide and centred in the rest. A card 224
    // wide has 200 inside, 170 beside the labels, and so 25 free on each side of the bars.
    const auto innerWidth = std::max (b.getWidth() - 24, 0);
    const auto labelColumn = std::min (innerWidth, 30);
    const auto barsWidth = std::max (std::min (innerWidth - labelColumn, 120), 0);
    const auto barsX = b.getX() + 12 + labelColumn + (innerWidth - labelColumn - barsWidth) / 2;
    const auto top = (float) (b.getY() + 14);
    // The height inside the margins less 18 for the channel letters below; a card that is too low
    // gives 0 and not a negative height.
    const auto d = (float) (std::max (b.getHeight() - 28, 18) - 18);
    const auto bottom = top + d;
    // Maps 0 dB to the top and -60 to the bottom. With d at 100, -30 lies 50 below the top; levels
    // above 0 stay at the top, those below -60 at the bottom.
    const auto yOf = [&] (float v) { return v < -60.0f ? bottom : top + (-std::min (v, 0.0f) / 60.0f) * d; };

    g.setFont (Fonts::get (10.0f, 500, 0.0f));

    for (int level = 0; level >= -60; level -= 6)
    {
        const auto y = yOf ((float) level);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (barsX, (int) y, barsWidth, 1);
        g.setColour (Palette::textMuted);
        g.drawText (level == 0 ? juce::String ("0") : formatLevel (level, 0, false),
                    juce::Rectangle<int> (b.getX() + 12, (int) (y - 7.0f), 26, 14), juce::Justification::centredRight, false);
    }

    const auto barWidth = std::max ((barsWidth - 16) / 2, 0);
    // AES17 counts a full-scale sine as 0 dB, while its plain RMS is about 3.01 dB lower. The
    // offset is applied to the drawn bar only, and the held levels stay unchanged.
    const auto rmsOffset = service.getSettings().rmsAes17 ? 3.0103f : 0.0f;
    const MeterReadings::Channel* channels[] { &meters.left, &meters.right };

    for (int c = 0; c < 2; ++c)
    {
        const auto x = (float) (barsX + c * (barWidth + 16));
        const auto w = (float) barWidth;
        g.setColour (Palette::field);
        g.fillRoundedRectangle (x, top, w, d, 3.0f);

        const auto rms = levelHolds[(size_t) (2 + c)] + rmsOffset;

        if (rms > -60.0f)
        {
            // The gradient spans the whole track and not just the filled part, so a colour stands
            // for the same level however long the bar is.
            g.setGradientFill (juce::ColourGradient (Palette::red, x, top, Palette::amber.withAlpha (0.5f), x, bottom, false));
            g.fillRect (juce::Rectangle<float> (x, yOf (rms), w, bottom - yOf (rms)));
        }

        const auto peak = levelHolds[(size_t) c];

        if (peak > -60.0f)
        {
            g.setGradientFill (
                juce::ColourGradient (Palette::red.withAlpha (0.95f), x, top, Palette::amber.withAlpha (0.475f), x, bottom, false));
            // Drawn over the RMS bar and narrower, so both can be read: at a width of 52 it covers
            // the middle 20.8.
            g.fillRect (juce::Rectangle<float> (x + 0.3f * w, yOf (peak), 0.4f * w, bottom - yOf (peak)));
        }

        // The line for the recent peak belongs to a live capture; after the stop the bars remain
        // without it.
        const auto held = channels[c]->peakRecent;

        if (live && held > -60.0f)
        {
            g.setColour (Palette::textPrimary);
            g.fillRect (juce::Rectangle<float> (x, yOf (held) - 1.0f, w, 2.0f));
        }

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (10.5f, 600, 0.0f));
        g.drawText (c == 0 ? "L" : "R", juce::Rectangle<float> (x, bottom + 4.0f, w, 14.0f), juce::Justification::centred, false);
        // Back to the font of the scale, which the channel letter replaced.
        g.setFont (Fonts::get (10.0f, 500, 0.0f));
    }

    // Correlation.
    const auto& cr = layout.correlationArea;
    fillCard (g, cr, Palette::shadeSoft, Palette::hairline, 12.0f);
    auto strip = nonNegative (cr.getX() + 12, cr.getY() + 10, cr.getWidth() - 24, std::min (cr.getHeight() - 20, 16));
    drawSectionHeading (g, "Correlation", strip, juce::Justification::centredLeft, 10.5f);
    g.setColour (Palette::textSecondary);
    g.setFont (Fonts::get (12.0f, 600, 0.0f));
    g.drawText (live ? formatLevel (meters.correlation, 2, true) : dash, strip, juce::Justification::centredRight, false);

    auto below = nonNegative (strip.getX(), strip.getBottom(), strip.getWidth(), cr.getBottom() - 10 - strip.getBottom());
    below.removeFromTop (std::min (below.getHeight(), 10));
    const auto track = below.removeFromTop (std::min (below.getHeight(), 8)).toFloat();
    g.setColour (Palette::field);
    g.fillRoundedRectangle (track, 4.0f);
    g.setColour (Palette::hairline.withAlpha (0.3f));
    g.fillRect (juce::Rectangle<float> (track.getCentreX(), track.getY() - 2.0f, 1.0f, track.getHeight() + 4.0f));

    if (live)
    {
        const auto value = clampCorrelation (meters.correlation);
        // Half the track stands for a full correlation of 1: in a track 200 wide, -0.5 gives a
        // length of 50, drawn in red to the left of the centre.
        const auto length = track.getWidth() * 0.5f * std::abs (value);

        if (length > 0.0f)
        {
            g.setColour (value > 0.0f ? Palette::green : Palette::red);
            g.fillRoundedRectangle (value > 0.0f ? track.withX (track.getCentreX()).withWidth (length)
                                                 : track.withX (track.getCentreX() - length).withWidth (length),
                                    4.0f);
        }
    }

    const auto scale = nonNegative (below.getX(), below.getY() + 2, below.getWidth(), below.getHeight() - 2);
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (9.5f, 500, 0.0f));
    // The digit is added separately, because right after the escape it would be read as one more
    // hex digit of it.
    g.drawText (juce::String::fromUTF8 ("\xe2\x88\x92") + "1", scale, juce::Justification::topLeft, false);
    g.drawText ("+1", scale, juce::Justification::topRight, false);
}

void CaptureView::paintHeader (juce::Graphics& g)
{
    const auto& h = layout.headerTextArea;

    if (h.isEmpty())
        return;

    const auto live = state == State::live && session != nullptr;
    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (26.0f, 800, -0.01f));
    // The clock shows the time kept, not the time passed, so it stands at zero while the capture
    // is armed and again after it has stopped.
    g.drawText (formatCaptureTime (live ? session->keptSeconds() : 0.0),
                nonNegative (h.getX(), h.getY() + 4, h.getWidth(), std::min (h.getHeight(), 34) - 4), juce::Justification::centredLeft,
                false);

    const auto rowY = h.getY() + 34;
    const auto row = nonNegative (h.getX(), rowY, h.getWidth(), std::min (std::max (h.getBottom() - rowY, 0), 18));
    auto statusArea = row;

    if (isCapturing (state))
    {
        // Changes between full and faint every 18 ticks, which is 0.6 seconds at full rate.
        g.setColour (Palette::red.withAlpha ((tick / 18) % 2 == 0 ? 1.0f : 0.25f));
        g.fillEllipse ((float) h.getX(), (float) (row.getCentreY() - 4), 8.0f, 8.0f);
        g.setColour (Palette::red);
        g.setFont (Fonts::get (10.5f, 700, 0.08f));
        g.drawText (state == State::armed ? "ARMED" : "LIVE",
                    nonNegative (h.getX() + 14, row.getY(), std::min (h.getWidth() - 14, 52), row.getHeight()),
                    juce::Justification::centredLeft, false);
        // Begins after the dot and the label, 14 + 52 = 66 from the left.
        statusArea = nonNegative (h.getX() + 66, row.getY(), h.getWidth() - 66, row.getHeight());
    }

    CaptureStatus status;
    status.state = state;
    status.noticeShown = notice.isNotEmpty();
    status.selectionListed = selectionListed();
    // Idle, the text is about the app picked now; otherwise about the one captured, whatever the
    // list holds.
    status.appName = state == State::idle ? selectedAppName() : captureAppName;
    status.trimming = trimToggle.getToggleState();
    status.stopAtEnd = stopAtEndToggle.getToggleState();

    // Once the session is gone, these fields keep their defaults.
    if (session != nullptr)
    {
        status.leadingSilenceSeconds = leadingSilenceSeconds (session->elapsedSeconds(), captureStartMs, liveStartMs);
        status.silenceStopAllowed = session->silenceStopAllowed.load();
        status.secondsSinceSound = session->secondsSinceSound();
    }

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (12.0f, 500, 0.0f));
    drawStatusLine (g, captureStatusText (status), statusArea);

    if (captureName.isNotEmpty() && state != State::idle)
    {
        const auto font = Fonts::get (12.0f, 700, 0.0f);
        // The title gets at most half the header: of 400, a text needing 254 gets 200, and its
        // full text goes into the tooltip zone. The label to its left takes up to 90 of what
        // remains.
        const auto nameWidth = std::min (std::min ((int) (textWidth (font, captureName) + 4.0f), h.getWidth() / 2), h.getWidth());
        const juce::Rectangle<int> name (h.getRight() - nameWidth, h.getY() + 4, nameWidth, 30);
        g.setColour (Palette::textPrimary);
        g.setFont (font);
        drawTextWithTooltip (tipZones, g, captureName, name.toFloat(), juce::Justification::centredRight);

        const auto labelWidth = std::min (h.getWidth() - nameWidth, 90);
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (12.0f, 500, 0.0f));
        g.drawText ("Now playing ", juce::Rectangle<int> (name.getX() - labelWidth, h.getY() + 4, labelWidth, 30),
                    juce::Justification::centredRight, false);
    }
}

void CaptureView::drawStatusLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> row)
{
    // Measures with the font set on g, so the caller has to choose font and colour first.
    const auto font = g.getCurrentFont();

    if (textWidth (font, text) <= (float) row.getWidth())
    {
        g.drawText (text, row, juce::Justification::centredLeft, false);
        return;
    }

    // Too long for the row (a long app name): two lines from the row's top, over the gap below
    // the header; only what even two lines cannot hold ends in an ellipsis.
    g.drawFittedText (text, row.withY (row.getY() - 2).withHeight (statusLinesHeight), juce::Justification::topLeft, 2, 1.0f);
}

void CaptureView::paintNotice (juce::Graphics& g)
{
    const auto& n = layout.noticeArea;

    if (n.isEmpty())
        return;

    fillCard (g, n, Palette::red.withAlpha (0.1f), Palette::red.withAlpha (0.45f), 10.0f);
    g.setColour (juce::Colour (0xffffd3dd));
    g.setFont (Fonts::get (12.0f, 500, 0.0f));
    // While the capture looks blocked, 180 at the right stay free of text for the settings button.
    g.drawFittedText (notice, nonNegative (n.getX() + 14, n.getY() + 10, n.getWidth() - 28 - (looksBlocked ? 180 : 0), n.getHeight() - 20),
                      juce::Justification::centredLeft, 3);
}

void CaptureView::paintCurveArea (juce::Graphics& g)
{
    const auto& a = layout.bodyArea;

    if (a.isEmpty())
        return;

    fillCard (g, a, Palette::shadeSoft, Palette::hairline, 12.0f);
    const auto strip = nonNegative (a.getX() + 12, a.getY() + 10, a.getWidth() - 24, std::min (a.getHeight() - 20, 24));
    drawSectionHeading (g, "Curve building", strip, juce::Justification::centredLeft, 10.5f);

    // With windows counted, the plot component draws the curve itself, so just the count is added
    // here. The snapshot outlives the session, so both stay visible after a stop.
    if (snapshot.windowCount != 0)
    {
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (11.0f, 500, 0.0f));
        g.drawText (juce::String (snapshot.windowCount) + " windows of 3 s", strip, juce::Justification::centredRight, false);
        return;
    }

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (12.0f, 500, 0.0f));
    g.drawFittedText (isCapturing (state) ? "The curve builds here once a few seconds have played."
                                          : "The tonal curve builds here as the track plays, the same way an audio file is analyzed.",
                      layout.curvePlot.reduced (40), juce::Justification::centred, 2);
}

} // namespace zizivedi::app
