#pragma once

#include "library/EditorModel.h"

namespace zizivedi
{

/** The feed and listening actions every panel of the compare window is built on: it forwards to
    the real ones, and while the tour shows its example (active) it answers the reads of meters,
    spectrum, scope and listening state with the tour's example data and drops the six listening
    commands. The real mix frames keep arriving meanwhile and the newest is kept, so the tonal
    view gets the live mix back when the example ends. Protection, the view record and the library
    are not wrapped: the panels reach the real model for them. [message thread] */
class TourModel final : public LiveFeed, public ListenActions
{
public:
    /** @param innerFeed, innerListen  the real ones; they outlive this one */
    TourModel (LiveFeed& innerFeed, ListenActions& innerListen);
    ~TourModel() override;

    /** The example is shown. */
    bool active = false;

    /** The example spectrum has yet to be handed out once. */
    bool spectrumPending = false;

    /** The newest mix frame the real model delivered (all zero until one came). */
    const SpectrumSnapshot& getLastSpectrum() const noexcept { return lastSpectrum; }

    /** The seed of the next example scope frame: 1 at first, one more after every frame. */
    int getScopeSeed() const noexcept { return scopeSeed; }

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

private:
    LiveFeed& feed;
    ListenActions& listen;
    SpectrumSnapshot lastSpectrum;
    ScopeSnapshot exampleScope;
    int scopeSeed = 1;

    JUCE_DECLARE_NON_COPYABLE (TourModel)
};

} // namespace zizivedi
