#pragma once

#include "analysis/MeterBank.h"
#include "analysis/ProtectionLimiter.h"
#include "analysis/SpectrumWorker.h"
#include "library/CompareState.h"
#include "listen/ABCrossfader.h"
#include "listen/BandSoloFilter.h"
#include "listen/ListenController.h"
#include "listen/ReferencePlayer.h"
#include "plugin/ProcessorPublications.h"
#include "plugin/SessionState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <memory>

namespace zizivedi
{

class LibraryService;

/** The plug-in's audio processor, last on the master bus: stereo in, stereo out. It passes the mix
    delayed by the protection lookahead it reports, meters it, feeds the live spectrum, plays the
    level-matched reference on B, sums to mono, solos a band, protects the output and keeps its
    state in the host project.

    The audio thread (processBlock, processBlockBypassed) takes no lock and allocates nothing: it
    reads atomics and the band record, and publishes meters and protection state under sequence
    counters. Editor operations come on the message thread; the state calls on the host's thread. */
class ZizivediProcessor final : public juce::AudioProcessor, private juce::ChangeListener
{
public:
    ZizivediProcessor();
    ~ZizivediProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** [audio thread] Allocates nothing, takes no lock. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** [audio thread] Only the latency-compensating delay. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Zizivedi"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // [message thread] The editor's operations.

    void setView (const View& newView);
    View getView() const;

    /** Re-reads the protection limit and lookahead from the settings; reports a changed latency. */
    void refreshProtectionSettings();

    ListenState getListenState() const;

    /** Moves the "listenB" parameter as a gesture; nothing when it already has the value. */
    void setListenB (bool listenB);
    bool isListeningB() const noexcept { return listenBParameter->get(); }

    /** -1 ends the solo; a band above the crossover count is refused (-1). */
    void setSoloBand (int band);
    int getSoloBand() const noexcept { return soloBand.load(); }

    /** The editor calls it with true when it opens and false when it closes. */
    void setEditorAttached (bool attached);
    bool isEditorAttached() const noexcept { return editorAttached.load(); }

    void setReference (const juce::String& id, const juce::String& name);
    juce::String getReferenceId() const;
    juce::String getReferenceName() const;

    /** The newest meter readings; false, with out unchanged, after 64 attempts that overlapped writes. */
    bool readMeters (MeterReadings& out) const noexcept { return meterPublication.read (out); }

    /** The newest protection record; false, with out unchanged, after 64 overlapping attempts. */
    bool readProtection (ProtectionRecord& out) const noexcept { return protectionPublication.read (out); }

    /** The band record the audio thread reads. */
    bool readBandSettings (BandRecord& out) const noexcept { return bandPublication.read (out); }

    void setProtectionArmed (bool armed) noexcept { protectionArmed.store (armed); }
    bool isProtectionArmed() const noexcept { return protectionArmed.load(); }
    void resetProtection() noexcept { rearmRequested.store (true); }
    void setMono (bool shouldBeMono) noexcept { mono.store (shouldBeMono); }
    bool isMono() const noexcept { return mono.load(); }
    void resetMeters() noexcept { meterResetRequested.store (true); }
    bool isLookaheadEnabled() const noexcept { return lookaheadEnabled.load() == 1; }

    LibraryService& getLibraryService() const noexcept { return *service; }
    SpectrumWorker& getSpectrumWorker() noexcept { return spectrum; }
    ReferencePlayer& getPlayer() noexcept { return player; }

    /** The listen bar's operations (restart, seek, regions, source). [message thread] */
    ListenController& getListenController() noexcept { return *listen; }

    /** The parameter "listenB", owned by the processor's parameter list. */
    juce::AudioParameterBool& getListenBParameter() noexcept { return *listenBParameter; }

    /** [any thread] The level-match gain of the last block, and whether the protection cap cut it. */
    float getMatchGainDb() const noexcept { return matchGainDb.load(); }
    bool isMatchLimited() const noexcept { return matchLimited.load(); }

    /** The level-match gain for B and whether the protection cap lowered it. */
    struct LevelMatch
    {
        double gainDb = 0.0;
        bool limited = false;
        /** False while matching is on but the mix or the reference has no loudness yet (a silent
            mix): the gain then matches nothing, and the editor shows no number for it. */
        bool measured = true;
    };

    /** B's gain: the smoothed mix loudness less the reference's (LUFS), within +-40 dB, when
        matching is on and both are known; then, while protection is armed or tripped and the
        peak (dBFS) is known, at most the limit less 0.1 dB less that peak. */
    static LevelMatch levelMatch (bool matchOn, double smoothedMixLufs, double referenceLufs, double peakDb, bool protecting,
                                  double limitDb) noexcept;

private:
    struct Transport
    {
        bool known = false, playing = false;
        double seconds = -1.0;
    };

    /** The reference's loudness (LUFS) and peaks (dBFS); NaN when not known. */
    struct ReferenceLevels
    {
        double loudness = std::numeric_limits<double>::quiet_NaN();
        double truePeakDb = std::numeric_limits<double>::quiet_NaN();
        double samplePeakDb = std::numeric_limits<double>::quiet_NaN();
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    ReferenceLevels referenceLevels() const noexcept;

    void installControlWords (const View& v) noexcept;
    void publishBandSettings();

    Transport readTransport() const noexcept;
    void publishMeters (MeterReadings& readings) noexcept;
    void processListen (juce::AudioBuffer<float>& buffer, const MeterReadings& readings, bool playing) noexcept;
    void updateLimiter() noexcept;
    void applyOutputGuard (juce::AudioBuffer<float>& buffer) noexcept;
    void publishProtectionStatus() noexcept;
    void applyBypassDelay (juce::AudioBuffer<float>& buffer) noexcept;

    std::shared_ptr<LibraryService> service;

    mutable juce::SpinLock referenceLock;
    juce::String referenceId, referenceName;

    MeterBank meters;
    MeterPublication meterPublication;
    SpectrumWorker spectrum;

    mutable juce::SpinLock viewLock;
    View view;
    std::vector<SessionState::Property> unknownProperties;

    std::atomic<bool> editorAttached { false };
    std::atomic<bool> meterResetRequested { false };

    ProtectionLimiter limiter;
    ProtectionPublication protectionPublication;
    std::atomic<bool> protectionArmed { true };
    std::atomic<bool> rearmRequested { false };
    std::atomic<bool> mono { false };
    std::atomic<float> limitDb { 0.0f };
    std::atomic<int> lookaheadEnabled { 1 };
    std::atomic<double> lookaheadMs { 1.0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::int32_t guardCount = 0;
    juce::AudioBuffer<float> bypassDelay;
    int bypassDelayLength = 0; // the delay now in use by the bypassed path

    juce::AudioParameterBool* listenBParameter = nullptr;
    ReferencePlayer player;
    ABCrossfader crossfader;
    BandSoloFilter bandSolo;

    BandPublication bandPublication;
    std::atomic<int> soloBand { -1 };
    juce::SpinLock bandWriteLock;
    std::unique_ptr<ListenController> listen;

    juce::AudioBuffer<float> referenceScratch { 2, 1024 };
    double smoothedMixLoudness = std::numeric_limits<double>::quiet_NaN();
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<bool> matchLimited { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> matchLevel { true };
    int bypassDelayPosition = 0;
    int lastBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZizivediProcessor)
};

} // namespace zizivedi
