#pragma once

#include "analysis/ChannelGroup.h"
#include "analysis/ResponseMode.h"

#include <juce_core/juce_core.h>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace zizivedi
{

/** The persisted state of the compare window. A plain value. */
struct View
{
    static constexpr int numFrozenValues = 720; ///< stereo, mid and side, 240 bands each

    bool showTonal = true;
    bool showMeters = true;
    bool referencesCollapsed = false;
    bool showReference = true; ///< the meters show the reference's values beside the mix
    ResponseMode response = ResponseMode::medium;
    ChannelGroup channel = ChannelGroup::stereo;
    bool showMixRange = false;
    bool showReferenceMedian = false;
    bool showDeltaArea = true;
    double smoothingOctaves = 2.0; ///< 1/3 to 3
    juce::StringArray openFolders;
    std::optional<juce::StringArray> closedFolders; ///< when set, the session stores this in place of openFolders
    double tilt = 4.5;                              ///< 0 to 6; curves tilt by (tilt - 3) dB per octave about 1 kHz
    bool bandsView = false;
    std::vector<double> crossovers { 120.0, 500.0, 4000.0 }; ///< Hz, ascending, 1 to 5 entries
    bool frozen = false;
    std::array<float, numFrozenValues> frozenCurve {}; ///< the frozen mix curve, dB, as received
    bool vuView = false;
    bool combinedBars = false;
    bool peakHoldForever = false;
    bool vuPeakMode = false;
    bool vuLongTerm = true;
    bool stereoCollapsed = false;
    int meterScale = 0;                                              ///< index into the meters view's scales, 0 to 64
    float vuCalibrationDb = std::numeric_limits<float>::quiet_NaN(); ///< dBFS reading 0 VU; NaN: the settings' value
    bool listenBar = true;
    bool matchLevel = true;
    juce::String listenRegion; ///< id of the selected region; empty = whole track
    bool compareRegion = false;

    /** defaults with the display-default keys of json applied: numbers clamped, mistyped or
        non-finite entries ignored, crossovers filtered to [25, 18000] Hz, sorted and
        de-duplicated (kept only when 1 to 5 remain). Anything but an object gives defaults. */
    static View viewFromJson (View defaults, const juce::var& json);

    /** A new object with the properties of existing (when it is one), in their order, and
        the eleven display-default keys set from view (existing keys keep their place). */
    static juce::var viewToJson (const View& view, const juce::var& existing);
};

/** Playback of the reference (B) as the listen bar and the toolbar show it. */
struct ListenState
{
    static constexpr int stopped = 0, loading = 1, ready = 2, missing = 3, unreadable = 4, captured = 5;

    int state = stopped;           ///< one of the six constants above
    juce::String audioPath;        ///< the audio file B plays; empty when there is none
    bool listeningB = false;       ///< the monitored signal is B
    bool hostPlaying = false;      ///< the host's transport is playing
    double positionSeconds = -1.0; ///< B's play position; -1 when there is none
    bool playedToEnd = false;      ///< B played to the end of the track or region and stopped
    float matchGainDb = 0.0f;      ///< level-match gain applied to B
    bool matchLimited = false;     ///< that gain was lowered to keep B's peak 0.1 dB under the protection limit
    float referenceLoudness = std::numeric_limits<float>::quiet_NaN(); ///< LUFS of B's track or region; NaN when not measured
};

/** The output protection stage's state: tripped mutes the output. */
enum class ProtectionState
{
    disarmed = 0,
    armed = 1,
    tripped = 2
};

/** The output protection stage as the views show it. A plain record, never stored. */
struct ProtectionStatus
{
    ProtectionState state = ProtectionState::armed; ///< disarmed whenever disarmed, whatever the stage last did
    float limitDb = 0.0f;                           ///< dBFS, on the settings' half-dB grid
    float tripPeak = 0.0f;      ///< linear peak that tripped it (the highest met while tripped); +inf for a non-finite sample
    double tripPosition = -1.0; ///< host timeline seconds at the trip; -1 when the host gave none
    juce::int64 tripTime = 0;   ///< wall-clock time of the trip, ms since 1970-01-01 UTC
    int lookaheadDelay = 0;     ///< samples of lookahead delay now in the path, 0 without lookahead
    int lookaheadOn = 0;        ///< 1 when the lookahead setting is on
};

} // namespace zizivedi
