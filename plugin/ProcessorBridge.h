#pragma once

#include "library/EditorModel.h"

namespace zizivedi
{

class ZizivediProcessor;

/** The compare window's model over the plug-in's processor: every operation goes to the
    processor, its published records or its listen controller. [message thread] */
class ProcessorBridge final : public EditorModel
{
public:
    /** @param owner  outlives the bridge */
    explicit ProcessorBridge (ZizivediProcessor& owner);
    ~ProcessorBridge() override;

    bool readMeters (MeterReadings& out) override;
    const SpectrumSnapshot* takeSpectrumSnapshot() override;
    const ScopeSnapshot* takeScopeSnapshot() override;
    void resetMeters() override;
    ListenState getListenState() override;
    void setListenB (bool listenB) override;
    void restartPlayback() override;
    void seek (double seconds) override;
    void selectRegion (const juce::String& regionId) override;
    void setRegions (const std::vector<ReferenceCurve::Region>& regions) override;
    void setSource (const juce::File& audio) override;
    ProtectionStatus getProtectionStatus() override;
    void setProtectionArmed (bool armed) override;
    void resetProtection() override;
    void setMono (bool mono) override;
    bool isMono() override;
    int getSoloBand() override;
    void setSoloBand (int band) override;
    View getView() override;

    /** Stores the display defaults in the settings when one of them changed, then the view. */
    void setView (const View& view) override;
    juce::String getReferenceId() override;
    juce::String getReferenceName() override;
    void setReference (const juce::String& id, const juce::String& name) override;
    LibraryService& getLibraryService() override;
    void settingsChanged() override;

    /** The host's name as JUCE knows it, then the format: "Unknown (VST3)" for hosts it does not know. */
    juce::String hostDescription() override;

    /** Whether the display-default fields of two views differ: smoothing and tilt by more than
        1e-9, the crossovers in count or any value (a NaN differing from everything). */
    static bool displayDefaultsDiffer (const View& a, const View& b);

private:
    ZizivediProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (ProcessorBridge)
};

} // namespace zizivedi
