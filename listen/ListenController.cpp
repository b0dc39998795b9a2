/*
 * Turns the user's choice of reference and region into player commands, and into loudness and peak
 * values for other threads. poll() fetches the selected reference's curve from the library and the
 * region id from the view, then commands the player when these differ from what currentId, curve,
 * currentRegion and audioFile remember, or when a missing file has appeared. Selecting and seeking
 * change that memory and the view together, so the next poll finds them in agreement and does not
 * start playback a second time.
 */
#include "listen/ListenController.h"

#include "library/Regions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizivedi
{

namespace
{
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

bool sameRequest (const PlayRequest& a, const PlayRequest& b) noexcept
{
    return a.position == b.position && a.regionStart == b.regionStart && a.regionEnd == b.regionEnd && a.loop == b.loop;
}

// An infinite or NaN measurement, such as a loudness of minus infinity, becomes NaN, so readers
// have a single value to test for.
float publishable (double value) noexcept
{
    const auto f = (float) value;
    return std::isfinite (f) ? f : noValue;
}

// Such a reference stops the player; others without a file still go to load(), which lets the
// player report them as missing.
bool isCaptureWithoutAudio (const ReferenceCurve& curve, const juce::File& audio)
{
    return curve.sourceType == "capture" && audio == juce::File();
}
} // namespace

ListenController::ListenController (LibraryService& libraryService, PlayerControl& referencePlayer, Selection sel)
    : referenceLoudness (noValue)
    , truePeak (noValue)
    , samplePeak (noValue)
    , service (libraryService)
    , player (referencePlayer)
    , selection (std::move (sel))
{
    startTimer (pollIntervalMs);
}

ListenController::~ListenController()
{
    // Stopped while the members still exist, since a timer callback uses them.
    stopTimer();
}

void ListenController::timerCallback()
{
    poll();
}

bool ListenController::isFound (const juce::String& regionId) const
{
    return curve != nullptr && regionId.isNotEmpty() && findRegion (curve->regions, regionId) >= 0;
}

PlayRequest ListenController::regionRequest (const juce::String& regionId) const
{
    if (! isFound (regionId))
        return {};

    const auto& region = curve->regions[(size_t) findRegion (curve->regions, regionId)];
    PlayRequest request;
    request.position = region.start;
    request.regionStart = region.start;

    // A start point from 12 to 12 s skips this and keeps regionEnd = -1 and no loop, so it plays
    // from 12 s to the end of the file.
    if (region.start < region.end)
    {
        request.regionEnd = region.end;
        request.loop = region.loop;
    }

    return request;
}

void ListenController::publishMatchValues()
{
    if (curve == nullptr)
    {
        referenceLoudness.store (noValue);
        truePeak.store (noValue);
        samplePeak.store (noValue);
        return;
    }

    auto publish = [this] (const ReferenceCurve& c)
    {
        referenceLoudness.store (publishable (c.integrated));
        truePeak.store (publishable (c.truePeakMax));
        samplePeak.store (publishable (c.samplePeakMax));
    };

    if (isFound (currentRegion))
    {
        const auto& region = curve->regions[(size_t) findRegion (curve->regions, currentRegion)];
        // A start point is measured from its start to the end of the track, the part that plays.
        const auto end = region.end > region.start ? region.end : curve->durationSeconds;
        publish (curve->forTimeRange (region.start, end));
    }
    else
    {
        publish (*curve);
    }
}

void ListenController::loadOrStop (const PlayRequest& request)
{
    if (isCaptureWithoutAudio (*curve, audioFile))
        player.stop();
    else
        player.load (audioFile.getFullPathName(), request);
}

void ListenController::clearViewRegion()
{
    auto view = selection.viewGetter();
    view.listenRegion = {};
    selection.viewSetter (view);
}

void ListenController::poll()
{
    const auto id = selection.referenceIdGetter();
    std::shared_ptr<const ReferenceCurve> c;

    if (id.isNotEmpty() && service.getLibrary().find (id) != nullptr)
        c = service.getCurve (id);

    auto view = selection.viewGetter();

    // Also taken when the id stays but its curve appears or disappears, which needs a load or a
    // stop just as a new id does.
    if (id != currentId || (c == nullptr) != (curve == nullptr))
    {
        const bool same = id == currentId;
        currentId = id;
        curve = c;

        if (curve != nullptr)
        {
            currentRegion = isFound (view.listenRegion) ? view.listenRegion : juce::String();

            // A region id left over from another reference is dropped from the view; left there,
            // it would differ from currentRegion at the next poll and start playback again.
            if (! same && view.listenRegion.isNotEmpty() && view.listenRegion != currentRegion)
            {
                view.listenRegion = {};
                selection.viewSetter (view);
            }

            audioFile = LibraryService::fileSourceOf (*curve);
            auto request = regionRequest (currentRegion);
            // The exchange uses up the pending position even if it is then rejected: with a region
            // from 10 to 20 s, a pending 25 s is discarded and playback starts at 10 s.
            const auto t = pendingSeek.exchange (-1.0);
            const auto limit = request.regionEnd > request.regionStart ? request.regionEnd : curve->durationSeconds;

            if (t >= 0.0 && t >= request.regionStart && t < limit)
                request.position = t;

            loadOrStop (request);
            lastRequest = request;
        }
        else
        {
            player.stop();
            audioFile = juce::File();
            currentRegion = {};
        }

        publishMatchValues();
        return;
    }

    // Same reference, but the service returned another curve object, as after an edit. Only a
    // changed file is loaded anew; a changed region leaves the position running.
    if (c != nullptr && c != curve)
    {
        curve = c;
        const auto file = LibraryService::fileSourceOf (*c);

        if (currentRegion.isNotEmpty() && ! isFound (currentRegion))
        {
            currentRegion = {};
            // Clearing the local copy too keeps the comparison at the end of this poll from seeing
            // a difference.
            view.listenRegion = {};
            selection.viewSetter (view);
        }

        const auto request = regionRequest (currentRegion);

        if (file != audioFile)
        {
            audioFile = file;
            loadOrStop (request);
        }
        else if (! sameRequest (request, lastRequest))
        {
            player.setRegion (request);
        }

        lastRequest = request;
        publishMatchValues();
    }

    if (curve != nullptr && player.getState() == PlayerControl::missing && audioFile.existsAsFile())
        player.load (audioFile.getFullPathName(), regionRequest (currentRegion));

    // The view's region was changed from outside this class.
    if (curve != nullptr && view.listenRegion != currentRegion)
        selectRegion (view.listenRegion);
}

void ListenController::selectRegion (const juce::String& regionId)
{
    currentRegion = isFound (regionId) ? regionId : juce::String();

    auto view = selection.viewGetter();

    if (view.listenRegion != currentRegion)
    {
        view.listenRegion = currentRegion;
        selection.viewSetter (view);
    }

    // Without a curve no region is found, so the selection has been cleared above and nothing is
    // played.
    if (curve == nullptr)
        return;

    lastRequest = regionRequest (currentRegion);
    player.playFrom (lastRequest);
    publishMatchValues();
}

void ListenController::seek (double seconds)
{
    if (curve == nullptr)
        return;

    if (currentRegion.isNotEmpty())
    {
        const auto index = findRegion (curve->regions, currentRegion);
        const bool inside = index >= 0 && ! curve->regions[(size_t) index].isStartPoint() && seconds >= curve->regions[(size_t) index].start
                            && seconds < curve->regions[(size_t) index].end;

        if (! inside)
        {
            currentRegion = {};
            clearViewRegion();
        }
    }

    // Remembered without the sought position, so that a later curve with the same region compares
    // equal and sends no needless setRegion().
    lastRequest = regionRequest (currentRegion);
    auto request = lastRequest;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    request.position = std::clamp (seconds, 0.0, std::max (curve->durationSeconds, 0.0));
    player.playFrom (request);
    publishMatchValues();
}

void ListenController::restart()
{
    if (curve != nullptr)
        player.playFrom (regionRequest (currentRegion));
}

void ListenController::setRegions (const std::vector<ReferenceCurve::Region>& regions)
{
    if (curve == nullptr)
        return;

    service.setRegions (currentId, regions);
    // Polling here saves waiting up to 250 ms for the timer.
    poll();
}

void ListenController::setSource (const juce::File& audio)
{
    if (curve == nullptr)
        return;

    service.setSource (currentId, audio);
    poll();
}

} // namespace zizivedi
