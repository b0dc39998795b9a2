#pragma once

#include "library/EditorModel.h"
#include "library/LibraryService.h"
#include "support/UserFoldersSandbox.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace zizivedi::test
{

//==================================================================================================
// Example data from the real engine, the same on every run.

/** Seeded stereo pink noise: the two channels share most of their signal (a wide but not
    uncorrelated image), each -3 dB per octave to within a tenth of a dB from 10 Hz up.
    @param highShelfDb  gain of a first-order shelf above about 2 kHz (0: plain pink)
    @param swayDb       when not 0, the shelf gain moves between highShelfDb ± swayDb over a
                        7-second cycle, so the analysis windows of a reference differ */
juce::AudioBuffer<float> pinkNoise (std::uint32_t seed, double seconds, double sampleRate = 48000.0, float highShelfDb = 0.0f,
                                    float swayDb = 0.0f, float rmsDb = -20.0f);

/** A sine of the same level in both channels. */
juce::AudioBuffer<float> sineTone (double hz, double seconds, double sampleRate = 48000.0, float peakDb = -12.0f);

/** The audio analysed into a reference curve by TrackAnalyser, with the given id and name. */
std::shared_ptr<const ReferenceCurve> analyseReference (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& id,
                                                        const juce::String& name);

/** The frame the live spectrum worker publishes after the audio: FftAnalyser and
    SpectralWindows at the given response (0 Fast ... 3 Playthrough). */
SpectrumSnapshot analyseMix (const juce::AudioBuffer<float>& audio, double sampleRate, ResponseMode response = ResponseMode::medium);

//==================================================================================================
/** An EditorModel over fixed data that records every call. The data members are the model's
    state: set them directly; the mutators change them as the plug-in would. Its library service
    is the real one, in a sandbox of its own (created on first use). */
class FakeEditorModel : public EditorModel
{
public:
    FakeEditorModel();
    ~FakeEditorModel() override;

    bool readMeters (MeterReadings& out) override;
    const SpectrumSnapshot* takeSpectrumSnapshot() override;
    const ScopeSnapshot* takeScopeSnapshot() override;
    ProtectionStatus getProtectionStatus() override;
    void setProtectionArmed (bool armed) override;
    void resetProtection() override;
    void setMono (bool mono) override;
    bool isMono() override;
    void resetMeters() override;
    View getView() override;
    void setView (const View& newView) override;
    LibraryService& getLibraryService() override;
    juce::String getReferenceId() override;
    juce::String getReferenceName() override;
    void setReference (const juce::String& id, const juce::String& name) override;
    ListenState getListenState() override;
    void setListenB (bool listenB) override;
    void restartPlayback() override;
    void seek (double seconds) override;
    void selectRegion (const juce::String& regionId) override;
    void setRegions (const std::vector<ReferenceCurve::Region>& regions) override;
    void setSource (const juce::File& audio) override;
    int getSoloBand() override;
    void setSoloBand (int band) override;
    void settingsChanged() override;
    juce::String hostDescription() override;

    /** Calls of one operation so far. */
    int count (const juce::String& operation) const;

    /** Forgets the recorded calls. */
    void clearCalls() { calls.clear(); }

    //==============================================================================================
    View view;
    MeterReadings meters;
    bool metersAvailable = true;
    std::optional<SpectrumSnapshot> pendingSpectrum; ///< handed out by the next take, then cleared
    std::optional<ScopeSnapshot> pendingScope;       ///< likewise
    ProtectionStatus protection;
    bool mono = false;
    juce::String referenceId, referenceName;
    ListenState listen;
    int soloBand = -1;
    std::vector<ReferenceCurve::Region> regions;
    juce::File source;
    juce::String host { "Test Host (VST3)" };

    /** Every call in order: the operation's name, then its arguments after a blank. */
    juce::StringArray calls;
    bool recording = true; ///< false: calls are not recorded (recording allocates)

private:
    template <typename... Args>
    void record (const char* operation, const Args&... args)
    {
        if (! recording)
            return;

        juce::String call (operation);
        ((call << " " << args), ...);
        calls.add (call);
    }

    UserFoldersSandbox folders;
    std::shared_ptr<LibraryService> service;
    SpectrumSnapshot takenSpectrum;
    ScopeSnapshot takenScope;

    JUCE_DECLARE_NON_COPYABLE (FakeEditorModel)
};

} // namespace zizivedi::test
