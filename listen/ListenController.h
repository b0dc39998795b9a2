#pragma once

#include "library/CompareState.h"
#include "library/LibraryService.h"
#include "listen/PlayerControl.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zizivedi
{

/** Keeps the reference player on what the user chose to hear as B: the selected reference, a
    region or start point of it, a play position.

    Every 250 ms it reads the selected reference id and the view; it loads, re-regions or stops
    the player when they changed, and loads again a file that was missing once it appears. It
    carries out the listen bar's requests and publishes the loudness and peaks of the reference,
    or of its selected region, for level matching and the protection cap.

    Everything runs on the message thread, except the published values (atomics, read on the
    audio thread) and setPendingSeek() (any thread). */
class ListenController : private juce::Timer
{
public:
    /** How the controller reads what the user selected; it reads and writes the view's listenRegion. */
    struct Selection
    {
        std::function<juce::String()> referenceIdGetter; ///< the selected reference id; empty = none
        std::function<View()> viewGetter;
        std::function<void (const View&)> viewSetter;
    };

    /** Starts polling at 4 Hz at once. The service and the player must outlive the controller. */
    ListenController (LibraryService& service, PlayerControl& player, Selection selection);
    ~ListenController() override;

    /** One poll, as the timer runs it. */
    void poll();

    /** Plays a region or start point of the current reference from its start; an id the
        reference does not have selects the whole track, from 0. */
    void selectRegion (const juce::String& regionId);

    /** Plays from a position (seconds, clamped to the track). A position outside the selected
        region, or any seek while a start point is selected, returns to the whole track. */
    void seek (double seconds);

    /** Plays the current region, start point or track from its start again. */
    void restart();

    /** Stores new regions for the current reference; the player follows at once. */
    void setRegions (const std::vector<ReferenceCurve::Region>& regions);

    /** Points the current reference at another audio file; the player follows at once. */
    void setSource (const juce::File& audio);

    /** A play position (seconds) to start from at the next change of reference, e.g. a restored
        session's; -1 for none. [any thread] */
    void setPendingSeek (double seconds) noexcept { pendingSeek.store (seconds); }

    /** Integrated loudness (LUFS), maximum true peak (dBTP) and maximum sample peak (dBFS) of the
        reference or its selected region; NaN when there is none. [any thread] */
    float getReferenceLoudness() const noexcept { return referenceLoudness.load (std::memory_order_relaxed); }
    float getTruePeak() const noexcept { return truePeak.load (std::memory_order_relaxed); }
    float getSamplePeak() const noexcept { return samplePeak.load (std::memory_order_relaxed); }

    /** The current reference's curve; null when there is none or it cannot be read. */
    const std::shared_ptr<const ReferenceCurve>& getCurve() const noexcept { return curve; }

    /** The audio file the player was given; empty when there is none. */
    const juce::File& getAudioFile() const noexcept { return audioFile; }

    /** What the player plays for a region of the current reference: from its start, within it
        (looping as the region says) for a span, to the end for a start point; the whole track
        from 0 for an id the reference does not have. */
    PlayRequest regionRequest (const juce::String& regionId) const;

private:
    void timerCallback() override;
    bool isFound (const juce::String& regionId) const;
    void publishMatchValues();
    void loadOrStop (const PlayRequest& request);
    void clearViewRegion();

    static constexpr int pollIntervalMs = 250;

    std::atomic<float> referenceLoudness;
    std::atomic<float> truePeak;
    std::atomic<float> samplePeak;
    LibraryService& service;
    PlayerControl& player;
    Selection selection;
    juce::String currentId;
    juce::String currentRegion;
    std::shared_ptr<const ReferenceCurve> curve;
    juce::File audioFile;
    PlayRequest lastRequest;
    std::atomic<double> pendingSeek { -1.0 };

    JUCE_DECLARE_NON_COPYABLE (ListenController)
};

} // namespace zizivedi
