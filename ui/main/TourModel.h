#pragma once

#include "library/EditorModel.h"

namespace zizivedi
{

/** The model every panel of the compare window is built on: it forwards to the real model, and
    while the tour shows its example (active) it answers the reads of meters, spectrum, scope and
    listening state with the tour's example data and drops the six listening commands. The real
    mix frames keep arriving meanwhile and the newest is kept, so the tonal view gets the live
    mix back when the example ends. Protection, the view record and the library stay live.
    [message thread] */
class TourModel final : public EditorModel
{
public:
    /** @param inner  the real model; outlives this one */
    explicit TourModel (EditorModel& inner);
    ~TourModel() override;

    /** The example is shown. */
    bool active = false;

    /** The example spectrum has yet to be handed out once. */
    bool spectrumPending = false;

    /** The newest mix frame the real model delivered (all zero until one came). */
    const SpectrumSnapshot& getLastSpectrum() const noexcept { return lastSpectrum; }

    /** The seed of the next example scope frame: 1 at first, one more after every frame. */
    int getScopeSeed() const noexcept { return scopeSeed; }

    EditorModel& getInnerModel() noexcept { return innerModel; }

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
    void setView (const View& view) override;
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

private:
    EditorModel& innerModel;
    SpectrumSnapshot lastSpectrum;
    ScopeSnapshot exampleScope;
    int scopeSeed = 1;

    JUCE_DECLARE_NON_COPYABLE (TourModel)
};

} // namespace zizivedi
